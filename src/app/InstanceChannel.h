#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QLocalServer;
class QLocalSocket;

// What the running instance answers a later start: the exit code and text that start ends with.
struct InstanceReply
{
    int exitCode = 0;
    QString message;
};

// The running instance's door for later starts of the same user: a local socket only the user
// can open. One small, versioned message each way: the later start's arguments, then the reply.
class InstanceChannel : public QObject
{
    Q_OBJECT

public:
    using Handler = std::function<InstanceReply(const QStringList &arguments)>;

    enum class HandOver { Answered, NoInstance, Failed };

    explicit InstanceChannel(QObject *parent = nullptr);
    ~InstanceChannel() override;

    // Empty when the user has no private runtime folder to put it in.
    static QString defaultSocketPath();

    // Answered fills reply; NoInstance means nobody listens (no socket, or a stale one);
    // Failed, with the reason in error, means an instance is there but did not answer.
    static HandOver handOver(const QString &socketPath, const QStringList &arguments,
                             InstanceReply *reply, QString *error);

    // Replaces a stale socket; the caller makes sure no live instance listens there.
    bool listen(const QString &socketPath, QString *error);
    void setHandler(Handler handler) { m_handler = std::move(handler); }

private:
    void onNewConnection();
    void onReadyRead(QLocalSocket *socket);

    QLocalServer *m_server = nullptr;
    Handler m_handler;
};
