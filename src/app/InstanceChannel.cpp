/*
 * Carries one request and one reply over a local socket, with both ends in one class. The later
 * start calls the static handOver, which blocks without an event loop until it has an answer or a
 * reason to give up. The running instance calls listen, then works from signals: each connection
 * is checked, its bytes are gathered until a message is whole, the handler is run and the socket
 * is closed after the reply. A handler has to be set before requests arrive, or they get the
 * fallback reply.
 */
#include "InstanceChannel.h"

#include "InstanceMessage.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QTimer>

#ifdef Q_OS_LINUX
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace {

// All in milliseconds: the first two bound the later start's wait, the third how long the running
// instance keeps a connection.
constexpr int connectTimeoutMs = 2000;
constexpr int answerTimeoutMs = 10000;
constexpr int peerTimeoutMs = 5000;

// The socket's mode already keeps others out; a peer of another user is refused all the same.
bool peerIsThisUser(const QLocalSocket *socket)
{
#ifdef Q_OS_LINUX
    // The kernel records these credentials itself, so they do not depend on anything the peer
    // sends.
    ucred credentials {};
    socklen_t size = sizeof credentials;
    if (::getsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &credentials, &size)
        != 0)
        return false;
    return credentials.uid == ::getuid();
#else
    Q_UNUSED(socket);
    return true;
#endif
}

} // namespace

InstanceChannel::InstanceChannel(QObject *parent)
    : QObject(parent)
{ }

InstanceChannel::~InstanceChannel()
{
    if (m_server)
        m_server->close();
}

QString InstanceChannel::defaultSocketPath()
{
    // Qt makes sure this folder is the user's own and closed to everybody else.
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (runtime.isEmpty())
        return {};
    return QDir(runtime).filePath(QStringLiteral("kestrune-instance"));
}

InstanceChannel::HandOver InstanceChannel::handOver(const QString &socketPath,
                                                    const QStringList &arguments,
                                                    InstanceReply *reply, QString *error)
{
    QJsonObject request;
    request.insert(QLatin1String("arguments"), QJsonArray::fromStringList(arguments));
    const QByteArray message = InstanceMessage::encode(request);
    // Checked before connecting, with the limits the other end decodes by: at most 256 arguments
    // and 10 + 65536 bytes in all.
    if (arguments.size() > InstanceMessage::maxArguments
        || message.size()
                > InstanceMessage::headerSize + qsizetype(InstanceMessage::maxPayloadSize)) {
        *error = QStringLiteral("The request is too long to hand over to the running Kestrune.");
        return HandOver::Failed;
    }

    QLocalSocket socket;
    socket.connectToServer(socketPath);
    if (!socket.waitForConnected(connectTimeoutMs)) {
        const QLocalSocket::LocalSocketError reason = socket.error();
        // Only these two errors mean that nobody listens; any other, a timeout included, leaves
        // open whether an instance is there, so it counts as a failure.
        if (reason == QLocalSocket::ServerNotFoundError
            || reason == QLocalSocket::ConnectionRefusedError)
            return HandOver::NoInstance;
        *error = socket.errorString();
        return HandOver::Failed;
    }

    socket.write(message);

    // One deadline covers the whole answer, however many pieces it comes in; each wait gets only
    // what remains of it.
    const QDeadlineTimer deadline(answerTimeoutMs);
    QByteArray buffer;
    QJsonObject payload;
    while (true) {
        buffer.append(socket.readAll());
        const InstanceMessage::Decoded decoded = InstanceMessage::decode(buffer, &payload);
        if (decoded == InstanceMessage::Decoded::Complete)
            break;
        if (decoded == InstanceMessage::Decoded::Bad) {
            *error = QStringLiteral("The running Kestrune gave an answer that cannot be read.");
            return HandOver::Failed;
        }
        if (deadline.hasExpired() || socket.state() != QLocalSocket::ConnectedState
            || !socket.waitForReadyRead(int(deadline.remainingTime()))) {
            // The other end closes right after writing, so the last bytes may be there although
            // the connection is gone. They are read once more before giving up.
            buffer.append(socket.readAll());
            if (InstanceMessage::decode(buffer, &payload) == InstanceMessage::Decoded::Complete)
                break;
            *error = QStringLiteral("The running Kestrune did not answer.");
            return HandOver::Failed;
        }
    }
    const QJsonValue exitCode = payload.value(QLatin1String("exitCode"));
    // Checked before reply is touched, so the caller's reply changes only when the result is
    // Answered. A missing message is let through as empty text.
    if (!exitCode.isDouble()) {
        *error = QStringLiteral("The running Kestrune gave an answer that cannot be read.");
        return HandOver::Failed;
    }
    reply->exitCode = exitCode.toInt();
    reply->message = payload.value(QLatin1String("message")).toString();
    return HandOver::Answered;
}

bool InstanceChannel::listen(const QString &socketPath, QString *error)
{
    if (!m_server) {
        m_server = new QLocalServer(this);
        // Has to be set before listening, as the socket is created with these options.
        m_server->setSocketOptions(QLocalServer::UserAccessOption);
        m_server->setMaxPendingConnections(8);
        connect(m_server, &QLocalServer::newConnection, this, &InstanceChannel::onNewConnection);
    }
    // Only a socket left by an instance that ended without closing it gets here.
    QLocalServer::removeServer(socketPath);
    if (!m_server->listen(socketPath)) {
        *error = m_server->errorString();
        return false;
    }
    // Narrows the socket file to reading and writing by its owner once it exists; the result is
    // not checked, so listen still succeeds if this fails.
    QFile::setPermissions(m_server->fullServerName(),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return true;
}

void InstanceChannel::onNewConnection()
{
    // One signal may stand for several waiting connections, so the queue is emptied each time.
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        if (!peerIsThisUser(socket)) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        // Every way a connection ends, be it the reply, the peer or the timer's abort, passes
        // through disconnected, which frees the socket. The timer has the socket as its context
        // and so dies with it.
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        // A peer that never finishes its message is not waited for.
        QTimer::singleShot(peerTimeoutMs, socket, [socket] { socket->abort(); });
    }
}

void InstanceChannel::onReadyRead(QLocalSocket *socket)
{
    QByteArray buffer = socket->property("buffer").toByteArray() + socket->readAll();
    QJsonObject payload;
    const InstanceMessage::Decoded decoded = InstanceMessage::decode(buffer, &payload);
    if (decoded == InstanceMessage::Decoded::Incomplete) {
        // The partial message is kept on the socket itself, so peers connected at the same time do
        // not mix their bytes.
        socket->setProperty("buffer", buffer);
        return;
    }
    socket->setProperty("buffer", QByteArray());
    // One request per connection: whatever arrives later no longer gets here.
    disconnect(socket, &QLocalSocket::readyRead, this, nullptr);

    // Stays the answer when the message is bad, its arguments do not pass or no handler is set, so
    // the peer is told something in each case.
    InstanceReply reply {2, QStringLiteral("The running Kestrune could not read the request.\n")};
    const std::optional<QStringList> arguments = decoded == InstanceMessage::Decoded::Complete
            ? InstanceMessage::argumentsOf(payload)
            : std::nullopt;
    if (arguments && m_handler)
        reply = m_handler(*arguments);

    QJsonObject answer;
    answer.insert(QLatin1String("exitCode"), reply.exitCode);
    answer.insert(QLatin1String("message"), reply.message);
    socket->write(InstanceMessage::encode(answer));
    // Closes only after the pending reply has been written, where abort would drop it.
    socket->disconnectFromServer();
}
