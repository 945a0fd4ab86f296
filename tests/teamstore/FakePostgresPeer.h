#pragma once

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QTcpServer>

class QTcpSocket;

// A peer on 127.0.0.1 that speaks just enough of PostgreSQL's start-up to stand in for a
// hostile or silent server: it refuses TLS ('N'), then answers the start-up message as told.
class FakePostgresPeer : public QObject
{
    Q_OBJECT

public:
    enum class Answer {
        // An ErrorResponse with severity FATAL and the given message.
        Fatal,
        // A request for a clear-text password, then nothing.
        AskPassword,
        // Nothing at all: the connection is accepted and never answered.
        Silence,
    };

    explicit FakePostgresPeer(Answer answer, const QByteArray &message = QByteArray());

    bool listen() { return m_server.listen(QHostAddress::LocalHost); }
    int port() const { return m_server.serverPort(); }
    // Connections taken, and those of them that ended.
    int accepted() const { return m_accepted; }
    int closed() const { return m_closed; }

private:
    void onNewConnection();
    void onReadyRead(QTcpSocket *socket);

    Answer m_answer;
    QByteArray m_message;
    QTcpServer m_server;
    // What each connection sent that is not answered yet; gone once its start-up is.
    QHash<QTcpSocket *, QByteArray> m_pending;
    int m_accepted = 0;
    int m_closed = 0;
};
