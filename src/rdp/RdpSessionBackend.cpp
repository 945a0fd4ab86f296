/*
 * Runs an embedded FreeRDP session on a protocol thread of its own and reports to the thread that
 * owns the backend. connectSession resets the per-attempt state and starts runSession, which
 * builds the FreeRDP instance, connects, turns the event loop and frees everything again. Input
 * travels the other way through a mutex-guarded queue that the loop empties. Log lines, states and
 * errors come back as queued calls stamped with an attempt number, so those of an ended attempt
 * are dropped, while frames and cursors are emitted directly. The instance is published under a
 * lock only while it may be aborted, and ending an attempt joins the thread before the next one
 * starts.
 */
#include "RdpSessionBackend.h"

#include "ProfileSettingKeys.h"

#include "ProfileValidation.h"
#include "RdpCertificateTrust.h"
#include "RdpChannels.h"
#include "RdpClientContext.h"
#include "RdpClipboard.h"
#include "RdpDescriptorBudget.h"
#include "RdpDisplayControl.h"
#include "RdpErrorText.h"
#include "RdpFrameGate.h"
#include "RdpFrameSurface.h"
#include "RdpGatewaySettings.h"
#include "RdpGraphics.h"
#include "RdpInputTranslator.h"
#include "RdpLog.h"
#include "RdpPreferences.h"
#include "RdpServerWatch.h"
#include "RdpSettingsMapper.h"
#include "RdpTransportTap.h"
#include "RdpXkbKeycodes.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QGuiApplication>
#include <QMetaMethod>
#include <QMetaObject>
#include <QWindow>

#include <freerdp/error.h>
#include <freerdp/freerdp.h>
#include <winpr/synch.h>
#include <winpr/winsock.h>

#include <cstring>
#include <system_error>
#include <tuple>

namespace {

// ContextNew has no user argument, so the creating thread hands the owner over here.
thread_local RdpContextOwner t_contextOwner;

// Called by freerdp_context_new right after FreeRDP allocated our extended context.
BOOL contextNew(freerdp *, rdpContext *context)
{
    // The cast holds because runSession sets ContextSize to the size of RdpClientContext, so
    // FreeRDP has allocated room for the fields behind its own rdpContext.
    auto *client = reinterpret_cast<RdpClientContext *>(context);
    client->owner = t_contextOwner;
    // Without a host the callbacks would have no session to report to, so FALSE makes
    // freerdp_context_new fail instead.
    return client->owner.host != nullptr;
}

// Called by freerdp_context_free before FreeRDP releases the context.
void contextFree(freerdp *, rdpContext *context)
{
    if (!context)
        return;
    auto *client = reinterpret_cast<RdpClientContext *>(context);
    // The pointers are borrowed from the backend, which keeps owning the objects; here they are
    // only dropped.
    client->owner = {};
}

// FreeRDP's own signal handling is left out on purpose: it takes SIGTERM and SIGINT over for the
// whole process and keeps them from ending it.
void initializeProcessOnce()
{
#ifdef _WIN32
    static std::once_flag once;
    // Each attempt runs on a new thread and several sessions may start at once, so call_once keeps
    // Winsock from being started more than once.
    std::call_once(once, [] {
        WSADATA data;
        WSAStartup(MAKEWORD(1, 1), &data);
    });
#endif
    RdpLog::routeFreeRdpLog();
}

constexpr quint32 kAllBitsError = 0xFFFFFFFF;
// The only length of a server's auto-reconnect cookie.
constexpr UINT32 kReconnectCookieLength = 28;
// WaitForMultipleObjects takes at most 64 handles, so a larger array would be of no use.
constexpr DWORD kMaxEventHandles = 64;
// The longest wait of one loop turn. queueInput signals nothing, so on a quiet connection a key
// press can lie in the queue for about 25 ms before the loop sees it.
constexpr DWORD kWaitMilliseconds = 25;
// Used when the caller passes a timeout of zero or less.
constexpr int defaultConnectLimitSeconds = 30;
// Frames are not copied, so the display hears of new drawing almost at once: a frame that comes
// in pieces shows each piece, yet the GUI is not woken for every tile of it.
constexpr qint64 kFrameNoticeIntervalMs = 2;
// A log-off sooner than this after the connect counts as a refused log-on: at 14999 ms it does, at
// 15000 ms it does not.
constexpr qint64 logonWindowMs = 15000;
// Only after a failure, to name it; a host that does not answer at all is told apart in this time.
constexpr int transportProbeTimeoutMs = 3000;

} // namespace

// Members are initialized in the order the class declares them, not in the order written here. The
// monitor layout reads m_devices, the display control takes both, and m_nativeKeyPositions may
// read m_xkbKeycodes, so the declarations must keep that order. The layout starts from the screen
// of the focused window, or from null when no window has the focus.
RdpSessionBackend::RdpSessionBackend(const Profile &profile)
    : RemoteDesktopBackend(profile)
    , m_devices(RdpDeviceOptions::fromSettings(profile.settings))
    , m_monitorLayout(RdpMonitorLayout::forLocalScreens(
              m_devices,
              QGuiApplication::focusWindow() ? QGuiApplication::focusWindow()->screen() : nullptr))
    , m_displayControl(std::make_unique<RdpDisplayControl>(static_cast<RdpSessionHost *>(this),
                                                           m_devices, m_monitorLayout))
    , m_clipboard(std::make_unique<RdpClipboard>(static_cast<RdpSessionHost *>(this)))
    , m_frameSurface(std::make_unique<RdpFrameSurface>())
    , m_serverWatch(std::make_unique<RdpServerWatch>())
    , m_frameGate(std::make_unique<RdpFrameGate>(kFrameNoticeIntervalMs))
    , m_xkbKeycodes(RdpXkbKeycodes::platformUsesXkbKeycodes(QGuiApplication::platformName()))
#ifdef Q_OS_WIN
    , m_nativeKeyPositions(true)
#else
    , m_nativeKeyPositions(m_xkbKeycodes)
#endif
    , m_connectLimit(this)
{
    // One start gives one timeout. setState stops the timer on leaving Connecting, and an answered
    // question starts it afresh.
    m_connectLimit.setSingleShot(true);
    connect(&m_connectLimit, &QTimer::timeout, this, &RdpSessionBackend::onConnectLimitReached);
}

// The thread is joined first because it uses the members until its end, and finishSession may
// still store a cookie that has to be wiped afterwards.
RdpSessionBackend::~RdpSessionBackend()
{
    stopSessionThread();
    forgetReconnectCookie();
}

// Checks what can be checked without a connection, then fills in the attempt's fields and starts
// the thread last. The fields the thread reads without a lock are written while no protocol thread
// is running; code added here must keep them before the start.
void RdpSessionBackend::connectSession(SessionConnectOptions options)
{
    // m_running is asked as well as the state because a failing attempt posts Failed before its
    // thread has freed FreeRDP. A connect in that short time is skipped.
    if (m_state == SessionState::Connecting || m_state == SessionState::Connected || m_running) {
        Q_EMIT eventLogged(QStringLiteral("Connect skipped: session is already active."));
        return;
    }
    const QString error = profileProblem(profile(), ProfileCheck::RdpConnect);
    if (!error.isEmpty()) {
        setState(SessionState::Failed, error);
        Q_EMIT connectionError(error, error);
        return;
    }
    // Asked before anything is started, so that a shortage is named as such instead of surfacing
    // as some failure inside the connect.
    const QString shortage = RdpDescriptorBudget::shortage();
    if (!shortage.isEmpty()) {
        Q_EMIT eventLogged(shortage);
        setState(SessionState::Failed, shortage);
        Q_EMIT connectionError(shortage, QStringLiteral("RLIMIT_NOFILE nearly reached."));
        return;
    }

    // The protocol thread holds the backend's only copy of the password and drops it once
    // FreeRDP has it; the last copy anywhere wipes itself.
    SecretString password = std::move(options.password);
    // stopSessionThread leaves both flags set. If they stayed so, runSession would skip
    // freerdp_connect and end at once.
    m_stopRequested = false;
    m_disconnectRequested = false;
    m_displayControl->reset();
    {
        // Events left over from the previous session must not be typed into the new one. A dropped
        // resize loses nothing, as the requested size is kept in its own members.
        std::lock_guard lock(m_inputMutex);
        m_inputQueue.clear();
    }

    setState(SessionState::Connecting, QStringLiteral("Starting embedded RDP session..."));
    // A thread that ended by itself is still joinable, and assigning a new std::thread over a
    // joinable one terminates the process.
    if (m_sessionThread.joinable())
        m_sessionThread.join();
    // From here on, reports still queued by an earlier attempt no longer match and are dropped.
    ++m_attempt;
    // The protocol thread's own copy of the number. It changes only while no such thread runs,
    // whereas m_attempt moves on when the attempt is ended.
    m_threadAttempt = m_attempt;
    m_acceptedNewFingerprint = options.acceptedNewFingerprint;
    m_socksProxyPort = options.socksProxyPort;
    m_askForPassword = options.askForPassword;
    m_givenUser = options.username;
    m_passwordQuestion.reset();
    // With nobody connected to the signal no answer could come, and the protocol thread would wait
    // for one in vain.
    m_askBeforeTrusting = RdpPreferences::askBeforeTrustingNewCertificates()
            && isSignalConnected(QMetaMethod::fromSignal(&RdpSessionBackend::certificateQuestion));
    m_certificateQuestion.reset();
    m_connectTimedOut = false;
    m_unresponsiveLimitSeconds = RdpPreferences::unresponsiveLimitSeconds();
    m_connectLimitSeconds = options.connectTimeoutSeconds > 0 ? options.connectTimeoutSeconds
                                                              : defaultConnectLimitSeconds;
    m_connectLimit.start(m_connectLimitSeconds * 1000);
    // Set before the thread exists: a runSession that fails at once clears it, and setting it
    // afterwards would leave it true with nothing running.
    m_running = true;
    try {
        // The lambda is mutable so that the password can be moved on into runSession; a const
        // capture would have to be copied.
        m_sessionThread = std::thread([this, password = std::move(password)]() mutable {
            runSession(std::move(password));
        });
    } catch (const std::system_error &refused) {
        // std::thread throws when the system refuses a thread. runSession never ran then, so its
        // clean-up of m_running is done here, and setState stops the limit timer.
        m_running = false;
        const QString reason = RdpErrorText::threadsExhausted();
        setState(SessionState::Failed, reason);
        Q_EMIT connectionError(reason, QString::fromLocal8Bit(refused.what()));
    }
}

// Blocks until the protocol thread has ended. The attempt's own Disconnected report is dropped by
// endAttempt, which is why the state is set directly at the end.
void RdpSessionBackend::disconnectSession()
{
    if (m_state == SessionState::Disconnected && !m_running)
        return;
    Q_EMIT eventLogged(QStringLiteral("Disconnect requested."));
    endAttempt();
    // The user ended the session; a later connect starts a new one.
    forgetReconnectCookie();
    setState(SessionState::Disconnected, QStringLiteral("Session disconnected."));
}

// Unlike disconnectSession this keeps the auto-reconnect cookie, so that the new attempt can offer
// it to the server. endAttempt clears m_running and the state becomes Disconnected, and
// connectSession needs both to get past its first check.
void RdpSessionBackend::reconnectSession(SessionConnectOptions options)
{
    Q_EMIT eventLogged(QStringLiteral("Reconnect requested."));
    endAttempt();
    setState(SessionState::Disconnected, QStringLiteral("Reconnecting..."));
    connectSession(options);
}

// The ended attempt's lines still queued are logged now, before the caller says how it ended;
// its own states and errors are not, and nothing of it comes later.
void RdpSessionBackend::endAttempt()
{
    m_connectLimit.stop();
    stopSessionThread();
    // While this is set the posted states, errors and signals drop themselves; logLine does not
    // look at it, so only log lines pass.
    m_endingAttempt = true;
    // The thread has been joined, so its posts are all in the queue and this delivers them now
    // rather than on a later turn of the GUI's event loop.
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
    m_endingAttempt = false;
    // Raised after the delivery, since the log lines would otherwise fail their own number check.
    ++m_attempt;
}

void RdpSessionBackend::onConnectLimitReached()
{
    // With a question open it is the user who is slow, not the server. The timer is stopped by a
    // queued call, so it can still fire after the protocol thread has begun to ask.
    if (m_state != SessionState::Connecting || !m_running || m_passwordQuestion.isAsking()
        || m_certificateQuestion.isAsking())
        return;
    // Set before the abort, so that handleConnectFailure finds it when freerdp_connect returns and
    // reports a timeout rather than a cancel.
    m_connectTimedOut = true;
    // Held during the abort: the protocol thread has to take the same lock to withdraw the
    // instance, so it cannot free it meanwhile.
    std::lock_guard lock(m_instanceMutex);
    if (m_instance && m_instance->context)
        freerdp_abort_connect_context(m_instance->context);
}

void RdpSessionBackend::provideCredentials(QString user, SecretString password)
{
    if (!m_passwordQuestion.answer(RdpCredentials {std::move(user), std::move(password)}))
        return;
    // The server gets the full limit again, and the user's thinking time does not count. With a
    // limit of 30 s and a password typed after 50 s, it has another 30 s from the answer.
    if (m_state == SessionState::Connecting)
        m_connectLimit.start(m_connectLimitSeconds * 1000);
}

void RdpSessionBackend::answerCertificateQuestion(bool trust)
{
    if (!m_certificateQuestion.answer(trust))
        return;
    // Same rule as for the password: the time spent reading the certificate is not held against
    // the server.
    if (m_state == SessionState::Connecting)
        m_connectLimit.start(m_connectLimitSeconds * 1000);
}

void RdpSessionBackend::sendInput(QString)
{
    Q_EMIT eventLogged(
            QStringLiteral("Input ignored: RDP backend uses direct keyboard/mouse events."));
}

// Nothing to confirm here: the server's identity is settled by answerCertificateQuestion.
void RdpSessionBackend::confirmHostKey(bool) { }

// The size is kept even when no session runs, because configure uses it as the desktop size of the
// next connect. A running session gets it as a resize event as well.
void RdpSessionBackend::updateTerminalSize(int width, int height)
{
    m_requestedWidth = RdpSettingsMapper::clampDesktopWidth(width);
    m_requestedHeight = RdpSettingsMapper::clampDesktopHeight(height);
    RdpInputEvent event;
    event.type = RdpInputEvent::Resize;
    event.width = m_requestedWidth;
    event.height = m_requestedHeight;
    enqueueIfRunning(event);
}

void RdpSessionBackend::updateDisplayScale(double devicePixelRatio)
{
    // Kept between 1 and 4: a ratio of 0.75 becomes 1.0 and one of 5.0 becomes 4.0.
    m_devicePixelRatio = qBound(1.0, devicePixelRatio, 4.0);
    RdpInputEvent event;
    // A change of scale goes out as a resize to the same size. The event carries no scale;
    // requestedScale gives the current one.
    event.type = RdpInputEvent::Resize;
    // Clamped here too, since updateTerminalSize need not have run before the scale is set.
    event.width = RdpSettingsMapper::clampDesktopWidth(m_requestedWidth);
    event.height = RdpSettingsMapper::clampDesktopHeight(m_requestedHeight);
    enqueueIfRunning(event);
}

void RdpSessionBackend::setClipboardText(QString text)
{
    RdpInputEvent event;
    event.type = RdpInputEvent::ClipboardText;
    event.text = text;
    enqueueIfRunning(event);
}

void RdpSessionBackend::sendKeyEvent(int key, uint nativeScanCode, QString text, bool pressed,
                                     int modifiers)
{
    RdpInputEvent event;
    event.type = RdpInputEvent::Key;
    event.key = key;
    // Where the platform reports XKB keycodes they are turned into scan codes here; elsewhere the
    // native value goes through as it is.
    event.nativeScanCode
            = m_xkbKeycodes ? RdpXkbKeycodes::toScanCode(nativeScanCode) : nativeScanCode;
    // True only when the platform's codes stand for key positions and the event brought one. A
    // code of 0, as a synthesized key press may have, names no position. The test is on the native
    // value, not on the converted one.
    event.physicalKey = m_nativeKeyPositions && nativeScanCode != 0;
    event.text = text;
    event.pressed = pressed;
    event.modifiers = modifiers;
    enqueueIfRunning(event);
}

void RdpSessionBackend::sendMouseMoveEvent(int x, int y)
{
    RdpInputEvent event;
    event.type = RdpInputEvent::MouseMove;
    event.x = x;
    event.y = y;
    enqueueIfRunning(event);
}

void RdpSessionBackend::sendMouseButtonEvent(int x, int y, int button, bool pressed)
{
    RdpInputEvent event;
    event.type = RdpInputEvent::MouseButton;
    event.x = x;
    event.y = y;
    event.button = button;
    event.pressed = pressed;
    enqueueIfRunning(event);
}

void RdpSessionBackend::sendMouseWheelEvent(int x, int y, int deltaX, int deltaY)
{
    RdpInputEvent event;
    event.type = RdpInputEvent::MouseWheel;
    event.x = x;
    event.y = y;
    event.deltaX = deltaX;
    event.deltaY = deltaY;
    enqueueIfRunning(event);
}

void RdpSessionBackend::logLine(const QString &line)
{
    qCDebug(lcRdp) << line;
    // Copied on the calling thread, because by the time the queued call runs the backend may have
    // moved on to another attempt.
    const quint64 attempt = m_threadAttempt;
    QMetaObject::invokeMethod(
            this,
            [this, line, attempt] {
                // m_endingAttempt is left out of this check, unlike in the other posts, so that
                // endAttempt can still deliver the last lines.
                if (attempt == m_attempt)
                    Q_EMIT eventLogged(line);
            },
            Qt::QueuedConnection);
}

// Only stores the event; processPendingInput picks it up on the next turn of the loop.
void RdpSessionBackend::queueInput(const RdpInputEvent &event)
{
    std::lock_guard lock(m_inputMutex);
    m_inputQueue.push_back(event);
}

QSize RdpSessionBackend::requestedSize() const
{
    return {m_requestedWidth, m_requestedHeight};
}

double RdpSessionBackend::requestedScale() const
{
    return m_devicePixelRatio;
}

bool RdpSessionBackend::stopRequested() const
{
    return m_stopRequested || m_disconnectRequested;
}

// A text set here outranks FreeRDP's error code in handleConnectFailure, and turns what would pass
// for an ordinary cancel into a failure. runSession clears it at the start of each attempt.
void RdpSessionBackend::setFailureText(const QString &text)
{
    m_pendingFailureMessage = text;
}

// Posted ahead of the final state. Queued calls from one thread to one object keep their order, so
// listeners learn that the connection was lost before they see Failed or Disconnected.
void RdpSessionBackend::postConnectionLost()
{
    const quint64 attempt = m_threadAttempt;
    QMetaObject::invokeMethod(
            this,
            [this, attempt] {
                if (attempt == m_attempt && !m_endingAttempt)
                    Q_EMIT connectionLost();
            },
            Qt::QueuedConnection);
}

void RdpSessionBackend::postCredentialsRefused()
{
    const quint64 attempt = m_threadAttempt;
    QMetaObject::invokeMethod(
            this,
            [this, attempt] {
                if (attempt == m_attempt && !m_endingAttempt)
                    Q_EMIT credentialsRefused();
            },
            Qt::QueuedConnection);
}

void RdpSessionBackend::reportChangedCertificate(const CertificateChange &change)
{
    const quint64 attempt = m_threadAttempt;
    QMetaObject::invokeMethod(
            this,
            [this, change, attempt] {
                if (attempt == m_attempt && !m_endingAttempt)
                    Q_EMIT certificateChangeRefused(change);
            },
            Qt::QueuedConnection);
}

QString RdpSessionBackend::acceptedNewFingerprint() const
{
    return m_acceptedNewFingerprint;
}

void RdpSessionBackend::deliverRemoteClipboardText(const QString &text)
{
    postForAttempt([this, text] { Q_EMIT remoteClipboardTextChanged(text); });
}

bool RdpSessionBackend::canAskForPassword() const
{
    return m_askForPassword;
}

// Holds the protocol thread until provideCredentials answers or stopSessionThread cancels, so it
// must not be called on the backend's own thread, which has to deliver the answer.
std::optional<RdpCredentials> RdpSessionBackend::askForCredentials(bool withUser)
{
    return m_passwordQuestion.ask([this, withUser] {
        postForAttempt([this, withUser] {
            // Done inside the posted call because a QTimer may only be stopped from the thread it
            // lives in.
            m_connectLimit.stop();
            Q_EMIT passwordRequested(withUser);
        });
    });
}

bool RdpSessionBackend::asksBeforeTrusting() const
{
    return m_askBeforeTrusting;
}

bool RdpSessionBackend::askToTrustCertificate(const RdpServerCertificate &certificate)
{
    const std::optional<bool> trust = m_certificateQuestion.ask([this, certificate] {
        postForAttempt([this, certificate] {
            m_connectLimit.stop();
            Q_EMIT certificateQuestion(certificate);
        });
    });
    // A question that was cancelled has no answer and counts as a refusal.
    return trust.value_or(false);
}

void RdpSessionBackend::reportTrustedCertificate(const RdpServerCertificate &certificate)
{
    postForAttempt([this, certificate] { Q_EMIT certificateTrusted(certificate); });
}

// Runs the report on the backend's thread, and only if the attempt that posted it is still the
// current one. Whatever the report captures must be held by value, as it runs after the caller has
// gone on.
void RdpSessionBackend::postForAttempt(std::function<void()> report)
{
    const quint64 attempt = m_threadAttempt;
    QMetaObject::invokeMethod(
            this,
            [this, report = std::move(report), attempt] {
                if (attempt == m_attempt && !m_endingAttempt)
                    report();
            },
            Qt::QueuedConnection);
}

// Straight from the protocol thread to the display, past the worker, which would only add a hop.
void RdpSessionBackend::showFrame(const QImage &frame, const QRegion &damage)
{
    Q_EMIT frameUpdated(frame, damage);
}

// Emits on the calling thread with neither a queued hop nor an attempt check, as do the cursor
// functions below.
void RdpSessionBackend::showDesktopSize(QSize size)
{
    Q_EMIT remoteDesktopSizeChanged(size.width(), size.height());
}

void RdpSessionBackend::showCursor(const QImage &image, QPoint hotspot)
{
    Q_EMIT cursorImageChanged(image, hotspot);
}

void RdpSessionBackend::hideCursor()
{
    Q_EMIT cursorHidden();
}

void RdpSessionBackend::resetCursor()
{
    Q_EMIT cursorReset();
}

// Events that come while no session runs are dropped, not saved for the next one.
void RdpSessionBackend::enqueueIfRunning(const RdpInputEvent &event)
{
    if (m_running)
        queueInput(event);
}

// For the backend's own thread only, since it touches the timer; the protocol thread goes through
// postState.
void RdpSessionBackend::setState(SessionState state, const QString &message)
{
    qCDebug(lcRdp) << "state" << int(state) << message;
    m_state = state;
    if (state != SessionState::Connecting)
        m_connectLimit.stop();
    Q_EMIT stateChanged(state, message);
}

void RdpSessionBackend::postState(SessionState state, const QString &message)
{
    const quint64 attempt = m_threadAttempt;
    QMetaObject::invokeMethod(
            this,
            [this, state, message, attempt] {
                if (attempt != m_attempt || m_endingAttempt)
                    return;
                // Reached when the session ended by itself. After a stop by the user this report
                // is dropped, and connectSession clears the flags instead.
                if (state == SessionState::Disconnected) {
                    m_disconnectRequested = false;
                    m_stopRequested = false;
                }
                setState(state, message);
            },
            Qt::QueuedConnection);
}

void RdpSessionBackend::postConnectionError(const QString &displayMessage,
                                            const QString &rawMessage)
{
    const quint64 attempt = m_threadAttempt;
    QMetaObject::invokeMethod(
            this,
            [this, displayMessage, rawMessage, attempt] {
                if (attempt == m_attempt && !m_endingAttempt)
                    Q_EMIT connectionError(displayMessage, rawMessage);
            },
            Qt::QueuedConnection);
}

// The error is posted before the state, so listeners already have the explanation when Failed
// arrives.
void RdpSessionBackend::fail(const QString &display, const QString &raw,
                             const QString &stateMessage)
{
    postConnectionError(display, raw);
    postState(SessionState::Failed, stateMessage);
}

// The thread may be waiting in the event loop, in a question or in freerdp_connect, and the flags,
// the cancels and the abort each end one of these waits. All of them must come before the join,
// which would otherwise hang. Never call this from the protocol thread, which cannot join itself.
void RdpSessionBackend::stopSessionThread()
{
    m_stopRequested = true;
    m_disconnectRequested = true;
    m_passwordQuestion.cancel();
    m_certificateQuestion.cancel();
    {
        // The lock is released before the join: the thread takes it in publishInstance on its way
        // out, so holding it longer would deadlock.
        std::lock_guard lock(m_instanceMutex);
        if (m_instance && m_instance->context)
            freerdp_abort_connect_context(m_instance->context);
    }
    if (m_sessionThread.joinable())
        m_sessionThread.join();
    m_running = false;
}

// A non-null instance may be aborted from the other thread. Passing null waits for an abort in
// progress, and after it the instance can be torn down.
void RdpSessionBackend::publishInstance(freerdp *instance)
{
    std::lock_guard lock(m_instanceMutex);
    m_instance = instance;
}

// The whole life of one attempt, on the protocol thread. It owns the instance: once freerdp_new
// has succeeded, each way out frees it. Failures are reported through fail, here or in the
// functions it calls, so nothing is returned.
void RdpSessionBackend::runSession(SecretString password)
{
    m_pendingFailureMessage.clear();
    m_connectedAt.invalidate();
    m_frameGate->reset();
    m_frameSurface->reset();
    initializeProcessOnce();

    freerdp *instance = freerdp_new();
    if (!instance) {
        password.clear();
        fail(QStringLiteral("Failed to initialize FreeRDP runtime."),
             QStringLiteral("freerdp_new returned null."),
             QStringLiteral("Failed to initialize RDP runtime."));
        m_running = false;
        return;
    }
    std::ignore = RdpChannels::ensureStaticChannelProvider(
            static_cast<RdpSessionHost *>(this),
            QStringLiteral("RDP warning: failed to initialize static channel provider; resize may "
                           "be limited."));

    // Size and callbacks must be in place before freerdp_context_new, which allocates ContextSize
    // bytes and calls ContextNew right away. With a smaller size contextNew would write past the
    // allocation.
    instance->ContextSize = sizeof(RdpClientContext);
    instance->ContextNew = contextNew;
    instance->ContextFree = contextFree;
    instance->PreConnect = RdpSettingsMapper::preConnect;
    instance->AuthenticateEx = RdpSettingsMapper::authenticate;
    instance->PostConnect = RdpGraphics::postConnect;
    instance->PostDisconnect = RdpChannels::postDisconnect;
    instance->LoadChannels = RdpChannels::loadChannels;
    instance->VerifyCertificateEx = RdpCertificateTrust::verifyCertificate;
    instance->VerifyChangedCertificateEx = RdpCertificateTrust::verifyChangedCertificate;

    // Set just around the call that reads it. Being thread_local, it cannot be mixed up with the
    // owner of another session connecting at the same moment.
    t_contextOwner = {static_cast<RdpSessionHost *>(this),
                      m_displayControl.get(),
                      m_clipboard.get(),
                      m_serverWatch.get(),
                      m_frameGate.get(),
                      m_frameSurface.get(),
                      &m_devices};
    const BOOL created = freerdp_context_new(instance);
    t_contextOwner = {};
    if (!created || !instance->context || !instance->context->settings) {
        password.clear();
        fail(QStringLiteral("Failed to initialize RDP context."),
             QStringLiteral("freerdp_context_new failed."),
             QStringLiteral("Failed to initialize RDP context."));
        // A context may exist yet lack its settings; only then is there one to free before the
        // instance.
        if (created)
            freerdp_context_free(instance);
        freerdp_free(instance);
        m_running = false;
        return;
    }
    // From here on a stop or the connect limit can abort the attempt.
    publishInstance(instance);
    if (!RdpTransportTap::install(instance->context))
        logLine(QStringLiteral("RDP warning: a server that stops responding will not be noticed."));

    if (configure(instance, password)) {
        // This and the cookie come after configure because they work on the settings it has just
        // filled in, and before the connect that uses them.
        if (!m_acceptedNewFingerprint.isEmpty())
            forgetTrustedCertificate(instance);
        offerReconnectCookie(instance);
        RdpChannels::subscribe(instance->context);
        // A stop that came before the instance was published would otherwise go unnoticed.
        const bool connected = !stopRequested() && freerdp_connect(instance);
        // Done on success and on failure alike, before anything else happens with the instance.
        RdpSettingsMapper::wipePassword(instance->context->settings);
        // Unpublished before FreeRDP tears the transport down, so a stop that comes later finds
        // nothing to abort instead of a freed connection.
        if (connected) {
            // endedDuringLogon measures from here; while the clock is invalid the connect has not
            // completed.
            m_connectedAt.start();
            postState(SessionState::Connected, QStringLiteral("RDP session established."));
            processPendingInput(instance);
            const LoopResult result = runEventLoop(instance);
            publishInstance(nullptr);
            finishSession(instance, result);
        } else {
            publishInstance(nullptr);
            handleConnectFailure(instance);
        }
    }

    // Withdraws the instance when configure failed, the one path that gets here with it still
    // published.
    publishInstance(nullptr);
    freerdp_context_free(instance);
    freerdp_free(instance);
    // Comes last: once it is false connectSession accepts a new attempt, and then joins this
    // thread.
    m_running = false;
}

// Copies the whole packet, length field included, out of the settings, because they are freed with
// the context while the cookie has to last until the next attempt.
void RdpSessionBackend::keepReconnectCookie(freerdp *instance)
{
    const auto *cookie = static_cast<const ARC_SC_PRIVATE_PACKET *>(freerdp_settings_get_pointer(
            instance->context->settings, FreeRDP_ServerAutoReconnectCookie));
    // Without a cookie of the right length nothing is changed, and one kept earlier stays.
    if (!cookie || cookie->cbLen != kReconnectCookieLength)
        return;
    // Wipes the old bytes first; a plain assignment would release them unwiped.
    forgetReconnectCookie();
    m_reconnectCookie = QByteArray(reinterpret_cast<const char *>(cookie), sizeof(*cookie));
}

// A server that handed out a cookie takes the reconnecting client back into the same session.
void RdpSessionBackend::offerReconnectCookie(freerdp *instance)
{
    // An empty array means that no cookie is kept. Checking the size also keeps the memcpy below
    // within the stored bytes.
    if (m_reconnectCookie.size() != qsizetype(sizeof(ARC_SC_PRIVATE_PACKET)))
        return;
    auto *cookie = static_cast<ARC_SC_PRIVATE_PACKET *>(freerdp_settings_get_pointer_writable(
            instance->context->settings, FreeRDP_ServerAutoReconnectCookie));
    if (!cookie)
        return;
    std::memcpy(cookie, m_reconnectCookie.constData(), sizeof(*cookie));
    logLine(QStringLiteral("Reconnecting with the server's auto-reconnect cookie."));
}

void RdpSessionBackend::forgetReconnectCookie()
{
    // Overwritten before the clear, which by itself would only give the memory back.
    SecretString::wipe(m_reconnectCookie.data(), std::size_t(m_reconnectCookie.size()));
    m_reconnectCookie.clear();
}

void RdpSessionBackend::forgetTrustedCertificate(freerdp *instance)
{
    const rdpSettings *settings = instance->context->settings;
    const char *host = freerdp_settings_get_string(settings, FreeRDP_ServerHostname);
    const auto port = UINT16(freerdp_settings_get_uint32(settings, FreeRDP_ServerPort));
    // Logged only when forgetCertificate reports success; otherwise the connect goes on without a
    // word.
    if (RdpCertificateTrust::forgetCertificate(instance, host, port))
        logLine(QStringLiteral("Replacing the stored certificate for %1:%2.")
                        .arg(QString::fromUtf8(host), QString::number(port)));
}

// The profile's own user name wins, and the one given at connect fills in only when it is empty or
// blank. The change is made on a copy, so the stored profile stays as it was.
Profile RdpSessionBackend::attemptProfile() const
{
    Profile attempt = profile();
    if (attempt.username.trimmed().isEmpty())
        attempt.username = m_givenUser;
    return attempt;
}

// True means ready to connect. On false the failure has already been reported through fail and the
// password wiped from the settings, so the caller only has to clean up.
bool RdpSessionBackend::configure(freerdp *instance, SecretString &password)
{
    const Profile attempt = attemptProfile();
    const auto failure = RdpSettingsMapper::configure(
            instance->context->settings, attempt, m_devices, m_monitorLayout, password,
            QSize(m_requestedWidth, m_requestedHeight), m_devicePixelRatio,
            [this](const QString &line) { logLine(line); },
            RdpCodecChoices::fromName(profile().settings.value(ProfileSettingKeys::rdpCodecs)));
    // Cleared whether the mapping worked or not, as nothing further down needs it.
    password.clear();
    if (!failure) {
        // A value here is the error text; an empty optional means that the gateway settings went
        // in or that there was nothing to object to.
        if (const auto gateway
            = RdpGatewaySettings::apply(instance->context->settings, attempt,
                                        [this](const QString &line) { logLine(line); })) {
            fail(QStringLiteral("The RD Gateway settings could not be applied."), *gateway,
                 QStringLiteral("Connection failed."));
            RdpSettingsMapper::wipePassword(instance->context->settings);
            return false;
        }
    }
    // Through an SSH tunnel FreeRDP still names the real target, to the jump host and in its
    // certificate store and TLS checks; only the bytes go through 127.0.0.1.
    if (!failure && m_socksProxyPort > 0) {
        rdpSettings *settings = instance->context->settings;
        if (freerdp_settings_set_uint32(settings, FreeRDP_ProxyType, PROXY_TYPE_SOCKS)
            && freerdp_settings_set_string(settings, FreeRDP_ProxyHostname, "127.0.0.1")
            && freerdp_settings_set_uint16(settings, FreeRDP_ProxyPort, UINT16(m_socksProxyPort))) {
            logLine(QStringLiteral("Connecting through the SSH tunnel on 127.0.0.1:%1.")
                            .arg(m_socksProxyPort));
            return true;
        }
        fail(QStringLiteral("The SSH tunnel could not be set up for FreeRDP."),
             QStringLiteral("freerdp_settings_set proxy"), QStringLiteral("Connection failed."));
        RdpSettingsMapper::wipePassword(settings);
        return false;
    }
    if (!failure)
        return true;
    fail(failure->display, failure->raw, failure->stateMessage);
    RdpSettingsMapper::wipePassword(instance->context->settings);
    return false;
}

// Each turn sends the queued input, checks on the server, shows what is drawn, waits and lets
// FreeRDP handle its events. A result marked failed carries its own texts. An empty one means that
// the session simply ended, and finishSession finds out why from FreeRDP's error code.
RdpSessionBackend::LoopResult RdpSessionBackend::runEventLoop(freerdp *instance)
{
    rdpContext *context = instance->context;
    HANDLE handles[kMaxEventHandles];
    // Started only now, so that the time spent connecting does not count as silence.
    m_serverWatch->start(QDateTime::currentMSecsSinceEpoch(), m_unresponsiveLimitSeconds);
    m_serverSilent = false;
    while (!m_disconnectRequested && !freerdp_shall_disconnect_context(context)) {
        processPendingInput(instance);
        if (!serverAnswers(instance)) {
            const int limit = m_serverWatch->limitSeconds();
            return {true, RdpErrorText::serverStoppedResponding(limit),
                    QStringLiteral("Nothing from the server for %1 s; a heartbeat went "
                                   "unanswered.")
                            .arg(limit)};
        }
        // Drawing done while connecting waits here for its first frame.
        publishPendingFrame(instance);
        // Asked for again on each turn, because the set of handles can change while the session
        // runs.
        const DWORD count = freerdp_get_event_handles(context, handles, kMaxEventHandles);
        if (count == 0)
            return {true, QStringLiteral("RDP event loop failed to acquire event handles."),
                    QStringLiteral("freerdp_get_event_handles returned 0.")};
        // A frame held back to the display's pace wakes the loop when it is due.
        const DWORD wait = DWORD(
                m_frameGate->waitMs(QDateTime::currentMSecsSinceEpoch(), kWaitMilliseconds));
        // FALSE means that any one handle is enough to wake the loop.
        const DWORD status = WaitForMultipleObjects(count, handles, FALSE, wait);
        // The usual case on an idle connection: nothing to read, so go round again for input and
        // the heartbeat.
        if (status == WAIT_TIMEOUT)
            continue;
        if (status == WAIT_FAILED)
            return {true, QStringLiteral("RDP event loop wait failed."),
                    QStringLiteral("WaitForMultipleObjects returned WAIT_FAILED.")};
        const BOOL handled = freerdp_check_event_handles(context);
        // Comes before the result is looked at, so drawing that arrived just ahead of a disconnect
        // can still be shown.
        publishPendingFrame(instance);
        if (handled)
            continue;
        // A stop takes precedence over the error code, which may merely be the result of our own
        // abort.
        if (m_disconnectRequested)
            return {};
        const quint32 code = freerdp_get_last_error(context);
        if (RdpErrorText::isNormalDisconnect(code))
            return {};
        return {true, RdpErrorText::describeConnectError(code),
                RdpErrorText::formatErrorDetail(code)};
    }
    return {};
}

// Words the end of a session that had been connected. The order of the cases matters: a stop we
// asked for beats everything, then comes a failure the loop found itself, since FreeRDP may have
// no error code for a server that just went silent. Only then is the code consulted.
void RdpSessionBackend::finishSession(freerdp *instance, const LoopResult &result)
{
    processPendingInput(instance);
    keepReconnectCookie(instance);
    freerdp_disconnect(instance);
    const quint32 code = freerdp_get_last_error(instance->context);
    const QString detail = RdpErrorText::formatErrorDetail(code);
    // Read once, so that a stop arriving during the reporting cannot change the case half way.
    const bool stopping = stopRequested();
    if (stopping) {
        postState(SessionState::Disconnected, QStringLiteral("Session disconnected."));
    } else if (result.failed) {
        postConnectionLost();
        logLine(QStringLiteral("RDP failure detail: %1").arg(result.raw));
        fail(result.display, result.raw, result.display);
    } else if (RdpErrorText::isLogoffByUser(code) && endedDuringLogon()) {
        const QString display = RdpErrorText::logonEndedInRdpSecurity();
        fail(display, detail, display);
    } else if (RdpErrorText::isNormalDisconnect(code)) {
        // An end can count as normal and still be a lost connection; the state is Disconnected
        // then, but connectionLost goes out first.
        if (RdpErrorText::isConnectionLost(code))
            postConnectionLost();
        logLine(QStringLiteral("RDP disconnect detail: %1").arg(detail));
        postState(SessionState::Disconnected, RdpErrorText::describeDisconnectReason(code));
    } else {
        if (RdpErrorText::isConnectionLost(code))
            postConnectionLost();
        logLine(QStringLiteral("RDP disconnect failure detail: %1").arg(detail));
        const QString display = RdpErrorText::describeConnectError(code);
        fail(display, detail, display);
    }
}

// Words a connect that did not succeed, with our own causes ahead of FreeRDP's code: the time
// limit, then a log-off during log-on, a cancel, a text left by setFailureText, and last the code
// itself.
void RdpSessionBackend::handleConnectFailure(freerdp *instance)
{
    const quint32 code = freerdp_get_last_error(instance->context);
    const QString detail = RdpErrorText::formatErrorDetail(code);
    // Must be asked first: the abort that ended the connect looks like a cancel and would be
    // reported as a plain disconnect.
    if (m_connectTimedOut) {
        const QString display = QStringLiteral("The server did not answer within %1 s.")
                                        .arg(m_connectLimitSeconds);
        fail(display, detail, display);
        return;
    }
    if (RdpErrorText::isLogoffByUser(code) && endedDuringLogon()) {
        const QString display = RdpErrorText::logonEndedInRdpSecurity();
        fail(display, detail, display);
        return;
    }
    // These codes mean a cancel only while no failure text is set. With one, the same code is a
    // real failure and the text is what the user sees.
    const bool ordinaryCancel
            = (code == 0 || code == FREERDP_ERROR_CONNECT_CANCELLED || code == kAllBitsError)
            && m_pendingFailureMessage.isEmpty();
    if (ordinaryCancel || m_disconnectRequested) {
        postState(SessionState::Disconnected, RdpErrorText::describeDisconnectReason(code));
        return;
    }
    // A text already set explains the failure better than a probe could, so the network is tried
    // only without one.
    if (m_pendingFailureMessage.isEmpty() && RdpErrorText::isTransportFailure(code)) {
        failTransport(instance, code, detail);
        return;
    }
    if (RdpErrorText::isCredentialsRefused(code))
        postCredentialsRefused();
    const QString display = m_pendingFailureMessage.isEmpty()
            ? RdpErrorText::describeConnectError(code)
            : m_pendingFailureMessage;
    logLine(QStringLiteral("RDP connect failure detail: %1").arg(detail));
    fail(display, detail, display);
}

void RdpSessionBackend::failTransport(freerdp *instance, quint32 code, const QString &detail)
{
    const rdpSettings *settings = instance->context->settings;
    const QString host
            = QString::fromUtf8(freerdp_settings_get_string(settings, FreeRDP_ServerHostname));
    const auto port = quint16(freerdp_settings_get_uint32(settings, FreeRDP_ServerPort));
    // A name that did not resolve leaves nothing to connect to, so the result is preset to that
    // and the probe skipped. Otherwise the probe holds this thread for up to 3 s, and a stop in
    // that time waits for it in the join.
    RdpTransportProbe::Result probe {RdpTransportProbe::Fault::NameNotFound, {}};
    if (!RdpErrorText::isNameNotFound(code))
        probe = RdpTransportProbe::probe(host, port, transportProbeTimeoutMs);
    const bool tls = normalizeRdpSecurityMode(profile().rdpSecurityMode) != QLatin1String("RDP");
    const QString display
            = RdpErrorText::transportFailure(probe.fault, host, port, tls, probe.detail);
    // Both reasons are kept when the probe has one, for instance the FreeRDP detail followed by
    // "(TCP connect: Connection refused)".
    const QString raw = probe.detail.isEmpty()
            ? detail
            : QStringLiteral("%1 (TCP connect: %2)").arg(detail, probe.detail);
    logLine(QStringLiteral("RDP connect failure detail: %1").arg(raw));
    fail(display, raw, display);
}

// In RDP security mode the server's log-on screen comes after the connect; a log-off that soon
// is the server's refusal, not the user's doing.
bool RdpSessionBackend::endedDuringLogon() const
{
    if (normalizeRdpSecurityMode(profile().rdpSecurityMode) != QLatin1String("RDP"))
        return false;
    // An invalid clock means that the connect never completed, as when handleConnectFailure asks;
    // that counts as still logging on.
    return !m_connectedAt.isValid() || m_connectedAt.elapsed() < logonWindowMs;
}

// Called twice a turn, before the wait and after the events. The gate decides whether a frame is
// due, so most calls may well publish nothing.
void RdpSessionBackend::publishPendingFrame(freerdp *instance)
{
    // A batch of drawing that failed half way never leaves the display locked out.
    m_frameSurface->endDrawing();
    if (m_frameGate->takeDue(QDateTime::currentMSecsSinceEpoch()))
        RdpGraphics::publishFrame(instance->context);
}

void RdpSessionBackend::processPendingInput(freerdp *instance)
{
    if (!instance || !instance->context || !instance->context->input)
        return;
    std::deque<RdpInputEvent> batch;
    {
        std::lock_guard lock(m_inputMutex);
        // Swapping keeps the lock short: the GUI can go on queuing while this batch is sent to the
        // server.
        batch.swap(m_inputQueue);
    }
    rdpInput *input = instance->context->input;
    // Only the last resize of a batch counts. If dragging a window queued widths of 1280, 1300 and
    // 1340, the server is asked for 1340 alone. The pointer stays valid because the batch is not
    // changed in the loop.
    const RdpInputEvent *resize = nullptr;
    for (const RdpInputEvent &event : batch) {
        if (event.type == RdpInputEvent::Resize) {
            resize = &event;
        } else if (event.type == RdpInputEvent::ClipboardText) {
            m_clipboard->offerLocalText(event.text);
        } else {
            RdpInputTranslator::apply(input, event);
            // Keys and mouse events tell the watch that an answer is expected, which brings the
            // next heartbeat forward; clipboard text and resizes do not.
            m_serverWatch->inputSent(QDateTime::currentMSecsSinceEpoch());
        }
    }
    if (resize)
        m_displayControl->handleResize(instance, resize->width, resize->height);
}

// Sends the heartbeat when one is due, and reports when the server stops or starts answering
// again; false once it has been silent for the limit. Servers that do not take refresh requests
// get no heartbeat, and those that ignore them are never judged.
bool RdpSessionBackend::serverAnswers(freerdp *instance)
{
    rdpContext *context = instance->context;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    std::ignore = RdpTransportTap::install(context);
    // Both the setting and the callback are needed, so a server without support for refresh
    // requests is sent none.
    if (m_serverWatch->heartbeatDue(now)
        && freerdp_settings_get_bool(context->settings, FreeRDP_RefreshRect) && context->update
        && context->update->RefreshRect) {
        const QRect area = RdpServerWatch::kHeartbeatArea;
        // QRect's right and bottom are the last pixel inside, 15 for an area 16 wide, so adding 1
        // gives corners of 0 and 16.
        const RECTANGLE_16 corner = {UINT16(area.left()), UINT16(area.top()),
                                     UINT16(area.right() + 1), UINT16(area.bottom() + 1)};
        // Counted only if it really went out; otherwise the watch would wait for an answer to a
        // request the server never got.
        if (context->update->RefreshRect(context, 1, &corner))
            m_serverWatch->heartbeatSent(now);
    }
    const RdpServerWatch::Verdict verdict = m_serverWatch->verdict(now);
    const bool silent = verdict != RdpServerWatch::Verdict::Responding;
    // Reports changes only, not each turn. If the last data came at 0 ms, a heartbeat falls due at
    // about 2000 ms and the server is called silent some 3000 ms after that, provided it has
    // answered one before.
    if (silent != m_serverSilent) {
        m_serverSilent = silent;
        const QString message = silent
                ? RdpErrorText::serverNotResponding(m_serverWatch->limitSeconds())
                : QString();
        logLine(silent ? message : QStringLiteral("The server is responding again."));
        postResponsiveness(!silent, message);
    }
    // A server that is merely not responding keeps its session; only giving up ends the loop.
    return verdict != RdpServerWatch::Verdict::GaveUp;
}

void RdpSessionBackend::postResponsiveness(bool responding, const QString &message)
{
    const quint64 attempt = m_threadAttempt;
    QMetaObject::invokeMethod(
            this,
            [this, responding, message, attempt] {
                if (attempt == m_attempt && !m_endingAttempt)
                    Q_EMIT serverResponsivenessChanged(responding, message);
            },
            Qt::QueuedConnection);
}
