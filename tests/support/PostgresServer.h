#pragma once

#include <QString>
#include <QTemporaryDir>

// A PostgreSQL server of its own on 127.0.0.1 and a free port, with its cluster and socket in a
// temporary directory. Any password is accepted (trust) unless a role is made to need one.
class PostgresServer
{
public:
    PostgresServer();
    ~PostgresServer();

    PostgresServer(const PostgresServer &) = delete;
    PostgresServer &operator=(const PostgresServer &) = delete;

    // The first start creates the cluster; later starts reuse it and the port. False, with the
    // reason in error, when the server does not come up.
    bool start(QString *error);
    // Fast shutdown: every client connection is dropped.
    void stop();
    bool isRunning() const { return m_pid > 0; }

    // Runs SQL through psql as the superuser; false, with psql's message in error, on failure.
    // The rows, unaligned, go to output when it is given.
    bool execute(const QString &sql, QString *error,
                 const QString &database = QStringLiteral("postgres"), QString *output = nullptr);

    // From now on the role must log in over TCP with this password (SCRAM); a reload applies it.
    bool requirePassword(const QString &role, const QString &password, QString *error);

    int port() const { return m_port; }
    QString host() const { return QStringLiteral("127.0.0.1"); }
    QString superUser() const { return QStringLiteral("kestrune"); }

private:
    QString dataDirectory() const { return m_dir.filePath(QStringLiteral("data")); }
    bool runTool(const QString &tool, const QStringList &arguments, QString *error);
    enum class StartOutcome { Started, PortTaken, Failed };
    StartOutcome startOnPort(QString *error);

    QTemporaryDir m_dir;
    int m_port = 0;
    qint64 m_pid = 0;
    bool m_initialized = false;
    bool m_started = false;
};
