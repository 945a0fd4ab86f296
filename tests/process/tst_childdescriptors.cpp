#include "DesktopLinkHandler.h"
#include "DetachedProgram.h"
#include "PtyProcess.h"
#include "RdpTabHarness.h"
#include "RdpTestServer.h"
#include "SessionTab.h"
#include "SshConfigParser.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <csignal>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

const QString kUser = QStringLiteral("tester");
const QString kPassword = QStringLiteral("child-descriptors");

// A started program as the test sees it: its process id, once it has one.
qint64 readPid(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed().toLongLong() : 0;
}

// Its descriptors beyond standard error, each with what it refers to.
QStringList extraDescriptorsOf(qint64 pid)
{
    const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
    QStringList extra;
    for (const QString &fd : fds.entryList(QDir::System | QDir::NoDotAndDotDot)) {
        if (fd.toInt() > STDERR_FILENO)
            extra << fd + QStringLiteral(" -> ") + QFile::symLinkTarget(fds.filePath(fd));
    }
    return extra;
}

bool sleeping(qint64 pid)
{
    QFile wchan(QStringLiteral("/proc/%1/wchan").arg(pid));
    return QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(pid))
                   .endsWith(QLatin1String("/sleep"))
            && wchan.open(QIODevice::ReadOnly) && wchan.readAll().contains("nanosleep");
}

void importFrom(const QString &config)
{
    SshConfigParser parser;
    parser.setConfigPath(config);
    parser.setSshTimeout(20000);
    static_cast<void>(parser.parse());
}

bool writeScript(const QString &path, const QByteArray &text)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size()
            && file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

} // namespace

// Every program Kestrune starts, each way it starts one, while an RDP connection is open and
// the process holds many more descriptors made without close-on-exec: the child may hold
// standard input, output and error only. Each child records its process id and sleeps, and its
// descriptors are read from /proc.
class TestChildDescriptors : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void childGetsOnlyStandardStreams_data();
    void childGetsOnlyStandardStreams();

private:
    QTemporaryDir m_dir;
    QString m_pidFile;
    QByteArray m_path;
    std::unique_ptr<RdpTestServer> m_server;
    std::unique_ptr<RdpTabHarness> m_rdp;
    std::unique_ptr<DesktopLinkHandler> m_links;
    QList<int> m_leaky;
};

void TestChildDescriptors::initTestCase()
{
    m_pidFile = m_dir.filePath(QStringLiteral("pid"));
    qputenv("KESTRUNE_TEST_PID_FILE", QFile::encodeName(m_pidFile));
    // The stand-ins for ssh and the desktop's link handler.
    const QString bin = m_dir.filePath(QStringLiteral("bin"));
    QVERIFY(QDir().mkpath(bin));
    const QByteArray sleeper = "#!/bin/sh\necho $$ > \"$KESTRUNE_TEST_PID_FILE\"\nexec sleep 30\n";
    QVERIFY(writeScript(bin + QStringLiteral("/ssh"), sleeper));
    QVERIFY(writeScript(bin + QStringLiteral("/xdg-open"), sleeper));
    m_path = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(bin) + ':' + m_path);

    // The test server's certificate is new in every run: no trust stored by an earlier one.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_dir.filePath(QStringLiteral("config"))));
    QString certificate, key, error;
    QVERIFY2(RdpTestServer::makeCertificate(m_dir.path(), QStringLiteral("server"), &certificate,
                                            &key, &error),
             qPrintable(error));
    const QString sam = m_dir.filePath(QStringLiteral("sam"));
    QVERIFY2(RdpTestServer::writeSamFile(sam, kUser, kPassword, QString(), &error),
             qPrintable(error));
    m_server = std::make_unique<RdpTestServer>();
    QVERIFY2(m_server->start({QStringLiteral("--security"), QStringLiteral("tls"),
                              QStringLiteral("--cert"), certificate, QStringLiteral("--key"), key,
                              QStringLiteral("--sam"), sam}),
             qPrintable(m_server->errorString()));
    m_rdp = std::make_unique<RdpTabHarness>(
            RdpTabHarness::rdpProfile(m_server->port(), QStringLiteral("TLS"), kUser));
    QVERIFY2(m_rdp->connectWithPassword(kPassword), qPrintable(m_rdp->probe().describe()));

    // As a library would make them: events and a socket, none close-on-exec.
    for (int i = 0; i < 100; ++i)
        m_leaky << ::eventfd(0, 0);
    int pair[2];
    QCOMPARE(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    m_leaky << pair[0] << pair[1];
    QVERIFY(!m_leaky.contains(-1));
    m_links = std::make_unique<DesktopLinkHandler>();
}

void TestChildDescriptors::cleanupTestCase()
{
    m_links.reset();
    for (const int fd : std::as_const(m_leaky))
        ::close(fd);
    m_rdp.reset();
    m_server.reset();
    qputenv("PATH", m_path);
}

void TestChildDescriptors::childGetsOnlyStandardStreams_data()
{
    QTest::addColumn<QString>("way");
    QTest::newRow("ssh -G while importing") << "import";
    QTest::newRow("program in the terminal") << "terminal";
    QTest::newRow("link from the terminal") << "link";
    QTest::newRow("detached program") << "detached";
}

void TestChildDescriptors::childGetsOnlyStandardStreams()
{
    QFETCH(QString, way);
    QFile::remove(m_pidFile);
    std::thread import;
    PtyProcess pty;
    qint64 pid = 0;
    if (way == QLatin1String("import")) {
        const QString config = m_dir.filePath(QStringLiteral("ssh_config"));
        QFile file(config);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("Host lab\n    HostName 127.0.0.1\n");
        file.close();
        import = std::thread(&importFrom, config);
    } else if (way == QLatin1String("terminal")) {
        pty.setProgram(QStringLiteral("sleep"));
        pty.setArguments({QStringLiteral("30")});
        QVERIFY2(pty.start(24, 80), qPrintable(pty.errorString()));
        pid = pty.processId();
    } else if (way == QLatin1String("link")) {
        QVERIFY(QDesktopServices::openUrl(QUrl(QStringLiteral("https://example.org/"))));
    } else {
        QVERIFY(DetachedProgram::start(
                QStringLiteral("/bin/sh"),
                {QStringLiteral("-c"),
                 QStringLiteral("echo $$ > \"$KESTRUNE_TEST_PID_FILE\"; exec sleep 30")}));
    }
    const auto stop = qScopeGuard([&] {
        if (pid > 0)
            ::kill(pid_t(pid), SIGKILL);
        if (import.joinable())
            import.join();
    });
    if (pid == 0)
        QTRY_VERIFY_WITH_TIMEOUT((pid = readPid(m_pidFile)) > 0, 10000);
    // Once it sleeps, it has closed what it opened itself (its locale) and what the exec
    // closed; what is left it inherited.
    QTRY_VERIFY(sleeping(pid));
    QCOMPARE(extraDescriptorsOf(pid), QStringList());
}

QTEST_MAIN(TestChildDescriptors)
#include "tst_childdescriptors.moc"
