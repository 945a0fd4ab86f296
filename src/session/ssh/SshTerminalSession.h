#pragma once

#include "SessionBackend.h"

#include <QMetaObject>
#include <QPointer>
#include <QTimer>

class KodoTerm;
class SshLogFollower;
struct SshLogLine;

// SSH runs the `ssh` program in the tab's own terminal widget, so unlike other backends it lives
// on the GUI thread. It is the one place that decides the state of an SSH tab, from what `ssh`
// itself logs: Connected once it reports that authentication succeeded.
class SshTerminalSession : public SessionBackend
{
    Q_OBJECT

public:
    // The session is a child of the terminal and ends with it.
    SshTerminalSession(const Profile &profile, KodoTerm *terminal);

    static QString waitingMessage();

public Q_SLOTS:
    void connectSession(SessionConnectOptions options) override;
    void disconnectSession() override;
    void reconnectSession(SessionConnectOptions options) override;
    void cancelPendingReconnect() override;
    // The terminal talks to `ssh` through its own pty; nothing reaches it through here.
    void sendInput(QString input) override;
    void confirmHostKey(bool trustHost) override;
    void updateTerminalSize(int columns, int rows) override;

private:
    void start(const SessionConnectOptions &options);
    // restart names the reconnect; a later reconnect or a disconnect calls it off.
    void restart(const SessionConnectOptions &options, quint64 restart);
    void onFinished(int exitCode);
    void onLogLine(const SshLogLine &entry);
    void checkForQuestion();
    void onRemoteCwdChanged(const QString &cwd);
    void fail(const QString &error, const QString &stateMessage);
    void setState(SessionState state, const QString &message);
    void showInTerminal(const QString &line);

    QPointer<KodoTerm> m_terminal;
    SshLogFollower *m_log = nullptr;
    QTimer m_terminalCheck;
    SessionState m_state = SessionState::Disconnected;
    bool m_waiting = false;
    bool m_restarting = false;
    QString m_lastError;
    quint64 m_restart = 0;
    QMetaObject::Connection m_restartConnection;
};
