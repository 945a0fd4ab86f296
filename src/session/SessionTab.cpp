/*
 * Runs one session tab: it gathers credentials, asks a backend to connect and shows what comes
 * back. The request signals lead to the backend, directly on the GUI thread or queued to a worker,
 * and its answers arrive in the onSession slots, which update the banner, event log, surface and
 * tab state. Each way to connect passes through requestConnectOptions(), whose callback gets the
 * options, or none when the user gave up. The password prompt and the steps before a connect also
 * move m_state, so the tab can read Connecting before the backend has been asked for anything.
 */
#include "SessionTab.h"

#include "CredentialBar.h"
#include "DetachedSessionThreads.h"
#include "FileChooser.h"
#include "HomePath.h"
#include "PlainMessageBox.h"
#include "ProfileValidation.h"
#include "ReconnectCountdown.h"
#include "SessionBackendFactory.h"
#include "SessionBanner.h"
#include "SessionEventLog.h"
#include "SessionKind.h"
#include "SessionKinds.h"
#include "SessionLogger.h"
#include "SessionSurface.h"
#include "TerminalStyle.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// The longest time that closing a tab may block the GUI.
constexpr int workerStopTimeoutMs = 2000;

// Profiles stored before hosts were normalized may still hold "[::1]".
Profile withPlainHost(Profile profile)
{
    const QString plain = normalizeHost(profile.host);
    // When normalizing does no more than trim, the host stays as it was stored, spaces included.
    if (plain != profile.host.trimmed())
        profile.host = plain;
    return profile;
}

} // namespace

// The empty factory makes startBackend() use createSessionBackend for worker kinds.
SessionTab::SessionTab(const Profile &profile, const SessionPreferences &preferences,
                       QWidget *parent)
    : SessionTab(profile, preferences, BackendFactory(), parent)
{ }

SessionTab::SessionTab(const Profile &profile, const SessionPreferences &preferences,
                       const BackendFactory &backendFactory, QWidget *parent)
    : QWidget(parent)
    , m_profile(withPlainHost(profile))
    , m_kind(SessionKinds::forProfile(profile))
{
    m_terminalTheme = preferences.defaultTerminalTheme.trimmed();
    if (m_terminalTheme.isEmpty())
        m_terminalTheme = QStringLiteral("Dark");
    // Any size below 1 counts as no choice and is handed on as 0.
    m_terminalFontSize
            = preferences.terminalFontPointSize >= 1 ? preferences.terminalFontPointSize : 0;
    m_connectTimeoutSeconds = m_kind.connectTimeoutSeconds(preferences);
    m_autoReconnect = m_kind.reconnectsByDefault(preferences);

    // Queued connections store copies of their arguments, which needs these types known to the
    // meta-type system before a worker backend is wired.
    qRegisterMetaType<SessionConnectOptions>("SessionConnectOptions");
    qRegisterMetaType<SessionState>("SessionState");
    qRegisterMetaType<CertificateChange>("CertificateChange");
    qRegisterMetaType<SecretString>("SecretString");

    // The order counts: the logger's handlers write to the event log made here, and startBackend()
    // needs the surface.
    buildLayout(preferences.eventsPanelExpanded);
    m_logger = new SessionLogger(m_profile, preferences, this);
    connect(m_logger, &SessionLogger::loggingStarted, this, [this](const QString &path) {
        // In a plain log this is also the first line of the file, as the log is already open when
        // the signal comes.
        onSessionEventLogged(QStringLiteral("Logging this session to %1.").arg(path));
        m_eventLog->setNote(tr("Logging to %1").arg(QFileInfo(path).fileName()),
                            QDir::toNativeSeparators(path));
        Q_EMIT sessionLogChanged();
    });
    connect(m_logger, &SessionLogger::loggingFailed, this, [this](const QString &reason) {
        // The log file is closed by now, so the reason reaches the event log only.
        onSessionEventLogged(reason);
        m_eventLog->setNote(tr("Not logging"), reason);
        Q_EMIT sessionLogChanged();
    });
    startBackend(backendFactory);

    onSessionStateChanged(SessionState::Disconnected, QStringLiteral("Ready to connect."));
    // Runs once control is back in the event loop, so the creator of the tab can connect to its
    // signals before the first prompt or state change.
    QTimer::singleShot(0, this, &SessionTab::connectSession);
}

SessionTab::~SessionTab()
{
    // Has to happen here, while the surface, the backend and the thread still exist; the base
    // class destructor deletes the tab's children.
    stopSession();
}

void SessionTab::buildLayout(bool eventsPanelExpanded)
{
    auto *layout = new QVBoxLayout(this);
    m_banner = new SessionBanner(this);
    // A negative id marks a profile that is not stored.
    m_banner->setProfileStored(m_profile.id >= 0);
    // The banner has to exist first, because the surface places it among its own widgets. The
    // credential bar and the event log then follow below them.
    m_surface = m_kind.createSurface(this, TerminalStyle::terminalFont(m_terminalFontSize));
    m_surface->addWidgets(layout, m_banner);
    m_surface->applyTheme(m_terminalTheme);
    connect(m_surface, &SessionSurface::inputGenerated, this, &SessionTab::requestInput);
    connect(m_surface, &SessionSurface::reconnectRequested, this, &SessionTab::reconnectSession);
    connect(m_surface, &SessionSurface::fontSizeChanged, this, [this](int size) {
        // Only a real change is passed on; a report of the size already in use ends here.
        if (size == m_terminalFontSize)
            return;
        m_terminalFontSize = size;
        Q_EMIT terminalFontSizeChanged(size);
    });

    m_credentialBar = new CredentialBar(this);
    layout->addWidget(m_credentialBar);

    m_eventLog = new SessionEventLog(eventsPanelExpanded, this);
    layout->addWidget(m_eventLog);
    connect(m_eventLog, &SessionEventLog::expandedChanged, this,
            &SessionTab::eventsPanelVisibilityChanged);

    m_reconnectCountdown = new ReconnectCountdown(this);
    connect(m_reconnectCountdown, &ReconnectCountdown::ticked, this, [this](int seconds) {
        m_banner->setCountdown(seconds, m_reconnectCountdown->attempt(),
                               ReconnectCountdown::maxAttempts);
    });
    connect(m_reconnectCountdown, &ReconnectCountdown::due, this, &SessionTab::startReconnect);
    connect(m_banner, &SessionBanner::cancelRequested, this, &SessionTab::disconnectSession);
    connect(m_banner, &SessionBanner::reconnectRequested, this, &SessionTab::reconnectSession);
    connect(m_banner, &SessionBanner::showEventsRequested, this,
            [this] { setEventsPanelExpanded(true); });
    connect(m_banner, &SessionBanner::trustRequested, this, &SessionTab::trustChangedCertificate);
    connect(m_banner, &SessionBanner::chooseKeyRequested, this, &SessionTab::chooseAnotherKey);
    connect(m_banner, &SessionBanner::editProfileRequested, this,
            [this] { Q_EMIT editProfileRequested(m_profile.id); });
}

// A backend that drives the surface stays beside it and is the surface's to end; any other one
// gets the tab's worker thread.
void SessionTab::startBackend(const BackendFactory &backendFactory)
{
    if (m_kind.backendThread() == SessionKind::BackendThread::Gui) {
        m_session = m_kind.createBackend(m_profile, m_surface).release();
        // Gives the released pointer an owner, unless the kind has already chosen a parent.
        if (!m_session->parent())
            m_session->setParent(m_surface);
        // Direct calls: a request signal has run the backend's slot by the time the emit returns.
        // The factory given to the tab is not used on this path.
        wireSession(Qt::DirectConnection);
        return;
    }
    startWorkerBackend(backendFactory ? backendFactory : &createSessionBackend);
}

void SessionTab::startWorkerBackend(const BackendFactory &backendFactory)
{
    m_workerThread = new QThread(this);
    // The backend must come without a parent, since an object with one cannot be moved to another
    // thread.
    m_session = backendFactory(m_profile).release();
    m_session->moveToThread(m_workerThread);
    // Qt still handles deferred deletes when a thread finishes, so the backend is destroyed in its
    // own thread.
    connect(m_workerThread, &QThread::finished, m_session, &QObject::deleteLater);
    wireSession(Qt::QueuedConnection);
    m_workerThread->start(QThread::InheritPriority);
}

// Every receiver of the session's signals is the tab or its surface, so that a disconnect of each
// when the tab goes stops all of them.
void SessionTab::wireSession(Qt::ConnectionType type)
{
    SessionBackend *b = m_session;
    connect(this, &SessionTab::requestConnect, b, &SessionBackend::connectSession, type);
    connect(this, &SessionTab::requestDisconnect, b, &SessionBackend::disconnectSession, type);
    connect(this, &SessionTab::requestCancelReconnect, b, &SessionBackend::cancelPendingReconnect,
            type);
    connect(this, &SessionTab::requestReconnect, b, &SessionBackend::reconnectSession, type);
    connect(this, &SessionTab::requestProvideCredentials, b, &SessionBackend::provideCredentials,
            type);
    connect(this, &SessionTab::requestInput, b, &SessionBackend::sendInput, type);

    connect(b, &SessionBackend::stateChanged, this, &SessionTab::onSessionStateChanged, type);
    connect(b, &SessionBackend::eventLogged, this, &SessionTab::onSessionEventLogged, type);
    connect(b, &SessionBackend::connectionError, this, &SessionTab::onSessionConnectionError, type);
    connect(b, &SessionBackend::certificateChangeRefused, this,
            &SessionTab::onSessionCertificateChangeRefused, type);
    connect(b, &SessionBackend::connectionLost, this, &SessionTab::onSessionConnectionLost, type);
    connect(b, &SessionBackend::serverResponsivenessChanged, this,
            &SessionTab::onSessionResponsivenessChanged, type);
    connect(b, &SessionBackend::credentialsRefused, this, &SessionTab::onSessionCredentialsRefused,
            type);
    connect(b, &SessionBackend::passwordRequested, this, &SessionTab::onSessionPasswordRequested,
            type);
    m_surface->connectBackend(b, type);
}

// A backend may be busy inside a slot for a long time (a slow connect or disconnect). The GUI
// waits for it only briefly; after that the thread is left to finish on its own and then
// deletes the backend and itself.
void SessionTab::stopSession()
{
    // Cut first, so that nothing the backend says while it shuts down reaches a half-destroyed tab
    // or surface.
    disconnect(m_session, nullptr, this, nullptr);
    disconnect(m_session, nullptr, m_surface, nullptr);
    if (!m_workerThread) {
        // Runs to its end right here; the backend itself is then deleted along with its parent.
        m_session->disconnectSession();
        return;
    }
    if (!m_workerThread->isRunning())
        return;

    // The lambda below may run after the tab is gone, so it captures these two pointers and not
    // the tab.
    QThread *thread = m_workerThread;
    SessionBackend *backend = m_session;
    QMetaObject::invokeMethod(
            backend,
            [backend, thread] {
                // Both steps run in the worker after the slot it may be busy with. The quit comes
                // second, so the thread's event loop ends only after the disconnect call has
                // returned.
                backend->disconnectSession();
                thread->quit();
            },
            Qt::QueuedConnection);
    if (thread->wait(QDeadlineTimer(workerStopTimeoutMs)))
        return;

    // Without this the tab would delete its child thread while it still runs, which Qt ends with a
    // fatal error.
    thread->setParent(nullptr);
    DetachedSessionThreads::adopt(thread);
}

QString SessionTab::tabTitle() const
{
    // For a profile named "db1" this gives "db1 (Connected)".
    return QStringLiteral("%1 (%2)").arg(m_profile.name, stateName());
}

QString SessionTab::stateName() const
{
    switch (m_state) {
    case SessionState::Disconnected:
        return QStringLiteral("Disconnected");
    case SessionState::Connecting:
        return QStringLiteral("Connecting");
    case SessionState::Connected:
        return QStringLiteral("Connected");
    case SessionState::Failed:
        return QStringLiteral("Failed");
    }
    return QStringLiteral("Unknown");
}

bool SessionTab::isEventsPanelExpanded() const
{
    return m_eventLog->isExpanded();
}

bool SessionTab::hasTerminalSurface() const
{
    return m_surface->showsText();
}

// Takes in each state the backend reports. The banner, the reconnect logic and the surface are
// brought up to date first and the tab's own signals come last, so their listeners find everything
// settled.
void SessionTab::onSessionStateChanged(SessionState state, QString message)
{
    // The attempt that asked has ended; its question goes with it.
    if (m_passwordAskedBySession && state != SessionState::Connecting)
        m_credentialBar->cancelPrompt();
    // The end of an earlier attempt arriving late must not take the question off the screen.
    if (m_waitingForPassword && state != SessionState::Connecting) {
        // The late state is only logged; m_state stays at Connecting while the question is open.
        onSessionEventLogged(QStringLiteral("Connection state: %1").arg(message));
        return;
    }
    // Only on entering Connecting: further progress messages of the same attempt must not wipe an
    // error it has already reported.
    if (state == SessionState::Connecting && m_state != SessionState::Connecting) {
        m_failureReason.clear();
        m_certificateChange.reset();
        m_keyMissing = false;
    }
    // Set ahead of setTabState(), since updateBanner() and followUpReconnect() both read it.
    m_state = state;
    onSessionEventLogged(QStringLiteral("Connection state: %1").arg(message));
    updateBanner(message);
    followUpReconnect();
    m_surface->followState(state);
    setTabState(state);
}

void SessionTab::setTabState(SessionState state)
{
    // Steps that the tab takes without the backend, such as a prompt, come here directly and so
    // skip the reconnect logic and the surface.
    m_state = state;
    Q_EMIT tabTitleChanged(tabTitle());
    Q_EMIT tabStateChanged(state);
}

// Returning early leaves m_waitingForPassword false, so the matching endWaitingForPassword()
// changes nothing for the live session either.
void SessionTab::beginWaitingForPassword(bool withUser)
{
    // A live session stays live until the new password is given.
    if (m_state == SessionState::Connected)
        return;
    m_waitingForPassword = true;
    m_failureReason.clear();
    m_certificateChange.reset();
    setTabState(SessionState::Connecting);
    m_banner->showWaitingForAnswer(
            withUser ? QStringLiteral("Waiting for your user name and password")
                     : QStringLiteral("Waiting for your password"));
    m_banner->setHint(QString());
}

void SessionTab::endWaitingForPassword(bool answered)
{
    // Tests and clears the flag in one go, so a second end of the same wait has no effect.
    if (!std::exchange(m_waitingForPassword, false))
        return;
    // The state is already Connecting from the start of the wait; only the banner's text moves on.
    if (answered) {
        m_banner->showState(SessionState::Connecting, QStringLiteral("Connecting..."), QString());
        return;
    }
    setTabState(SessionState::Disconnected);
    updateBanner(QStringLiteral("Connection cancelled."));
}

void SessionTab::updateBanner(const QString &message)
{
    m_banner->showState(m_state, message, m_failureReason);
    // Both offers need a failed session as well as their cause, so they vanish as soon as another
    // attempt begins.
    m_banner->offerTrust(m_state == SessionState::Failed && m_certificateChange.has_value());
    m_banner->offerKeyChoice(m_state == SessionState::Failed && m_keyMissing);
    const bool ended = m_state == SessionState::Disconnected || m_state == SessionState::Failed;
    m_banner->setHint(ended ? m_surface->endedHint() : QString());
}

void SessionTab::onSessionEventLogged(QString message)
{
    m_eventLog->addEvent(message);
    // Still null while buildLayout() runs, as the logger is made after it.
    if (m_logger)
        m_logger->logEvent(message);
}

bool SessionTab::isLogging() const
{
    return m_logger->isLogging();
}

QString SessionTab::sessionLogPath() const
{
    return m_logger->filePath();
}

QString SessionTab::sessionLogFolder() const
{
    // Empty when this session is not to be logged, even though the logger does know a folder.
    return m_logger->isEnabled() ? m_logger->folder() : QString();
}

void SessionTab::onSessionConnectionError(QString displayMessage, QString rawMessage)
{
    // The two fields prefer opposite texts: m_lastError the raw one, m_failureReason, which the
    // banner shows, the readable one. Each falls back to the other when its own is empty.
    m_lastError = rawMessage.isEmpty() ? displayMessage : rawMessage;
    m_failureReason = displayMessage.isEmpty() ? rawMessage : displayMessage;
    onSessionEventLogged(QStringLiteral("Error: %1").arg(displayMessage));
    const QString raw = rawMessage.trimmed();
    // A raw text that says the same apart from outer spaces is not logged twice.
    if (!raw.isEmpty() && raw != displayMessage.trimmed())
        onSessionEventLogged(QStringLiteral("Raw Error: %1").arg(raw));
}

void SessionTab::onSessionCredentialsRefused()
{
    // With these gone, an automatic retry has nothing to reuse and the user is asked again.
    m_givenPassword.clear();
    m_givenUser.clear();
}

void SessionTab::onSessionConnectionLost()
{
    // Only remembered here. followUpReconnect() acts on it at the next state change, so the
    // backend has to report the loss before the state that ends the session.
    m_connectionLost = m_autoReconnect;
}

// The picture stays under the banner, dimmed, while input would go nowhere.
void SessionTab::onSessionResponsivenessChanged(bool responding, const QString &message)
{
    if (m_state != SessionState::Connected)
        return;
    // Draws the normal banner again over the warning.
    if (responding)
        updateBanner(QString());
    else
        m_banner->showNotResponding(message);
    m_surface->followResponsiveness(responding);
}

// A lost connection, and each failed try after it, counts down to the next try.
void SessionTab::followUpReconnect()
{
    if (m_state == SessionState::Connected) {
        stopAutomaticReconnect();
        return;
    }
    const bool lost = m_connectionLost && m_state != SessionState::Connecting;
    const bool tryFailed = m_reconnectCountdown->isAttempting() && m_state == SessionState::Failed;
    if (!lost && !tryFailed)
        return;
    m_connectionLost = false;
    // No further try was scheduled, so the banner must not go on counting.
    if (!m_reconnectCountdown->scheduleNext())
        m_banner->setCountdown(-1, 0, 0);
}

void SessionTab::stopAutomaticReconnect()
{
    m_connectionLost = false;
    m_reconnectCountdown->reset();
    m_banner->setCountdown(-1, 0, 0);
}

void SessionTab::startReconnect()
{
    m_banner->setCountdown(-1, 0, 0);
    // A profile that cannot connect will not do so at the next try either, so the series ends
    // here.
    if (!validateForConnect()) {
        m_reconnectCountdown->reset();
        return;
    }
    // Reuses the password given earlier, so that a reconnect need not stop at a prompt. If there
    // is none and the user dismisses the question, the missing options end the series.
    requestConnectOptions(
            [this](std::optional<SessionConnectOptions> options) {
                if (options)
                    Q_EMIT requestReconnect(*options);
                else
                    m_reconnectCountdown->reset();
            },
            Password::ReuseGiven);
}

void SessionTab::onSessionCertificateChangeRefused(CertificateChange change)
{
    m_certificateChange = change;
}

void SessionTab::trustChangedCertificate()
{
    if (!m_certificateChange)
        return;
    // Copied because the dialog runs its own event loop, in which a new attempt can reset
    // m_certificateChange.
    const CertificateChange change = *m_certificateChange;
    const QString text
            = QStringLiteral("Trust the new certificate of %1:%2?\n\n"
                             "Previously trusted fingerprint:\n%3\n\n"
                             "Now presented:\n%4\n\n"
                             "Only do this if you know why the server's certificate changed. "
                             "The stored certificate (%5) will be replaced.")
                      .arg(change.host, QString::number(change.port), change.oldFingerprint,
                           change.newFingerprint, change.storedPath);
    const QMessageBox::StandardButton answer = PlainMessageBox::show(
            this, QMessageBox::Warning, QStringLiteral("Trust the New Certificate"), text,
            QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    if (answer != QMessageBox::Yes)
        return;
    requestConnectOptions(
            [this, change](std::optional<SessionConnectOptions> options) {
                if (!options)
                    return;
                // Exactly the fingerprint the user was shown is accepted, not whatever the server
                // presents next.
                options->acceptedNewFingerprint = change.newFingerprint;
                Q_EMIT requestReconnect(*options);
            },
            Password::ReuseGiven);
}

// Ends whatever is going on, in order: an open question, the remembered credentials, the
// countdown, a reconnect pending in the backend, a step before the connect and finally the session
// itself.
void SessionTab::disconnectSession()
{
    m_credentialBar->cancelPrompt();
    m_givenPassword.clear();
    m_givenUser.clear();
    stopAutomaticReconnect();
    // Also when the old connection has already gone: the user wants no new one either.
    Q_EMIT requestCancelReconnect();
    // During such a step the backend has not been asked to connect and will report no state, so
    // the tab sets its own.
    if (m_surface->cancelConnectStep()) {
        setTabState(SessionState::Disconnected);
        showConnectCancelled();
        return;
    }
    if (m_state == SessionState::Disconnected)
        return;
    Q_EMIT requestDisconnect();
}

void SessionTab::connectSession()
{
    if (isLive())
        return;
    if (!validateForConnect())
        return;
    requestConnectOptions([this](std::optional<SessionConnectOptions> options) {
        if (!options) {
            showConnectCancelled();
            return;
        }
        // Before the request, so that the log catches the first output. After the first call this
        // does nothing.
        m_logger->start(m_surface->terminal());
        Q_EMIT requestConnect(*options);
    });
}

// Unlike connectSession() this also works on a live session. A try by hand replaces the automatic
// series, so the countdown is stopped first.
void SessionTab::reconnectSession()
{
    stopAutomaticReconnect();
    if (!validateForConnect())
        return;
    requestConnectOptions([this](std::optional<SessionConnectOptions> options) {
        if (!options) {
            showConnectCancelled();
            return;
        }
        m_logger->start(m_surface->terminal());
        Q_EMIT requestReconnect(*options);
    });
}

// A password or key the user did not give ends the attempt before it starts; the tab keeps
// showing how to try again instead of a session that seems to be on its way.
void SessionTab::showConnectCancelled()
{
    // Leaves m_state alone; where a prompt had set it to Connecting, endWaitingForPassword() has
    // already moved it back.
    updateBanner(QStringLiteral("Connection cancelled."));
}

bool SessionTab::validateForConnect()
{
    // A missing user name is no problem for a kind that will ask for it later.
    const QString problem = m_kind.asksForMissingUser(m_profile)
            ? profileProblemBesidesUser(m_profile, ProfileCheck::Connect)
            : profileProblem(m_profile, ProfileCheck::Connect);
    if (problem.isEmpty())
        return true;
    PlainMessageBox::warning(this, QStringLiteral("Connect"), problem);
    return false;
}

// Collects what a connect needs and then calls back, at once or after the user has answered. Given
// options first pass through the kind's prepareConnect(); missing ones go straight to the
// callback. A private key file that does not exist ends the attempt without any call.
void SessionTab::requestConnectOptions(const OptionsCallback &callback, Password use)
{
    SessionConnectOptions options;
    options.knownHostsPolicy = m_profile.knownHostsPolicy;
    options.connectTimeoutSeconds = m_connectTimeoutSeconds;
    const QPointer<SessionTab> tab(this);
    const OptionsCallback prepared = [tab, callback](std::optional<SessionConnectOptions> given) {
        // An answer may come after the tab was closed, and callback itself uses the tab without a
        // check.
        if (!tab)
            return;
        if (given)
            tab->m_kind.prepareConnect(tab, *given, callback);
        else
            callback(given);
    };
    switch (m_kind.credentialStep(m_profile)) {
    case SessionKind::CredentialStep::KeyFile:
        askForPrivateKey(options, prepared);
        return;
    case SessionKind::CredentialStep::Password:
        // Some backends ask by themselves during the connect; for the others the question comes
        // before it.
        if (m_session->asksForPassword())
            leavePasswordToSession(options, prepared, use);
        else
            askForPassword(options, prepared, use);
        return;
    case SessionKind::CredentialStep::None:
        break;
    }
    prepared(options);
}

// Does for a step ahead of the backend what onSessionStateChanged() does on entering Connecting:
// old failure details go, and the message is logged and shown. The surface is not told.
void SessionTab::showConnectStep(const QString &message)
{
    m_failureReason.clear();
    m_certificateChange.reset();
    m_keyMissing = false;
    onSessionEventLogged(QStringLiteral("Connection state: %1").arg(message));
    setTabState(SessionState::Connecting);
    m_banner->showState(SessionState::Connecting, message, QString());
    m_banner->setHint(QString());
}

void SessionTab::askForPrivateKey(SessionConnectOptions options, const OptionsCallback &callback)
{
    // A key picked for this tab comes before the profile's. With neither, the user is asked, and
    // closing the dialog cancels the attempt.
    QString key = m_chosenKey.isEmpty() ? m_profile.privateKeyPath.trimmed() : m_chosenKey;
    if (key.isEmpty()) {
        key = FileChooser::openFile(this, QStringLiteral("Select Private Key"), QString(),
                                    QStringLiteral("All Files (*)"));
        if (key.isEmpty()) {
            callback(std::nullopt);
            return;
        }
    }
    // "~/…" names the key of whoever connects, which a shared profile relies on.
    const QString path = HomePath::expand(key);
    if (!QFileInfo::exists(path)) {
        // The expanded path is added only when it differs: "~/id_key" is shown along with the full
        // path that was looked for.
        const QString reason = path == key
                ? QStringLiteral("Private key file not found: %1").arg(key)
                : QStringLiteral("Private key file not found: %1 (%2)").arg(key, path);
        // Set before the call below, whose updateBanner() reads it to offer another key.
        m_keyMissing = true;
        // The attempt ends here as failed, not as cancelled: the callback is not called.
        failBeforeConnecting(reason);
        return;
    }
    options.privateKeyPath = path;
    callback(options);
}

void SessionTab::failBeforeConnecting(const QString &reason)
{
    m_failureReason = reason;
    onSessionEventLogged(QStringLiteral("Error: %1").arg(reason));
    // The state comes first, because updateBanner() makes its offers by m_state.
    setTabState(SessionState::Failed);
    updateBanner(reason);
}

void SessionTab::chooseAnotherKey()
{
    const QString key
            = FileChooser::openFile(this, QStringLiteral("Select Private Key"),
                                    m_kind.keyFileFolder(), QStringLiteral("All Files (*)"));
    if (key.isEmpty())
        return;
    // For this tab only: a shared profile keeps naming each member's own key.
    m_chosenKey = key;
    onSessionEventLogged(QStringLiteral("Using the private key %1 for this session.").arg(key));
    // askForPrivateKey() will now find m_chosenKey and prefer it over the profile's path.
    reconnectSession();
}

void SessionTab::askForPassword(SessionConnectOptions options, const OptionsCallback &callback,
                                Password use)
{
    if (use == Password::ReuseGiven && !m_givenPassword.isEmpty()) {
        options.password = m_givenPassword;
        callback(options);
        return;
    }
    beginWaitingForPassword();
    showPasswordQuestion(
            m_kind.passwordQuestion(m_profile),
            [this, options, callback](std::optional<SecretString> password) mutable {
                // Three outcomes: no value means the question was dismissed, an empty value means
                // it was confirmed without a password, and only the rest counts as given.
                const bool given = password && !password->isEmpty();
                // Before any message box, so the banner no longer says it is waiting while the box
                // is open.
                endWaitingForPassword(given);
                if (!password) {
                    callback(std::nullopt);
                    return;
                }
                if (!given) {
                    PlainMessageBox::warning(
                            this, QStringLiteral("Connect"),
                            QStringLiteral("Password is required for password authentication."));
                    callback(std::nullopt);
                    return;
                }
                // Kept for later reconnects until the backend refuses it or the user disconnects.
                m_givenPassword = *password;
                options.password = *password;
                callback(options);
            });
}

void SessionTab::leavePasswordToSession(SessionConnectOptions options,
                                        const OptionsCallback &callback, Password use)
{
    // Tells the backend to ask when it needs to. Credentials from before go along on a reuse and
    // are simply empty if none were given; a question then arrives in
    // onSessionPasswordRequested().
    options.askForPassword = true;
    if (use == Password::ReuseGiven) {
        options.password = m_givenPassword;
        options.username = m_givenUser;
    }
    callback(options);
}

// Asked only once the server has answered, so a host that is not there is never asked about.
void SessionTab::onSessionPasswordRequested(bool withUser)
{
    const auto answered = [this, withUser](std::optional<SecretString> password) {
        m_passwordAskedBySession = false;
        const bool given = password && !password->isEmpty();
        // The name is taken only together with a password; a dismissed or empty answer sends
        // neither.
        const QString user = given && withUser ? m_credentialBar->answeredUser() : QString();
        endWaitingForPassword(given);
        if (given) {
            m_givenPassword = *password;
            if (withUser)
                m_givenUser = user;
        }
        // Sent in every case, because the backend has asked and needs an answer; an empty password
        // stands for none. The warning comes after it, so the box does not hold the answer back.
        Q_EMIT requestProvideCredentials(user, given ? *password : SecretString());
        if (password && !given)
            PlainMessageBox::warning(
                    this, QStringLiteral("Connect"),
                    QStringLiteral("Password is required for password authentication."));
    };
    if (withUser) {
        const SessionKind &kind = m_kind;
        m_credentialBar->showPromptWithUser(
                m_kind.userQuestion(m_profile), answered,
                [&kind](const QString &user) { return kind.userProblem(user); });
    } else {
        showPasswordQuestion(m_kind.passwordQuestion(m_profile), answered);
    }
    // After the question, which first ends any still open.
    beginWaitingForPassword(withUser);
    // Lets onSessionStateChanged() take the question down when the attempt ends; the answer clears
    // it again.
    m_passwordAskedBySession = true;
}

void SessionTab::showPasswordQuestion(
        const QString &prompt, const std::function<void(std::optional<SecretString>)> &callback)
{
    m_credentialBar->showPrompt(prompt, callback);
}

void SessionTab::setTerminalTheme(const QString &name)
{
    if (!hasTerminalSurface())
        return;
    const QString theme = name.trimmed();
    // Case does not count: "dark" over "Dark" is no change and emits nothing.
    if (theme.isEmpty() || theme.compare(m_terminalTheme, Qt::CaseInsensitive) == 0)
        return;
    m_terminalTheme = theme;
    m_surface->applyTheme(theme);
    onSessionEventLogged(QStringLiteral("Terminal theme set to %1.").arg(theme));
    Q_EMIT terminalThemeChanged(theme);
}

void SessionTab::clearTerminal()
{
    m_surface->clear();
}

void SessionTab::stepTerminalFontSize(int step)
{
    // The surface works out the size and gives none when the step leads nowhere.
    if (const std::optional<int> size = m_surface->steppedFontSize(step))
        setTerminalFontSize(*size);
}

void SessionTab::increaseTerminalFontSize()
{
    stepTerminalFontSize(1);
}

void SessionTab::decreaseTerminalFontSize()
{
    stepTerminalFontSize(-1);
}

void SessionTab::resetTerminalFontSize()
{
    if (const std::optional<int> size = m_surface->defaultFontSize())
        setTerminalFontSize(*size);
}

void SessionTab::setTerminalFontSize(int size)
{
    // A surface that refuses the size leaves the remembered one as it was, and no signal goes out.
    if (!m_surface->applyFontSize(size))
        return;
    m_terminalFontSize = size;
    Q_EMIT terminalFontSizeChanged(size);
}

void SessionTab::setEventsPanelExpanded(bool expanded)
{
    // The tab's own signal is not sent here: it follows from the event log's expandedChanged.
    m_eventLog->setExpanded(expanded);
}

void SessionTab::copyEvents()
{
    m_eventLog->copyEvents();
}

void SessionTab::exportEvents()
{
    m_eventLog->exportEvents();
}

void SessionTab::clearEvents()
{
    m_eventLog->clearEvents();
}
