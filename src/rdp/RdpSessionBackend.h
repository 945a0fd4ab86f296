#pragma once

#include "RdpDeviceOptions.h"
#include "RdpInputEvent.h"
#include "RdpMonitorLayout.h"
#include "RdpPendingQuestion.h"
#include "RdpSessionHost.h"
#include "RemoteDesktopBackend.h"

#include <QElapsedTimer>
#include <QTimer>

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

struct rdp_freerdp;
class RdpClipboard;
class RdpDisplayControl;
class RdpFrameGate;
class RdpFrameSurface;
class RdpServerWatch;

// The SessionBackend of RDP profiles. Slots run on the tab's worker thread; each connection
// attempt runs FreeRDP on a protocol thread of its own, fed through a locked input queue.
// FreeRDP's callbacks and the channels reach it only as their RdpSessionHost; every line they
// log is posted to the worker, as the states are, so the GUI gets both in one order.
// Of its mutexes (instance, input, display, clipboard, and one in each question the protocol
// thread may wait on) no code holds two at once, and none is held while FreeRDP is called, save
// the instance lock around aborting a connect: it keeps the protocol thread from freeing the
// instance meanwhile.
class RdpSessionBackend
    : public RemoteDesktopBackend
    , private RdpSessionHost
{
    Q_OBJECT

public:
    explicit RdpSessionBackend(const Profile &profile);
    ~RdpSessionBackend() override;

    [[nodiscard]] bool asksForPassword() const override { return true; }

    SessionState state() const { return m_state; }
    int requestedWidth() const { return m_requestedWidth; }
    int requestedHeight() const { return m_requestedHeight; }
    double devicePixelRatio() const { return m_devicePixelRatio; }

Q_SIGNALS:
    // Shown once, without waiting for anyone: the first certificate of a server was trusted.
    void certificateTrusted(RdpServerCertificate certificate);
    // The first certificate of a server waits for consent; the answer goes to
    // answerCertificateQuestion.
    void certificateQuestion(RdpServerCertificate certificate);

public Q_SLOTS:
    void answerCertificateQuestion(bool trust);
    void connectSession(SessionConnectOptions options) override;
    void disconnectSession() override;
    void reconnectSession(SessionConnectOptions options) override;
    void provideCredentials(QString user, SecretString password) override;
    void sendInput(QString input) override;
    void confirmHostKey(bool trustHost) override;
    void updateTerminalSize(int width, int height) override;
    void updateDisplayScale(double devicePixelRatio) override;
    void setClipboardText(QString text) override;
    void sendKeyEvent(int key, uint nativeScanCode, QString text, bool pressed,
                      int modifiers) override;
    void sendMouseMoveEvent(int x, int y) override;
    void sendMouseButtonEvent(int x, int y, int button, bool pressed) override;
    void sendMouseWheelEvent(int x, int y, int deltaX, int deltaY) override;

private:
    struct LoopResult
    {
        bool failed = false;
        QString display;
        QString raw;
    };

    void logLine(const QString &line) override;
    void queueInput(const RdpInputEvent &event) override;
    [[nodiscard]] QSize requestedSize() const override;
    [[nodiscard]] double requestedScale() const override;
    [[nodiscard]] bool stopRequested() const override;
    void setFailureText(const QString &text) override;
    void reportChangedCertificate(const CertificateChange &change) override;
    [[nodiscard]] QString acceptedNewFingerprint() const override;
    void deliverRemoteClipboardText(const QString &text) override;
    [[nodiscard]] bool canAskForPassword() const override;
    [[nodiscard]] std::optional<RdpCredentials> askForCredentials(bool withUser) override;
    [[nodiscard]] bool asksBeforeTrusting() const override;
    [[nodiscard]] bool askToTrustCertificate(const RdpServerCertificate &certificate) override;
    void reportTrustedCertificate(const RdpServerCertificate &certificate) override;
    // Runs report on the worker thread, unless the attempt that posted it has ended by then.
    void postForAttempt(std::function<void()> report);
    void showFrame(const QImage &frame, const QRegion &damage) override;
    void showDesktopSize(QSize size) override;
    void showCursor(const QImage &image, QPoint hotspot) override;
    void hideCursor() override;
    void resetCursor() override;

    void setState(SessionState state, const QString &message);
    void postState(SessionState state, const QString &message);
    void postConnectionError(const QString &displayMessage, const QString &rawMessage);
    void postConnectionLost();
    void postCredentialsRefused();
    void fail(const QString &display, const QString &raw, const QString &stateMessage);
    void stopSessionThread();
    void endAttempt();
    void onConnectLimitReached();
    void enqueueIfRunning(const RdpInputEvent &event);

    void runSession(SecretString password);
    [[nodiscard]] bool configure(rdp_freerdp *instance, SecretString &password);
    // The profile with the user given in the tab when it names none.
    [[nodiscard]] Profile attemptProfile() const;
    void forgetTrustedCertificate(rdp_freerdp *instance);
    [[nodiscard]] LoopResult runEventLoop(rdp_freerdp *instance);
    void finishSession(rdp_freerdp *instance, const LoopResult &result);
    void handleConnectFailure(rdp_freerdp *instance);
    void failTransport(rdp_freerdp *instance, quint32 code, const QString &detail);
    [[nodiscard]] bool endedDuringLogon() const;
    void processPendingInput(rdp_freerdp *instance);
    [[nodiscard]] bool serverAnswers(rdp_freerdp *instance);
    void postResponsiveness(bool responding, const QString &message);
    void publishPendingFrame(rdp_freerdp *instance);
    void publishInstance(rdp_freerdp *instance);
    void keepReconnectCookie(rdp_freerdp *instance);
    void offerReconnectCookie(rdp_freerdp *instance);
    void forgetReconnectCookie();

    const RdpDeviceOptions m_devices;
    // The local screens when the session was made, for the monitor choice.
    const RdpMonitorLayout m_monitorLayout;
    // Worker thread only; the protocol thread changes it through postState.
    SessionState m_state = SessionState::Disconnected;
    // Written by the worker's slots, read by the protocol thread without a lock.
    std::atomic_bool m_stopRequested = false;
    std::atomic_bool m_disconnectRequested = false;
    std::atomic_int m_requestedWidth = 1280;
    std::atomic_int m_requestedHeight = 720;
    std::atomic<double> m_devicePixelRatio = 1.0;
    std::atomic_bool m_running = false;
    // Started and joined on the worker thread only.
    std::thread m_sessionThread;

    // Guards m_instance only: published and cleared by the protocol thread, used by the worker to
    // abort a connect.
    std::mutex m_instanceMutex;
    rdp_freerdp *m_instance = nullptr;

    // Guards m_inputQueue: filled by the worker, swapped out by the protocol thread.
    std::mutex m_inputMutex;
    std::deque<RdpInputEvent> m_inputQueue;

    // Each behind a lock of its own, for the worker, the protocol thread and channel threads.
    std::unique_ptr<RdpDisplayControl> m_displayControl;
    std::unique_ptr<RdpClipboard> m_clipboard;
    // Protocol thread only.
    std::unique_ptr<RdpFrameSurface> m_frameSurface;
    std::unique_ptr<RdpServerWatch> m_serverWatch;
    bool m_serverSilent = false;
    // Set before the protocol thread starts, read there.
    int m_unresponsiveLimitSeconds = 0;

    // Protocol thread only; reset as each attempt starts.
    std::unique_ptr<RdpFrameGate> m_frameGate;
    // Whether key events come with XKB keycodes that must become scan codes first.
    const bool m_xkbKeycodes;
    // Key events carry the key's position: converted XKB keycodes, or Windows scan codes. Other
    // platforms' native codes mean something else and are left to the key value.
    const bool m_nativeKeyPositions;
    // Protocol thread only: set by callbacks during a connect, read when it fails.
    QString m_pendingFailureMessage;
    // Protocol thread only.
    QElapsedTimer m_connectedAt;
    // Set before the protocol thread starts, read there.
    QString m_acceptedNewFingerprint;
    // Set with each attempt, before its protocol thread starts.
    int m_socksProxyPort = 0;
    bool m_askForPassword = false;
    QString m_givenUser;
    // While the user is asked, the connect limit waits too: the server has answered already.
    RdpPendingQuestion<RdpCredentials> m_passwordQuestion;
    // Set before the protocol thread starts, read there.
    bool m_askBeforeTrusting = false;
    RdpPendingQuestion<bool> m_certificateQuestion;
    // The server's auto-reconnect cookie of the last session, so that the next attempt resumes it.
    // Written by a protocol thread as its session ends, read by the next one, which starts only
    // after the first was joined; cleared on the worker after a join too.
    QByteArray m_reconnectCookie;

    // Reports carry the attempt they belong to; one of an attempt that has ended is dropped.
    // Worker thread only.
    quint64 m_attempt = 0;
    // Set by the worker before each protocol thread starts; stamps the reports posted from there.
    std::atomic<quint64> m_threadAttempt = 0;
    // Worker thread only.
    bool m_endingAttempt = false;
    // A child, so that it moves to the worker thread with the backend; ends a connect that the
    // server never answers.
    QTimer m_connectLimit;
    int m_connectLimitSeconds = 0;
    // Set when m_connectLimit fires, read by the protocol thread to name the failure.
    std::atomic_bool m_connectTimedOut = false;
};
