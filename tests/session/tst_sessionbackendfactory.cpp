/*
 * Checks which backend createSessionBackend() picks for a protocol name, and how the backend for
 * unsupported protocols answers requests. The tests build a profile with profileFor(), hand it to
 * the factory and then look at the type of the result or at the signals it sends. SignalTrace
 * flattens those signals into one list of lines, so a single comparison covers their order, their
 * text and the absence of others. The session kinds have to be registered before the first backend
 * is made.
 */
#include "BuiltInSessionKinds.h"
#include "RdpSessionBackend.h"
#include "SessionBackendFactory.h"
#include "UnsupportedSessionBackend.h"

#include <QSignalSpy>
#include <QTest>

class TestSessionBackendFactory : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void fallbackForProtocol_data();
    void fallbackForProtocol();
    void rdpBackendForRdp_data();
    void rdpBackendForRdp();
    void connectAndReconnectFail_data();
    void connectAndReconnectFail();
    void disconnectWithoutConnection();
    void inputIsRefusedAndOtherRequestsIgnored();
};

static Profile profileFor(const QString &protocol)
{
    // Port, user and authentication keep the defaults of Profile, since no test here opens a
    // connection.
    Profile profile;
    profile.name = QStringLiteral("lab");
    profile.host = QStringLiteral("127.0.0.1");
    profile.protocol = protocol;
    return profile;
}

// Every signal a backend can send, as one ordered trace.
struct SignalTrace
{
    // The connections have no context object, so the lambdas run directly inside the emitting call
    // and the lines can be compared as soon as a request returns. They capture this, so a trace
    // must stay where it was built: a copy would not receive further lines.
    explicit SignalTrace(SessionBackend *backend)
    {
        QObject::connect(backend, &SessionBackend::stateChanged, [this](SessionState s, QString m) {
            lines << QStringLiteral("state %1 %2").arg(int(s)).arg(m);
        });
        QObject::connect(backend, &SessionBackend::eventLogged,
                         [this](QString m) { lines << QStringLiteral("event ") + m; });
        QObject::connect(backend, &SessionBackend::connectionError, [this](QString d, QString r) {
            lines << QStringLiteral("error %1 | %2").arg(d, r);
        });
        // Takes no arguments, which lets it serve signals of different signatures. It only tells
        // that something unexpected arrived, enough to break an exact comparison.
        const auto other = [this] {
            lines << QStringLiteral("other");
        };
        QObject::connect(backend, &SessionBackend::outputReceived, other);
        QObject::connect(backend, &SessionBackend::hostKeyConfirmationRequested, other);
        // The remaining signals exist on remote desktop backends only, so for other backends the
        // trace is complete at this point.
        auto *desktop = qobject_cast<RemoteDesktopBackend *>(backend);
        if (!desktop)
            return;
        QObject::connect(desktop, &RemoteDesktopBackend::frameUpdated, other);
        QObject::connect(desktop, &RemoteDesktopBackend::remoteDesktopSizeChanged, other);
        QObject::connect(desktop, &RemoteDesktopBackend::remoteClipboardTextChanged, other);
        QObject::connect(desktop, &RemoteDesktopBackend::cursorImageChanged, other);
        QObject::connect(desktop, &RemoteDesktopBackend::cursorHidden, other);
        QObject::connect(desktop, &RemoteDesktopBackend::cursorReset, other);
    }
    QStringList lines;
};

void TestSessionBackendFactory::initTestCase()
{
    // The shared tab helpers register the kinds during static initialisation, but this test does
    // not include them and registers the kinds itself.
    registerBuiltInSessionKinds();
}

void TestSessionBackendFactory::fallbackForProtocol_data()
{
    QTest::addColumn<QString>("protocol");
    QTest::newRow("VNC") << QStringLiteral("VNC");
    QTest::newRow("unknown text") << QStringLiteral("Telnet");
    QTest::newRow("empty") << QString();
    // The tab gives such a profile a text view, not a remote desktop: the backend must agree.
    QTest::newRow("RDP with blanks") << QStringLiteral(" RDP ");
}

void TestSessionBackendFactory::fallbackForProtocol()
{
    QFETCH(QString, protocol);
    std::unique_ptr<SessionBackend> backend = createSessionBackend(profileFor(protocol));
    QVERIFY(backend);
    QVERIFY(qobject_cast<UnsupportedSessionBackend *>(backend.get()));
    // The unique_ptr is the sole owner; a parent would delete the backend a second time. Qt also
    // refuses to move an object with a parent to another thread.
    QVERIFY(!backend->parent());
    // The backend keeps the protocol as the profile spelled it, blanks included.
    QCOMPARE(backend->profile().protocol, protocol);
}

void TestSessionBackendFactory::rdpBackendForRdp_data()
{
    QTest::addColumn<QString>("protocol");
    QTest::newRow("RDP") << QStringLiteral("RDP");
    // Case is ignored but blanks are not: "rdp" gets the RDP backend, while " RDP " falls back to
    // the unsupported one.
    QTest::newRow("lower case") << QStringLiteral("rdp");
}

void TestSessionBackendFactory::rdpBackendForRdp()
{
    QFETCH(QString, protocol);
    std::unique_ptr<SessionBackend> backend = createSessionBackend(profileFor(protocol));
    QVERIFY(qobject_cast<RdpSessionBackend *>(backend.get()));
    QVERIFY(!backend->parent());
}

void TestSessionBackendFactory::connectAndReconnectFail_data()
{
    QTest::addColumn<QString>("protocol");
    QTest::addColumn<bool>("reconnect");
    QTest::newRow("connect VNC") << QStringLiteral("VNC") << false;
    QTest::newRow("reconnect VNC") << QStringLiteral("VNC") << true;
    // The lower case row shows that the message repeats the profile's own spelling, here 'vnc'.
    QTest::newRow("protocol as stored") << QStringLiteral("vnc") << false;
}

void TestSessionBackendFactory::connectAndReconnectFail()
{
    QFETCH(QString, protocol);
    QFETCH(bool, reconnect);
    std::unique_ptr<SessionBackend> backend = createSessionBackend(profileFor(protocol));
    SignalTrace trace(backend.get());
    SessionConnectOptions options;
    // A password is passed although the attempt must fail; the exact trace below shows that it
    // turns up in no message.
    options.password = QStringLiteral("secret");
    if (reconnect)
        backend->reconnectSession(options);
    else
        backend->connectSession(options);
    const QString message = QStringLiteral("Protocol '%1' is not implemented yet.").arg(protocol);
    // One failure gives three signals in this order: log entry, state, error. The state appears as
    // the enum's number, so reordering SessionState changes this text. In the last line one arg()
    // call fills both %1, as both parts of the error carry the same message.
    QCOMPARE(trace.lines,
             QStringList({QStringLiteral("event ") + message, QStringLiteral("state 3 ") + message,
                          QStringLiteral("error %1 | %1").arg(message)}));
}

void TestSessionBackendFactory::disconnectWithoutConnection()
{
    std::unique_ptr<SessionBackend> backend = createSessionBackend(profileFor("VNC"));
    SignalTrace trace(backend.get());
    backend->disconnectSession();
    // Disconnecting reports a state with an explanation, but neither a log entry nor an error.
    QCOMPARE(trace.lines,
             QStringList({QStringLiteral("state 0 No active connection for this protocol.")}));
}

void TestSessionBackendFactory::inputIsRefusedAndOtherRequestsIgnored()
{
    std::unique_ptr<SessionBackend> backend = createSessionBackend(profileFor("VNC"));
    SignalTrace trace(backend.get());
    // Pictures, keys and the mouse are a remote desktop's: this backend has no slots for them.
    QVERIFY(!qobject_cast<RemoteDesktopBackend *>(backend.get()));
    // These two requests must stay silent. They are checked before sendInput(), because the trace
    // keeps growing and the input's line would hide whether they had sent something.
    backend->updateTerminalSize(80, 24);
    backend->confirmHostKey(true);
    QVERIFY(trace.lines.isEmpty());
    backend->sendInput(QStringLiteral("ls\n"));
    QCOMPARE(trace.lines,
             QStringList({QStringLiteral(
                     "event Input ignored: protocol backend is not interactive.")}));
}

// The test class is declared in this source file, so the moc output has to be included after it.
QTEST_MAIN(TestSessionBackendFactory)
#include "tst_sessionbackendfactory.moc"
