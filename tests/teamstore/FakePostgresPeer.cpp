/*
 * Plays the server's side of the first PostgreSQL messages. Each accepted socket gets a buffer in
 * m_pending, where onReadyRead() collects packets, turns down encryption and answers the start-up
 * packet with a password request or a fatal error. Removing the buffer marks the socket as
 * answered, and later data is dropped. With Answer::Silence, incoming data gets no reaction.
 */
#include "FakePostgresPeer.h"

#include <QTcpSocket>
#include <QtEndian>

namespace {

// The request codes a client sends before its start-up message.
constexpr quint32 sslRequest = 80877103;
constexpr quint32 gssRequest = 80877104;

QByteArray int32(quint32 value)
{
    QByteArray bytes(4, '\0');
    qToBigEndian(value, bytes.data());
    return bytes;
}

// The length counts its own four bytes but not the type: a four-byte body gives 8.
QByteArray message(char type, const QByteArray &body)
{
    return type + int32(quint32(body.size() + 4)) + body;
}

QByteArray fatal(const QByteArray &text)
{
    QByteArray body;
    for (const auto &[field, value] :
         {std::pair<char, QByteArray> {'S', "FATAL"}, {'V', "FATAL"}, {'C', "28000"}, {'M', text}})
        body += field + value + '\0';
    return message('E', body + '\0');
}

} // namespace

FakePostgresPeer::FakePostgresPeer(Answer answer, const QByteArray &text)
    : m_answer(answer)
    , m_message(text)
{
    connect(&m_server, &QTcpServer::newConnection, this, &FakePostgresPeer::onNewConnection);
}

void FakePostgresPeer::onNewConnection()
{
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        ++m_accepted;
        socket->setParent(this);
        m_pending.insert(socket, QByteArray());
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            ++m_closed;
            m_pending.remove(socket);
            socket->deleteLater();
        });
        if (m_answer != Answer::Silence)
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
    }
}

void FakePostgresPeer::onReadyRead(QTcpSocket *socket)
{
    const QByteArray received = socket->readAll();
    if (!m_pending.contains(socket))
        return;
    QByteArray &buffer = m_pending[socket];
    buffer += received;
    // Each packet before the first answer is a length, a code and the rest of the length.
    while (buffer.size() >= 8) {
        const quint32 length = qFromBigEndian<quint32>(buffer.constData());
        const quint32 code = qFromBigEndian<quint32>(buffer.constData() + 4);
        // An incomplete packet stays in the buffer until more data arrives.
        if (length < 8 || buffer.size() < qsizetype(length))
            return;
        buffer.remove(0, length);
        if (code == sslRequest || code == gssRequest) {
            // "N" declines encryption, and the client may go on in plain text on the same
            // connection.
            socket->write("N");
            continue;
        }
        // This ends the life of the entry that buffer refers to, so both paths below return
        // without touching it.
        m_pending.remove(socket);
        if (m_answer == Answer::AskPassword) {
            socket->write(message('R', int32(3)));
            return;
        }
        socket->write(fatal(m_message));
        socket->disconnectFromHost();
        return;
    }
}
