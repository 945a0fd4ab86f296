#pragma once

#include "RdpDeviceOptions.h"
#include "RdpInputEvent.h"
#include "RdpSessionHost.h"
#include "SessionBackend.h"

#include <QElapsedTimer>
#include <QTimer>

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

struct rdp_freerdp;
class RdpClipboard;
class RdpDisplayControl;
class RdpFrameGate;
class RdpFramePool;
class RdpServerWatch;

// The SessionBackend of RDP profiles. Slots run on the tab's worker thread; each connection
// attempt runs FreeRDP on a protocol thread of its own, fed through a locked input queue.
// FreeRDP's callbacks and the channels reach it only as their RdpSessionHost; every line they
// log is posted to the worker, as the states are, so the GUI gets both in one order.
// Of the four mutexes (instance, input, display, clipboard) no code holds two at once, and none
// is held while FreeRDP is called, save the instance lock around aborting a connect: it keeps
// the protocol thread from freeing the instance meanwhile.
class RdpSessionBackend
    : public SessionBackend
    , private RdpSessionHost
{
    Q_OBJECT

public:
    explicit RdpSessionBackend(const Profile &profile, RdpDeviceOptions devices = {});
    ~RdpSessionBackend() override;

    SessionState state() const { return m_state; }
    int requestedWidth() const { return m_requestedWidth; }
    int requestedHeight() const { return m_requestedHeight; }
    double devicePixelRatio() const { return m_devicePixelRatio; }

public Q_SLOTS:
    void connectSession(SessionConnectOptions options) override;
    void disconnectSession() override;
    void reconnectSession(SessionConnectOptions options) override;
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

    const RdpDeviceOptions m_devices;
    SessionState m_state = SessionState::Disconnected;
    std::atomic_bool m_stopRequested = false;
    std::atomic_bool m_disconnectRequested = false;
    std::atomic_int m_requestedWidth = 1280;
    std::atomic_int m_requestedHeight = 720;
    std::atomic<double> m_devicePixelRatio = 1.0;
    std::atomic_bool m_running = false;
    std::thread m_sessionThread;

    std::mutex m_instanceMutex;
    rdp_freerdp *m_instance = nullptr;

    std::mutex m_inputMutex;
    std::deque<RdpInputEvent> m_inputQueue;

    std::unique_ptr<RdpDisplayControl> m_displayControl;
    std::unique_ptr<RdpClipboard> m_clipboard;
    // Protocol thread only.
    std::unique_ptr<RdpFramePool> m_framePool;
    std::unique_ptr<RdpServerWatch> m_serverWatch;
    bool m_serverSilent = false;
    // Set before the protocol thread starts, read there.
    int m_unresponsiveLimitSeconds = 0;

    std::unique_ptr<RdpFrameGate> m_frameGate;
    // Whether key events come with XKB keycodes that must become scan codes first.
    const bool m_xkbKeycodes;
    // Key events carry the key's position: converted XKB keycodes, or Windows scan codes. Other
    // platforms' native codes mean something else and are left to the key value.
    const bool m_nativeKeyPositions;
    QString m_pendingFailureMessage;
    // Protocol thread only.
    QElapsedTimer m_connectedAt;
    // Set before the protocol thread starts, read there.
    QString m_acceptedNewFingerprint;
    // Set with each attempt, before its protocol thread starts.
    int m_socksProxyPort = 0;

    // Reports carry the attempt they belong to; one of an attempt that has ended is dropped.
    quint64 m_attempt = 0;
    std::atomic<quint64> m_threadAttempt = 0;
    bool m_endingAttempt = false;
    // A child, so that it moves to the worker thread with the backend; ends a connect that the
    // server never answers.
    QTimer m_connectLimit;
    int m_connectLimitSeconds = 0;
    std::atomic_bool m_connectTimedOut = false;
};
