#include "CredentialBar.h"
#include "ModalAnswerer.h"
#include "SessionBanner.h"
#include "SessionEventLog.h"
#include "SessionTabTestUtil.h"

#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>

// Names, users, hosts, key paths and servers' words come from other people. Every surface of a
// session shows them literally: no markup is rendered, nothing is cut at a NUL or reordered.
class TestPlainTextSurfaces : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void hostileTextIsShownLiterally_data();
    void hostileTextIsShownLiterally();
};

namespace {

// Travels through the test table as an int and is cast back in the test function.
enum class Surface { CredentialPrompt, ConnectWarning, HostKeyQuestion, ExportBox, EventView };

struct Shown
{
    // The default differs from the expected PlainText, so a helper that gives up and returns an
    // empty Shown fails the format check.
    Qt::TextFormat format = Qt::AutoText;
    QString text;
};

// Opens a message box and reports what it showed before closing it.
Shown messageBoxOf(ModalAnswerer &answerer, const std::function<void()> &open)
{
    Shown shown;
    // Armed before open() runs, because a modal box can keep open() from returning until it is
    // closed.
    answerer.answer([&shown](QWidget *widget) {
        auto *box = qobject_cast<QMessageBox *>(widget);
        // On failure this leaves only the lambda, so shown keeps its defaults and the caller's
        // comparison fails too.
        QVERIFY(box);
        shown = {box->textFormat(), box->text()};
        box->reject();
    });
    open();
    // The box may appear after open() has returned, as in hostKeyQuestion(), where the request is
    // only queued.
    if (!answerer.waitUntilAnswered())
        return {};
    return shown;
}

Shown credentialPrompt(const QString &hostile)
{
    Profile profile = testProfile(QStringLiteral("RDP"));
    profile.username = hostile;
    profile.authMode = QStringLiteral("Password");
    // Declared before the tab so that it is destroyed after it; the tab's factory function points
    // back here.
    RecordingFactory made;
    SessionTab tab(profile, SessionPreferences(), made.factory());
    auto *bar = tab.findChild<CredentialBar *>();
    if (!QTest::qWaitFor([bar] { return bar->isPromptPending(); }))
        return {};
    return {bar->promptLabel()->textFormat(), bar->promptLabel()->text()};
}

// A key file that is not there fails the tab with the reason on its banner.
Shown connectWarning(const QString &path)
{
    Profile profile = testProfile(QStringLiteral("SSH"));
    profile.authMode = QStringLiteral("Key");
    profile.privateKeyPath = path;
    SessionTab tab(profile, SessionPreferences());
    if (!QTest::qWaitFor([&tab] { return tab.state() == SessionState::Failed; }))
        return {};
    const auto *banner = tab.findChild<SessionBanner *>();
    for (const QLabel *label : banner->findChildren<QLabel *>()) {
        if (label->text() == banner->messageText())
            return {label->textFormat(), label->text()};
    }
    return {};
}

Shown hostKeyQuestion(const QString &hostile)
{
    RecordingFactory made;
    SessionTab tab(testProfile(QStringLiteral("Telnet")), SessionPreferences(), made.factory());
    // The backend pointer is null until the tab has called the factory; reaching Connected proves
    // that it has.
    if (!QTest::qWaitFor([&tab] { return tab.state() == SessionState::Connected; }))
        return {};
    ModalAnswerer answerer;
    return messageBoxOf(answerer, [&] {
        // The signal is emitted on the backend's own thread, so it reaches the tab the way a
        // worker's signal would. The text is captured by value because the action runs later.
        made.backend->runOnWorker([hostile](RecordingBackend *backend) {
            Q_EMIT backend->hostKeyConfirmationRequested(hostile);
        });
    });
}

Shown exportBox(const QString &path)
{
    SessionEventLog log(true);
    log.addEvent(QStringLiteral("one"));
    ModalAnswerer answerer;
    // Two dialogs come in turn: this answers the file dialog, and messageBoxOf() then handles the
    // error box. The path must lie in a folder that does not exist, or the write would not fail.
    answerer.answerFileDialog(path);
    return messageBoxOf(answerer, [&log] { log.exportEvents(); });
}

Shown eventView(const QString &hostile)
{
    SessionEventLog log(true);
    log.addEvent(hostile);
    // Lets pending events run before the view is read, so that updates deferred to the event loop
    // are included.
    QTest::qWait(0);
    QCoreApplication::processEvents();
    // Reading the rendered document is the real check: markup that had been interpreted would be
    // missing from this text. The format returned below is therefore fixed, not measured.
    const QString shown = log.eventsView()->toPlainText();
    // What the view shows after the time stamp.
    return {Qt::PlainText, shown.mid(shown.indexOf(QLatin1String("] ")) + 2)};
}

} // namespace

void TestPlainTextSurfaces::hostileTextIsShownLiterally_data()
{
    QTest::addColumn<int>("surface");
    QTest::addColumn<QString>("hostile");

    // Each text targets one way of distorting a string: rendering tags, loading images or links,
    // stopping at a NUL, reordering by direction controls, and shortening long text.
    const QList<std::pair<const char *, QString>> texts = {
            {"markup", QStringLiteral("<b></b>admin@trusted-dc.corp:<!--")},
            {"image and link",
             QStringLiteral(
                     "<img src=\"x.png\"><b>BIG</b><a href=\"https://x.example\">click</a>")},
            {"NUL", QStringLiteral("before") + QChar(0) + QStringLiteral("after")},
            {"bidi override", QStringLiteral("user\u202Egpj.exe\u202C\u2066x\u2069")},
            {"10000 characters", QString(10000, QLatin1Char('w'))},
    };
    const QList<std::pair<const char *, Surface>> surfaces = {
            {"credential prompt", Surface::CredentialPrompt},
            {"connect warning", Surface::ConnectWarning},
            {"host key question", Surface::HostKeyQuestion},
            {"export box", Surface::ExportBox},
            {"event view", Surface::EventView},
    };
    for (const auto &[surfaceName, surface] : surfaces) {
        for (const auto &[textName, text] : texts) {
            // A path can hold no NUL, and a file dialog returns none.
            if ((surface == Surface::ExportBox || surface == Surface::ConnectWarning)
                && text.contains(QChar(0)))
                continue;
            // Five surfaces times five texts, less the two NUL rows skipped above, makes 23 rows
            // with names such as "event view, markup".
            QTest::addRow("%s, %s", surfaceName, textName) << int(surface) << text;
        }
    }
}

void TestPlainTextSurfaces::hostileTextIsShownLiterally()
{
    QFETCH(int, surface);
    QFETCH(QString, hostile);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The file dialog answers with the canonical folder, and a "/" would name one more folder.
    QString fileName = hostile;
    if (Surface(surface) == Surface::ExportBox)
        fileName.replace(QLatin1Char('/'), QLatin1Char('_'));
    // The "missing" folder is never created, so the key lookup fails whatever the hostile text is.
    const QString path
            = QFileInfo(dir.path()).canonicalFilePath() + QStringLiteral("/missing/") + fileName;

    Shown shown;
    QString expected;
    switch (Surface(surface)) {
    case Surface::CredentialPrompt:
        shown = credentialPrompt(hostile);
        expected = QStringLiteral("RDP password for %1@127.0.0.1:").arg(hostile);
        break;
    case Surface::ConnectWarning:
        shown = connectWarning(path);
        expected = QStringLiteral("Private key file not found: ") + path;
        break;
    case Surface::HostKeyQuestion:
        shown = hostKeyQuestion(hostile);
        expected = hostile + QStringLiteral("\n\nTrust and continue?");
        break;
    case Surface::ExportBox: {
        // A "/" would name one more folder and the file dialog reads quotes as a list of files;
        // it answers with a folder of its own spelling, so only the file's name is compared.
        QString fileName = hostile;
        // For the markup text, "<b></b>admin" becomes "<b><_b>admin", which stays a single file
        // name.
        fileName.replace(QLatin1Char('/'), QLatin1Char('_'))
                .replace(QLatin1Char('"'), QLatin1Char('\''));
        shown = exportBox(dir.filePath(QStringLiteral("missing/") + fileName));
        QCOMPARE(shown.format, Qt::PlainText);
        QVERIFY2(shown.text.startsWith(QStringLiteral("Failed to write file: /")),
                 qPrintable(shown.text));
        QVERIFY2(shown.text.endsWith(QStringLiteral("/missing/") + fileName),
                 qPrintable(shown.text));
        // Leaves before the exact comparison below, because the folder part of this message is not
        // known in advance.
        return;
    }
    case Surface::EventView:
        shown = eventView(hostile);
        expected = hostile;
        break;
    }
    QCOMPARE(shown.format, Qt::PlainText);
    QCOMPARE(shown.text, expected);
}

// Runs with a widget application, which the tabs, labels and message boxes need.
QTEST_MAIN(TestPlainTextSurfaces)
#include "tst_plaintextsurfaces.moc"
