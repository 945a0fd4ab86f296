/*
 * Answers every request without opening a connection: connect and reconnect share one failing
 * path, and disconnect reports Disconnected whatever came before.
 */
#include "UnsupportedSessionBackend.h"

UnsupportedSessionBackend::UnsupportedSessionBackend(const Profile &profile)
    : SessionBackend(profile)
{ }

void UnsupportedSessionBackend::connectSession(SessionConnectOptions)
{
    const QString message
            = QStringLiteral("Protocol '%1' is not implemented yet.").arg(profile().protocol);
    Q_EMIT eventLogged(message);
    // Failed is sent before the error, so a receiver of both already knows the state when the
    // error arrives.
    Q_EMIT stateChanged(SessionState::Failed, message);
    Q_EMIT connectionError(message, message);
}

void UnsupportedSessionBackend::disconnectSession()
{
    Q_EMIT stateChanged(SessionState::Disconnected,
                        QStringLiteral("No active connection for this protocol."));
}

void UnsupportedSessionBackend::reconnectSession(SessionConnectOptions options)
{
    connectSession(std::move(options));
}

void UnsupportedSessionBackend::sendInput(QString)
{
    Q_EMIT eventLogged(QStringLiteral("Input ignored: protocol backend is not interactive."));
}

// This backend never asks about a host key, so no answer matters.
void UnsupportedSessionBackend::confirmHostKey(bool) { }

void UnsupportedSessionBackend::updateTerminalSize(int, int) { }
