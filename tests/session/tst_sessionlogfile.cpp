/*
 * Writes session logs to real files in temporary folders and reads back what landed there. Plain
 * logs are compared line by line once the time stamps are cut off, raw logs byte for byte. The
 * content tests open a log, feed it output, close it and then read the file. The failure test
 * changes the file size limit and a signal handler for the whole process, so it has to put both
 * back.
 */
#include "SessionLogFile.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>

namespace {

// Gives back marker text instead of failing, so that the caller's comparison shows what went
// wrong. Empty pieces are skipped before the stamp check: "[2027-01-02 13:05:09] next\n" splits
// into the stamped line and an empty rest, and gives just "next".
QStringList linesWithoutTimeStamps(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {QStringLiteral("<unreadable>")};
    QStringList lines;
    const QRegularExpression stamp(
            QStringLiteral("^\\[\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\] "));
    for (const QByteArray &line : file.readAll().split('\n')) {
        if (line.isEmpty())
            continue;
        QString text = QString::fromUtf8(line);
        if (!text.contains(stamp))
            return {QStringLiteral("<no time stamp: %1>").arg(text)};
        lines << text.remove(stamp);
    }
    return lines;
}

} // namespace

class TestSessionLogFile : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void plainLogKeepsWhatWasShown_data();
    void plainLogKeepsWhatWasShown();
    void rawLogKeepsTheBytes();
    void fileIsPrivateAndNamedAfterTheProfile();
    void failureIsReportedOnce();
};

void TestSessionLogFile::plainLogKeepsWhatWasShown_data()
{
    QTest::addColumn<QByteArray>("output");
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("colours") << QByteArray("\x1b[1;31mred\x1b[0m text\r\nnext\r\n")
                             << QStringList {"red text", "next"};
    // The title ends with BEL and the hyperlink parts with ESC and a backslash. Both endings must
    // be understood for the link text alone to remain.
    QTest::newRow("title and hyperlink") << QByteArray(
            "\x1b]0;user@host: ~\x07$ \x1b]8;;http://a.example/\x1b\\link\x1b]8;;\x1b\\\r\n")
                                         << QStringList {"$ link"};
    // The accented letter is two bytes but one character. Backspace, blank, backspace must rub out
    // both bytes, so that x follows "caf".
    QTest::newRow("backspace over utf-8")
            << QByteArray("caf\xc3\xa9\b \bx\r\n") << QStringList {"cafx"};
    // A lone carriage return starts the line again, so 10% and 50% give way to 100%.
    QTest::newRow("progress redrawn")
            << QByteArray("10%\r50%\r100%\r\ndone\n") << QStringList {"100%", "done"};
    QTest::newRow("unfinished line kept at close") << QByteArray("$ ") << QStringList {"$ "};
    // The sequence is still open at close, and its bytes must not show up as text.
    QTest::newRow("output split inside a sequence") << QByteArray("a\x1b[3") << QStringList {"a"};
    // A line never ended is cut into lines of the longest length, losing nothing.
    const qsizetype longest = SessionLogFile::longestLine;
    const QByteArray endless = QByteArray(longest, 'a') + QByteArray(longest, 'b') + "c";
    QTest::newRow("endless line cut")
            << endless
            << QStringList {QString(longest, QLatin1Char('a')), QString(longest, QLatin1Char('b')),
                            QStringLiteral("c")};
    QTest::newRow("endless tabs cut")
            << QByteArray(longest + 1, '\t')
            << QStringList {QString(longest, QLatin1Char('\t')), QStringLiteral("\t")};
}

void TestSessionLogFile::plainLogKeepsWhatWasShown()
{
    QFETCH(QByteArray, output);
    QFETCH(QStringList, lines);
    QTemporaryDir folder;
    SessionLogFile log(SessionLogFile::Format::Plain);
    QVERIFY(log.open(folder.path(), QStringLiteral("web")));
    // Bytes arrive in reads of any size.
    for (qsizetype i = 0; i < output.size(); i += 3)
        log.writeOutput(output.mid(i, 3));
    // Closing also writes out the unfinished line. The pieces of three bytes above cut the first
    // colour sequence into ESC[1 and ;31 and m, so the log has to remember its place in a sequence
    // between calls.
    log.close();
    QCOMPARE(linesWithoutTimeStamps(log.filePath()), lines);
}

void TestSessionLogFile::rawLogKeepsTheBytes()
{
    QTemporaryDir folder;
    const QByteArray output("\x1b[31mred\x1b[0m\r\n\x1b]0;t\x07");
    SessionLogFile log(SessionLogFile::Format::Raw);
    QVERIFY(log.open(folder.path(), QStringLiteral("web")));
    log.writeOutput(output);
    log.close();
    QFile file(log.filePath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), output);
}

void TestSessionLogFile::fileIsPrivateAndNamedAfterTheProfile()
{
    QTemporaryDir parent;
    // Neither folder exists yet, so open() has to create both.
    const QString folder = parent.filePath(QStringLiteral("logs/new"));
    const QDateTime started(QDate(2027, 1, 2), QTime(13, 5, 9));
    SessionLogFile first(SessionLogFile::Format::Plain);
    SessionLogFile second(SessionLogFile::Format::Plain);
    QVERIFY(first.open(folder, QStringLiteral("../prod db/1"), started));
    QVERIFY(second.open(folder, QStringLiteral("../prod db/1"), started));
    QCOMPARE(QFileInfo(first.filePath()).fileName(),
             QStringLiteral("_prod_db_1-20270102-130509.log"));
    QCOMPARE(QFileInfo(first.filePath()).absolutePath(), QFileInfo(folder).absoluteFilePath());
    // Same profile and same second, yet the second log must not share or overwrite the first one's
    // file.
    QVERIFY(first.filePath() != second.filePath());
    struct stat info
    { };
    QCOMPARE(::stat(QFile::encodeName(first.filePath()).constData(), &info), 0);
    QCOMPARE(info.st_mode & 0777, 0600u);
}

void TestSessionLogFile::failureIsReportedOnce()
{
    // A file size limit stands in for a full disk: writes beyond it fail with EFBIG.
    QTemporaryDir folder;
    rlimit before {};
    QCOMPARE(::getrlimit(RLIMIT_FSIZE, &before), 0);
    // Writing past the limit also raises SIGXFSZ, which ends the process by default. When it is
    // ignored, the write just returns an error.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    SessionLogFile log(SessionLogFile::Format::Raw);
    QSignalSpy failed(&log, &SessionLogFile::writeFailed);
    QVERIFY(log.open(folder.path(), QStringLiteral("web")));
    // The hard limit stays as it was, because an unprivileged process could not raise it again
    // afterwards.
    rlimit small = before;
    small.rlim_cur = 4096;
    QCOMPARE(::setrlimit(RLIMIT_FSIZE, &small), 0);
    for (int i = 0; i < 10; ++i)
        log.writeOutput(QByteArray(2048, 'x'));
    ::setrlimit(RLIMIT_FSIZE, &before);
    // Both are restored before the checks, since a failing check returns from the function at
    // once.
    std::signal(SIGXFSZ, previousHandler);
    QCOMPARE(failed.count(), 1);
    QVERIFY(failed.first().first().toString().contains(QStringLiteral("goes on without it")));
    QVERIFY(!log.isWriting());

    QTemporaryDir parent;
    // An ordinary file cannot hold a folder, so this open() fails even for root, who could get
    // past missing write permission.
    QFile blocker(parent.filePath(QStringLiteral("file")));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    SessionLogFile elsewhere(SessionLogFile::Format::Plain);
    QSignalSpy refused(&elsewhere, &SessionLogFile::writeFailed);
    QVERIFY(!elsewhere.open(blocker.fileName() + QStringLiteral("/logs"), QStringLiteral("web")));
    QCOMPARE(refused.count(), 1);
}

QTEST_GUILESS_MAIN(TestSessionLogFile)
#include "tst_sessionlogfile.moc"
