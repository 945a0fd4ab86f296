#include "RdpDisplaySurface.h"

#include "KodoTerm.h"
#include "RdpDisplayWidget.h"
#include "RdpToolBar.h"
#include "SessionBackend.h"
#include "SessionBanner.h"
#include "SessionTab.h"
#include "SshTunnel.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QVBoxLayout>

RdpDisplaySurface::RdpDisplaySurface(SessionTab *tab)
    : SessionSurface(tab)
    , m_display(new RdpDisplayWidget(tab))
    , m_toolBar(new RdpToolBar(
              m_display, [tab] { tab->disconnectSession(); }, tab))
{
    connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this,
            &RdpDisplaySurface::onSystemClipboardChanged);
}

void RdpDisplaySurface::addWidgets(QVBoxLayout *layout, SessionBanner *banner)
{
    layout->addWidget(m_toolBar);
    layout->addWidget(m_display, 1);
    banner->coverSurface(m_display);
    m_layout = layout;
}

void RdpDisplaySurface::openTunnel(const SshRoute &route, const std::function<void(int)> &ready,
                                   const std::function<void(const QString &)> &failed)
{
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
    if (m_tunnel) {
        m_tunnel->stop();
        delete m_tunnel;
    }
    m_tunnel = new SshTunnel(route, m_tunnelTerminal);
    SessionTab *owner = tab();
    connect(m_tunnel, &SshTunnel::eventLogged, owner,
            [owner](const QString &message) { owner->logEvent(message); });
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
    m_tunnelPending = true;
    m_tunnelTerminal->show();
    m_tunnelTerminal->setFocus();
    m_tunnel->start();
}

bool RdpDisplaySurface::cancelConnectStep()
{
    if (!m_tunnelPending)
        return false;
    m_tunnelPending = false;
    m_tunnel->stop();
    return true;
}

void RdpDisplaySurface::connectBackend(SessionBackend *backend, Qt::ConnectionType type)
{
    RdpDisplayWidget *display = m_display;
    connect(display, &RdpDisplayWidget::viewportSizeChanged, backend,
            &SessionBackend::updateTerminalSize, type);
    connect(display, &RdpDisplayWidget::displayScaleChanged, backend,
            &SessionBackend::updateDisplayScale, type);
    connect(display, &RdpDisplayWidget::keyInput, backend, &SessionBackend::sendKeyEvent, type);
    connect(display, &RdpDisplayWidget::mouseMoveInput, backend,
            &SessionBackend::sendMouseMoveEvent, type);
    connect(display, &RdpDisplayWidget::mouseButtonInput, backend,
            &SessionBackend::sendMouseButtonEvent, type);
    connect(display, &RdpDisplayWidget::mouseWheelInput, backend,
            &SessionBackend::sendMouseWheelEvent, type);
    connect(this, &RdpDisplaySurface::localClipboardTextChanged, backend,
            &SessionBackend::setClipboardText, type);

    connect(
            backend, &SessionBackend::frameUpdated, this,
            [display](const QImage &frame, const QRegion &damage) {
                if (!frame.isNull())
                    display->setFrame(frame, damage);
            },
            type);
    connect(
            backend, &SessionBackend::remoteDesktopSizeChanged, this,
            [display](int width, int height) { display->setRemoteDesktopSize(width, height); },
            type);
    connect(
            backend, &SessionBackend::cursorImageChanged, this,
            [display](const QImage &image, QPoint hotspot) {
                display->setRemoteCursor(image, hotspot);
            },
            type);
    connect(
            backend, &SessionBackend::cursorHidden, this,
            [display] { display->hideRemoteCursor(); }, type);
    connect(
            backend, &SessionBackend::cursorReset, this,
            [display] { display->resetRemoteCursor(); }, type);
    connect(backend, &SessionBackend::remoteClipboardTextChanged, this,
            &RdpDisplaySurface::onRemoteClipboardTextChanged, type);
}

void RdpDisplaySurface::followState(SessionState state)
{
    // The tunnel serves one session: it ends with it.
    if ((state == SessionState::Disconnected || state == SessionState::Failed) && m_tunnel
        && !m_tunnelPending)
        m_tunnel->stop();
    const bool connected = state == SessionState::Connected;
    m_display->setEnabled(connected);
    if (connected)
        m_display->setFocus();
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
