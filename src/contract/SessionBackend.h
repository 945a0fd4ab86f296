#pragma once

#include "CertificateChange.h"
#include "Profile.h"
#include "SessionConnectOptions.h"
#include "SessionState.h"

#include <QImage>
#include <QObject>
#include <QPoint>
#include <QRegion>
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
    // The server wants a password for the running attempt; the answer goes to providePassword.
    void passwordRequested();
    // damage: where the frame differs from the previous one; empty means anywhere.
    void frameUpdated(QImage frame, QRegion damage = QRegion());
    void remoteDesktopSizeChanged(int width, int height);
    void remoteClipboardTextChanged(QString text);
    void cursorImageChanged(QImage image, QPoint hotspot);
    void cursorHidden();
    void cursorReset();

public Q_SLOTS:
    virtual void connectSession(SessionConnectOptions options) = 0;
    virtual void disconnectSession() = 0;
    virtual void reconnectSession(SessionConnectOptions options) = 0;
    // Sent with every disconnect, also while disconnected: a reconnect waiting to begin is off.
    virtual void cancelPendingReconnect();
    // The answer to passwordRequested; empty when the user gave none, which ends the attempt.
    virtual void providePassword(SecretString password);
    virtual void sendInput(QString input) = 0;
    virtual void confirmHostKey(bool trustHost) = 0;
    virtual void updateTerminalSize(int columns, int rows) = 0;
    virtual void updateDisplayScale(double devicePixelRatio);
    virtual void setClipboardText(QString text);
    virtual void sendKeyEvent(int key, uint nativeScanCode, QString text, bool pressed,
                              int modifiers);
    virtual void sendMouseMoveEvent(int x, int y);
    virtual void sendMouseButtonEvent(int x, int y, int button, bool pressed);
    virtual void sendMouseWheelEvent(int x, int y, int deltaX, int deltaY);

private:
    Profile m_profile;
};
