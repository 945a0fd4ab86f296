#include "SessionTab.h"

#include "CredentialBar.h"
#include "DetachedSessionThreads.h"
#include "FileChooser.h"
#include "HomePath.h"
#include "KodoTerm.h"
#include "PlainMessageBox.h"
#include "ProfileValidation.h"
#include "RdpDisplayWidget.h"
#include "RdpToolBar.h"
#include "ReconnectCountdown.h"
#include "SessionBackendFactory.h"
#include "SessionBanner.h"
#include "SessionEventLog.h"
#include "SshTerminalSession.h"
#include "TerminalStyle.h"
#include "TerminalView.h"

#include <QClipboard>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QMimeData>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace {

constexpr int workerStopTimeoutMs = 2000;
constexpr int smallestTextViewFontSize = 6;

bool sameText(const QString &a, const char *b)
{
    return a.compare(QLatin1String(b), Qt::CaseInsensitive) == 0;
}

// Profiles stored before hosts were normalized may still hold "[::1]".
Profile withPlainHost(Profile profile)
{
    const QString plain = normalizeHost(profile.host);
    if (plain != profile.host.trimmed())
        profile.host = plain;
    return profile;
}

} // namespace

SessionTab::SessionTab(const Profile &profile, const SessionPreferences &preferences,
                       QWidget *parent)
    : SessionTab(profile, preferences, &createSessionBackend, parent)
{ }

SessionTab::SessionTab(const Profile &profile, const SessionPreferences &preferences,
                       const BackendFactory &backendFactory, QWidget *parent)
    : QWidget(parent)
    , m_profile(withPlainHost(profile))
    , m_embeddedTerminal(sameText(profile.protocol, "SSH"))
    , m_remoteDesktop(sameText(profile.protocol, "RDP"))
{
    m_terminalTheme = preferences.defaultTerminalTheme.trimmed();
    if (m_terminalTheme.isEmpty())
        m_terminalTheme = QStringLiteral("Dark");
    m_terminalFontSize
            = preferences.terminalFontPointSize >= 1 ? preferences.terminalFontPointSize : 0;
    m_connectTimeoutSeconds = preferences.rdpConnectTimeoutSeconds;
    m_autoReconnect = (m_remoteDesktop && preferences.autoReconnectRdp)
            || (m_embeddedTerminal && preferences.autoReconnectSsh);

    qRegisterMetaType<SessionConnectOptions>("SessionConnectOptions");
    qRegisterMetaType<SessionState>("SessionState");
    qRegisterMetaType<CertificateChange>("CertificateChange");

    buildLayout(preferences.eventsPanelExpanded);

    if (m_terminal) {
        m_session = new SshTerminalSession(m_profile, m_terminal);
        wireSession(Qt::DirectConnection);
    } else {
        startWorkerBackend(backendFactory);
    }

    if (m_remoteDesktop) {
        connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this,
                &SessionTab::onSystemClipboardChanged);
    }

    onSessionStateChanged(SessionState::Disconnected, QStringLiteral("Ready to connect."));
    QTimer::singleShot(0, this, &SessionTab::connectSession);
}

SessionTab::~SessionTab()
{
    stopSession();
}

void SessionTab::buildLayout(bool eventsPanelExpanded)
{
    auto *layout = new QVBoxLayout(this);
    m_banner = new SessionBanner(this);
    m_banner->setProfileStored(m_profile.id >= 0);
    if (!sameText(m_profile.protocol, "RDP"))
        layout->addWidget(m_banner);
    const QFont font = TerminalStyle::terminalFont(m_terminalFontSize);

    if (m_embeddedTerminal) {
        m_terminal = new KodoTerm(this);
        KodoTermConfig config = m_terminal->configuration();
        config.font = font;
        config.textAntialiasing = true;
        config.maxScrollback = 12000;
        m_terminal->setConfiguration(config);
        m_terminal->installEventFilter(this);
        // The terminal zooms by itself too (its menu, Ctrl+wheel); the tab keeps the size it saves.
        connect(m_terminal, &KodoTerm::zoomed, this, [this](qreal pointSize) {
            const int size = qRound(pointSize);
            if (size == m_terminalFontSize)
                return;
            m_terminalFontSize = size;
            Q_EMIT terminalFontSizeChanged(size);
        });
        layout->addWidget(m_terminal, 1);
    } else if (m_remoteDesktop) {
        m_display = new RdpDisplayWidget(this);
        layout->addWidget(new RdpToolBar(
                m_display, [this] { disconnectSession(); }, this));
        layout->addWidget(m_display, 1);
        m_banner->coverSurface(m_display);
    } else {
        m_textView = new TerminalView(this);
        m_textView->setFont(font);
        m_textView->setMinimumHeight(260);
        m_textView->setReadOnly(true);
        m_textView->setPlaceholderText(
                sameText(m_profile.protocol, "VNC")
                        ? QStringLiteral("Embedded VNC session output appears here when the "
                                         "backend is available.")
                        : QStringLiteral("Session output appears here."));
        layout->addWidget(m_textView, 1);
    }
    applyTerminalTheme(m_terminalTheme);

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

    if (m_textView) {
        connect(m_textView, &TerminalView::inputGenerated, this, &SessionTab::requestInput);
        connect(m_textView, &TerminalView::terminalSizeChanged, this,
                &SessionTab::requestTerminalSize);
    }
    if (m_display) {
        connect(m_display, &RdpDisplayWidget::viewportSizeChanged, this,
                &SessionTab::requestTerminalSize);
        connect(m_display, &RdpDisplayWidget::displayScaleChanged, this,
                &SessionTab::requestDisplayScale);
        connect(m_display, &RdpDisplayWidget::keyInput, this, &SessionTab::requestKeyEvent);
        connect(m_display, &RdpDisplayWidget::mouseMoveInput, this,
                &SessionTab::requestMouseMoveEvent);
        connect(m_display, &RdpDisplayWidget::mouseButtonInput, this,
                &SessionTab::requestMouseButtonEvent);
        connect(m_display, &RdpDisplayWidget::mouseWheelInput, this,
                &SessionTab::requestMouseWheelEvent);
    }
}

void SessionTab::startWorkerBackend(const BackendFactory &backendFactory)
{
    m_workerThread = new QThread(this);
    m_session = backendFactory(m_profile).release();
    m_session->moveToThread(m_workerThread);
    connect(m_workerThread, &QThread::finished, m_session, &QObject::deleteLater);
    wireSession(Qt::QueuedConnection);
    m_workerThread->start(QThread::InheritPriority);
}

// Every receiver of the session's signals is the tab itself, so that one disconnect when the tab
// goes stops all of them.
void SessionTab::wireSession(Qt::ConnectionType type)
{
    SessionBackend *b = m_session;
    connect(this, &SessionTab::requestConnect, b, &SessionBackend::connectSession, type);
    connect(this, &SessionTab::requestDisconnect, b, &SessionBackend::disconnectSession, type);
    connect(this, &SessionTab::requestCancelReconnect, b, &SessionBackend::cancelPendingReconnect,
            type);
    connect(this, &SessionTab::requestReconnect, b, &SessionBackend::reconnectSession, type);
    connect(this, &SessionTab::requestInput, b, &SessionBackend::sendInput, type);
    connect(this, &SessionTab::requestHostKeyConfirmation, b, &SessionBackend::confirmHostKey,
            type);
    connect(this, &SessionTab::requestTerminalSize, b, &SessionBackend::updateTerminalSize, type);
    connect(this, &SessionTab::requestDisplayScale, b, &SessionBackend::updateDisplayScale, type);
    connect(this, &SessionTab::requestKeyEvent, b, &SessionBackend::sendKeyEvent, type);
    connect(this, &SessionTab::requestMouseMoveEvent, b, &SessionBackend::sendMouseMoveEvent, type);
    connect(this, &SessionTab::requestMouseButtonEvent, b, &SessionBackend::sendMouseButtonEvent,
            type);
    connect(this, &SessionTab::requestMouseWheelEvent, b, &SessionBackend::sendMouseWheelEvent,
            type);
    connect(this, &SessionTab::requestSetClipboardText, b, &SessionBackend::setClipboardText, type);

    connect(b, &SessionBackend::stateChanged, this, &SessionTab::onSessionStateChanged, type);
    connect(b, &SessionBackend::eventLogged, this, &SessionTab::onSessionEventLogged, type);
    connect(b, &SessionBackend::connectionError, this, &SessionTab::onSessionConnectionError, type);
    connect(b, &SessionBackend::outputReceived, this, &SessionTab::onSessionOutputReceived, type);
    connect(b, &SessionBackend::hostKeyConfirmationRequested, this,
            &SessionTab::onSessionHostKeyConfirmationRequested, type);
    connect(b, &SessionBackend::certificateChangeRefused, this,
            &SessionTab::onSessionCertificateChangeRefused, type);
    connect(b, &SessionBackend::connectionLost, this, &SessionTab::onSessionConnectionLost, type);
    connect(b, &SessionBackend::serverResponsivenessChanged, this,
            &SessionTab::onSessionResponsivenessChanged, type);
    connect(b, &SessionBackend::credentialsRefused, this, &SessionTab::onSessionCredentialsRefused,
            type);
    connect(b, &SessionBackend::remoteClipboardTextChanged, this,
            &SessionTab::onSessionRemoteClipboardTextChanged, type);
    if (!m_display)
        return;
    connect(
            b, &SessionBackend::frameUpdated, this,
            [this](const QImage &frame, const QRegion &damage) {
                if (!frame.isNull())
                    m_display->setFrame(frame, damage);
            },
            type);
    connect(
            b, &SessionBackend::remoteDesktopSizeChanged, this,
            [this](int width, int height) { m_display->setRemoteDesktopSize(width, height); },
            type);
    connect(
            b, &SessionBackend::cursorImageChanged, this,
            [this](const QImage &image, QPoint hotspot) {
                m_display->setRemoteCursor(image, hotspot);
            },
            type);
    connect(
            b, &SessionBackend::cursorHidden, this, [this] { m_display->hideRemoteCursor(); },
            type);
    connect(
            b, &SessionBackend::cursorReset, this, [this] { m_display->resetRemoteCursor(); },
            type);
}

// A backend may be busy inside a slot for a long time (a slow connect or disconnect). The GUI
// waits for it only briefly; after that the thread is left to finish on its own and then
// deletes the backend and itself.
void SessionTab::stopSession()
{
    disconnect(m_session, nullptr, this, nullptr);
    if (!m_workerThread) {
        m_session->disconnectSession();
        return;
    }
    if (!m_workerThread->isRunning())
        return;

    QThread *thread = m_workerThread;
    SessionBackend *backend = m_session;
    QMetaObject::invokeMethod(
            backend,
            [backend, thread] {
                backend->disconnectSession();
                thread->quit();
            },
            Qt::QueuedConnection);
    if (thread->wait(QDeadlineTimer(workerStopTimeoutMs)))
        return;

    thread->setParent(nullptr);
    DetachedSessionThreads::adopt(thread);
}

QString SessionTab::tabTitle() const
{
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
    return m_terminal || m_textView;
}

void SessionTab::onSessionStateChanged(SessionState state, QString message)
{
    // The end of an earlier attempt arriving late must not take the question off the screen.
    if (m_waitingForPassword && state != SessionState::Connecting) {
        onSessionEventLogged(QStringLiteral("Connection state: %1").arg(message));
        return;
    }
    if (state == SessionState::Connecting && m_state != SessionState::Connecting) {
        m_failureReason.clear();
        m_certificateChange.reset();
        m_keyMissing = false;
    }
    m_state = state;
    onSessionEventLogged(QStringLiteral("Connection state: %1").arg(message));
    updateBanner(message);
    followUpReconnect();

    const bool connected = state == SessionState::Connected;
    if (m_terminal) {
        m_terminal->setEnabled(true);
        m_terminal->setFocus();
    } else if (m_textView) {
        m_textView->setEnabled(connected);
        m_textView->setFocus();
    } else if (m_display) {
        m_display->setEnabled(connected);
        if (connected)
            m_display->setFocus();
    }
    setTabState(state);
}

void SessionTab::setTabState(SessionState state)
{
    m_state = state;
    Q_EMIT tabTitleChanged(tabTitle());
    Q_EMIT tabStateChanged(state);
}

void SessionTab::beginWaitingForPassword()
{
    // A live session stays live until the new password is given.
    if (m_state == SessionState::Connected)
        return;
    m_waitingForPassword = true;
    m_failureReason.clear();
    m_certificateChange.reset();
    setTabState(SessionState::Connecting);
    m_banner->showWaitingForAnswer(QStringLiteral("Waiting for your password"));
    m_banner->setHint(QString());
}

void SessionTab::endWaitingForPassword(bool answered)
{
    if (!std::exchange(m_waitingForPassword, false))
        return;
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
    m_banner->offerTrust(m_state == SessionState::Failed && m_certificateChange.has_value());
    m_banner->offerKeyChoice(m_state == SessionState::Failed && m_keyMissing);
    const bool ended = m_state == SessionState::Disconnected || m_state == SessionState::Failed;
    m_banner->setHint(m_terminal && ended ? QStringLiteral("Press Enter to reconnect") : QString());
}

// In a terminal whose ssh has ended, Enter has nothing else to do.
bool SessionTab::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_terminal && event->type() == QEvent::KeyPress
        && (m_state == SessionState::Disconnected || m_state == SessionState::Failed)
        && !m_terminal->isRunning()) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            reconnectSession();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void SessionTab::onSessionEventLogged(QString message)
{
    m_eventLog->addEvent(message);
}

void SessionTab::onSessionConnectionError(QString displayMessage, QString rawMessage)
{
    m_lastError = rawMessage.isEmpty() ? displayMessage : rawMessage;
    m_failureReason = displayMessage.isEmpty() ? rawMessage : displayMessage;
    onSessionEventLogged(QStringLiteral("Error: %1").arg(displayMessage));
    const QString raw = rawMessage.trimmed();
    if (!raw.isEmpty() && raw != displayMessage.trimmed())
        onSessionEventLogged(QStringLiteral("Raw Error: %1").arg(raw));
}

void SessionTab::onSessionOutputReceived(QString text)
{
    if (!text.isEmpty() && m_textView)
        m_textView->appendOutput(text);
}

void SessionTab::onSessionHostKeyConfirmationRequested(QString prompt)
{
    const QString text = prompt.isEmpty()
            ? QStringLiteral("Unknown SSH host key. Do you trust this host?")
            : QStringLiteral("%1\n\nTrust and continue?").arg(prompt);
    const QMessageBox::StandardButton answer = PlainMessageBox::show(
            this, QMessageBox::Question, QStringLiteral("SSH Host Key Confirmation"), text,
            QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    Q_EMIT requestHostKeyConfirmation(answer == QMessageBox::Yes);
}

void SessionTab::onSessionCredentialsRefused()
{
    m_givenPassword.clear();
}

void SessionTab::onSessionConnectionLost()
{
    m_connectionLost = m_autoReconnect;
}

// The picture stays under the banner, dimmed, while input would go nowhere.
void SessionTab::onSessionResponsivenessChanged(bool responding, const QString &message)
{
    if (m_state != SessionState::Connected)
        return;
    if (responding)
        updateBanner(QString());
    else
        m_banner->showNotResponding(message);
    if (m_display) {
        m_display->setEnabled(responding);
        if (responding)
            m_display->setFocus();
    }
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
    if (!validateForConnect()) {
        m_reconnectCountdown->reset();
        return;
    }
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
                options->acceptedNewFingerprint = change.newFingerprint;
                Q_EMIT requestReconnect(*options);
            },
            Password::ReuseGiven);
}

void SessionTab::onSessionRemoteClipboardTextChanged(QString text)
{
    if (text == m_lastClipboardText)
        return;
    m_lastClipboardText = text;
    QGuiApplication::clipboard()->setText(text);
}

void SessionTab::onSystemClipboardChanged()
{
    if (!m_remoteDesktop || m_state != SessionState::Connected)
        return;
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    if (!data || !data->hasText())
        return;
    const QString text = data->text();
    if (text == m_lastClipboardText)
        return;
    m_lastClipboardText = text;
    Q_EMIT requestSetClipboardText(text);
}

void SessionTab::disconnectSession()
{
    m_credentialBar->cancelPrompt();
    m_givenPassword.clear();
    stopAutomaticReconnect();
    // Also when the old connection has already gone: the user wants no new one either.
    Q_EMIT requestCancelReconnect();
    if (m_state == SessionState::Disconnected)
        return;
    Q_EMIT requestDisconnect();
}

void SessionTab::connectSession()
{
    if (m_state == SessionState::Connecting || m_state == SessionState::Connected)
        return;
    if (!validateForConnect())
        return;
    requestConnectOptions([this](std::optional<SessionConnectOptions> options) {
        if (options)
            Q_EMIT requestConnect(*options);
        else
            showConnectCancelled();
    });
}

void SessionTab::reconnectSession()
{
    stopAutomaticReconnect();
    if (!validateForConnect())
        return;
    requestConnectOptions([this](std::optional<SessionConnectOptions> options) {
        if (options)
            Q_EMIT requestReconnect(*options);
        else
            showConnectCancelled();
    });
}

// A password or key the user did not give ends the attempt before it starts; the tab keeps
// showing how to try again instead of a session that seems to be on its way.
void SessionTab::showConnectCancelled()
{
    updateBanner(QStringLiteral("Connection cancelled."));
}

bool SessionTab::validateForConnect()
{
    const QString problem = profileProblem(m_profile, ProfileCheck::Connect);
    if (problem.isEmpty())
        return true;
    PlainMessageBox::warning(this, QStringLiteral("Connect"), problem);
    return false;
}

void SessionTab::requestConnectOptions(const OptionsCallback &callback, Password use)
{
    SessionConnectOptions options;
    options.knownHostsPolicy = m_profile.knownHostsPolicy;
    options.connectTimeoutSeconds = m_connectTimeoutSeconds;
    const bool passwordAuth = sameText(m_profile.authMode, "Password");

    if (m_embeddedTerminal && !passwordAuth)
        askForPrivateKey(options, callback);
    else if (m_remoteDesktop && passwordAuth)
        askForRdpPassword(options, callback, use);
    else
        callback(options);
}

void SessionTab::askForPrivateKey(SessionConnectOptions options, const OptionsCallback &callback)
{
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
        const QString reason = path == key
                ? QStringLiteral("Private key file not found: %1").arg(key)
                : QStringLiteral("Private key file not found: %1 (%2)").arg(key, path);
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
    setTabState(SessionState::Failed);
    updateBanner(reason);
}

void SessionTab::chooseAnotherKey()
{
    const QString start = QDir(QDir::home().filePath(QStringLiteral(".ssh"))).exists()
            ? QDir::home().filePath(QStringLiteral(".ssh"))
            : QDir::homePath();
    const QString key = FileChooser::openFile(this, QStringLiteral("Select Private Key"), start,
                                              QStringLiteral("All Files (*)"));
    if (key.isEmpty())
        return;
    // For this tab only: a shared profile keeps naming each member's own key.
    m_chosenKey = key;
    onSessionEventLogged(QStringLiteral("Using the private key %1 for this session.").arg(key));
    reconnectSession();
}

void SessionTab::askForRdpPassword(SessionConnectOptions options, const OptionsCallback &callback,
                                   Password use)
{
    if (use == Password::ReuseGiven && !m_givenPassword.isEmpty()) {
        options.password = m_givenPassword;
        callback(options);
        return;
    }
    const QString target = m_profile.username.trimmed().isEmpty()
            ? m_profile.host
            : QStringLiteral("%1@%2").arg(m_profile.username, m_profile.host);
    beginWaitingForPassword();
    showPasswordPrompt(
            QStringLiteral("RDP password for %1:").arg(target),
            [this, options, callback](std::optional<SecretString> password) mutable {
                const bool given = password && !password->isEmpty();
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
                m_givenPassword = *password;
                options.password = *password;
                callback(options);
            });
}

void SessionTab::showPasswordPrompt(
        const QString &prompt, const std::function<void(std::optional<SecretString>)> &callback)
{
    m_credentialBar->showPrompt(prompt, callback);
}

void SessionTab::applyTerminalTheme(const QString &name)
{
    if (m_terminal)
        m_terminal->setTheme(TerminalStyle::terminalThemeFor(name));
    else if (m_textView)
        m_textView->applyTheme(name);
}

void SessionTab::setTerminalTheme(const QString &name)
{
    if (!hasTerminalSurface())
        return;
    const QString theme = name.trimmed();
    if (theme.isEmpty() || theme.compare(m_terminalTheme, Qt::CaseInsensitive) == 0)
        return;
    m_terminalTheme = theme;
    applyTerminalTheme(theme);
    onSessionEventLogged(QStringLiteral("Terminal theme set to %1.").arg(theme));
    Q_EMIT terminalThemeChanged(theme);
}

void SessionTab::clearTerminal()
{
    if (m_terminal) {
        m_terminal->clearScrollback();
        m_terminal->setFocus();
    } else if (m_textView) {
        m_textView->clear();
        if (m_state == SessionState::Connected)
            Q_EMIT requestInput(QString(QChar(12)));
        m_textView->setFocus();
    }
}

void SessionTab::stepTerminalFontSize(int step)
{
    int size = 0;
    int smallest = 1;
    if (m_terminal) {
        const qreal current = m_terminal->configuration().font.pointSizeF();
        size = step > 0 ? int(std::floor(current)) + step : int(std::ceil(current)) + step;
    } else if (m_textView) {
        size = m_textView->font().pointSize() + step;
        smallest = smallestTextViewFontSize;
    } else {
        return;
    }
    if (size >= smallest)
        setTerminalFontSize(size);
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
    if (m_terminal)
        setTerminalFontSize(KodoTermConfig::defaultPointSize);
    else if (m_textView)
        setTerminalFontSize(TerminalStyle::terminalFont(0).pointSize());
}

void SessionTab::setTerminalFontSize(int size)
{
    if (m_terminal) {
        KodoTermConfig config = m_terminal->configuration();
        config.font.setPointSize(size);
        m_terminal->setConfiguration(config);
    } else if (m_textView) {
        m_textView->setFontPointSize(size);
    } else {
        return;
    }
    m_terminalFontSize = size;
    Q_EMIT terminalFontSizeChanged(size);
}

void SessionTab::setEventsPanelExpanded(bool expanded)
{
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
