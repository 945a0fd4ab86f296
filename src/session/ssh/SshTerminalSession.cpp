#include "SshTerminalSession.h"

#include "KodoTerm.h"
#include "SshCommandLine.h"
#include "SshLog.h"

#include <QProcessEnvironment>
#include <QTimer>

namespace {

constexpr int restartDelayMs = 50;

} // namespace

SshTerminalSession::SshTerminalSession(const Profile &profile, KodoTerm *terminal)
    : SessionBackend(profile)
    , m_terminal(terminal)
{
    setParent(terminal);
    connect(terminal, &KodoTerm::finished, this,
            [this](int exitCode, int) { onFinished(exitCode); });
    connect(terminal, &KodoTerm::cwdChanged, this, &SshTerminalSession::onRemoteCwdChanged);
}

void SshTerminalSession::connectSession(SessionConnectOptions options)
{
    start(options);
}

void SshTerminalSession::disconnectSession()
{
    cancelPendingReconnect();
    if (m_state == SessionState::Disconnected)
        return;
    if (m_terminal)
        m_terminal->kill();
    setState(SessionState::Disconnected, QStringLiteral("Session disconnected."));
}

void SshTerminalSession::reconnectSession(SessionConnectOptions options)
{
    cancelPendingReconnect();
    const quint64 pending = m_restart;
    if (m_terminal)
        m_terminal->kill();
    QTimer::singleShot(restartDelayMs, this,
                       [this, options, pending] { restart(options, pending); });
}

void SshTerminalSession::cancelPendingReconnect()
{
    ++m_restart;
    disconnect(m_restartConnection);
}

void SshTerminalSession::sendInput(QString) { }

void SshTerminalSession::confirmHostKey(bool) { }

void SshTerminalSession::updateTerminalSize(int, int) { }

// The terminal runs one process at a time, and the old `ssh` may outlast the pause: the kit
// gives it a grace period before it kills it for good. Its end is handled first, as any end.
void SshTerminalSession::restart(const SessionConnectOptions &options, quint64 pending)
{
    if (pending != m_restart)
        return;
    if (!m_terminal || !m_terminal->isRunning()) {
        start(options);
        return;
    }
    m_restartConnection = connect(m_terminal, &KodoTerm::finished, this, [this, options, pending] {
        disconnect(m_restartConnection);
        // Out of the terminal's own signal, sent while it tidies up the old process.
        QTimer::singleShot(0, this, [this, options, pending] { restart(options, pending); });
    });
}

void SshTerminalSession::start(const SessionConnectOptions &options)
{
    if (!m_terminal)
        return;
    const SshCommandLine commandLine = buildSshCommandLine(profile(), options);
    if (!commandLine.isValid()) {
        fail(commandLine.error, commandLine.error);
        return;
    }
    m_terminal->setProgram(QStringLiteral("ssh"));
    m_terminal->setArguments(commandLine.arguments);
    m_terminal->setProcessEnvironment(sshEnvironment(QProcessEnvironment::systemEnvironment()));
    Q_EMIT eventLogged(QStringLiteral("Launching SSH terminal session."));
    setState(SessionState::Connecting, QStringLiteral("Starting SSH terminal..."));
    // The command line holds no secret: passwords are typed into ssh's own prompt.
    qCDebug(lcSsh) << "starting ssh" << commandLine.arguments;

    if (m_terminal->start(true)) {
        setState(SessionState::Connected, QStringLiteral("SSH session established."));
        return;
    }
    fail(QStringLiteral("Failed to start embedded SSH terminal process."),
         QStringLiteral("Failed to start SSH terminal."));
}

void SshTerminalSession::onFinished(int exitCode)
{
    qCDebug(lcSsh) << "ssh ended with exit code" << exitCode;
    switch (m_state) {
    case SessionState::Disconnected:
        return;
    case SessionState::Connected:
        if (exitCode != 0)
            Q_EMIT eventLogged(
                    QStringLiteral("SSH session closed with exit code %1.").arg(exitCode));
        setState(SessionState::Disconnected, QStringLiteral("SSH session closed."));
        return;
    case SessionState::Connecting:
    case SessionState::Failed:
        if (exitCode == 0) {
            setState(SessionState::Disconnected, QStringLiteral("SSH session ended."));
            return;
        }
        fail(QStringLiteral("ssh exited with code %1").arg(exitCode),
             QStringLiteral("SSH session exited unexpectedly."));
        return;
    }
}

void SshTerminalSession::onRemoteCwdChanged(const QString &cwd)
{
    if (!cwd.trimmed().isEmpty())
        Q_EMIT eventLogged(QStringLiteral("Remote cwd: %1").arg(cwd));
}

void SshTerminalSession::fail(const QString &error, const QString &stateMessage)
{
    qCDebug(lcSsh) << "failed:" << error;
    Q_EMIT connectionError(error, error);
    setState(SessionState::Failed, stateMessage);
}

void SshTerminalSession::setState(SessionState state, const QString &message)
{
    m_state = state;
    Q_EMIT stateChanged(state, message);
}
