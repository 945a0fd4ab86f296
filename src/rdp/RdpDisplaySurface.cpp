#include "RdpDisplaySurface.h"

#include "RdpDisplayWidget.h"
#include "RdpToolBar.h"
#include "SessionBackend.h"
#include "SessionBanner.h"
#include "SessionTab.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QVBoxLayout>

RdpDisplaySurface::RdpDisplaySurface(SessionTab *tab)
    : SessionSurface(tab)
    , m_display(new RdpDisplayWidget(tab))
    , m_toolBar(new RdpToolBar(m_display, [tab] { tab->disconnectSession(); }, tab))
{
    connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this,
            &RdpDisplaySurface::onSystemClipboardChanged);
}

void RdpDisplaySurface::addWidgets(QVBoxLayout *layout, SessionBanner *banner)
{
    layout->addWidget(m_toolBar);
    layout->addWidget(m_display, 1);
    banner->coverSurface(m_display);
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
