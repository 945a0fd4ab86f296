#include "RdpTabHarness.h"
#include "RdpTestServer.h"
#include "SessionTab.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

// The password reaches the server and nothing else: not the event log, not FreeRDP's own
// logging at its most verbose, not a file under the test's settings and data homes.
class TestRdpSecrets : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void passwordStaysOutOfLogsAndFiles_data();
    void passwordStaysOutOfLogsAndFiles();

private:
    QTemporaryDir m_material;
    QString m_logDirectory;
    QString m_certificate, m_key, m_samFile;
};

namespace {

const QString kUser = QStringLiteral("tester");
const QString kPassword = QStringLiteral("Zq8-unmistakable-Secret");

QList<QByteArray> needles()
{
    const QByteArray utf8 = kPassword.toUtf8();
    const QByteArray utf16(reinterpret_cast<const char *>(kPassword.utf16()), kPassword.size() * 2);
    return {utf8, utf16};
}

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
    QVERIFY2(RdpTestServer::writeSamFile(m_samFile, kUser, kPassword, QString(), &error),
             qPrintable(error));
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
    QCOMPARE(filesContainingPassword(qEnvironmentVariable("XDG_CONFIG_HOME")), QStringList());
    QCOMPARE(filesContainingPassword(qEnvironmentVariable("XDG_DATA_HOME")), QStringList());
}

QTEST_MAIN(TestRdpSecrets)
#include "tst_rdpsecrets.moc"
