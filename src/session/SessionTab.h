#pragma once

#include "Profile.h"
#include "SessionBackend.h"
#include "SessionConnectOptions.h"
#include "SessionPreferences.h"
#include "SessionState.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class CredentialBar;
class QThread;
class ReconnectCountdown;
class SessionBanner;
class SessionEventLog;
class SessionKind;
class SessionLogger;
class SessionSurface;

// One connection in one tab: one session and the surface that shows it, both made by the
// profile's SessionKind. A session that drives a widget of its surface lives on the GUI thread;
// every other one runs on a worker thread of the tab, reached only through queued connections.
class SessionTab : public QWidget
{
    Q_OBJECT

public:
    using BackendFactory = std::function<std::unique_ptr<SessionBackend>(const Profile &)>;

    // Both arguments are const references, but the profile is held by value in m_profile, so later
    // edits to the caller's profile do not reach an open tab.
    SessionTab(const Profile &profile, const SessionPreferences &preferences,
               QWidget *parent = nullptr);
    // Lets tests put a backend of their own on the worker thread, for kinds whose backend runs
    // on one.
    SessionTab(const Profile &profile, const SessionPreferences &preferences,
               const BackendFactory &backendFactory, QWidget *parent = nullptr);
    ~SessionTab() override;

    const Profile &profile() const { return m_profile; }
    const SessionKind &kind() const { return m_kind; }
    SessionSurface *surface() const { return m_surface; }
    // A step of the kind's own before the connect: the tab is connecting, and says how far.
    void showConnectStep(const QString &message);
    // Ends an attempt that never reached the server, with the reason on the banner.
    void failBeforeConnecting(const QString &reason);
    // A line in the tab's event log.
    void logEvent(const QString &message) { onSessionEventLogged(message); }
    SessionState state() const { return m_state; }
    // Connecting or connected: closing the tab ends a session the user may still want.
    bool isLive() const
    {
        return m_state == SessionState::Connecting || m_state == SessionState::Connected;
    }
    QString tabTitle() const;
    QString lastError() const { return m_lastError; }

    bool isEventsPanelExpanded() const;
    QString terminalTheme() const { return m_terminalTheme; }
    int terminalFontSize() const { return m_terminalFontSize; }
    bool hasTerminalSurface() const;
    // The session's log file while one is written, and the folder logs of this tab go to.
    bool isLogging() const;
    QString sessionLogPath() const;
    QString sessionLogFolder() const;

public Q_SLOTS:
    void connectSession();
    void reconnectSession();
    void disconnectSession();

    void setTerminalTheme(const QString &name);
    void clearTerminal();
    void increaseTerminalFontSize();
    void decreaseTerminalFontSize();
    void resetTerminalFontSize();
    void setTerminalFontSize(int size);

    void setEventsPanelExpanded(bool expanded);
    void copyEvents();
    void exportEvents();
    void clearEvents();

Q_SIGNALS:
    void tabTitleChanged(QString title);
    void tabStateChanged(SessionState state);
    void sessionLogChanged();
    void terminalThemeChanged(QString themeName);
    void terminalFontSizeChanged(int pointSize);
    void eventsPanelVisibilityChanged(bool expanded);
    void requestConnect(SessionConnectOptions options);
    void requestDisconnect();
    void requestCancelReconnect();
    void requestReconnect(SessionConnectOptions options);
    void requestProvideCredentials(QString user, SecretString password);
    void requestInput(QString input);
    // The banner's way to the profile behind a failed connection.
    void editProfileRequested(qint64 profileId);

private Q_SLOTS:
    void onSessionStateChanged(SessionState state, QString message);
    void onSessionEventLogged(QString message);
    void onSessionConnectionError(QString displayMessage, QString rawMessage);
    void onSessionCertificateChangeRefused(CertificateChange change);
    void onSessionConnectionLost();
    void onSessionResponsivenessChanged(bool responding, const QString &message);
    void onSessionCredentialsRefused();
    void onSessionPasswordRequested(bool withUser);
    void trustChangedCertificate();

private:
    using OptionsCallback = std::function<void(std::optional<SessionConnectOptions>)>;
    // A connect the tab makes by itself uses the password the user gave for the last one.
    enum class Password { Ask, ReuseGiven };

    void buildLayout(bool eventsPanelExpanded);
    void startBackend(const BackendFactory &backendFactory);
    void startWorkerBackend(const BackendFactory &backendFactory);
    void wireSession(Qt::ConnectionType type);
    void stopSession();

    [[nodiscard]] bool validateForConnect();
    void requestConnectOptions(const OptionsCallback &callback, Password use = Password::Ask);
    void askForPrivateKey(SessionConnectOptions options, const OptionsCallback &callback);
    void chooseAnotherKey();
    void askForPassword(SessionConnectOptions options, const OptionsCallback &callback,
                        Password use);
    // The session asks by itself once its server wants a password; only a given one goes along.
    void leavePasswordToSession(SessionConnectOptions options, const OptionsCallback &callback,
                                Password use);
    void showPasswordQuestion(const QString &prompt,
                              const std::function<void(std::optional<SecretString>)> &callback);

    void updateBanner(const QString &message);
    void setTabState(SessionState state);
    // While the tab asks for a password nothing runs yet; the tab says what it waits for.
    void beginWaitingForPassword(bool withUser = false);
    void endWaitingForPassword(bool answered);
    void showConnectCancelled();
    void followUpReconnect();
    void stopAutomaticReconnect();
    void startReconnect();
    // Steps the surface's font by whole points, never below its smallest size.
    void stepTerminalFontSize(int step);
    QString stateName() const;

    Profile m_profile;
    const SessionKind &m_kind;
    QThread *m_workerThread = nullptr;
    SessionBackend *m_session = nullptr;
    SessionState m_state = SessionState::Disconnected;
    QString m_lastError;
    // The failure as the banner shows it, in words for the user.
    QString m_failureReason;
    std::optional<CertificateChange> m_certificateChange;
    // The key the user picked for this session in place of the profile's missing one.
    QString m_chosenKey;
    bool m_keyMissing = false;
    QString m_terminalTheme;
    int m_terminalFontSize = 0;
    int m_connectTimeoutSeconds = 0;

    SessionSurface *m_surface = nullptr;
    SessionLogger *m_logger = nullptr;
    SessionBanner *m_banner = nullptr;
    ReconnectCountdown *m_reconnectCountdown = nullptr;
    bool m_autoReconnect = false;
    bool m_connectionLost = false;
    bool m_waitingForPassword = false;
    // The open question came from the session's running attempt, and ends with it.
    bool m_passwordAskedBySession = false;
    // The user's answer for this tab, until the user disconnects or the server turns it down.
    SecretString m_givenPassword;
    // The same for the user name, where the profile names none.
    QString m_givenUser;
    CredentialBar *m_credentialBar = nullptr;
    SessionEventLog *m_eventLog = nullptr;
};
