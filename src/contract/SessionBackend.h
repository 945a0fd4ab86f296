#pragma once

#include "CertificateChange.h"
#include "Profile.h"
#include "SessionConnectOptions.h"
#include "SessionState.h"

#include <QObject>
#include <QString>

// One protocol's connection. Lives on a worker thread owned by its session tab and talks to it
// only through queued connections, unless it drives a widget of the tab and so must live on the
// GUI thread; either way it answers every request with signals.
class SessionBackend : public QObject
{
    Q_OBJECT

public:
    explicit SessionBackend(const Profile &profile);
    ~SessionBackend() override;

    const Profile &profile() const { return m_profile; }
    // Whether the backend asks for a missing password itself, with passwordRequested once the
    // server wants one, when the options allow it. Constant, so any thread may ask.
    [[nodiscard]] virtual bool asksForPassword() const;

Q_SIGNALS:
    void stateChanged(SessionState state, QString message);
    void eventLogged(QString message);
    void connectionError(QString displayMessage, QString rawMessage);
    void outputReceived(QString text);
    void hostKeyConfirmationRequested(QString prompt);
    void certificateChangeRefused(CertificateChange change);
    // The connection went away on its own, after it had been established.
    void connectionLost();
    // A connected server stopped answering (with why and what happens next), or answers again.
    void serverResponsivenessChanged(bool responding, QString message);
    // The server turned down the user name or password given for this attempt.
    void credentialsRefused();
    // The server wants a password for the running attempt, and a user name with it when the
    // attempt has none; the answer goes to provideCredentials.
    void passwordRequested(bool withUser);

public Q_SLOTS:
    virtual void connectSession(SessionConnectOptions options) = 0;
    virtual void disconnectSession() = 0;
    virtual void reconnectSession(SessionConnectOptions options) = 0;
    // Sent with every disconnect, also while disconnected: a reconnect waiting to begin is off.
    virtual void cancelPendingReconnect();
    // The answer to passwordRequested: the user name when one was asked for, and the password,
    // empty when the user gave none, which ends the attempt.
    virtual void provideCredentials(QString user, SecretString password);
    virtual void sendInput(QString input) = 0;
    virtual void confirmHostKey(bool trustHost) = 0;
    // The size of the surface: a character grid, or pixels for a picture.
    virtual void updateTerminalSize(int columns, int rows) = 0;

private:
    Profile m_profile;
};
