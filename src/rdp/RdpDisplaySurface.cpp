/*
 * Joins the remote desktop widget to its backend and to the system clipboard, and runs the
 * optional SSH tunnel that comes before the connection. Frames, sizes and cursors flow from the
 * backend to the widget; input, viewport size and clipboard text flow back, over connections whose
 * type the caller picks. addWidgets() has to run before openTunnel() for the tunnel's terminal to
 * find its place in the layout. followState() then enables input, applies the profile's monitor
 * choice on the first connect and stops the tunnel at the end. One remembered clipboard text keeps
 * the two directions from echoing each other.
 */
#include "RdpDisplaySurface.h"

#include "KodoTerm.h"
#include "RdpCertificateNotice.h"
#include "RdpDeviceOptions.h"
#include "RdpDisplayWidget.h"
#include "RdpFullscreenWindow.h"
#include "RdpMonitorLayout.h"
#include "RdpSessionBackend.h"
#include "RdpToolBar.h"
#include "RemoteDesktopBackend.h"
#include "SessionBanner.h"
#include "SessionTab.h"
#include "SshTunnel.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QPointer>
#include <QVBoxLayout>

RdpDisplaySurface::RdpDisplaySurface(SessionTab *tab)
    : SessionSurface(tab)
    , m_display(new RdpDisplayWidget(tab))
    , m_toolBar(new RdpToolBar(
              m_display, [tab] { tab->disconnectSession(); }, tab))
    , m_certificateNotice(new RdpCertificateNotice(tab))
{
    connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this,
            &RdpDisplaySurface::onSystemClipboardChanged);
}

void RdpDisplaySurface::addWidgets(QVBoxLayout *layout, SessionBanner *banner)
{
    layout->addWidget(m_toolBar);
    layout->addWidget(m_certificateNotice);
    layout->addWidget(m_display, 1);
    banner->coverSurface(m_display);
    // Kept because openTunnel() creates its terminal only on first need and inserts it into this
    // layout then.
    m_layout = layout;
}

void RdpDisplaySurface::openTunnel(const SshRoute &route, const std::function<void(int)> &ready,
                                   const std::function<void(const QString &)> &failed)
{
    // A tunnel still waiting for its port does not count as up. For one that is up, ready() runs
    // before this method returns, so callers must cope with an answer that comes at once.
    if (m_tunnel && m_tunnel->isRunning() && !m_tunnelPending) {
        ready(m_tunnel->port());
        return;
    }
    if (!m_tunnelTerminal) {
        m_tunnelTerminal = new KodoTerm(tab());
        m_tunnelTerminal->setObjectName(QStringLiteral("tunnelTerminal"));
        // A few lines are room for a host key question or a password prompt.
        m_tunnelTerminal->setMinimumHeight(m_tunnelTerminal->fontMetrics().lineSpacing() * 8);
        m_tunnelTerminal->setMaximumHeight(m_tunnelTerminal->fontMetrics().lineSpacing() * 12);
        // Right under the remote display, above the tab's event log.
        if (m_layout)
            m_layout->insertWidget(m_layout->indexOf(m_display) + 1, m_tunnelTerminal);
    }
    // The terminal is kept for the next tunnel, the tunnel object is not: deleting it drops its
    // connections, so the callbacks of an earlier call no longer fire.
    if (m_tunnel) {
        m_tunnel->stop();
        delete m_tunnel;
    }
    m_tunnel = new SshTunnel(route, m_tunnelTerminal);
    SessionTab *owner = tab();
    connect(m_tunnel, &SshTunnel::eventLogged, owner,
            [owner](const QString &message) { owner->logEvent(message); });
    // The flag falls before ready() runs. From then on followState() treats the tunnel as part of
    // the session, and cancelConnectStep() has nothing left to cancel.
    connect(m_tunnel, &SshTunnel::ready, this, [this, ready](int port) {
        m_tunnelPending = false;
        m_tunnelTerminal->hide();
        ready(port);
    });
    connect(m_tunnel, &SshTunnel::failed, this, [this, failed](const QString &reason) {
        // What ssh said stays in view; a tunnel that was up is the session's to notice.
        if (std::exchange(m_tunnelPending, false))
            failed(reason);
    });
    // Set before start(), so that a failure signalled from within start() still reaches failed().
    m_tunnelPending = true;
    m_tunnelTerminal->show();
    m_tunnelTerminal->setFocus();
    m_tunnel->start();
}

bool RdpDisplaySurface::cancelConnectStep()
{
    if (!m_tunnelPending)
        return false;
    // Cleared before stop(): if stopping makes the tunnel signal a failure, the handler finds the
    // flag down and does not report a cancelled step as a failed one.
    m_tunnelPending = false;
    m_tunnel->stop();
    return true;
}

// The lambdas below take this object as their context, so with a queued type they run in its
// thread, where widgets may be touched.
void RdpDisplaySurface::connectBackend(SessionBackend *session, Qt::ConnectionType type)
{
    RdpDisplayWidget *display = m_display;
    connect(display, &RdpDisplayWidget::viewportSizeChanged, session,
            &SessionBackend::updateTerminalSize, type);
    // A backend without a remote desktop (a test's own) gets the viewport size only.
    auto *backend = qobject_cast<RemoteDesktopBackend *>(session);
    if (!backend)
        return;
    connect(display, &RdpDisplayWidget::displayScaleChanged, backend,
            &RemoteDesktopBackend::updateDisplayScale, type);
    connect(display, &RdpDisplayWidget::keyInput, backend, &RemoteDesktopBackend::sendKeyEvent,
            type);
    connect(display, &RdpDisplayWidget::mouseMoveInput, backend,
            &RemoteDesktopBackend::sendMouseMoveEvent, type);
    connect(display, &RdpDisplayWidget::mouseButtonInput, backend,
            &RemoteDesktopBackend::sendMouseButtonEvent, type);
    connect(display, &RdpDisplayWidget::mouseWheelInput, backend,
            &RemoteDesktopBackend::sendMouseWheelEvent, type);
    connect(this, &RdpDisplaySurface::localClipboardTextChanged, backend,
            &RemoteDesktopBackend::setClipboardText, type);

    connect(
            backend, &RemoteDesktopBackend::frameUpdated, this,
            [display](const QImage &frame, const QRegion &damage) {
                if (!frame.isNull())
                    display->setFrame(frame, damage);
            },
            type);
    connect(
            backend, &RemoteDesktopBackend::remoteDesktopSizeChanged, this,
            [display](int width, int height) { display->setRemoteDesktopSize(width, height); },
            type);
    connect(
            backend, &RemoteDesktopBackend::cursorImageChanged, this,
            [display](const QImage &image, QPoint hotspot) {
                display->setRemoteCursor(image, hotspot);
            },
            type);
    connect(
            backend, &RemoteDesktopBackend::cursorHidden, this,
            [display] { display->hideRemoteCursor(); }, type);
    connect(
            backend, &RemoteDesktopBackend::cursorReset, this,
            [display] { display->resetRemoteCursor(); }, type);
    connect(backend, &RemoteDesktopBackend::remoteClipboardTextChanged, this,
            &RdpDisplaySurface::onRemoteClipboardTextChanged, type);
    // The notice needs the RDP backend's own type, so another kind of remote desktop backend runs
    // without it.
    if (auto *rdp = qobject_cast<RdpSessionBackend *>(backend))
        m_certificateNotice->attach(rdp);
}

// A tunnel still pending is left alone on Disconnected or Failed; it belongs to the connect step,
// which cancelConnectStep() ends.
void RdpDisplaySurface::followState(SessionState state)
{
    // The tunnel serves one session: it ends with it.
    if ((state == SessionState::Disconnected || state == SessionState::Failed) && m_tunnel
        && !m_tunnelPending)
        m_tunnel->stop();
    const bool connected = state == SessionState::Connected;
    // Enabled before the focus is given, because Qt ignores setFocus() on a disabled widget.
    m_display->setEnabled(connected);
    if (connected)
        m_display->setFocus();
    if (connected && !m_monitorChoiceApplied)
        applyMonitorChoice();
}

// A profile that asks for fullscreen gets it when it first connects; leaving it is the user's.
void RdpDisplaySurface::applyMonitorChoice()
{
    // Set ahead of the early return, so a profile that stays in its window is not looked at again
    // on a reconnect.
    m_monitorChoiceApplied = true;
    const RdpDeviceOptions devices = RdpDeviceOptions::fromSettings(tab()->profile().settings);
    if (devices.monitors == RdpDeviceOptions::Monitors::ThisWindow)
        return;
    const RdpMonitorLayout layout
            = RdpMonitorLayout::forLocalScreens(devices, m_display->window()->screen());
    // The callback may be called once the tab is gone; the QPointer is null by then and nothing
    // happens.
    RdpFullscreenWindow::enter(
            m_display,
            [tab = QPointer<SessionTab>(tab())] {
                if (tab)
                    tab->disconnectSession();
            },
            layout.localArea);
}

// The picture stays under the banner, dimmed, while input would go nowhere.
void RdpDisplaySurface::followResponsiveness(bool responding)
{
    // Disabling takes the focus from the display, and its focusOutEvent() then sends releases for
    // the keys still down.
    m_display->setEnabled(responding);
    if (responding)
        m_display->setFocus();
}

void RdpDisplaySurface::onRemoteClipboardTextChanged(const QString &text)
{
    if (text == m_lastClipboardText)
        return;
    // Noted before setText(), which sets off dataChanged. If "abc" arrives from the remote side,
    // onSystemClipboardChanged() reads "abc" back, finds it equal and does not send it out again.
    m_lastClipboardText = text;
    QGuiApplication::clipboard()->setText(text);
}

void RdpDisplaySurface::onSystemClipboardChanged()
{
    // Text copied while there is no connection is not remembered for later; it takes another
    // clipboard change once connected to send something.
    if (tab()->state() != SessionState::Connected)
        return;
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    if (!data || !data->hasText())
        return;
    const QString text = data->text();
    if (text == m_lastClipboardText)
        return;
    // Noted before the signal, so the same text coming back from the remote side is dropped by
    // onRemoteClipboardTextChanged().
    m_lastClipboardText = text;
    Q_EMIT localClipboardTextChanged(text);
}
