/*
 * Logs on to the test server with a known password and then looks for that password where it must
 * not be. One test searches the event log, the probe's events and the files on disk; the other
 * dumps the memory of the running test process and searches the dump. initTestCase has to switch
 * on the verbose file log before the first connection. Both tests destroy the harness before
 * searching files or memory, so traces left by the teardown are found as well. The memory test
 * keeps its password masked, because a plain copy held by the test would be found as a leak.
 */
#include "RdpTabHarness.h"
#include "RdpTestServer.h"
#include "SecretString.h"
#include "SessionTab.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

// The password reaches the server and nothing else: not the event log, not FreeRDP's own
// logging at its most verbose, not a file under the test's settings and data homes.
class TestRdpSecrets : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void passwordStaysOutOfLogsAndFiles_data();
    void passwordStaysOutOfLogsAndFiles();
    void passwordLeavesNoCopyInMemory_data();
    void passwordLeavesNoCopyInMemory();

private:
    QTemporaryDir m_material;
    QString m_logDirectory;
    QString m_certificate, m_key, m_samFile;
};

namespace {

const QString kUser = QStringLiteral("tester");
// Distinctive enough that a hit in a file is the password itself and not a chance match.
const QString kPassword = QStringLiteral("Zq8-unmistakable-Secret");

// The password can be written out as UTF-8 or as QString's own 16-bit units, so both byte patterns
// are searched. The second has two bytes per unit, in the byte order of this machine.
QList<QByteArray> needles()
{
    const QByteArray utf8 = kPassword.toUtf8();
    const QByteArray utf16(reinterpret_cast<const char *>(kPassword.utf16()), kPassword.size() * 2);
    return {utf8, utf16};
}

// Goes through subdirectories and hidden files and returns names, so that a failed comparison
// shows where the password is. A file holding both forms is listed twice, and one that cannot be
// opened is passed over.
QStringList filesContainingPassword(const QString &root)
{
    QStringList hits;
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QByteArray content = file.readAll();
        for (const QByteArray &needle : needles()) {
            if (content.contains(needle))
                hits.append(file.fileName());
        }
    }
    return hits;
}

// The memory check's password exists only masked, so that the test itself holds no copy while
// the process is dumped; the needles are made after the dump.
constexpr char kMask = 0x5a;

// Each character is masked as it is drawn, so the plain password never exists as a string here:
// 'a' is stored as 0x61 ^ 0x5a = 0x3b. 'Z' becomes a zero byte, so the result must be handled by
// its size and not as a C string.
QByteArray maskedRandomPassword()
{
    static const char alphabet[] = "abcdefghijkmnopqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789";
    QByteArray masked;
    // sizeof counts the closing NUL of the alphabet; subtracting 1 keeps it from being drawn.
    for (int i = 0; i < 24; ++i)
        masked.append(char(alphabet[QRandomGenerator::global()->bounded(int(sizeof alphabet) - 1)]
                           ^ kMask));
    return masked;
}

// Applying the same XOR again restores the text. Call it after the dump, or the result is itself a
// copy in memory.
QByteArray unmasked(const QByteArray &masked)
{
    QByteArray plain = masked;
    for (char &c : plain)
        c = char(c ^ kMask);
    return plain;
}

// Counts each needle in a file read in pieces that overlap by a needle's length.
QList<int> occurrences(const QString &path, const QList<QByteArray> &needles)
{
    QList<int> counts(needles.size(), 0);
    QFile file(path);
    // A single -1 can never equal the expected two zeros, so an unreadable dump fails the test
    // instead of passing as empty.
    if (!file.open(QIODevice::ReadOnly))
        return {-1};
    qsizetype overlap = 0;
    // One byte less than the longest needle is enough to catch a match cut by a piece boundary.
    // For 24 characters the UTF-16 needle has 48 bytes, so 47 are carried over.
    for (const QByteArray &needle : needles)
        overlap = qMax(overlap, needle.size() - 1);
    QByteArray window;
    while (!file.atEnd()) {
        // A match lying wholly in the carried-over tail was counted with the piece before.
        const qsizetype carried = qMin(overlap, window.size());
        window = window.right(carried) + file.read(8 << 20);
        for (int i = 0; i < needles.size(); ++i) {
            for (qsizetype at = window.indexOf(needles[i]); at >= 0;
                 at = window.indexOf(needles[i], at + 1)) {
                // With 47 bytes carried over, a 24-byte match at 23 ends at 47 and was counted
                // before; one at 24 ends at 48, reaches into the new data and counts now.
                if (at + needles[i].size() > carried)
                    ++counts[i];
            }
        }
    }
    return counts;
}

} // namespace

void TestRdpSecrets::initTestCase()
{
    QCoreApplication::setOrganizationName(QStringLiteral("Tessaline"));
    QCoreApplication::setApplicationName(QStringLiteral("Kestrune"));
    QVERIFY(m_material.isValid());
    // FreeRDP reads its logging set-up once, on first use, which is still to come.
    m_logDirectory = m_material.filePath(QStringLiteral("wlog"));
    QVERIFY(QDir().mkpath(m_logDirectory));
    qputenv("WLOG_LEVEL", "TRACE");
    qputenv("WLOG_APPENDER", "FILE");
    qputenv("WLOG_FILEAPPENDER_OUTPUT_FILE_PATH", m_logDirectory.toUtf8());
    qputenv("WLOG_FILEAPPENDER_OUTPUT_FILE_NAME", "freerdp.log");
    QString error;
    QVERIFY2(RdpTestServer::makeCertificate(m_material.path(), QStringLiteral("server"),
                                            &m_certificate, &m_key, &error),
             qPrintable(error));
    m_samFile = m_material.filePath(QStringLiteral("sam"));
    // Holds the account for kUser with kPassword; the file test passes it to the server in each of
    // its rows.
    QVERIFY2(RdpTestServer::writeSamFile(m_samFile, kUser, kPassword, QString(), &error),
             qPrintable(error));
}

// The test server's certificate is new in every run; an entry a past run left for a reused port
// would read as a changed certificate.
void TestRdpSecrets::init()
{
    QDir(QDir(qEnvironmentVariable("XDG_CONFIG_HOME")).filePath(QStringLiteral("freerdp")))
            .removeRecursively();
}

void TestRdpSecrets::passwordStaysOutOfLogsAndFiles_data()
{
    QTest::addColumn<QString>("security");
    QTest::newRow("NLA") << "NLA";
    QTest::newRow("TLS") << "TLS";
    QTest::newRow("RDP") << "RDP";
}

void TestRdpSecrets::passwordStaysOutOfLogsAndFiles()
{
    QFETCH(QString, security);
    RdpTestServer server;
    QVERIFY2(server.start({QStringLiteral("--security"), security.toLower(),
                           QStringLiteral("--cert"), m_certificate, QStringLiteral("--key"), m_key,
                           QStringLiteral("--sam"), m_samFile}),
             qPrintable(server.errorString()));
    {
        // The inner block ends the harness before the log files are read, so lines written during
        // its destruction are searched too.
        RdpTabHarness harness(RdpTabHarness::rdpProfile(server.port(), security, kUser));
        QVERIFY2(harness.connectWithPassword(kPassword), qPrintable(harness.probe().describe()));
        harness.tab()->disconnectSession();
        QVERIFY(harness.probe().waitForState(SessionState::Disconnected));
        for (const QString &line : harness.eventLog())
            QVERIFY2(!line.contains(kPassword), qPrintable(line));
        for (const QString &line : harness.probe().events)
            QVERIFY2(!line.contains(kPassword), qPrintable(line));
    }
    const QString log = QDir(m_logDirectory).filePath(QStringLiteral("freerdp.log"));
    QVERIFY2(QFileInfo(log).size() > 0, "FreeRDP wrote no log; the check would prove nothing");
    QCOMPARE(filesContainingPassword(m_logDirectory), QStringList());
    // Both homes are taken from the environment, which has to point them at directories meant for
    // the test. An empty expected list means no file held either form of the password.
    QCOMPARE(filesContainingPassword(qEnvironmentVariable("XDG_CONFIG_HOME")), QStringList());
    QCOMPARE(filesContainingPassword(qEnvironmentVariable("XDG_DATA_HOME")), QStringList());
}

// The SAM file knows kPassword alone, while this test logs on with a random password and starts
// the server without that file.
void TestRdpSecrets::passwordLeavesNoCopyInMemory_data()
{
    QTest::addColumn<QString>("security");
    QTest::newRow("TLS") << "TLS";
    QTest::newRow("RDP") << "RDP";
}

// After a real connect and disconnect, no copy of the password may be left anywhere in the
// process: not in a live buffer, not in a freed one.
void TestRdpSecrets::passwordLeavesNoCopyInMemory()
{
    QFETCH(QString, security);
    const QString gcore = QStandardPaths::findExecutable(QStringLiteral("gcore"));
    if (gcore.isEmpty())
        QSKIP("gcore (gdb) is not installed");
    const QByteArray masked = maskedRandomPassword();

    RdpTestServer server;
    QVERIFY2(
            server.start({QStringLiteral("--security"), security.toLower(),
                          QStringLiteral("--cert"), m_certificate, QStringLiteral("--key"), m_key}),
            qPrintable(server.errorString()));
    {
        RdpTabHarness harness(RdpTabHarness::rdpProfile(server.port(), security, kUser));
        QString password;
        // Room for all characters up front keeps append from moving the string to a larger buffer,
        // which would leave an unwiped part of the password in freed memory.
        password.reserve(masked.size());
        for (const char c : masked)
            password.append(QLatin1Char(char(c ^ kMask)));
        const bool entered = harness.enterPassword(password);
        // Wiped before the result is checked, since a failing QVERIFY returns at once and would
        // skip the wipe.
        SecretString::wipe(password);
        QVERIFY(entered);
        QVERIFY2(harness.probe().waitForState(SessionState::Connected, 20000),
                 qPrintable(harness.probe().describe()));
        harness.tab()->disconnectSession();
        QVERIFY(harness.probe().waitForState(SessionState::Disconnected));
    }

    QTemporaryDir dumps;
    QVERIFY(dumps.isValid());
    const QString prefix = dumps.filePath(QStringLiteral("core"));
    const QString pid = QString::number(QCoreApplication::applicationPid());
    QProcess dump;
    dump.setProcessChannelMode(QProcess::MergedChannels);
    // gcore dumps this very process while it goes on running, and adds the process id to the
    // prefix: "core" and 4242 give "core.4242".
    dump.start(gcore, {QStringLiteral("-o"), prefix, pid});
    QVERIFY(dump.waitForFinished(120000));
    const QString core = prefix + QLatin1Char('.') + pid;
    // If no dump was written, gcore's output becomes the failure message; the merged channels
    // bring its error text along.
    QVERIFY2(QFileInfo(core).size() > 0, dump.readAll().constData());

    // The plain needles may exist from here on, because the dump is already on disk and cannot
    // pick them up.
    const QByteArray utf8 = unmasked(masked);
    const QString text = QString::fromLatin1(utf8);
    const QByteArray utf16(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
    const QList<int> counts = occurrences(core, {utf8, utf16});
    // Deleted ahead of the comparison, which returns on a mismatch, so the dump is removed
    // whatever the result.
    QFile::remove(core);
    QCOMPARE(counts, QList<int>({0, 0}));
}

QTEST_MAIN(TestRdpSecrets)
#include "tst_rdpsecrets.moc"
