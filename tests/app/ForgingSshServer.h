#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtEndian>

// An SSH server on loopback that holds no host key: it exchanges versions and at once sends an
// unencrypted disconnect whose reason is whatever it likes, line breaks included.
class ForgingSshServer : public QTcpServer
{
public:
    ForgingSshServer()
    {
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = nextPendingConnection())
                serve(socket);
        });
    }

    bool start() { return listen(QHostAddress::LocalHost); }
    void setReason(const QByteArray &reason) { m_reason = reason; }
    int connections() const { return m_connections; }

private:
    void serve(QTcpSocket *socket)
    {
        ++m_connections;
        socket->setParent(this);
        socket->write("SSH-2.0-Forger_1.0\r\n");
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
            m_received += socket->readAll();
            // The client's version string has arrived; its key exchange offer is ignored.
            if (m_received.contains('\n') && !m_sent) {
                m_sent = true;
                socket->write(disconnectPacket());
                socket->disconnectFromHost();
            }
        });
    }

    // SSH_MSG_DISCONNECT, reason "protocol error", in the binary packet format before any keys.
    QByteArray disconnectPacket() const
    {
        QByteArray payload(1, char(1));
        payload += be32(2) + be32(quint32(m_reason.size())) + m_reason + be32(0);
        int padding = 8 - int((5 + payload.size()) % 8);
        if (padding < 4)
            padding += 8;
        return be32(quint32(1 + payload.size() + padding)) + QByteArray(1, char(padding)) + payload
                + QByteArray(padding, '\0');
    }

    static QByteArray be32(quint32 value)
    {
        QByteArray bytes(4, '\0');
        qToBigEndian(value, bytes.data());
        return bytes;
    }

    QByteArray m_reason;
    QByteArray m_received;
    bool m_sent = false;
    int m_connections = 0;
};
