/*
 * Posts session calls to an RdpWorkerBackend and then polls the probe, the backend's state and the
 * test server's events until both ends agree. One server is started in initTestCase and serves
 * both tests, so its events pile up and the waits on it compare counts instead of looking for a
 * single event. hundredCycles keeps one backend for all its cycles, while destroyWhileConnected
 * makes its own and deletes it with the session up. A cycle must leave the server idle before the
 * next connect is posted.
 */
#include "RdpTestServer.h"
#include "RdpWorkerBackend.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

// A hundred connect, reconnect and disconnect cycles against the project's test server, with
// input in flight and an abort during connect now and then. Built to run under the thread and
// address sanitizers; a leak or a race shows there.
class TestRdpCycle : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void hundredCycles();
    void destroyWhileConnected();

private:
    qsizetype endedSessions();
    qsizetype acceptedConnections();
    // The caller takes `ended` before the step that ends the session; taken later, it may already
    // include that end and the wait would time out.
    bool waitForServerIdle(qsizetype ended);
    bool waitForAbortedConnection();

    QTemporaryDir m_material;
    QString m_certificate, m_key;
    RdpTestServer m_server;
};

namespace {

constexpr int kCycles = 100;
// Given to the server at start and sent again by waitForAbortedConnection, so that command changes
// nothing.
const QString kFrameRate = QStringLiteral("30");

Profile serverProfile(quint16 port)
{
    Profile profile;
    profile.protocol = QStringLiteral("RDP");
    profile.host = QStringLiteral("127.0.0.1");
    profile.port = port;
    profile.username = QStringLiteral("tester");
    profile.rdpSecurityMode = QStringLiteral("TLS");
    return profile;
}

} // namespace

void TestRdpCycle::initTestCase()
{
    QCoreApplication::setOrganizationName(QStringLiteral("Tessaline"));
    QCoreApplication::setApplicationName(QStringLiteral("Kestrune"));
    QDir(QDir(qEnvironmentVariable("XDG_CONFIG_HOME")).filePath(QStringLiteral("freerdp")))
            .removeRecursively();
    QVERIFY(m_material.isValid());
    QString error;
    QVERIFY2(RdpTestServer::makeCertificate(m_material.path(), QStringLiteral("server"),
                                            &m_certificate, &m_key, &error),
             qPrintable(error));
    // A failure here ends initTestCase, and Qt Test then runs none of the test functions.
    QVERIFY2(m_server.start({QStringLiteral("--security"), QStringLiteral("tls"),
                             QStringLiteral("--cert"), m_certificate, QStringLiteral("--key"),
                             m_key, QStringLiteral("--fps"), kFrameRate, QStringLiteral("--size"),
                             QStringLiteral("640x480")}),
             qPrintable(m_server.errorString()));
}

qsizetype TestRdpCycle::endedSessions()
{
    return m_server.eventsMatching(QRegularExpression(QStringLiteral("^DISCONNECTED$"))).size();
}

qsizetype TestRdpCycle::acceptedConnections()
{
    return m_server.eventsMatching(QRegularExpression(QStringLiteral("^ACCEPTED$"))).size();
}

bool TestRdpCycle::waitForServerIdle(qsizetype ended)
{
    return RdpBackendProbe::waitFor([&] { return endedSessions() > ended; });
}

// A connection the client gave up may or may not have reached the server. One that reached its
// listen queue is accepted before the server answers a second command; then it ends.
bool TestRdpCycle::waitForAbortedConnection()
{
    const QString unchanged = QStringLiteral("fps ") + kFrameRate;
    if (!m_server.command(unchanged) || !m_server.command(unchanged)) {
        qWarning() << m_server.errorString();
        return false;
    }
    // Equal counts cover both outcomes. If the connection never arrived, the counts stay at, say,
    // 9 and 9 and the wait ends at once; if it did, 10 were accepted and the wait lasts until 10
    // have ended.
    return RdpBackendProbe::waitFor([&] { return endedSessions() == acceptedConnections(); });
}

void TestRdpCycle::hundredCycles()
{
    RdpWorkerBackend worker(serverProfile(m_server.port()));
    RdpBackendProbe &probe = worker.probe;
    const SessionConnectOptions options {QStringLiteral("pw")};
    // Counts the Connected entries recorded since the backend was made, so a session that
    // connected and has already moved on is still seen.
    const auto connectedCount = [&] {
        return std::count_if(probe.states.cbegin(), probe.states.cend(),
                             [](const auto &s) { return s.state == SessionState::Connected; });
    };
    // Asks the backend for its present state, because a Disconnected entry recorded in an earlier
    // cycle would say nothing about this one.
    const auto backendState = [&] {
        return worker.read(&RdpSessionBackend::state);
    };

    for (int cycle = 0; cycle < kCycles; ++cycle) {
        const QString where = QStringLiteral("cycle %1").arg(cycle);
        qsizetype ended = endedSessions();
        const auto connected = connectedCount();
        worker.post(&SessionBackend::connectSession, options);
        // True for 9, 19 and so on to 99. These cycles are odd, so the reconnect below runs in 40
        // of the 50 odd cycles.
        if (cycle % 10 == 9) {
            // Abort while FreeRDP is still connecting.
            worker.post(&SessionBackend::disconnectSession);
            QVERIFY2(RdpBackendProbe::waitFor(
                             [&] { return backendState() == SessionState::Disconnected; }),
                     qPrintable(where));
            QVERIFY2(waitForAbortedConnection(), qPrintable(where));
            continue;
        }
        // Input and resize are posted before the wait for Connected, so they can meet a session
        // that is still connecting.
        worker.post(&RemoteDesktopBackend::sendMouseMoveEvent, cycle, cycle);
        worker.post(&SessionBackend::updateTerminalSize, 800 + cycle, 600);
        QVERIFY2(RdpBackendProbe::waitFor([&] { return connectedCount() > connected; }),
                 qPrintable(where + QLatin1Char('\n') + probe.describe()));
        worker.post(&RemoteDesktopBackend::sendKeyEvent, int(Qt::Key_A), 0u, QStringLiteral("a"),
                    true, 0);
        worker.post(&RemoteDesktopBackend::setClipboardText, where);
        if (cycle % 2 == 1) {
            worker.post(&SessionBackend::reconnectSession, options);
            QVERIFY2(waitForServerIdle(ended), qPrintable(where));
            // Counted again so that the wait at the end of the cycle looks for the second
            // session's end. With 4 ends at the start, the reconnect brings 5 and the disconnect
            // must bring 6.
            ended = endedSessions();
            // The first connect added one Connected entry, so only a second one proves the
            // reconnect.
            QVERIFY2(RdpBackendProbe::waitFor([&] { return connectedCount() > connected + 1; }),
                     qPrintable(where + QLatin1Char('\n') + probe.describe()));
        }
        worker.post(&SessionBackend::disconnectSession);
        QVERIFY2(RdpBackendProbe::waitFor(
                         [&] { return backendState() == SessionState::Disconnected; }),
                 qPrintable(where));
        // The server serves one client at a time: let it see the end of this one.
        QVERIFY2(waitForServerIdle(ended), qPrintable(where));
    }
    // The probe has gathered errors over all the cycles, so an aborted connect must not report one
    // either.
    QVERIFY2(probe.errors.isEmpty(), qPrintable(probe.describe()));
}

void TestRdpCycle::destroyWhileConnected()
{
    const qsizetype ended = endedSessions();
    RdpWorkerBackend worker(serverProfile(m_server.port()));
    worker.post(&SessionBackend::connectSession, SessionConnectOptions {QStringLiteral("pw")});
    // Without this wait the deletion could hit a session that is still connecting, which is a
    // different case.
    QVERIFY(worker.probe.waitForState(SessionState::Connected));
    // Deleting the backend with a live connection aborts and joins the protocol thread.
    worker.destroyBackend();
    QVERIFY(waitForServerIdle(ended));
}

QTEST_GUILESS_MAIN(TestRdpCycle)
#include "tst_rdpcycle.moc"
