/*
 * Checks the backend without a server: which profiles the factory gives it, how it rejects bad
 * targets, how it limits size and scale, and how a refused connection ends. Most tests build an
 * RdpWorkerBackend, drive slots with call, which returns only when the slot has, and read getters
 * the same way. Signals still reach the probe through the test's event loop, so expected ones are
 * waited for and absent ones are checked after a short qWait.
 */
#include "BuiltInSessionKinds.h"
#include "RdpBackendProbe.h"
#include "RdpSessionBackend.h"
#include "RdpWorkerBackend.h"
#include "SessionBackendFactory.h"

#include <QtTest>

#include <csignal>

// The backend's slots on a worker thread of their own, where no server is needed.
class TestRdpBackend : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void factoryGivesRdpProfilesThisBackend();
    void invalidTargetFailsWithoutThread_data();
    void invalidTargetFailsWithoutThread();
    void disconnectWhenIdle();
    void sizeAndScaleAreClampedAndKept();
    void textInputIsIgnored();
    void refusedConnectionFails();
};

namespace {

Profile rdpProfile(const QString &host, int port)
{
    Profile profile;
    profile.protocol = QStringLiteral("RDP");
    profile.host = host;
    profile.port = port;
    profile.username = QStringLiteral("tester");
    return profile;
}

QList<quintptr> terminationHandlers()
{
    QList<quintptr> handlers;
    for (int signal : {SIGTERM, SIGINT, SIGHUP, SIGQUIT}) {
        struct sigaction action = {};
        // With a null new action sigaction only reads the current one. The handlers are kept as
        // numbers in a fixed order, so two snapshots compare entry by entry.
        sigaction(signal, nullptr, &action);
        handlers.append(quintptr(action.sa_handler));
    }
    return handlers;
}

} // namespace

void TestRdpBackend::initTestCase()
{
    registerBuiltInSessionKinds();
    QCoreApplication::setOrganizationName(QStringLiteral("Tessaline"));
    QCoreApplication::setApplicationName(QStringLiteral("Kestrune"));
}

void TestRdpBackend::factoryGivesRdpProfilesThisBackend()
{
    const auto rdp = createSessionBackend(rdpProfile(QStringLiteral("h"), 3389));
    QVERIFY(qobject_cast<RdpSessionBackend *>(rdp.get()));
    Profile ssh = rdpProfile(QStringLiteral("h"), 22);
    ssh.protocol = QStringLiteral("SSH");
    const auto other = createSessionBackend(ssh);
    QVERIFY(!qobject_cast<RdpSessionBackend *>(other.get()));
}

void TestRdpBackend::invalidTargetFailsWithoutThread_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("error");

    const QString portError = QStringLiteral("Port must be between 1 and 65535.");
    // Three spaces rather than an empty string, so a host of nothing but blanks must count as
    // missing.
    QTest::newRow("blank host") << "   " << 3389 << "Host is required for RDP connections.";
    QTest::newRow("port 0") << "127.0.0.1" << 0 << portError;
    // Cut to 16 bits, 70000 would become 4464 and pass as valid, so the check needs the full
    // number.
    QTest::newRow("port 70000") << "127.0.0.1" << 70000 << portError;
}

void TestRdpBackend::invalidTargetFailsWithoutThread()
{
    QFETCH(QString, host);
    QFETCH(int, port);
    QFETCH(QString, error);

    RdpWorkerBackend worker(rdpProfile(host, port));
    worker.call(&SessionBackend::connectSession, SessionConnectOptions {QStringLiteral("pw")});
    QVERIFY(worker.probe.waitForState(SessionState::Failed));
    // One entry means the backend went straight to Failed without reporting Connecting first.
    QCOMPARE(worker.probe.states.size(), 1);
    QCOMPARE(worker.probe.states.first().message, error);
    // The error is a signal of its own and may be delivered after the state, so it needs its own
    // wait.
    QVERIFY(worker.probe.waitFor([&] { return !worker.probe.errors.isEmpty(); }));
    QCOMPARE(worker.probe.errors.first().display, error);
    QCOMPARE(worker.probe.errors.first().raw, error);
    QCOMPARE(worker.read(&RdpSessionBackend::state), SessionState::Failed);

    // Disconnecting a failed backend reports the end.
    worker.call(&SessionBackend::disconnectSession);
    QVERIFY(worker.probe.waitForState(SessionState::Disconnected));
    QCOMPARE(worker.probe.states.last().message, QStringLiteral("Session disconnected."));
}

void TestRdpBackend::disconnectWhenIdle()
{
    RdpWorkerBackend worker(rdpProfile(QStringLiteral("127.0.0.1"), 3389));
    worker.call(&SessionBackend::disconnectSession);
    // The call above has already returned, so anything the slot emitted is queued by now and this
    // wait delivers it.
    QTest::qWait(50);
    QVERIFY(worker.probe.states.isEmpty());
    QVERIFY(worker.probe.events.isEmpty());
}

void TestRdpBackend::sizeAndScaleAreClampedAndKept()
{
    RdpWorkerBackend worker(rdpProfile(QStringLiteral("127.0.0.1"), 3389));
    const auto size = [&] {
        return QSize(worker.read(&RdpSessionBackend::requestedWidth),
                     worker.read(&RdpSessionBackend::requestedHeight));
    };
    QCOMPARE(size(), QSize(1280, 720));
    // Each side is limited separately, to 640..8192 across and 360..4320 down, so the proportions
    // may change: 10000x5000 is 2:1 but 8192x4320 is about 1.9:1.
    worker.call(&SessionBackend::updateTerminalSize, 100, 100);
    QCOMPARE(size(), QSize(640, 360));
    worker.call(&SessionBackend::updateTerminalSize, 10000, 5000);
    QCOMPARE(size(), QSize(8192, 4320));
    // An odd width is kept as it is here; rounding to even shows only in what display control
    // sends.
    worker.call(&SessionBackend::updateTerminalSize, 1203, 801);
    QCOMPARE(size(), QSize(1203, 801));
    // Zero selects the default size again instead of the lower limit of 640x360.
    worker.call(&SessionBackend::updateTerminalSize, 0, 0);
    QCOMPARE(size(), QSize(1280, 720));
    // The scale is held between 1.0 and 4.0.
    worker.call(&RemoteDesktopBackend::updateDisplayScale, 0.5);
    QCOMPARE(worker.read(&RdpSessionBackend::devicePixelRatio), 1.0);
    worker.call(&RemoteDesktopBackend::updateDisplayScale, 6.0);
    QCOMPARE(worker.read(&RdpSessionBackend::devicePixelRatio), 4.0);
    worker.call(&RemoteDesktopBackend::updateDisplayScale, 1.5);
    QCOMPARE(worker.read(&RdpSessionBackend::devicePixelRatio), 1.5);
    QTest::qWait(20);
    QVERIFY(worker.probe.events.isEmpty());
}

void TestRdpBackend::textInputIsIgnored()
{
    RdpWorkerBackend worker(rdpProfile(QStringLiteral("127.0.0.1"), 3389));
    worker.call(&SessionBackend::sendInput, QStringLiteral("ls\n"));
    QVERIFY(worker.probe.waitForEventLine(
            QStringLiteral("Input ignored: RDP backend uses direct keyboard/mouse events.")));
}

void TestRdpBackend::refusedConnectionFails()
{
    // Taken before the worker exists, so that a handler installed by its connection attempts shows
    // up in the comparison at the end.
    const QList<quintptr> handlersBefore = terminationHandlers();
    // Port 1 on loopback has no listener here: the connect is refused at once.
    RdpWorkerBackend worker(rdpProfile(QStringLiteral("127.0.0.1"), 1));
    worker.call(&SessionBackend::connectSession, SessionConnectOptions {QStringLiteral("pw")});
    QVERIFY(worker.probe.waitForState(SessionState::Connecting));
    // Waiting for any state but Connecting ends the wait early on a wrong outcome, which the
    // comparison below then names.
    QVERIFY2(worker.probe.waitFor(
                     [&] { return worker.probe.lastState() != SessionState::Connecting; }),
             qPrintable(worker.probe.describe()));
    QCOMPARE(worker.probe.lastState(), SessionState::Failed);
    QCOMPARE(worker.probe.errors.size(), 1);
    QVERIFY(!worker.probe.errors.first().display.isEmpty());
    QVERIFY(worker.probe.errors.first().raw.endsWith(QLatin1Char(')')));
    QVERIFY(worker.probe.events.contains(
            QStringLiteral("Connecting RDP to 127.0.0.1:1 as tester.")));
    QVERIFY(worker.probe.events.contains(QStringLiteral("RDP security mode: Negotiate.")));
    QVERIFY(worker.probe.events.contains(QStringLiteral("RDP performance profile: Balanced.")));

    // A second connect while the first attempt's state is still settling is accepted later.
    worker.call(&SessionBackend::connectSession, SessionConnectOptions {QStringLiteral("pw")});
    // The record is never cleared, so the second attempt's error makes two.
    QVERIFY(worker.probe.waitFor([&] { return worker.probe.errors.size() == 2; }));

    // Connection attempts leave the process's termination signals to the application.
    QCOMPARE(terminationHandlers(), handlersBefore);
}

// No widgets are made, so a QCoreApplication is enough to run the event loop.
QTEST_GUILESS_MAIN(TestRdpBackend)
#include "tst_rdpbackend.moc"
