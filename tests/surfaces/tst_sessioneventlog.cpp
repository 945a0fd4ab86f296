/*
 * Tests the session event log widget: how messages are classed by severity, the cap on entries,
 * the filters, and clearing, copying, exporting and collapsing. Entries go in through addEvent()
 * and are then compared in two places: entryTexts(), the stored log that filters leave whole, and
 * the view, which shownText() reads after a turn of the event loop. Helpers strip the time stamp
 * so that expectations name just the messages. Export tests set up a ModalAnswerer before the
 * export that asks its question.
 */
#include "ModalAnswerer.h"
#include "SessionEventLog.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

namespace {

// What the view shows once the event loop has had its turn.
QString shownText(SessionEventLog &log)
{
    QCoreApplication::processEvents();
    return log.eventsView()->toPlainText();
}

// Checks and strips the time stamps. The first text without a stamp replaces the whole result with
// one "malformed: " entry, so the caller's comparison fails and prints the offending text.
QStringList messagesOf(const QStringList &texts)
{
    static const QRegularExpression stamp(
            QStringLiteral("^\\[\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}\\] "));
    QStringList messages;
    for (const QString &text : texts) {
        if (!stamp.match(text).hasMatch())
            return {QStringLiteral("malformed: ") + text};
        // The stamp takes 22 characters: two brackets, ten for the date, a blank, eight for the
        // time and a blank after the bracket.
        messages << text.mid(22);
    }
    return messages;
}

// An empty view gives an empty list, because splitting an empty string would yield one empty line
// that counts as malformed. Each shown line needs its own stamp, so this suits single-line entries
// only.
QStringList shownMessages(SessionEventLog &log)
{
    const QString text = shownText(log);
    return text.isEmpty() ? QStringList() : messagesOf(text.split(QLatin1Char('\n')));
}

void addAll(SessionEventLog &log, const QStringList &messages)
{
    for (const QString &message : messages)
        log.addEvent(message);
}

// A mixed log: "n: info", "n: warning: ...", "n: ssh Error: ..." cycling with the number.
QString mixedMessage(int n)
{
    // The remainders 0, 1 and 2 give messages of severity 0, 1 and 2; the last is an error through
    // the word "failed".
    switch (n % 3) {
    case 0:
        return QStringLiteral("%1: info").arg(n);
    case 1:
        return QStringLiteral("%1: warning: slow").arg(n);
    default:
        return QStringLiteral("%1: SSH failed").arg(n);
    }
}

} // namespace

// Qt Test runs the private slots as tests, once per row where a slot of the same name ending in
// _data supplies rows. Tests that need a log build their own, so entries and filters do not carry
// over from one to the next.
class TestSessionEventLog : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void classification_data();
    void classification();
    void entriesAreStamped();
    void capDropsOldest();
    void filters_data();
    void filters();
    void severityFilterIgnoresItemTexts();
    void viewMatchesFullRewriteAcrossBursts_data();
    void viewMatchesFullRewriteAcrossBursts();
    void clearKeepsFilters();
    void copyUsesFilters();
    void exportWritesPassingEntries();
    void exportWithNoMatchAsksNothing();
    void exportFailureKeepsLog();
    void exportWriteFailureIsReported();
    void exportCancelled();
    void exportIsForTheUserAlone_data();
    void exportIsForTheUserAlone();
    void panelToggle_data();
    void panelToggle();
};

// Runs once before the other slots, so the names that Qt uses for settings and standard paths are
// in place before a log is built.
void TestSessionEventLog::initTestCase()
{
    QCoreApplication::setOrganizationName(QStringLiteral("Tessaline"));
    QCoreApplication::setApplicationName(QStringLiteral("Kestrune"));
}

// Severity 0 is information, 1 a warning and 2 an error. The rows pin the edges of the rules:
// "Error:" counts only at the start, after blanks at most, while "failed", "permission denied" and
// "warning" count anywhere, all in any case.
void TestSessionEventLog::classification_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("severity");
    QTest::addRow("plain information") << "Launching SSH terminal session." << 0;
    QTest::addRow("error prefix") << "Error: host unreachable" << 2;
    QTest::addRow("error prefix in capitals after blanks") << "   ERROR: boom" << 2;
    QTest::addRow("failed anywhere") << "Connection state: Failed to start SSH terminal." << 2;
    QTest::addRow("permission denied") << "user@host: Permission Denied (publickey)." << 2;
    QTest::addRow("raw error without keyword is information")
            << "Raw Error: ERRCONNECT_CONNECT_CANCELLED (0x2000b)" << 0;
    QTest::addRow("raw error with keyword") << "Raw Error: freerdp_connect failed" << 2;
    QTest::addRow("warning prefix in capitals after blanks") << "  WARNING: weak cipher" << 1;
    QTest::addRow("warning anywhere") << "Certificate warning accepted" << 1;
    // Both rules match this message, and the higher severity has to win.
    QTest::addRow("error rule wins over warning") << "Warning: reconnect failed" << 2;
    QTest::addRow("error inside a word is not a prefix") << "No errors: all good" << 0;
    QTest::addRow("empty") << "" << 0;
}

void TestSessionEventLog::classification()
{
    QFETCH(QString, message);
    QFETCH(int, severity);
    QCOMPARE(SessionEventLog::classifyEventSeverity(message), severity);
}

// The date is read before and after adding the entry, so a run across midnight accepts either day.
// The blanks around the message must survive in the entry.
void TestSessionEventLog::entriesAreStamped()
{
    SessionEventLog log(true);
    const QDate before = QDate::currentDate();
    log.addEvent(QStringLiteral("  spaced message  "));
    const QDate after = QDate::currentDate();
    const QStringList texts = log.entryTexts();
    QCOMPARE(messagesOf(texts), QStringList {QStringLiteral("  spaced message  ")});
    // Skips the opening bracket and takes the ten characters of the date.
    const QDate stamped = QDate::fromString(texts.first().mid(1, 10), QStringLiteral("yyyy-MM-dd"));
    QVERIFY(stamped == before || stamped == after);
    QCOMPARE(shownText(log), texts.first());
}

void TestSessionEventLog::capDropsOldest()
{
    SessionEventLog log(true);
    for (int i = 1; i <= SessionEventLog::MaximumEntries; ++i)
        log.addEvent(QStringLiteral("entry %1").arg(i));
    // Reading the view here fills it up to the cap first, so the next entry has to push out a line
    // already on display.
    QCOMPARE(shownMessages(log).first(), QStringLiteral("entry 1"));

    // The literal numbers here and below assume a cap of 5000: one entry more drops "entry 1" and
    // leaves 2 to 5001.
    log.addEvent(QStringLiteral("entry 5001"));
    const QStringList messages = messagesOf(log.entryTexts());
    QCOMPARE(messages.size(), SessionEventLog::MaximumEntries);
    QCOMPARE(messages.first(), QStringLiteral("entry 2"));
    QCOMPARE(messages.last(), QStringLiteral("entry 5001"));
    const QStringList shown = shownMessages(log);
    QCOMPARE(shown.size(), SessionEventLog::MaximumEntries);
    QCOMPARE(shown.first(), QStringLiteral("entry 2"));
    QCOMPARE(shown.last(), QStringLiteral("entry 5001"));
    // The character count includes the final paragraph separator, so the last cursor position is
    // one less: an empty document has count 1 and position 0. The cursor must follow the newest
    // entry.
    QCOMPARE(log.eventsView()->textCursor().position(),
             log.eventsView()->document()->characterCount() - 1);
}

// The messages repeat those that filters() adds. laterErrorShown tells whether "Error: ssh again",
// added once the filters are set, passes the row's filters too.
void TestSessionEventLog::filters_data()
{
    QTest::addColumn<QString>("filterText");
    QTest::addColumn<QString>("severity");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<bool>("laterErrorShown");
    const QStringList messages = {"ssh connected", "Error: SSH lost", "Error: disk full",
                                  "warning: ssh slow", "warning: failed over to ssh"};
    QTest::addRow("all") << ""
                         << "All" << messages << true;
    // The blanks around the text are ignored. "Error: disk full" lacks the text, while "warning:
    // failed over to ssh" counts as an error because of "failed".
    QTest::addRow("errors with text, any case")
            << "  sSh "
            << "Errors" << QStringList {"Error: SSH lost", "warning: failed over to ssh"} << true;
    QTest::addRow("warnings only, not errors")
            << ""
            << "Warnings" << QStringList {"warning: ssh slow"} << false;
    // The year stands in the stamps and in none of the messages, so this row passes only if the
    // text filter searches the whole entry.
    QTest::addRow("text matches the time stamp")
            << QString::number(QDate::currentDate().year()) << "All" << messages << true;
    QTest::addRow("no match") << "nothing like this"
                              << "All" << QStringList() << false;
}

// Setting the filters after adding entries tests the filtering of a log already filled; the entry
// added at the end tests the path for new ones.
void TestSessionEventLog::filters()
{
    QFETCH(QString, filterText);
    QFETCH(QString, severity);
    QFETCH(QStringList, expected);
    QFETCH(bool, laterErrorShown);
    SessionEventLog log(true);
    addAll(log,
           {"ssh connected", "Error: SSH lost", "Error: disk full", "warning: ssh slow",
            "warning: failed over to ssh"});
    log.filterField()->setText(filterText);
    log.severityBox()->setCurrentText(severity);
    QCOMPARE(shownMessages(log), expected);
    // Filters only hide entries; all five stay stored.
    QCOMPARE(log.entryTexts().size(), 5);

    // Later entries go through the same filters.
    log.addEvent(QStringLiteral("Error: ssh again"));
    if (laterErrorShown)
        expected << QStringLiteral("Error: ssh again");
    QCOMPARE(shownMessages(log), expected);
}

// A translation changes what the box shows, never what it filters.
void TestSessionEventLog::severityFilterIgnoresItemTexts()
{
    SessionEventLog log(true);
    addAll(log, {"ssh connected", "Error: SSH lost", "warning: ssh slow"});
    QComboBox *box = log.severityBox();
    // With the English names gone, a filter that went by the item text would fail. The positions
    // carry the meaning: 0 is all, 1 warnings, 2 errors.
    box->setItemText(0, QStringLiteral("Alle"));
    box->setItemText(1, QStringLiteral("Warnungen"));
    box->setItemText(2, QStringLiteral("Fehler"));
    box->setCurrentIndex(2);
    QCOMPARE(shownMessages(log), QStringList {QStringLiteral("Error: SSH lost")});
    box->setCurrentIndex(1);
    QCOMPARE(shownMessages(log), QStringList {QStringLiteral("warning: ssh slow")});
    box->setCurrentIndex(0);
    QCOMPARE(shownMessages(log).size(), 3);
}

// A burst is the number of entries added before the view is read again. breakEvery puts a line
// break into each entry whose number it divides; 0 means none.
void TestSessionEventLog::viewMatchesFullRewriteAcrossBursts_data()
{
    QTest::addColumn<QList<int>>("bursts");
    QTest::addColumn<QString>("severity");
    QTest::addColumn<int>("breakEvery");
    // Bursts are absorbed between event-loop turns; the view must still show exactly what a
    // rewrite from the entries would.
    QTest::addRow("one burst over the cap") << QList<int> {12000} << "All" << 0;
    // After 4990 and 50 entries the total is 5040, so 40 are pushed out, and the last burst pushes
    // out 3 more.
    QTest::addRow("fill, then push the oldest out") << QList<int> {4990, 50, 3} << "All" << 0;
    // In the end 5042 entries were added and numbers 0 to 41 are gone. Of these only 2, 5 and so
    // on up to 41 were shown, so 14 lines leave the view rather than 42.
    QTest::addRow("filtered, oldest shown lines dropped")
            << QList<int> {4990, 50, 2} << "Errors" << 0;
    // Of 7300 entries the last 5000 remain, numbers 2300 to 7299, so nothing shown after the first
    // burst is left.
    QTest::addRow("filtered burst replaces every shown line")
            << QList<int> {300, 7000} << "Warnings" << 0;
    // Parentheses matter here: this is 60 bursts of 97 entries, 5820 in all, where braces would
    // list the two numbers. The cap is passed in burst 52, at 5044.
    QTest::addRow("many small turns past the cap") << QList<int>(60, 97) << "Errors" << 0;
    QTest::addRow("multi-line entries pushed out") << QList<int> {4995, 4, 7, 30} << "All" << 5;
    QTest::addRow("line breaks at the end of entries")
            << QList<int> {9, 1, 1, 1, 2, 4999, 3} << "All" << 2;
    QTest::addRow("filtered multi-line entries") << QList<int> {5003, 11, 1} << "Errors" << 4;
}

// Compares the view, which is updated burst by burst, with a second editor that is rewritten from
// the stored entries each time. Both must agree in text and in number of blocks.
void TestSessionEventLog::viewMatchesFullRewriteAcrossBursts()
{
    QFETCH(QList<int>, bursts);
    QFETCH(QString, severity);
    QFETCH(int, breakEvery);
    SessionEventLog log(true);
    log.severityBox()->setCurrentText(severity);
    // The severity number that the chosen filter lets through; -1 lets everything through.
    const int wanted = severity == QLatin1String("Errors") ? 2
            : severity == QLatin1String("Warnings")        ? 1
                                                           : -1;
    const QStringList breaks = {"\r\n", "\r", "\n", QString(QChar::ParagraphSeparator)};
    // Builds the same message for a number each time, so it can be both logged and expected. With
    // breakEvery 5, number 5 becomes "5: SSH failed" with a trailing "\r", and number 10 becomes
    // "10: warning: slow", "\n" and "second line".
    const auto messageFor = [&](int n) {
        QString message = mixedMessage(n);
        if (breakEvery > 0 && n % breakEvery == 0) {
            const QString lineBreak = breaks.at((n / breakEvery) % breaks.size());
            message = n % 2 ? message + lineBreak : message + lineBreak + "second line";
        }
        return message;
    };
    QPlainTextEdit reference;
    // Runs on across bursts, so each entry has its own number and a wrongly dropped one shows up.
    int n = 0;
    QStringList all;
    for (int burst : bursts) {
        for (int i = 0; i < burst; ++i, ++n) {
            log.addEvent(messageFor(n));
            all << messageFor(n);
        }
        QStringList expected;
        const QStringList texts = log.entryTexts();
        // The log must hold the newest 5000 messages with their line breaks unchanged. The maximum
        // keeps the start at 0 while fewer have been added: 300 entries would otherwise give
        // -4700.
        QCOMPARE(messagesOf(texts), all.mid(std::max<qsizetype>(0, all.size() - 5000)));
        for (const QString &text : texts) {
            // Classifies without the stamp, which would otherwise keep "Error:" from standing at
            // the start.
            if (wanted < 0 || SessionEventLog::classifyEventSeverity(text.mid(22)) == wanted)
                expected << text;
        }
        reference.setPlainText(expected.join(QLatin1Char('\n')));
        QCOMPARE(shownText(log), reference.toPlainText());
        // toPlainText() writes line separators within a block and the ends of blocks alike as
        // newlines, so only the block count tells them apart.
        QCOMPARE(log.eventsView()->document()->blockCount(), reference.document()->blockCount());
    }
}

// After clearing, the filter still has to act on new entries: "still fine" is stored but not
// shown, so two entries stand against one line in the view.
void TestSessionEventLog::clearKeepsFilters()
{
    SessionEventLog log(true);
    log.filterField()->setText(QStringLiteral("error"));
    addAll(log, {"Error: one", "fine", "Error: two"});
    QCOMPARE(shownMessages(log).size(), 2);

    log.clearButton()->click();
    QVERIFY(log.entryTexts().isEmpty());
    QCOMPARE(shownText(log), QString());
    QCOMPARE(log.filterField()->text(), QStringLiteral("error"));

    addAll(log, {"still fine", "Error: three"});
    QCOMPARE(shownMessages(log), QStringList {QStringLiteral("Error: three")});
    QCOMPARE(log.entryTexts().size(), 2);
}

void TestSessionEventLog::copyUsesFilters()
{
    SessionEventLog log(true);
    addAll(log, {"first", "Error: second", "third", "Error: fourth"});
    log.severityBox()->setCurrentText(QStringLiteral("Errors"));
    log.copyEvents();
    QCOMPARE(messagesOf(QApplication::clipboard()->text().split(QLatin1Char('\n'))),
             (QStringList {"Error: second", "Error: fourth"}));

    // A marker on the clipboard: copying with nothing to show must leave it there instead of
    // emptying the clipboard.
    QApplication::clipboard()->setText(QStringLiteral("kept"));
    log.filterField()->setText(QStringLiteral("no such entry"));
    log.copyEvents();
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("kept"));
}

// Exports twice to the same path, first only the errors and then everything. The panel starts
// collapsed, so the export must work without it being open.
void TestSessionEventLog::exportWritesPassingEntries()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("events.log"));
    SessionEventLog log(false);
    addAll(log,
           {"Grüße aus Köln ✓", "Error: Zugriff verweigert", "warning: ünlikely", "Error: second"});
    log.severityBox()->setCurrentText(QStringLiteral("Errors"));

    ModalAnswerer answerer;
    answerer.answerFileDialog(path);
    log.exportButton()->click();
    QVERIFY(answerer.waitUntilAnswered());

    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray content = file.readAll();
    const QStringList entries = log.entryTexts();
    // Entries 1 and 3 are the errors; each entry, the last one included, ends in a newline.
    QCOMPARE(content, (entries.at(1) + "\n" + entries.at(3) + "\n").toUtf8());

    // Exporting again replaces the file instead of appending to it.
    log.severityBox()->setCurrentText(QStringLiteral("All"));
    answerer.answerFileDialog(path);
    log.exportEvents();
    QVERIFY(answerer.waitUntilAnswered());
    QCOMPARE(answerer.fileQuestions().size(), 2);
    // The suggested name is bare, with date and time as digits, such as
    // "kestrune-events-20300102-030405.log".
    QVERIFY(answerer.fileQuestions().last().startPath.contains(
            QRegularExpression(QStringLiteral("^kestrune-events-\\d{8}-\\d{6}\\.log$"))));
    // Reads again through the handle opened before the second export. On Unix this sees the new
    // content only if the export writes into the existing file; replacing it by a rename would
    // leave the handle on the old one.
    QVERIFY(file.seek(0));
    // This export includes the messages with non-ASCII letters, so it checks the UTF-8 encoding as
    // well.
    QCOMPARE(QString::fromUtf8(file.readAll()), entries.join(QLatin1Char('\n')) + "\n");
}

// Covers both ways to have nothing to export, an empty log and one whose entries are all filtered
// out. Each must bring up a message box and no file dialog.
void TestSessionEventLog::exportWithNoMatchAsksNothing()
{
    SessionEventLog log(true);
    ModalAnswerer answerer;
    answerer.answerMessageBox();
    log.exportEvents();
    QVERIFY(answerer.waitUntilAnswered());

    addAll(log, {"info only"});
    log.severityBox()->setCurrentText(QStringLiteral("Errors"));
    answerer.answerMessageBox();
    log.exportEvents();
    QVERIFY(answerer.waitUntilAnswered());

    QCOMPARE(answerer.titles(), (QStringList {"Export Events", "Export Events"}));
    QCOMPARE(answerer.texts(),
             (QStringList {"No events match the current filters.",
                           "No events match the current filters."}));
}

void TestSessionEventLog::exportFailureKeepsLog()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The directory "missing" is not created, so the file cannot be opened.
    const QString path = dir.filePath(QStringLiteral("missing/events.log"));
    SessionEventLog log(true);
    addAll(log, {"one", "two"});
    const QStringList before = log.entryTexts();

    ModalAnswerer answerer;
    answerer.answerFileDialog(path);
    answerer.answerMessageBox();
    log.exportEvents();
    QVERIFY(answerer.waitUntilAnswered());
    QCOMPARE(answerer.titles(), QStringList {QStringLiteral("Export Events")});
    QCOMPARE(answerer.texts().size(), 1);
    // The temporary directory differs from run to run, so only the start and the end of the
    // message are compared.
    QVERIFY2(answerer.texts().first().startsWith(QStringLiteral("Failed to write file: /")),
             qPrintable(answerer.texts().first()));
    QVERIFY(answerer.texts().first().endsWith(QStringLiteral("/missing/events.log")));
    QCOMPARE(log.entryTexts(), before);
    QCOMPARE(shownText(log), before.join(QLatin1Char('\n')));
}

// /dev/full can be opened but refuses writes for lack of space, so this reaches a failure after
// opening, unlike the missing directory in exportFailureKeepsLog().
void TestSessionEventLog::exportWriteFailureIsReported()
{
    const QString path = QStringLiteral("/dev/full");
    if (!QFile::exists(path))
        QSKIP("needs /dev/full");
    SessionEventLog log(true);
    // With stamps this comes to well over 100,000 bytes, more than a usual write buffer holds.
    for (int i = 0; i < 2000; ++i)
        log.addEvent(QStringLiteral("line %1 of a log that does not fit on a full device").arg(i));

    ModalAnswerer answerer;
    answerer.answerFileDialog(path);
    answerer.answerMessageBox();
    log.exportEvents();
    QVERIFY(answerer.waitUntilAnswered());
    QCOMPARE(answerer.texts(), QStringList {QStringLiteral("Failed to write file: /dev/full")});
    QCOMPARE(log.entryTexts().size(), 2000);
}

void TestSessionEventLog::exportCancelled()
{
    SessionEventLog log(true);
    addAll(log, {"one"});
    ModalAnswerer answerer;
    // The empty path stands for a cancelled dialog, which must end the export without a message
    // and keep the entry.
    answerer.answerFileDialog(QString());
    log.exportEvents();
    QVERIFY(answerer.waitUntilAnswered());
    QVERIFY(answerer.texts().isEmpty());
    QCOMPARE(log.entryTexts().size(), 1);
}

void TestSessionEventLog::exportIsForTheUserAlone_data()
{
    QTest::addColumn<bool>("replacesReadableFile");
    QTest::newRow("new file") << false;
    QTest::newRow("over a file readable by all") << true;
}

// The exported file must end up readable and writable by its owner alone, whether it is created or
// already exists with wider permissions.
void TestSessionEventLog::exportIsForTheUserAlone()
{
    QFETCH(bool, replacesReadableFile);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("events.log"));
    if (replacesReadableFile) {
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        // Sets the mode explicitly to 0644, so the starting point does not depend on the umask.
        QVERIFY(old.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                   | QFileDevice::ReadGroup | QFileDevice::ReadOther));
    }
    SessionEventLog log(true);
    addAll(log, {"Connecting to db.corp as alice"});
    ModalAnswerer answerer;
    answerer.answerFileDialog(path);
    log.exportEvents();
    QVERIFY(answerer.waitUntilAnswered());
    // Qt also reports the current user's own access in the User bits. Masking them off leaves the
    // owner, group and other bits, which must amount to 0600.
    QCOMPARE(QFileInfo(path).permissions() & ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
             QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QVERIFY(QFileInfo(path).size() > 0);
}

void TestSessionEventLog::panelToggle_data()
{
    QTest::addColumn<bool>("initiallyExpanded");
    QTest::addRow("starts collapsed") << false;
    QTest::addRow("starts expanded") << true;
}

void TestSessionEventLog::panelToggle()
{
    QFETCH(bool, initiallyExpanded);
    SessionEventLog log(initiallyExpanded);
    log.show();
    // isVisible() is true for the panel only while its parents are shown too, so the window has to
    // be up before the checks.
    QVERIFY(QTest::qWaitForWindowExposed(&log));
    QSignalSpy spy(&log, &SessionEventLog::expandedChanged);

    // Compares the four places where the state shows. A QCOMPARE that fails in here returns from
    // the lambda alone: the test is marked as failed but runs on.
    const auto check = [&log](bool expanded) {
        QCOMPARE(log.isExpanded(), expanded);
        QCOMPARE(log.eventsPanel()->isVisible(), expanded);
        QCOMPARE(log.toggleButton()->isChecked(), expanded);
        QCOMPARE(log.toggleButton()->text(),
                 expanded ? QStringLiteral("Hide Events") : QStringLiteral("Show Events"));
    };
    check(initiallyExpanded);

    // Setting the state it already has must emit nothing.
    log.setExpanded(initiallyExpanded);
    QCOMPARE(spy.count(), 0);

    // From the toolbar button, then from the operation the tab menu calls, and back.
    log.toggleButton()->click();
    check(!initiallyExpanded);
    // This call repeats the current state, so the four steps make three changes. Starting
    // collapsed, the signals carry true, false, true.
    log.setExpanded(!initiallyExpanded);
    log.setExpanded(initiallyExpanded);
    check(initiallyExpanded);
    log.toggleButton()->click();
    check(!initiallyExpanded);

    const QList<QVariantList> expected
            = {{!initiallyExpanded}, {initiallyExpanded}, {!initiallyExpanded}};
    QCOMPARE(spy.count(), expected.size());
    for (qsizetype i = 0; i < expected.size(); ++i)
        QCOMPARE(spy.at(i), expected.at(i));
}

// Builds a QApplication, which the widgets and the clipboard need. The moc file is included below
// because the Q_OBJECT class is defined in a source file.
QTEST_MAIN(TestSessionEventLog)
#include "tst_sessioneventlog.moc"
