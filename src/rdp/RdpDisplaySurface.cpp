#include "RdpDisplaySurface.h"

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
}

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
    if (auto *rdp = qobject_cast<RdpSessionBackend *>(backend))
        m_certificateNotice->attach(rdp);
}

void RdpDisplaySurface::followState(SessionState state)
{
    const bool connected = state == SessionState::Connected;
    m_display->setEnabled(connected);
    if (connected)
        m_display->setFocus();
    if (connected && !m_monitorChoiceApplied)
        applyMonitorChoice();
}

// A profile that asks for fullscreen gets it when it first connects; leaving it is the user's.
void RdpDisplaySurface::applyMonitorChoice()
{
    m_monitorChoiceApplied = true;
    const RdpDeviceOptions devices = RdpDeviceOptions::fromSettings(tab()->profile().settings);
    if (devices.monitors == RdpDeviceOptions::Monitors::ThisWindow)
        return;
    const RdpMonitorLayout layout
            = RdpMonitorLayout::forLocalScreens(devices, m_display->window()->screen());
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
    m_display->setEnabled(responding);
    if (responding)
        m_display->setFocus();
}

void RdpDisplaySurface::onRemoteClipboardTextChanged(const QString &text)
{
    if (text == m_lastClipboardText)
        return;
    m_lastClipboardText = text;
    QGuiApplication::clipboard()->setText(text);
}

void RdpDisplaySurface::onSystemClipboardChanged()
{
    if (tab()->state() != SessionState::Connected)
        return;
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    if (!data || !data->hasText())
        return;
    const QString text = data->text();
    if (text == m_lastClipboardText)
        return;
    m_lastClipboardText = text;
    Q_EMIT localClipboardTextChanged(text);
}
