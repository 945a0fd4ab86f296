/*
 * Drives whole RDP tabs through connecting, failing, reconnecting and certificate trust, mostly
 * against RdpTestServer and against plain TCP listeners where no RDP answer is wanted. Each test
 * starts with FreeRDP's certificate store removed and a new server object, builds a harness on the
 * server's port, and compares several views of the same events: the tab's state and banner, the
 * probe's record, the event log and the server's own events. Certificates and the account file are
 * made once and shared. At the end the harness goes before the server, so that no tab sees its
 * server vanish during teardown.
 */
#include "CredentialBar.h"
#include "GuiStallProbe.h"
#include "ModalAnswerer.h"
#include "RdpCertificateDialog.h"
#include "RdpCertificateNotice.h"
#include "RdpDisplayWidget.h"
#include "RdpPreferences.h"
#include "RdpTabHarness.h"
#include "RdpTestServer.h"
#include "SessionBanner.h"
#include "SessionTab.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <memory>

namespace {

// The account in the server's SAM file. The prompt expected in passwordAskedOnceServerAnswers()
// spells the user name out, so the two have to change together.
const QString kUser = QStringLiteral("tester");
const QString kPassword = QStringLiteral("Pa55-word");

// Asks openssl instead of the program, so that the fingerprints on screen are checked against a
// second source. The output looks like "sha256 Fingerprint=AB:CD:..."; what follows the first "="
// is kept with its colons and put in lower case. The result is empty if openssl does not finish
// within 10 s.
QString sha256Fingerprint(const QString &certificate)
{
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"),
                  {QStringLiteral("x509"), QStringLiteral("-noout"), QStringLiteral("-fingerprint"),
                   QStringLiteral("-sha256"), QStringLiteral("-in"), certificate});
    if (!openssl.waitForFinished(10000))
        return {};
    return QString::fromLatin1(openssl.readAllStandardOutput()).trimmed().section('=', 1).toLower();
}

// FreeRDP's own log, as the program routes it, for the length of a test.
QStringList g_freeRdpLog;
// The handler that was in place before recordMessage(), which passes every message on to it so
// that normal test output goes on.
QtMessageHandler g_previousHandler = nullptr;

void recordMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    // The category may be null, and going through QByteArray compares the text and not the two
    // pointers.
    if (context.category && QByteArray(context.category) == "kestrune.rdp")
        g_freeRdpLog << message;
    g_previousHandler(type, context, message);
}

// Looks only at the end of a line, so whatever the log puts in front of the text does not matter.
int countEnding(const QStringList &lines, const QString &tail)
{
    int count = 0;
    for (const QString &line : lines)
        count += line.endsWith(tail) ? 1 : 0;
    return count;
}

} // namespace

class TestRdpStates : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void silentServer_data();
    void silentServer();
    void refusedConnectionShowsReason_data();
    void refusedConnectionShowsReason();
    void firstUseReconnectAndUserDisconnectLogTruthfully();
    void serverGoneLeavesDimmedFrameUnderBanner();
    void changedCertificateCanBeTrusted();
    void bracketedIpv6HostIsReached();
    void logoffDuringRdpSecurityLogon();
    void droppedSessionReconnectsItself();
    void refusedPasswordIsNotReused();
    void reconnectAsksWithOneCallToAction();
    void firstCertificateNoticeShownOnce();
    void askBeforeTrustingWaitsForConsent_data();
    void askBeforeTrustingWaitsForConsent();
    void droppedSessionResumesWithServerCookie();
    void passwordAskedOnceServerAnswers_data();
    void passwordAskedOnceServerAnswers();

private:
    // Looked up anew on each call, because a test that builds another harness gets another tab and
    // with it another banner.
    static SessionBanner *banner(const RdpTabHarness &harness)
    {
        return harness.tab()->findChild<SessionBanner *>();
    }
    // Serves the "alpha" certificate, or "beta" when second is true. Port 0 leaves out --port, and
    // the tests then read the number from m_server->port(); a restart passes that number to come
    // back at the same address. m_samFile is read at the time of the call, so a test can point it
    // elsewhere first.
    bool startServer(bool second = false, quint16 port = 0,
                     const QString &security = QStringLiteral("tls"));

    // Lives as long as the test object, so the certificate, key and account paths below stay valid
    // from one test to the next.
    QTemporaryDir m_material;
    QString m_certificate, m_key, m_certificateB, m_keyB, m_samFile;
    std::unique_ptr<RdpTestServer> m_server;
    // Declared after the server, so it is destroyed before it, the same order as in cleanup().
    std::unique_ptr<RdpTabHarness> m_harness;
};

void TestRdpStates::initTestCase()
{
    QString error;
    QVERIFY2(RdpTestServer::makeCertificate(m_material.path(), QStringLiteral("alpha"),
                                            &m_certificate, &m_key, &error),
             qPrintable(error));
    // A second identity, so that a test can swap the server's certificate on an unchanged port.
    QVERIFY2(RdpTestServer::makeCertificate(m_material.path(), QStringLiteral("beta"),
                                            &m_certificateB, &m_keyB, &error),
             qPrintable(error));
    m_samFile = m_material.filePath(QStringLiteral("sam"));
    QVERIFY2(RdpTestServer::writeSamFile(m_samFile, kUser, kPassword, QString(), &error),
             qPrintable(error));
    // Installed once for the whole run; init() empties the list, so a test starts without the
    // messages of the one before.
    g_previousHandler = qInstallMessageHandler(recordMessage);
}

void TestRdpStates::init()
{
    // FreeRDP keeps accepted certificates by host and port. Without this, a port handed out a
    // second time could meet a record from an earlier test and no longer count as a first use.
    // Whatever XDG_CONFIG_HOME points to loses its freerdp directory here, so a run needs that
    // variable set to a directory of its own.
    QDir(QDir(qEnvironmentVariable("XDG_CONFIG_HOME")).filePath(QStringLiteral("freerdp")))
            .removeRecursively();
    g_freeRdpLog.clear();
    m_server = std::make_unique<RdpTestServer>();
    // Takes back the other account file that refusedPasswordIsNotReused() switches to.
    m_samFile = m_material.filePath(QStringLiteral("sam"));
}

void TestRdpStates::cleanup()
{
    // QtTest calls cleanup() after a failed test too, so the preference does not leak from
    // askBeforeTrustingWaitsForConsent() into the tests that expect trust on first use.
    RdpPreferences::setAskBeforeTrustingNewCertificates(false);
    m_harness.reset();
    m_server.reset();
}

bool TestRdpStates::startServer(bool second, quint16 port, const QString &security)
{
    QStringList arguments {QStringLiteral("--security"), security,
                           QStringLiteral("--cert"),     second ? m_certificateB : m_certificate,
                           QStringLiteral("--key"),      second ? m_keyB : m_key,
                           QStringLiteral("--sam"),      m_samFile};
    if (port)
        arguments << QStringLiteral("--port") << QString::number(port);
    return m_server->start(arguments);
}

void TestRdpStates::silentServer_data()
{
    // Both rows face the same mute server; the flag decides whether the time limit or the user
    // ends the attempt.
    QTest::addColumn<bool>("cancel");
    QTest::newRow("limit reached") << false;
    QTest::newRow("cancelled in the banner") << true;
}

// A server that takes the connection and never says a word.
void TestRdpStates::silentServer()
{
    QFETCH(bool, cancel);
    QTcpServer listener;
    QVERIFY(listener.listen(QHostAddress::LocalHost));
    QList<QTcpSocket *> accepted;
    // The sockets are kept open and never written to, so the client has a working TCP connection
    // and no answer on it. Closing them would turn this into the "accepts, then closes" case of
    // refusedConnectionShowsReason().
    connect(&listener, &QTcpServer::newConnection, this, [&] {
        while (QTcpSocket *socket = listener.nextPendingConnection())
            accepted << socket;
    });
    SessionPreferences preferences;
    // Short enough for a test, and named in the reason expected below, so both change together.
    preferences.rdpConnectTimeoutSeconds = 2;
    m_harness = std::make_unique<RdpTabHarness>(
            RdpTabHarness::rdpProfile(listener.serverPort(), QStringLiteral("TLS")), preferences);
    // From here on the TCP connection stands, so what follows is about waiting for the server's
    // first answer.
    QTRY_VERIFY(!accepted.isEmpty());
    RdpBackendProbe &probe = m_harness->probe();
    QCOMPARE(m_harness->tab()->state(), SessionState::Connecting);
    QVERIFY(banner(*m_harness)->isVisible());
    QCOMPARE(banner(*m_harness)->titleText(), QStringLiteral("Connecting"));

    QElapsedTimer clock;
    clock.start();
    if (cancel) {
        banner(*m_harness)->cancelButton()->click();
        // 1.5 s is less than the 2 s limit, so an end within it comes from the click and not from
        // the limit running out.
        QVERIFY(probe.waitForState(SessionState::Disconnected, 1500));
        QVERIFY(clock.elapsed() < 1500);
        // Waits beyond the 2 s limit, to show that the abandoned attempt does not turn the tab to
        // Failed or report an error afterwards.
        QTest::qWait(2500);
        QCOMPARE(m_harness->tab()->state(), SessionState::Disconnected);
        QVERIFY(probe.errors.isEmpty());
        QCOMPARE(banner(*m_harness)->titleText(), QStringLiteral("Disconnected"));
    } else {
        QVERIFY2(probe.waitForState(SessionState::Failed, 10000), qPrintable(probe.describe()));
        const QString reason = QStringLiteral("The server did not answer within 2 s.");
        QCOMPARE(probe.errors.constLast().display, reason);
        QCOMPARE(banner(*m_harness)->messageText(), reason);
        QVERIFY(banner(*m_harness)->reconnectButton()->isVisible());
    }
    // A server that never answers is never asked about.
    QCOMPARE(probe.passwordRequests, 0);
    QVERIFY(!m_harness->tab()->findChild<CredentialBar *>()->isPromptPending());
    // Deleted while the listener, their parent, still exists: each socket then leaves the parent's
    // list of children and is not deleted a second time with it.
    qDeleteAll(accepted);
}

void TestRdpStates::refusedConnectionShowsReason_data()
{
    QTest::addColumn<QString>("kind");
    // The %1 stays open in the rows below, because the port is known only once the test has its
    // listener.
    QTest::addColumn<QString>("reason");
    QTest::newRow("closed port") << "closed"
                                 << "Connection refused by 127.0.0.1 port %1: nothing accepts "
                                    "connections there.";
    QTest::newRow("accepts, then closes") << "closing"
                                          << "TLS handshake failed with 127.0.0.1 port %1: the "
                                             "server accepted the connection, then closed it.";
    // The .invalid domain is reserved and never resolves, so this row does not depend on the
    // network it runs in.
    QTest::newRow("unknown name") << "name"
                                  << "Name not found: no address is known for "
                                     "kestrune-test.invalid (port %1).";
}

// Named as the network says it, with the address the user gave.
void TestRdpStates::refusedConnectionShowsReason()
{
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    // First of all a way to get a port number. For "closing" it goes on listening and drops each
    // connection before a byte is sent, so TCP succeeds and TLS fails. For the other two kinds it
    // is closed again, which leaves a port where nothing listens.
    QTcpServer probePort;
    QVERIFY(probePort.listen(QHostAddress::LocalHost));
    const quint16 port = probePort.serverPort();
    if (kind == QLatin1String("closing")) {
        connect(&probePort, &QTcpServer::newConnection, this, [&] {
            while (QTcpSocket *socket = probePort.nextPendingConnection()) {
                socket->close();
                socket->deleteLater();
            }
        });
    } else {
        probePort.close();
    }
    Profile profile = RdpTabHarness::rdpProfile(port, QStringLiteral("TLS"));
    if (kind == QLatin1String("name"))
        profile.host = QStringLiteral("kestrune-test.invalid");
    m_harness = std::make_unique<RdpTabHarness>(profile);
    QVERIFY(!m_harness->tab()->isEventsPanelExpanded());
    RdpBackendProbe &probe = m_harness->probe();
    QVERIFY2(probe.waitForState(SessionState::Failed, 15000), qPrintable(probe.describe()));
    // Nothing answered, so nothing was asked.
    QCOMPARE(probe.passwordRequests, 0);
    QVERIFY(m_harness->tab()->findChild<CredentialBar *>()->isHidden());
    SessionBanner *shown = banner(*m_harness);
    // The banner may follow the state change a little later, hence the retry; its texts are
    // compared once it is up.
    QTRY_VERIFY(shown->isVisible());
    QCOMPARE(shown->titleText(), QStringLiteral("Connection failed"));
    QCOMPARE(shown->messageText(), probe.errors.constLast().display);
    QCOMPARE(shown->messageText(), reason.arg(port));
    QVERIFY(m_harness->tab()->tabTitle().endsWith(QLatin1String("(Failed)")));
    // The raw error keeps FreeRDP's code for whoever needs it.
    QVERIFY2(probe.errors.constLast().raw.contains(QLatin1String("ERRCONNECT_")),
             qPrintable(probe.errors.constLast().raw));
}

// Three stages in one tab: a first connection, a reconnect and a disconnect by the user. Each is
// checked for what the log must say and for what it must not.
void TestRdpStates::firstUseReconnectAndUserDisconnectLogTruthfully()
{
    QVERIFY(startServer());
    const quint16 port = m_server->port();
    m_harness = std::make_unique<RdpTabHarness>(
            RdpTabHarness::rdpProfile(port, QStringLiteral("TLS")));
    QVERIFY(m_harness->connectWithPassword(kPassword));
    QStringList log = m_harness->eventLog();
    QCOMPARE(log.filter(QStringLiteral("Trusting new certificate for 127.0.0.1:%1 (SHA-256 ")
                                .arg(port))
                     .size(),
             1);
    // A certificate seen for the first time is no mismatch, so FreeRDP's own warnings about a
    // changed or unverified key have no place here.
    QVERIFY2(g_freeRdpLog.filter(QStringLiteral("HAS CHANGED")).isEmpty(),
             qPrintable(g_freeRdpLog.join('\n')));
    QVERIFY(g_freeRdpLog.filter(QStringLiteral("Host key verification failed")).isEmpty());

    // A reconnect: the old attempt's end never shows up after the new one has begun.
    m_harness->tab()->reconnectSession();
    QVERIFY(m_harness->enterPassword(kPassword));
    RdpBackendProbe &probe = m_harness->probe();
    // The first such line came from the first connection, so two of them mean that the reconnect
    // is through. The state alone could not tell the two sessions apart.
    QVERIFY(probe.waitFor([&] {
        return countEnding(m_harness->eventLog(), QStringLiteral("RDP session established.")) == 2;
    }));
    // Gives a late message of the old attempt time to arrive, since the next check is about
    // something missing.
    QTest::qWait(300);
    log = m_harness->eventLog();
    // The last start line belongs to the reconnect. A list search by regular expression has to
    // match the whole item, so the leading .* covers whatever stands before the text.
    const qsizetype restart = log.lastIndexOf(
            QRegularExpression(QStringLiteral(".*Starting embedded RDP session\\.\\.\\.$")));
    // Above 0 rules out both -1, nothing found, and a start line with nothing logged before it.
    QVERIFY(restart > 0);
    QVERIFY2(log.mid(restart).filter(QStringLiteral("disconnected")).isEmpty(),
             qPrintable(log.join('\n')));
    QCOMPARE(m_harness->tab()->state(), SessionState::Connected);

    // Only lines from this index on are looked at, which keeps the reconnect's messages out of the
    // count below.
    const qsizetype before = m_harness->eventLog().size();
    m_harness->tab()->disconnectSession();
    QVERIFY(probe.waitForState(SessionState::Disconnected));
    QTest::qWait(500);
    const QStringList tail = m_harness->eventLog().mid(before);
    QCOMPARE(countEnding(tail, QStringLiteral("Session disconnected.")), 1);
    // An end the user asked for is no failure: neither an error code nor a detail line may follow
    // it.
    QVERIFY2(tail.filter(QStringLiteral("ERRCONNECT")).isEmpty(), qPrintable(tail.join('\n')));
    QVERIFY(tail.filter(QStringLiteral("detail")).isEmpty());
    QVERIFY(probe.errors.isEmpty());
    QCOMPARE(banner(*m_harness)->titleText(), QStringLiteral("Disconnected"));
}

void TestRdpStates::serverGoneLeavesDimmedFrameUnderBanner()
{
    QVERIFY(startServer());
    m_harness = std::make_unique<RdpTabHarness>(
            RdpTabHarness::rdpProfile(m_server->port(), QStringLiteral("TLS")));
    QVERIFY(m_harness->connectWithPassword(kPassword));
    RdpDisplayWidget *display = m_harness->display();
    QTRY_VERIFY_WITH_TIMEOUT(!display->frame().isNull(), 10000);
    // The first resize to the tab's size starts the picture over.
    QVERIFY(m_harness->waitForOwnViewportReport());
    // The picture must have reached its final size before it is grabbed, or the two grabs below
    // might not show the same content.
    QTRY_COMPARE_WITH_TIMEOUT(display->frame().size(), m_harness->reportedViewport(), 10000);
    QVERIFY(banner(*m_harness)->isHidden());
    // Taken while the banner is hidden, as the measure for the covered picture.
    const QImage live = display->grab().toImage();

    m_server->stop();
    RdpBackendProbe &probe = m_harness->probe();
    // Any state but Connected will do, because after a lost server the tab may already be on its
    // way to a new try.
    QVERIFY(probe.waitFor([&] { return probe.lastState() != SessionState::Connected; }, 15000));
    SessionBanner *shown = banner(*m_harness);
    QTRY_VERIFY(shown->isVisible());
    QVERIFY(shown->reconnectButton()->isVisible());
    QCOMPARE(shown->geometry(), display->geometry());
    QVERIFY(!display->frame().isNull());
    // The last frame is still there, darker.
    const QImage covered = m_harness->tab()->grab(display->geometry()).toImage();
    const QPoint corner(4, 4);
    // A grey of 120 has to drop below 120, but a black pixel cannot get darker, so 0 passes as it
    // is.
    QVERIFY(qGray(covered.pixel(corner)) < qGray(live.pixel(corner))
            || qGray(live.pixel(corner)) == 0);
}

// The first connection stores "alpha" as the known certificate; the server then returns with
// "beta", and the tab has to refuse until the user agrees to the change.
void TestRdpStates::changedCertificateCanBeTrusted()
{
    QVERIFY(startServer());
    const quint16 port = m_server->port();
    m_harness = std::make_unique<RdpTabHarness>(
            RdpTabHarness::rdpProfile(port, QStringLiteral("TLS")));
    QVERIFY(m_harness->connectWithPassword(kPassword));
    // The tab goes before the server stops, so it does not start reconnecting on its own in
    // between.
    m_harness.reset();
    m_server->stop();
    // The same port is essential: the record is kept by host and port, so on another one "beta"
    // would merely be a first use.
    QVERIFY(startServer(true, port));

    m_harness = std::make_unique<RdpTabHarness>(
            RdpTabHarness::rdpProfile(port, QStringLiteral("TLS")));
    QVERIFY(m_harness->enterPassword(kPassword));
    RdpBackendProbe &probe = m_harness->probe();
    QVERIFY2(probe.waitForState(SessionState::Failed), qPrintable(probe.describe()));
    const QString stored
            = QDir(qEnvironmentVariable("XDG_CONFIG_HOME"))
                      .filePath(QStringLiteral("freerdp/server/127.0.0.1_%1.pem").arg(port));
    const QString oldPrint = sha256Fingerprint(m_certificate);
    const QString newPrint = sha256Fingerprint(m_certificateB);
    // contains() is true for an empty string, so missing fingerprints would let the checks below
    // pass on any message.
    QVERIFY(!oldPrint.isEmpty() && !newPrint.isEmpty());
    SessionBanner *shown = banner(*m_harness);
    QTRY_VERIFY(shown->trustButton()->isVisible());
    const QString message = shown->messageText();
    for (const QString &part :
         {QStringLiteral("127.0.0.1:%1").arg(port), oldPrint, newPrint, stored})
        QVERIFY2(message.contains(part, Qt::CaseInsensitive), qPrintable(message));
    QFile record(stored);
    QVERIFY(record.open(QIODevice::ReadOnly));
    const QByteArray before = record.readAll();
    record.close();

    // Declined, nothing changes.
    ModalAnswerer answerer;
    // Arranged before the click, because a modal box can hold up the click until it has been
    // answered.
    answerer.answerMessageBox(QMessageBox::No);
    shown->trustButton()->click();
    QVERIFY(answerer.waitUntilAnswered());
    QCOMPARE(m_harness->tab()->state(), SessionState::Failed);

    answerer.answerMessageBox(QMessageBox::Yes);
    shown->trustButton()->click();
    QVERIFY(answerer.waitUntilAnswered());
    // One text from the declined box and one from the accepted box; both have to show the old and
    // the new fingerprint.
    QCOMPARE(answerer.texts().size(), 2);
    for (const QString &text : answerer.texts()) {
        QVERIFY(text.contains(oldPrint, Qt::CaseInsensitive));
        QVERIFY(text.contains(newPrint, Qt::CaseInsensitive));
    }
    // The password given for the refused attempt is used again.
    QVERIFY2(probe.waitForState(SessionState::Connected), qPrintable(probe.describe()));
    QVERIFY(!m_harness->tab()->findChild<CredentialBar *>()->isPromptPending());
    // Opened again so that the file is read from its start as it is now. Other bytes than before
    // mean that the old record has been replaced.
    QVERIFY(record.open(QIODevice::ReadOnly));
    QVERIFY(record.readAll() != before);
    QVERIFY(!m_harness->eventLog()
                     .filter(QStringLiteral("Trusting new certificate for 127.0.0.1:%1").arg(port))
                     .isEmpty());
}

void TestRdpStates::bracketedIpv6HostIsReached()
{
    QTcpServer listener;
    // A machine without IPv6 cannot run this at all, so it is skipped there and not failed.
    if (!listener.listen(QHostAddress::LocalHostIPv6))
        QSKIP("No IPv6 loopback here.");
    QList<QTcpSocket *> accepted;
    connect(&listener, &QTcpServer::newConnection, this, [&] {
        while (QTcpSocket *socket = listener.nextPendingConnection())
            accepted << socket;
    });
    Profile profile = RdpTabHarness::rdpProfile(listener.serverPort(), QStringLiteral("TLS"));
    // Brackets belong to the written form of an IPv6 address with a port, not to the address
    // itself. A connection arriving at the listener shows that they were dealt with on the way, so
    // no RDP answer is needed.
    profile.host = QStringLiteral("[::1]");
    m_harness = std::make_unique<RdpTabHarness>(profile);
    QTRY_VERIFY_WITH_TIMEOUT(!accepted.isEmpty(), 10000);
    // The tab is closed first, while the sockets at the other end still exist.
    m_harness.reset();
    qDeleteAll(accepted);
}

// A server that will not complete a log-on in RDP security mode ends it as a log-off.
void TestRdpStates::logoffDuringRdpSecurityLogon()
{
    QVERIFY(startServer(false, 0, QStringLiteral("rdp")));
    m_harness = std::make_unique<RdpTabHarness>(
            RdpTabHarness::rdpProfile(m_server->port(), QStringLiteral("RDP")));
    QVERIFY(m_harness->connectWithPassword(kPassword));
    // Sent only after the connection is made, so the tab has to treat a log-off in this phase as a
    // failed log-on and not as a normal end.
    QVERIFY(m_server->command(QStringLiteral("logoff")));
    RdpBackendProbe &probe = m_harness->probe();
    QVERIFY2(probe.waitForState(SessionState::Failed), qPrintable(probe.describe()));
    const QString reason = banner(*m_harness)->messageText();
    QVERIFY2(reason.startsWith(QStringLiteral("The server ended the log-on.")), qPrintable(reason));
    QVERIFY(reason.contains(QStringLiteral("security mode")));
    // The user never got as far as a session, so a message about logging off would mislead.
    QVERIFY(!reason.contains(QStringLiteral("logging off")));
    // The message speaks of the security mode, which is set in the profile, so the way there has
    // to be on offer.
    QVERIFY(banner(*m_harness)->editProfileButton()->isVisible());
}

void TestRdpStates::droppedSessionReconnectsItself()
{
    QVERIFY(startServer());
    const quint16 port = m_server->port();
    m_harness = std::make_unique<RdpTabHarness>(
            RdpTabHarness::rdpProfile(port, QStringLiteral("TLS")));
    QVERIFY(m_harness->connectWithPassword(kPassword));
    // The server stays away until the countdown has been seen, so the tab really goes through the
    // lost connection and not just a short gap.
    m_server->stop();
    SessionBanner *shown = banner(*m_harness);
    QTRY_VERIFY_WITH_TIMEOUT(shown->countdownText().startsWith(QStringLiteral("Reconnecting in ")),
                             15000);
    QVERIFY2(shown->countdownText().endsWith(QStringLiteral("(attempt 1 of 10)")),
             qPrintable(shown->countdownText()));
    QVERIFY(shown->cancelButton()->isVisible());
    // Same port and same certificate as before, so the new try finds the server and raises no
    // question of trust.
    QVERIFY(startServer(false, port));

    // The try uses the password given for the tab; nothing is asked.
    auto *bar = m_harness->tab()->findChild<CredentialBar *>();
    bool asked = false;
    RdpBackendProbe &probe = m_harness->probe();
    QVERIFY2(probe.waitFor(
                     [&] {
                         // Looked at on each poll and remembered, because a prompt that came and
                         // went would be missed by a single look at the end.
                         asked = asked || bar->isPromptPending();
                         return m_harness->tab()->state() == SessionState::Connected;
                     },
                     20000),
             qPrintable(probe.describe()));
    QVERIFY(!asked);
    QVERIFY(shown->isHidden());

    // The user's own disconnect is not followed by a try, and forgets the password.
    m_harness->tab()->disconnectSession();
    QVERIFY(probe.waitForState(SessionState::Disconnected));
    // Gives an unwanted countdown time to appear before its absence is checked.
    QTest::qWait(2500);
    QVERIFY(shown->countdownText().isEmpty());
    QVERIFY(!shown->cancelButton()->isVisible());
    shown->reconnectButton()->click();
    // A prompt at this point shows that the password is no longer held; during the automatic try
    // above there was none.
    QTRY_VERIFY(bar->isPromptPending());
    QVERIFY(m_harness->connectWithPassword(kPassword));
}

// A password the server turns down is not tried again by itself.
void TestRdpStates::refusedPasswordIsNotReused()
{
    // With NLA the password is checked while the connection is being made, so a wrong one is
    // turned down before any session exists. That is the refusal this test needs.
    QVERIFY(startServer(false, 0, QStringLiteral("nla")));
    const quint16 port = m_server->port();
    m_harness = std::make_unique<RdpTabHarness>(
            RdpTabHarness::rdpProfile(port, QStringLiteral("NLA")));
    QVERIFY(m_harness->connectWithPassword(kPassword));
    m_server->stop();
    QString error;
    // Same user, other password. startServer() puts m_samFile into the arguments, so the path has
    // to change before the restart below; init() sets it back for the next test.
    m_samFile = m_material.filePath(QStringLiteral("sam-changed"));
    QVERIFY2(RdpTestServer::writeSamFile(m_samFile, kUser, QStringLiteral("changed"), QString(),
                                         &error),
             qPrintable(error));
    // Back on the same port, so the tab's own reconnect reaches it, still with the old password.
    QVERIFY(startServer(false, port, QStringLiteral("nla")));
    RdpBackendProbe &probe = m_harness->probe();
    QVERIFY2(probe.waitFor([&] { return !probe.errors.isEmpty(); }, 30000),
             qPrintable(probe.describe()));
    // The next try waits for the user's answer.
    auto *bar = m_harness->tab()->findChild<CredentialBar *>();
    QVERIFY2(probe.waitFor([&] { return bar->isPromptPending(); }, 15000),
             qPrintable(probe.describe()));
    // The answer now matches the new account file, so this one prompt has to be enough to get back
    // in.
    QVERIFY(m_harness->enterPassword(QStringLiteral("changed")));
    QVERIFY2(probe.waitFor([&] { return m_harness->tab()->state() == SessionState::Connected; },
                           20000),
             qPrintable(probe.describe()));
}

// While the password is asked for, the banner says so instead of offering its own way on.
void TestRdpStates::reconnectAsksWithOneCallToAction()
{
    QVERIFY(startServer());
    m_harness = std::make_unique<RdpTabHarness>(
            RdpTabHarness::rdpProfile(m_server->port(), QStringLiteral("TLS")));
    SessionTab *tab = m_harness->tab();
    SessionBanner *shown = banner(*m_harness);
    auto *bar = tab->findChild<CredentialBar *>();
    // The full look of a tab that waits for a password. It is checked three times: on the first
    // connection, after the Reconnect button, and after a cancelled prompt. The bar is waited for
    // first; once it is up, the state, title and banner must already agree with it.
    const auto expectWaiting = [&] {
        QTRY_VERIFY(bar->isVisible());
        QCOMPARE(tab->state(), SessionState::Connecting);
        QVERIFY2(tab->tabTitle().endsWith(QLatin1String("(Connecting)")),
                 qPrintable(tab->tabTitle()));
        QVERIFY(shown->isVisible());
        QCOMPARE(shown->titleText(), QStringLiteral("Connecting"));
        QCOMPARE(shown->messageText(), QStringLiteral("Waiting for your password"));
        // isHidden() asks about the button itself, so it does not pass merely because something
        // around the button is out of sight.
        for (QPushButton *button : shown->findChildren<QPushButton *>())
            QVERIFY2(button->isHidden(), qPrintable(button->text()));
    };
    expectWaiting();
    QVERIFY(m_harness->connectWithPassword(kPassword));
    QTRY_VERIFY_WITH_TIMEOUT(!m_harness->display()->frame().isNull(), 10000);

    tab->disconnectSession();
    RdpBackendProbe &probe = m_harness->probe();
    QVERIFY(probe.waitForState(SessionState::Disconnected));
    QTRY_VERIFY(shown->reconnectButton()->isVisible());
    shown->reconnectButton()->click();
    expectWaiting();

    // Cancelled, the tab is back where it was, with its way back.
    bar->cancelButton()->click();
    // Compared without a retry: cancelling has to take effect within the click.
    QCOMPARE(tab->state(), SessionState::Disconnected);
    QCOMPARE(shown->messageText(), QStringLiteral("Connection cancelled."));
    QVERIFY(shown->reconnectButton()->isVisible());
    shown->reconnectButton()->click();
    expectWaiting();
    QVERIFY(m_harness->enterPassword(kPassword));
    QVERIFY2(probe.waitFor([&] { return tab->state() == SessionState::Connected; }, 20000),
             qPrintable(probe.describe()));
    QVERIFY(shown->isHidden());
}

// Trusted on first use as before, and said once where the user looks.
void TestRdpStates::firstCertificateNoticeShownOnce()
{
    QVERIFY(startServer());
    const quint16 port = m_server->port();
    m_harness = std::make_unique<RdpTabHarness>(
            RdpTabHarness::rdpProfile(port, QStringLiteral("TLS")));
    QVERIFY(m_harness->connectWithPassword(kPassword));
    // Stays valid until the harness is replaced further down, so the same notice can be checked
    // again after the reconnect.
    auto *notice = m_harness->tab()->findChild<RdpCertificateNotice *>();
    QTRY_VERIFY(notice->isVisible());
    const QString print = sha256Fingerprint(m_certificate);
    QVERIFY(!print.isEmpty());
    QVERIFY2(notice->text().contains(QStringLiteral("127.0.0.1:%1").arg(port)),
             qPrintable(notice->text()));
    QVERIFY2(notice->text().contains(print, Qt::CaseInsensitive), qPrintable(notice->text()));
    // With asking turned off the notice only informs: the certificate is already accepted, so
    // there is nothing to agree to and no trust button.
    QVERIFY(!notice->isAsking());
    QVERIFY(notice->trustButton()->isHidden());
    QVERIFY(m_harness->waitForLogLine(
            QStringLiteral("Trusting new certificate for 127.0.0.1:%1 (SHA-256 %2)")
                    .arg(port)
                    .arg(print)));

    // Filled while the dialog is open and compared after it has closed.
    QMap<QString, QString> fields;
    // Set up before the click, because the click does not return while the dialog is open. The
    // timer fires inside the dialog's own event loop, finds it as the active modal widget, copies
    // its fields and rejects it, which lets the click return.
    QTimer::singleShot(0, this, [&] {
        auto *dialog = qobject_cast<RdpCertificateDialog *>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        for (const char *label :
             {"Server:", "Subject:", "Issuer:", "Valid from:", "Valid until:", "SHA-256:"})
            fields[QLatin1String(label)] = dialog->fieldText(QLatin1String(label));
        dialog->reject();
    });
    notice->viewButton()->click();
    QCOMPARE(fields.value(QStringLiteral("Server:")), QStringLiteral("127.0.0.1:%1").arg(port));
    QVERIFY2(fields.value(QStringLiteral("Subject:")).contains(QLatin1String("alpha")),
             qPrintable(fields.value(QStringLiteral("Subject:"))));
    QVERIFY(fields.value(QStringLiteral("Issuer:")).contains(QLatin1String("alpha")));
    // Only a four-digit year is looked for, whatever the date format. If the current year were
    // 2030, a text with 2030 or 2031 would pass, which leaves room for a certificate that ends
    // after the turn of the year.
    for (const QString &date : {fields.value(QStringLiteral("Valid from:")),
                                fields.value(QStringLiteral("Valid until:"))})
        QVERIFY2(date.contains(QString::number(QDate::currentDate().year()))
                         || date.contains(QString::number(QDate::currentDate().year() + 1)),
                 qPrintable(date));
    QCOMPARE(fields.value(QStringLiteral("SHA-256:")).toLower(), print);
    notice->dismissButton()->click();
    QVERIFY(notice->isHidden());

    // Known now: no notice again, in this tab or a new one.
    m_harness->tab()->reconnectSession();
    QVERIFY(m_harness->enterPassword(kPassword));
    RdpBackendProbe &probe = m_harness->probe();
    // The history still holds the first session, so the second one is recognised by counting
    // Connected entries.
    QVERIFY2(probe.waitFor([&] {
        return std::count_if(probe.states.cbegin(), probe.states.cend(),
                             [](const auto &s) { return s.state == SessionState::Connected; })
                == 2;
    }),
             qPrintable(probe.describe()));
    QVERIFY(notice->isHidden());
    // A new tab knows nothing of the old one, so a hidden notice here comes from the stored record
    // and not from the tab's memory.
    m_harness = std::make_unique<RdpTabHarness>(
            RdpTabHarness::rdpProfile(port, QStringLiteral("TLS")));
    QVERIFY(m_harness->connectWithPassword(kPassword));
    // A notice that came a little late would be missed without this wait.
    QTest::qWait(300);
    QVERIFY(m_harness->tab()->findChild<RdpCertificateNotice *>()->isHidden());
}

void TestRdpStates::askBeforeTrustingWaitsForConsent_data()
{
    QTest::addColumn<QString>("security");
    QTest::addColumn<bool>("trust");
    QTest::newRow("TLS, refused") << "TLS" << false;
    QTest::newRow("NLA, refused") << "NLA" << false;
    QTest::newRow("NLA, trusted") << "NLA" << true;
}

void TestRdpStates::askBeforeTrustingWaitsForConsent()
{
    QFETCH(QString, security);
    QFETCH(bool, trust);
    // Has to be set before the harness is built, because building it starts the connection.
    // cleanup() turns it off again.
    RdpPreferences::setAskBeforeTrustingNewCertificates(true);
    // The row names the mode once for both sides: "NLA" for the profile, "nla" for the server.
    QVERIFY(startServer(false, 0, security.toLower()));
    const quint16 port = m_server->port();
    SessionPreferences preferences;
    // Shorter than the 1.5 s wait below, so a limit that went on running during the question would
    // show up there as an error.
    preferences.rdpConnectTimeoutSeconds = 1;
    m_harness = std::make_unique<RdpTabHarness>(RdpTabHarness::rdpProfile(port, security),
                                                preferences);
    RdpBackendProbe &probe = m_harness->probe();
    auto *notice = m_harness->tab()->findChild<RdpCertificateNotice *>();
    auto *bar = m_harness->tab()->findChild<CredentialBar *>();
    // Where the security layer wants the password before the handshake, it is given first.
    QVERIFY2(probe.waitFor([&] { return notice->isAsking() || bar->isPromptPending(); }),
             qPrintable(probe.describe()));
    if (bar->isPromptPending())
        QVERIFY(m_harness->enterPassword(kPassword));
    QVERIFY2(probe.waitFor([&] { return notice->isAsking(); }), qPrintable(probe.describe()));
    QVERIFY(notice->isVisible());
    const QString print = sha256Fingerprint(m_certificate);
    QVERIFY2(notice->text().contains(print, Qt::CaseInsensitive), qPrintable(notice->text()));
    QVERIFY(notice->trustButton()->isVisible());
    QVERIFY(notice->refuseButton()->isVisible());
    const QString stored
            = QDir(qEnvironmentVariable("XDG_CONFIG_HOME"))
                      .filePath(QStringLiteral("freerdp/server/127.0.0.1_%1.pem").arg(port));
    // Waiting for the user is not the server's delay.
    QTest::qWait(1500);
    QVERIFY(notice->isAsking());
    QVERIFY(probe.errors.isEmpty());
    // Nothing may be stored while the question is open, or the next attempt would take the
    // certificate for a known one.
    QVERIFY(!QFile::exists(stored));

    if (!trust) {
        notice->refuseButton()->click();
        QVERIFY2(probe.waitForState(SessionState::Failed), qPrintable(probe.describe()));
        const QString reason = probe.errors.constLast().display;
        QVERIFY2(reason.contains(QStringLiteral("127.0.0.1:%1").arg(port))
                         && reason.contains(QLatin1String("was not trusted"))
                         && reason.contains(print, Qt::CaseInsensitive),
                 qPrintable(reason));
        // The banner has to give the very reason that the backend reported, though perhaps a
        // moment later.
        QTRY_COMPARE(banner(*m_harness)->messageText(), reason);
        // A refusal leaves no record, so the certificate is still unknown to the next connection.
        QVERIFY(!QFile::exists(stored));
        QVERIFY(notice->isHidden());
        return;
    }
    notice->trustButton()->click();
    QVERIFY(m_harness->connectWithPassword(kPassword));
    // The counterpart to the check made while the question was open: only the user's consent
    // brings the record into being.
    QVERIFY(QFile::exists(stored));
}

// The server's cookie takes the tab back into the session it had; a new connect starts afresh.
void TestRdpStates::droppedSessionResumesWithServerCookie()
{
    // Started directly, because startServer() has no way to add --arc-cookie.
    QVERIFY(m_server->start({QStringLiteral("--security"), QStringLiteral("tls"),
                             QStringLiteral("--cert"), m_certificate, QStringLiteral("--key"),
                             m_key, QStringLiteral("--arc-cookie")}));
    m_harness = std::make_unique<RdpTabHarness>(
            RdpTabHarness::rdpProfile(m_server->port(), QStringLiteral("TLS")));
    QVERIFY(m_harness->connectWithPassword(kPassword));
    // The eight hex digits are captured to recognise this very cookie when it comes back.
    const auto sent = m_server->waitForEvent(
            QRegularExpression(QStringLiteral("^ARC_SENT logon_id=(0x[0-9a-f]{8})$")));
    QVERIFY(sent);
    const QString logonId = sent->captured(1);
    // The event only says that the cookie was sent; the client needs a moment to take it in before
    // the connection is cut.
    QTest::qWait(200);
    QVERIFY(m_server->command(QStringLiteral("drop")));

    RdpBackendProbe &probe = m_harness->probe();
    // Counts over the whole life of the tab: 1 after the first connection, 2 after the automatic
    // reconnect, 3 after the user's own.
    const auto connectedCount = [&] {
        return std::count_if(probe.states.cbegin(), probe.states.cend(), [](const auto &state) {
            return state.state == SessionState::Connected;
        });
    };
    QVERIFY2(probe.waitFor([&] { return connectedCount() == 2; }, 30000),
             qPrintable(probe.describe()));
    // The same id with an accepted verifier means that the server got back the cookie it had
    // handed out.
    QVERIFY2(m_server->waitForEvent(QRegularExpression(
                     QStringLiteral("^ARC_RECEIVED logon_id=%1 verifier=ok$").arg(logonId))),
             qPrintable(m_server->events().join(QLatin1Char('\n'))));
    // The one request belongs to the first connection, so the resumed session asked for nothing.
    QCOMPARE(probe.passwordRequests, 1);
    QVERIFY(m_harness->waitForLogLine(
            QStringLiteral("Reconnecting with the server's auto-reconnect cookie.")));

    m_harness->tab()->disconnectSession();
    QVERIFY(probe.waitForState(SessionState::Disconnected));
    // Taken before the reconnect, so that only a log-on after this point counts and not one from
    // earlier.
    const qsizetype before = m_server->eventCount();
    m_harness->tab()->reconnectSession();
    QVERIFY(m_harness->enterPassword(kPassword));
    QVERIFY2(probe.waitFor([&] { return connectedCount() == 3; }), qPrintable(probe.describe()));
    QVERIFY(m_server->waitForEventFrom(before, QRegularExpression(QStringLiteral("^LOGON "))));
    // Still the single cookie from the dropped connection: after a disconnect by the user, the new
    // connection logged on without one.
    QVERIFY(m_server->eventsMatching(QRegularExpression(QStringLiteral("^ARC_RECEIVED "))).size()
            == 1);
}

void TestRdpStates::passwordAskedOnceServerAnswers_data()
{
    QTest::addColumn<QString>("security");
    QTest::addColumn<bool>("answer");
    QTest::newRow("TLS, answered") << "TLS" << true;
    QTest::newRow("NLA, answered") << "NLA" << true;
    // Leaves the question unanswered, to see that closing the tab does not hang on it.
    QTest::newRow("TLS, tab closed while asking") << "TLS" << false;
}

// The question waits for the user as long as it takes; the connect limit is for the server.
void TestRdpStates::passwordAskedOnceServerAnswers()
{
    QFETCH(QString, security);
    QFETCH(bool, answer);
    QVERIFY(startServer(false, 0, security.toLower()));
    SessionPreferences preferences;
    preferences.rdpConnectTimeoutSeconds = 1;
    m_harness = std::make_unique<RdpTabHarness>(
            RdpTabHarness::rdpProfile(m_server->port(), security), preferences);
    RdpBackendProbe &probe = m_harness->probe();
    auto *bar = m_harness->tab()->findChild<CredentialBar *>();
    QVERIFY2(probe.waitFor([&] { return bar->isPromptPending(); }), qPrintable(probe.describe()));
    // Shows that the server had taken the connection before the user was asked.
    QVERIFY(!m_server->eventsMatching(QRegularExpression(QStringLiteral("^ACCEPTED$"))).isEmpty());
    QCOMPARE(probe.passwordRequests, 1);
    QCOMPARE(bar->promptLabel()->text(), QStringLiteral("RDP password for tester@127.0.0.1:"));
    QCOMPARE(banner(*m_harness)->messageText(), QStringLiteral("Waiting for your password"));
    QCOMPARE(m_harness->tab()->state(), SessionState::Connecting);

    // The protocol thread waits for the answer; the window does not.
    GuiStallProbe stalls;
    // Longer than the 1 s connect limit, so time spent at the prompt must not count towards it.
    // The event loop keeps running here, and a window thread held up by the question would show as
    // a stall of 100 ms or more.
    QTest::qWait(1500);
    QVERIFY2(stalls.longestStallMs() < 100, qPrintable(QString::number(stalls.longestStallMs())));
    QVERIFY(bar->isPromptPending());
    QCOMPARE(m_harness->tab()->state(), SessionState::Connecting);
    QVERIFY(probe.errors.isEmpty());
    if (!answer) {
        // The protocol thread is still waiting for an answer that will not come, so closing the
        // tab has to release it to stay below this bound.
        QVERIFY(m_harness->closeTab() < 2000);
        return;
    }
    QVERIFY(m_harness->enterPassword(kPassword));
    QVERIFY2(probe.waitForState(SessionState::Connected), qPrintable(probe.describe()));
    // Still one: the answer was passed on without asking a second time.
    QCOMPARE(probe.passwordRequests, 1);
    // The server's own record of the log-on. The space after %1 closes the name, so a longer name
    // starting with "tester" would not match.
    QVERIFY(!m_server->eventsMatching(
                             QRegularExpression(QStringLiteral("^LOGON user=%1 ").arg(kUser)))
                     .isEmpty());
}

QTEST_MAIN(TestRdpStates)
#include "tst_rdpstates.moc"
