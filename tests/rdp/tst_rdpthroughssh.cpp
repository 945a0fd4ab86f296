/*
 * Runs RDP sessions through a SOCKS tunnel that ssh opens to a test sshd, and checks both that
 * they connect and which way they went. One sshd, one certificate and one account file serve the
 * whole run, while each test gets a new RDP server and an emptied certificate store. The first
 * test drives the tunnel and the RDP backend by hand. The others go through a session tab, which
 * finds the jump host by name with the lookup given to SshRoute::setStoredProfiles; that lookup is
 * shared, so each of them clears it on leaving.
 */
#include "KodoTerm.h"
#include "ProfileSettingKeys.h"
#include "RdpTabHarness.h"
#include "RdpTestServer.h"
#include "RdpWorkerBackend.h"
#include "SessionTab.h"
#include "SshServer.h"
#include "SshTunnel.h"

#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// Used for the server's account file and again for the login, so both sides agree.
const QString kUser = QStringLiteral("tester");
const QString kPassword = QStringLiteral("Pa55-word");
// Another loopback address, which sshd is allowed to open channels to and nothing else; the
// RDP server listens there only.
const QString kHiddenAddress = QStringLiteral("127.0.0.2");

} // namespace

// An RDP profile whose server only the SSH jump host is meant to reach: ssh runs as a SOCKS
// tunnel in a terminal, and FreeRDP connects through it by the target's real name.
class TestRdpThroughSsh : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void backendConnectsThroughTunnel();
    void tabShowsBothSteps();
    void tunnelQuestionIsAnsweredInTheTab();
    void missingJumpProfileFailsTheTab();

private:
    Profile jumpProfile() const;
    Profile rdpProfile() const;
    QString certificateStore() const;

    // Declared before m_rdp and so destroyed after it: a running server keeps its certificate and
    // account files.
    QTemporaryDir m_material;
    QString m_certificate;
    QString m_key;
    QString m_samFile;
    SshServer m_ssh;
    QByteArray m_path;
    // Exists only between init() and cleanup(); rdpProfile() reads its port and must be called in
    // that span.
    std::unique_ptr<RdpTestServer> m_rdp;
};

void TestRdpThroughSsh::initTestCase()
{
    QCoreApplication::setOrganizationName(QStringLiteral("Tessaline"));
    QCoreApplication::setApplicationName(QStringLiteral("Kestrune"));
    QVERIFY(m_material.isValid());
    QString error;
    QVERIFY2(RdpTestServer::makeCertificate(m_material.path(), QStringLiteral("hidden"),
                                            &m_certificate, &m_key, &error),
             qPrintable(error));
    m_samFile = m_material.filePath(QStringLiteral("sam"));
    QVERIFY2(RdpTestServer::writeSamFile(m_samFile, kUser, kPassword, QString(), &error),
             qPrintable(error));
    // Channels are logged, so that the test can see the tunnel was used.
    m_ssh.setServerOptions({QStringLiteral("LogLevel=DEBUG1"),
                            QStringLiteral("AllowTcpForwarding=local"),
                            QStringLiteral("PermitOpen=%1:*").arg(kHiddenAddress)});
    // PermitOpen leaves the port as a wildcard because the RDP servers start later, in init(),
    // when this sshd is already running.
    QVERIFY2(m_ssh.start(&error), qPrintable(error));
    // jumpProfile() uses the Strict policy, so the host key must be known before the first
    // connection.
    m_ssh.trustHostKey();
    m_path = qgetenv("PATH");
    // In front of the old value, so that a program looked up by name is found in the wrapper
    // directory first.
    qputenv("PATH", m_ssh.wrapperDirectory().toLocal8Bit() + ':' + m_path);
}

void TestRdpThroughSsh::init()
{
    // A certificate file found later was then written by the running test, not left by an earlier
    // one.
    QDir(certificateStore()).removeRecursively();
    m_rdp = std::make_unique<RdpTestServer>();
    QVERIFY2(m_rdp->start({QStringLiteral("--bind"), kHiddenAddress, QStringLiteral("--security"),
                           QStringLiteral("tls"), QStringLiteral("--cert"), m_certificate,
                           QStringLiteral("--key"), m_key, QStringLiteral("--sam"), m_samFile}),
             qPrintable(m_rdp->errorString()));
}

void TestRdpThroughSsh::cleanup()
{
    m_rdp.reset();
}

// The environment must point XDG_CONFIG_HOME at a folder meant for tests, as init() deletes the
// freerdp folder below it with all its contents.
QString TestRdpThroughSsh::certificateStore() const
{
    return QDir(qEnvironmentVariable("XDG_CONFIG_HOME")).filePath(QStringLiteral("freerdp"));
}

Profile TestRdpThroughSsh::jumpProfile() const
{
    Profile jump;
    // Must equal the name rdpProfile() stores as its jump profile, since the lookups in the tests
    // compare the two.
    jump.name = QStringLiteral("bastion");
    jump.protocol = QStringLiteral("SSH");
    jump.host = QStringLiteral("127.0.0.1");
    jump.port = m_ssh.port();
    jump.username = QStringLiteral("root");
    jump.authMode = QStringLiteral("Private Key");
    jump.privateKeyPath = m_ssh.userKeyPath();
    jump.knownHostsPolicy = QStringLiteral("Strict");
    return jump;
}

Profile TestRdpThroughSsh::rdpProfile() const
{
    Profile profile = RdpTabHarness::rdpProfile(m_rdp->port(), QStringLiteral("TLS"), kUser);
    // The host is the real target, not the tunnel's local end; the proxy port reaches the backend
    // separately, in the connect options.
    profile.host = kHiddenAddress;
    profile.settings.setValue(ProfileSettingKeys::rdpJumpProfile, QStringLiteral("bastion"));
    return profile;
}

void TestRdpThroughSsh::backendConnectsThroughTunnel()
{
    const Profile profile = rdpProfile();
    const Profile jump = jumpProfile();
    const SshRoute route = SshRoute::resolve(profile, [&jump](const QString &name) {
        return name == jump.name ? std::optional(jump) : std::nullopt;
    });
    QCOMPARE(route.error, QString());
    // The jump profile names no jump host of its own, so the route ends after one hop.
    QCOMPARE(route.hops.size(), 1);

    KodoTerm terminal;
    terminal.resize(800, 400);
    auto *tunnel = new SshTunnel(route, &terminal);
    // Both spies are attached before start(), so a signal sent during that call is recorded too.
    QSignalSpy ready(tunnel, &SshTunnel::ready);
    QSignalSpy failed(tunnel, &SshTunnel::failed);
    tunnel->start();
    // wait() counts only signals that arrive while it waits, so the second condition covers one
    // sent earlier. If no failure was reported either, the terminal text shows what ssh said.
    QVERIFY2(ready.wait(20000) || !ready.isEmpty(),
             qPrintable(failed.isEmpty() ? terminal.screenText()
                                         : failed.first().first().toString()));
    const int port = ready.first().first().toInt();
    QCOMPARE(port, tunnel->port());

    RdpWorkerBackend worker(profile);
    SessionConnectOptions options;
    options.password = SecretString(kPassword);
    options.socksProxyPort = port;
    worker.post(&SessionBackend::connectSession, options);
    QVERIFY2(worker.probe.waitForState(SessionState::Connected, 30000),
             qPrintable(worker.probe.describe()));
    // Being connected is not enough: a frame proves that picture data came back through the
    // tunnel.
    QVERIFY(worker.probe.waitFor([&] { return !worker.probe.lastFrame.isNull(); }));
    QVERIFY(worker.probe.events.contains(
            QStringLiteral("Connecting through the SSH tunnel on 127.0.0.1:%1.").arg(port)));

    // sshd opened the channel to the hidden server; trust is kept by the real target's name.
    QVERIFY2(m_ssh.log().contains(
                     QStringLiteral("%1 port %2").arg(kHiddenAddress).arg(m_rdp->port())),
             qPrintable(m_ssh.log().right(2000)));
    const QString server = QDir(certificateStore()).filePath(QStringLiteral("server"));
    QVERIFY2(QFileInfo::exists(
                     QStringLiteral("%1/%2_%3.pem").arg(server, kHiddenAddress).arg(m_rdp->port())),
             qPrintable(QDir(server).entryList().join(QLatin1Char(' '))));
    QVERIFY(QDir(server).entryList({QStringLiteral("127.0.0.1_*")}).isEmpty());

    // The tunnel ends with its owner; the port takes nothing afterwards.
    worker.call(&SessionBackend::disconnectSession);
    tunnel->stop();
    QTRY_VERIFY(!terminal.isRunning());
    QTcpSocket probe;
    probe.connectToHost(QHostAddress::LocalHost, quint16(port));
    QVERIFY(!probe.waitForConnected(2000));
}

// The tab opens the tunnel before the RDP connect, shows the SSH step in its states and event log,
// and ends the tunnel when it closes.
void TestRdpThroughSsh::tabShowsBothSteps()
{
    const Profile jump = jumpProfile();
    SshRoute::setStoredProfiles([&jump](const QString &name) {
        return name == jump.name ? std::optional(jump) : std::nullopt;
    });
    // QVERIFY returns from the function on failure, so a guard does the clearing. It is declared
    // after jump, which the lookup holds by reference, and before the harness, so the lookup
    // outlives the tab but not the profile.
    const auto forget = qScopeGuard([] { SshRoute::setStoredProfiles({}); });
    RdpTabHarness harness(rdpProfile());
    QSignalSpy states(harness.tab(), &SessionTab::tabStateChanged);
    QVERIFY(harness.connectWithPassword(kPassword, 30000));
    QVERIFY(harness.probe().waitFor([&] { return !harness.probe().lastFrame.isNull(); }));
    QVERIFY(harness.waitForLogLine(
            QStringLiteral("Connection state: Opening the SSH tunnel through 127.0.0.1...")));
    QVERIFY(harness.waitForLogLine(QStringLiteral("Connecting RDP through the SSH tunnel.")));
    const QStringList log = harness.eventLog();
    // Compares line ends, because the log puts text such as "Connection state: " in front of some
    // messages.
    const auto indexOf = [&log](const QString &tail) {
        for (qsizetype i = 0; i < log.size(); ++i) {
            if (log.at(i).endsWith(tail))
                return i;
        }
        // The cast gives both returns the same type, which the lambda's deduced return type
        // requires.
        return qsizetype(-1);
    };
    const qsizetype tunnel = indexOf(QStringLiteral("Opening the SSH tunnel through 127.0.0.1..."));
    const qsizetype ready = indexOf(QStringLiteral("is ready on 127.0.0.1:%1.")
                                            .arg(harness.tab()->findChild<SshTunnel *>()->port()));
    const qsizetype rdp = indexOf(QStringLiteral("Connecting RDP through the SSH tunnel."));
    // The rising order also rules out a missing line: with tunnel at 4 and ready at -1, 4 < -1
    // fails.
    QVERIFY2(tunnel >= 0 && tunnel < ready && ready < rdp, qPrintable(log.join(QLatin1Char('\n'))));
    QVERIFY(states.size() >= 2);
    QCOMPARE(states.first().first().value<SessionState>(), SessionState::Connecting);
    auto *terminal = harness.tab()->findChild<KodoTerm *>(QStringLiteral("tunnelTerminal"));
    QVERIFY(terminal);
    // With nothing to ask, the terminal stays out of sight while ssh runs in it.
    QVERIFY(terminal->isHidden());
    QVERIFY(terminal->isRunning());
    const int port = harness.tab()->findChild<SshTunnel *>()->port();

    // A disconnect ends the tunnel with the session.
    harness.tab()->disconnectSession();
    QVERIFY(harness.probe().waitForState(SessionState::Disconnected));
    QTRY_VERIFY(!terminal->isRunning());
    QTcpSocket probe;
    probe.connectToHost(QHostAddress::LocalHost, quint16(port));
    QVERIFY(!probe.waitForConnected(2000));
}

// The jump host's key is unknown: ssh asks in the terminal below the display, and the session
// goes on once the user answers there.
void TestRdpThroughSsh::tunnelQuestionIsAnsweredInTheTab()
{
    m_ssh.forgetHostKeys();
    // The sshd is shared, and the other tests need its key to be known again.
    const auto trustAgain = qScopeGuard([this] { m_ssh.trustHostKey(); });
    Profile jump = jumpProfile();
    jump.knownHostsPolicy = QStringLiteral("Ask");
    SshRoute::setStoredProfiles([&jump](const QString &name) {
        return name == jump.name ? std::optional(jump) : std::nullopt;
    });
    const auto forget = qScopeGuard([] { SshRoute::setStoredProfiles({}); });
    RdpTabHarness harness(rdpProfile());
    harness.tab()->resize(900, 700);
    // isVisible() is true only when the parents are shown as well, so the checks below need a
    // shown tab.
    harness.tab()->show();
    KodoTerm *terminal = nullptr;
    // The assignment is intended: the macro repeats it until the tab has created the terminal.
    QTRY_VERIFY(terminal = harness.tab()->findChild<KodoTerm *>(QStringLiteral("tunnelTerminal")));
    // The bracket is left open because newer OpenSSH versions offer a fingerprint as a third
    // answer.
    QTRY_VERIFY_WITH_TIMEOUT(terminal->screenText().contains(QLatin1String("(yes/no")), 20000);
    QVERIFY(terminal->isVisible());
    QCOMPARE(harness.tab()->state(), SessionState::Connecting);
    QTest::keyClicks(terminal, QStringLiteral("yes"));
    QTest::keyClick(terminal, Qt::Key_Return);
    // The RDP password is asked once the server answers, through the tunnel.
    QVERIFY(harness.enterPassword(kPassword, 30000));
    QVERIFY2(harness.probe().waitForState(SessionState::Connected, 30000),
             qPrintable(harness.eventLog().join(QLatin1Char('\n'))));
    QTRY_VERIFY(!terminal->isVisible());
}

void TestRdpThroughSsh::missingJumpProfileFailsTheTab()
{
    SshRoute::setStoredProfiles([](const QString &) { return std::nullopt; });
    const auto forget = qScopeGuard([] { SshRoute::setStoredProfiles({}); });
    RdpTabHarness harness(rdpProfile());
    QTRY_COMPARE(harness.tab()->state(), SessionState::Failed);
    QVERIFY(harness.waitForLogLine(
            QStringLiteral("Error: The jump host profile \"bastion\" does not exist.")));
    // The hidden address is loopback and can be reached from here without a tunnel, so this shows
    // that the tab did not fall back to a direct connection.
    QVERIFY(m_rdp->events().filter(QStringLiteral("ACCEPTED")).isEmpty());
}

// Supplies main() with the application object that widgets need; the moc include follows because
// the Q_OBJECT class is declared in a source file.
QTEST_MAIN(TestRdpThroughSsh)
#include "tst_rdpthroughssh.moc"
