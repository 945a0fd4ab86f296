#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// A real OpenSSH server on 127.0.0.1 and a free port, with its keys in a temporary directory,
// plus an `ssh` wrapper for the search path that keeps the client away from the user's ~/.ssh
// and records each invocation.
class SshServer
{
public:
    SshServer();
    ~SshServer();

    // sshd's "-o" options beyond the test's own, for the next start.
    void setServerOptions(const QStringList &options) { m_serverOptions = options; }
    // False, with the reason in error, when the server does not come up.
    bool start(QString *error);
    // What sshd logged so far.
    QString log() const;
    void stop();

    int port() const { return m_port; }
    QString directory() const { return m_dir.path(); }
    QString userKeyPath() const { return m_dir.filePath(QStringLiteral("userkey")); }
    QString knownHostsPath() const { return m_dir.filePath(QStringLiteral("known_hosts")); }
    // Put this first on PATH to run the wrapper as "ssh".
    QString wrapperDirectory() const { return m_dir.filePath(QStringLiteral("bin")); }

    void trustHostKey();
    void forgetHostKeys();

    // The argument lists the wrapper was started with, oldest first, and the process ids
    // they ran as.
    QList<QStringList> invocations() const;
    QList<qint64> invocationPids() const;

    static int freePort();

private:
    bool run(const QString &program, const QStringList &arguments, QString *error);
    enum class StartOutcome { Started, PortTaken, Failed };
    StartOutcome startOnPort(QString *error);

    QTemporaryDir m_dir;
    QProcess m_sshd;
    QStringList m_serverOptions;
    int m_port = 0;
};
