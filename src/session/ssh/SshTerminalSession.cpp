#include "SshTerminalSession.h"

#include "KodoTerm.h"
#include "SshCommandLine.h"
#include "SshLog.h"
#include "SshLogFollower.h"
#include "SshLogLine.h"
#include "TerminalSurface.h"

#include <QProcessEnvironment>
#include <QTimer>

namespace {

constexpr int restartDelayMs = 50;
constexpr int sshOwnFailure = 255;
constexpr int terminalCheckIntervalMs = 100;

} // namespace

SshTerminalSession::SshTerminalSession(const Profile &profile, KodoTerm *terminal)
    : SessionBackend(profile)
    , m_terminal(terminal)
    , m_log(new SshLogFollower(this))
{
    setParent(terminal);
    connect(terminal, &KodoTerm::finished, this,
            [this](int exitCode, int) { onFinished(exitCode); });
    connect(terminal, &KodoTerm::cwdChanged, this, &SshTerminalSession::onRemoteCwdChanged);
    // Looked at while connecting, not on the terminal's damage: an answer's Enter moves the cursor
    // without changing a cell.
    m_terminalCheck.setInterval(terminalCheckIntervalMs);
    connect(&m_terminalCheck, &QTimer::timeout, this, &SshTerminalSession::checkForQuestion);
    connect(m_log, &SshLogFollower::lineRead, this, &SshTerminalSession::onLogLine);
}

QString SshTerminalSession::waitingMessage()
{
    return QStringLiteral("Waiting for your answer in the terminal");
}

void SshTerminalSession::connectSession(SessionConnectOptions options)
{
    start(options);
}

void SshTerminalSession::disconnectSession()
{
    cancelPendingReconnect();
    m_restarting = false;
    if (m_state == SessionState::Disconnected)
        return;
    // Set first: the killed process's end is the user's doing, not news.
    setState(SessionState::Disconnected, QStringLiteral("Session disconnected."));
    m_log->finish();
    if (m_terminal)
        m_terminal->kill();
}

void SshTerminalSession::reconnectSession(SessionConnectOptions options)
{
    cancelPendingReconnect();
    const quint64 pending = m_restart;
    // The old process's end, whenever it comes, belongs to this reconnect.
    m_restarting = true;
    m_log->finish();
    setState(SessionState::Connecting, QStringLiteral("Reconnecting..."));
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
    // Without its log ssh still runs, with its messages in the terminal.
    static_cast<void>(m_log->start());
    const SshRoute route = SshRoute::resolve(profile(), SshRoute::storedProfiles());
    const SshCommandLine commandLine
            = buildSshCommandLine(profile(), options, m_log->path(), route);
    if (!commandLine.isValid()) {
        m_log->finish();
        fail(commandLine.error, commandLine.error);
        return;
    }
    m_restarting = false;
    m_lastError.clear();
    m_waiting = false;
    m_terminal->setProgram(QStringLiteral("ssh"));
    m_terminal->setArguments(commandLine.arguments);
    m_terminal->setProcessEnvironment(sshEnvironment(QProcessEnvironment::systemEnvironment()));
    Q_EMIT eventLogged(QStringLiteral("Launching SSH terminal session."));
    if (!route.hops.isEmpty()) {
        QStringList hops;
        for (const SshRouteHop &hop : route.hops)
            hops << hop.host;
        Q_EMIT eventLogged(
                QStringLiteral("Connecting through %1.").arg(hops.join(QStringLiteral(", then "))));
    }
    setState(SessionState::Connecting, QStringLiteral("Connecting to %1...").arg(profile().host));
    // The command line holds no secret: passwords are typed into ssh's own prompt.
    qCDebug(lcSsh) << "starting ssh" << commandLine.arguments;

    if (m_terminal->start(true))
        return;
    m_log->finish();
    fail(QStringLiteral("Failed to start embedded SSH terminal process."),
         QStringLiteral("Failed to start SSH terminal."));
}

void SshTerminalSession::onFinished(int exitCode)
{
    qCDebug(lcSsh) << "ssh ended with exit code" << exitCode;
    if (m_state == SessionState::Disconnected || m_restarting)
        return;
    m_log->finish();
    if (m_state == SessionState::Failed)
        return;
    if (exitCode == sshOwnFailure) {
        if (m_state == SessionState::Connected)
            Q_EMIT connectionLost();
        const QString reason = m_lastError.isEmpty()
                ? QStringLiteral("ssh ended with exit code %1.").arg(exitCode)
                : m_lastError;
        fail(reason, reason);
        return;
    }
    if (m_state == SessionState::Connected) {
        if (exitCode != 0)
            Q_EMIT eventLogged(
                    QStringLiteral("SSH session closed with exit code %1.").arg(exitCode));
        setState(SessionState::Disconnected, QStringLiteral("SSH session closed."));
        return;
    }
    if (exitCode == 0) {
        setState(SessionState::Disconnected, QStringLiteral("SSH session ended."));
        return;
    }
    const QString reason = QStringLiteral("ssh ended with exit code %1.").arg(exitCode);
    fail(reason, reason);
}

void SshTerminalSession::onLogLine(const SshLogLine &entry)
{
    qCDebug(lcSsh).noquote() << "log:" << entry.text;
    switch (entry.kind) {
    case SshLogLine::Kind::Noise:
        break;
    case SshLogLine::Kind::Authenticated:
        Q_EMIT eventLogged(entry.text);
        if (m_state == SessionState::Connecting) {
            m_waiting = false;
            setState(SessionState::Connected, QStringLiteral("SSH session established."));
        }
        break;
    case SshLogLine::Kind::Notice:
        Q_EMIT eventLogged(entry.text);
        showInTerminal(entry.text);
        break;
    case SshLogLine::Kind::Error:
        m_lastError = entry.text;
        Q_EMIT eventLogged(QStringLiteral("ssh: %1").arg(entry.text));
        showInTerminal(entry.text);
        break;
    case SshLogLine::Kind::Quoted:
        // Part of the error that quotes it, and indented under it, so that it cannot pass for a
        // line of ssh's own.
        m_lastError += QLatin1Char(' ') + entry.text;
        Q_EMIT eventLogged(QStringLiteral("ssh:   %1").arg(entry.text));
        showInTerminal(QStringLiteral("    ") + entry.text);
        break;
    }
}

// Before authentication ssh writes nothing to the terminal but its questions, and a question
// leaves the cursor behind its text until the answer's Enter.
void SshTerminalSession::checkForQuestion()
{
    if (m_state != SessionState::Connecting || !m_terminal)
        return;
    const TerminalSurface *surface = m_terminal->surface();
    const QPoint cursor = surface->cursorPosition();
    const bool waiting = cursor.x() > 0 && !surface->lineText(cursor.y()).trimmed().isEmpty();
    if (waiting == m_waiting)
        return;
    m_waiting = waiting;
    setState(SessionState::Connecting,
             waiting ? waitingMessage()
                     : QStringLiteral("Connecting to %1...").arg(profile().host));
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
    if (state == SessionState::Connecting)
        m_terminalCheck.start();
    else
        m_terminalCheck.stop();
    Q_EMIT stateChanged(state, message);
}

// -E takes ssh's messages off the terminal; the ones meant for the user go back on it. The log
// is read late, so a line may find a prompt already waiting: it goes above the prompt, which is
// written again after it.
void SshTerminalSession::showInTerminal(const QString &line)
{
    if (!m_terminal)
        return;
    TerminalSurface *surface = m_terminal->surface();
    const QPoint cursor = surface->cursorPosition();
    QByteArray bytes;
    QString prompt;
    if (cursor.x() > 0) {
        prompt = surface->lineText(cursor.y()).left(cursor.x());
        prompt += QString(cursor.x() - prompt.size(), QLatin1Char(' '));
        bytes = QByteArrayLiteral("\r\x1b[2K");
    }
    bytes += line.toUtf8() + QByteArrayLiteral("\r\n") + prompt.toUtf8();
    surface->write(bytes);
}
