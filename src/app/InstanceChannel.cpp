/*
 * Carries one request and one reply between two starts of the program over a local socket. Both
 * directions use the same frame, a ten-byte header and then compact JSON, built by encode and
 * checked by decode. The later start calls handOver, which blocks until it has a reply or gives
 * up. The running instance calls listen and then works from signals: onNewConnection takes a
 * socket, onReadyRead gathers its bytes until the message is whole, asks the handler and closes.
 * The handler has to be set before a request arrives, or the sender is told that its request could
 * not be read.
 */
#include "InstanceChannel.h"

#include <QDataStream>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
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

constexpr quint32 messageMagic = 0x4B535452; // "KSTR"
constexpr quint16 messageVersion = 1;
// Magic, version and payload length, in the order encode writes and decode reads them: 10 bytes.
constexpr int headerSize = 4 + 2 + 4;
constexpr quint32 maxPayloadSize = 64 * 1024;
constexpr int maxArguments = 256;
constexpr int connectTimeoutMs = 2000;
constexpr int answerTimeoutMs = 10000;
constexpr int peerTimeoutMs = 5000;

// QDataStream writes big-endian, so a 20-byte body gets the length bytes 00 00 00 14. The body is
// appended raw, because streaming a QByteArray would put a second length in front of it.
QByteArray encode(const QJsonObject &payload)
{
    const QByteArray body = QJsonDocument(payload).toJson(QJsonDocument::Compact);
    QByteArray message;
    QDataStream stream(&message, QIODevice::WriteOnly);
    stream << messageMagic << messageVersion << quint32(body.size());
    message.append(body);
    return message;
}

// Incomplete means that more bytes may still make a message; Bad means that none can, so the
// reader stops.
enum class Decoded { Incomplete, Complete, Bad };

// A peer that sends something else, or too much, is cut off before its payload is read.
Decoded decode(const QByteArray &buffer, QJsonObject *payload)
{
    if (buffer.size() < headerSize)
        return Decoded::Incomplete;
    QDataStream stream(buffer);
    quint32 magic = 0;
    quint16 version = 0;
    quint32 size = 0;
    stream >> magic >> version >> size;
    // The claimed length is judged as soon as the header is there: 65537 is refused at once
    // instead of being waited for.
    if (magic != messageMagic || version != messageVersion || size > maxPayloadSize)
        return Decoded::Bad;
    // With a length of 20, 29 bytes are incomplete, 30 are a message and 31 are bad, since a
    // direction carries one message and nothing may follow it.
    if (buffer.size() < headerSize + qsizetype(size))
        return Decoded::Incomplete;
    if (buffer.size() > headerSize + qsizetype(size))
        return Decoded::Bad;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(buffer.mid(headerSize), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return Decoded::Bad;
    *payload = document.object();
    return Decoded::Complete;
}

// All or nothing: one entry that is not a string discards the whole list. An empty array is a
// valid request and gives an empty list, not nullopt.
std::optional<QStringList> argumentsOf(const QJsonObject &payload)
{
    const QJsonValue value = payload.value(QLatin1String("arguments"));
    if (!value.isArray() || value.toArray().size() > maxArguments)
        return std::nullopt;
    QStringList arguments;
    for (const QJsonValue &argument : value.toArray()) {
        if (!argument.isString())
            return std::nullopt;
        arguments << argument.toString();
    }
    return arguments;
}

// The socket's mode already keeps others out; a peer of another user is refused all the same.
bool peerIsThisUser(const QLocalSocket *socket)
{
#ifdef Q_OS_LINUX
    // The kernel fills this in for the process at the other end, so the peer has no say in the
    // user id.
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
    const QByteArray message = encode(request);
    // The receiver applies the same limits, so a request that would be refused there stops here
    // with a clear reason. The largest message is 65546 bytes, header included.
    if (arguments.size() > maxArguments
        || message.size() > headerSize + qsizetype(maxPayloadSize)) {
        *error = QStringLiteral("The request is too long to hand over to the running Kestrune.");
        return HandOver::Failed;
    }

    QLocalSocket socket;
    socket.connectToServer(socketPath);
    if (!socket.waitForConnected(connectTimeoutMs)) {
        // Only a missing socket or a refused connection proves that nobody listens. Any other
        // error, a timeout included, counts as Failed, because an instance may well be there.
        const QLocalSocket::LocalSocketError reason = socket.error();
        if (reason == QLocalSocket::ServerNotFoundError
            || reason == QLocalSocket::ConnectionRefusedError)
            return HandOver::NoInstance;
        *error = socket.errorString();
        return HandOver::Failed;
    }

    // This only queues the bytes; waitForReadyRead below also sends them, so no event loop is
    // needed.
    socket.write(message);

    // One deadline covers the whole answer, so an answer arriving in small pieces does not restart
    // the ten seconds.
    const QDeadlineTimer deadline(answerTimeoutMs);
    QByteArray buffer;
    QJsonObject payload;
    while (true) {
        buffer.append(socket.readAll());
        const Decoded decoded = decode(buffer, &payload);
        if (decoded == Decoded::Complete)
            break;
        if (decoded == Decoded::Bad) {
            *error = QStringLiteral("The running Kestrune gave an answer that cannot be read.");
            return HandOver::Failed;
        }
        if (deadline.hasExpired() || socket.state() != QLocalSocket::ConnectedState
            || !socket.waitForReadyRead(int(deadline.remainingTime()))) {
            // The other side closes right after it has written, so the end of the answer may
            // already lie in the socket's buffer when the connection is gone. One last read keeps
            // such an answer from being lost.
            buffer.append(socket.readAll());
            if (decode(buffer, &payload) == Decoded::Complete)
                break;
            *error = QStringLiteral("The running Kestrune did not answer.");
            return HandOver::Failed;
        }
    }
    const QJsonValue exitCode = payload.value(QLatin1String("exitCode"));
    // Without this check a missing exit code would turn into 0 and look like success.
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
    // The server and its connection are made once, so calling listen again after a failure does
    // not handle each new connection twice.
    if (!m_server) {
        m_server = new QLocalServer(this);
        // Takes effect only when set before listen.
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
    QFile::setPermissions(m_server->fullServerName(),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return true;
}

void InstanceChannel::onNewConnection()
{
    // One signal can stand for several waiting connections, so the queue is emptied.
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        if (!peerIsThisUser(socket)) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        // The socket frees itself once it is disconnected, whether by the reply, the timeout or
        // the peer.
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
    const Decoded decoded = decode(buffer, &payload);
    if (decoded == Decoded::Incomplete) {
        // The partial message is kept on the socket itself, so connections cannot mix and the
        // bytes go when the socket goes.
        socket->setProperty("buffer", buffer);
        return;
    }
    socket->setProperty("buffer", QByteArray());
    // One request per connection: later bytes cannot call the handler a second time.
    disconnect(socket, &QLocalSocket::readyRead, this, nullptr);

    // This reply stands for a bad message, bad arguments or a handler that is not set; a handler's
    // own reply replaces it.
    InstanceReply reply {2, QStringLiteral("The running Kestrune could not read the request.\n")};
    const std::optional<QStringList> arguments
            = decoded == Decoded::Complete ? argumentsOf(payload) : std::nullopt;
    if (arguments && m_handler)
        reply = m_handler(*arguments);

    QJsonObject answer;
    answer.insert(QLatin1String("exitCode"), reply.exitCode);
    answer.insert(QLatin1String("message"), reply.message);
    socket->write(encode(answer));
    // Closes only after the queued reply has been written, where abort would drop it.
    socket->disconnectFromServer();
}
