/*
 * Finds out where a connection with gateway settings really goes. A RecordingListener on loopback
 * takes the gateway's place, and each test puts its port into a profile, hands that to an
 * RdpWorkerBackend and posts connectSession. The result is read from two sides: the bytes the
 * listener recorded and the states and event lines the worker's probe saw. The listener works
 * through the test's event loop, so waiting has to keep that loop running.
 */
#include "ProfileSettingKeys.h"
#include "RdpTabHarness.h"
#include "RdpTestServer.h"
#include "RdpWorkerBackend.h"

#include <QDir>
#include <QFile>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// A TLS listener on loopback that keeps what the first client sends until its request ends, in
// place of a gateway: enough to see which request FreeRDP made of whom.
class RecordingListener : public QTcpServer
{
public:
    // Returns false when a file cannot be read, when the certificate or key does not parse, or
    // when listening fails. No port is given, so the system picks a free one and callers ask
    // serverPort() for it.
    bool startWith(const QString &certificate, const QString &key)
    {
        QFile certificateFile(certificate);
        QFile keyFile(key);
        if (!certificateFile.open(QIODevice::ReadOnly) || !keyFile.open(QIODevice::ReadOnly))
            return false;
        m_certificate = QSslCertificate(certificateFile.readAll());
        // The key is parsed as RSA; a key of another kind would come out null and make the start
        // fail.
        m_key = QSslKey(keyFile.readAll(), QSsl::Rsa);
        return !m_certificate.isNull() && !m_key.isNull() && listen(QHostAddress::LocalHost);
    }
    QByteArray request() const { return m_request; }
    bool sawTls() const { return m_encrypted; }

protected:
    // Overridden to wrap the raw descriptor in a QSslSocket instead of the plain socket QTcpServer
    // would create. The connection is not queued as pending; the signal handlers below do all the
    // work, and the listener owns the socket as its parent.
    void incomingConnection(qintptr descriptor) override
    {
        auto *socket = new QSslSocket(this);
        if (!socket->setSocketDescriptor(descriptor)) {
            delete socket;
            return;
        }
        socket->setLocalCertificate(m_certificate);
        socket->setPrivateKey(m_key);
        // Set when the handshake has completed, so a client that merely connects does not count as
        // TLS.
        connect(socket, &QSslSocket::encrypted, this, [this] { m_encrypted = true; });
        connect(socket, &QSslSocket::readyRead, this, [this, socket] {
            m_request += socket->readAll();
            // The blank line ends an HTTP request head. The whole buffer is searched, not the
            // latest chunk, because the four bytes may be split over two reads. Hanging up then
            // lets the client's attempt end.
            if (m_request.contains("\r\n\r\n"))
                socket->disconnectFromHost();
        });
        // Comes after the certificate, the key and the signal connections, which the handshake
        // relies on.
        socket->startServerEncryption();
    }

private:
    QSslCertificate m_certificate;
    QSslKey m_key;
    QByteArray m_request;
    bool m_encrypted = false;
};

} // namespace

// The gateway settings reach FreeRDP: the connection goes to the gateway's host and port and
// asks it, over TLS, for the gateway's HTTP transport, never to the server itself.
class TestRdpGateway : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void requestGoesToTheGateway();
    void neverConnectsDirectly();

private:
    QTemporaryDir m_material;
    QString m_certificate;
    QString m_key;
    std::unique_ptr<RecordingListener> m_listener;
};

void TestRdpGateway::initTestCase()
{
    QCoreApplication::setOrganizationName(QStringLiteral("Tessaline"));
    QCoreApplication::setApplicationName(QStringLiteral("Kestrune"));
    // Without TLS support in Qt the listener could not complete a handshake, so this is settled
    // before the tests.
    QVERIFY(QSslSocket::supportsSsl());
    QString error;
    QVERIFY2(RdpTestServer::makeCertificate(m_material.path(), QStringLiteral("gateway"),
                                            &m_certificate, &m_key, &error),
             qPrintable(error));
}

void TestRdpGateway::init()
{
    QDir(QDir(qEnvironmentVariable("XDG_CONFIG_HOME")).filePath(QStringLiteral("freerdp")))
            .removeRecursively();
    // A new listener for each test starts with an empty request, which neverConnectsDirectly()
    // depends on.
    m_listener = std::make_unique<RecordingListener>();
    QVERIFY(m_listener->startWith(m_certificate, m_key));
}

void TestRdpGateway::requestGoesToTheGateway()
{
    // The server's own name resolves nowhere: only the gateway can be reached.
    Profile profile = RdpTabHarness::rdpProfile(3389, QStringLiteral("TLS"));
    profile.host = QStringLiteral("desk.invalid");
    // Host and port are all that is set here. The usage is left at its default, which the event
    // line checked below reports as "always".
    profile.settings.setValue(ProfileSettingKeys::rdpGatewayHost, QStringLiteral("127.0.0.1"));
    profile.settings.setValue(ProfileSettingKeys::rdpGatewayPort, int(m_listener->serverPort()));
    RdpWorkerBackend worker(profile);
    SessionConnectOptions options;
    options.password = SecretString(QStringLiteral("Pa55-word"));
    worker.post(&SessionBackend::connectSession, options);
    // Waits for the end of the request head, so that the lines taken apart below are complete.
    QTRY_VERIFY_WITH_TIMEOUT(m_listener->request().contains("\r\n\r\n"), 20000);
    QVERIFY(m_listener->sawTls());
    // Splitting at the line feed leaves a carriage return on each line, which is why the lines are
    // trimmed before comparing.
    const QList<QByteArray> lines = m_listener->request().split('\n');
    const QByteArray requestLine = lines.first().trimmed();
    QVERIFY2(requestLine.endsWith(" /remoteDesktopGateway/ HTTP/1.1"), requestLine.constData());
    // Either opening is accepted: RDG_OUT_DATA starts the HTTP transport, GET asks for a
    // WebSocket.
    QVERIFY2(requestLine.startsWith("RDG_OUT_DATA ") || requestLine.startsWith("GET "),
             requestLine.constData());
    bool hostSeen = false;
    for (const QByteArray &line : lines)
        hostSeen = hostSeen || line.trimmed().compare("Host: 127.0.0.1", Qt::CaseInsensitive) == 0
                || line.trimmed().startsWith("Host: 127.0.0.1:");
    QVERIFY2(hostSeen, m_listener->request().constData());
    QVERIFY(worker.probe.waitForEventLine(
            QStringLiteral("Connecting through the RD Gateway 127.0.0.1:%1 (always), with the "
                           "session's credentials.")
                    .arg(m_listener->serverPort())));
    // The listener is no gateway: the attempt fails, and says so.
    QVERIFY2(worker.probe.waitForState(SessionState::Failed, 30000),
             qPrintable(worker.probe.describe()));
}

// A gateway that is turned off leaves the connection direct, to the server's own address.
void TestRdpGateway::neverConnectsDirectly()
{
    // Declared before the worker, so that the worker is destroyed first and the server outlives
    // the client.
    RdpTestServer server;
    QVERIFY2(
            server.start({QStringLiteral("--security"), QStringLiteral("tls"),
                          QStringLiteral("--cert"), m_certificate, QStringLiteral("--key"), m_key}),
            qPrintable(server.errorString()));
    Profile profile = RdpTabHarness::rdpProfile(server.port(), QStringLiteral("TLS"));
    profile.settings.setValue(ProfileSettingKeys::rdpGatewayHost, QStringLiteral("127.0.0.1"));
    profile.settings.setValue(ProfileSettingKeys::rdpGatewayPort, int(m_listener->serverPort()));
    // The gateway's host and port stay set and its listener is up, so this value alone keeps the
    // connection direct.
    profile.settings.setValue(ProfileSettingKeys::rdpGatewayUsage, QStringLiteral("never"));
    RdpWorkerBackend worker(profile);
    SessionConnectOptions options;
    options.password = SecretString(QStringLiteral("Pa55-word"));
    worker.post(&SessionBackend::connectSession, options);
    QVERIFY2(worker.probe.waitForState(SessionState::Connected, 30000),
             qPrintable(worker.probe.describe()));
    // Checked after the session is connected, when a detour through the gateway would already have
    // left its request here.
    QVERIFY(m_listener->request().isEmpty());
}

QTEST_MAIN(TestRdpGateway)
#include "tst_rdpgateway.moc"
