#include "RdpDisplayWidget.h"

#include <QCursor>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPixmap>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {

constexpr int ViewportDelayMs = 150;
const QSize DefaultRemoteSize(1280, 720);

} // namespace

RdpDisplayWidget::RdpDisplayWidget(QWidget *parent)
    : QWidget(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    setAutoFillBackground(false);
    // Every paint covers the whole widget, so Qt need not clear it first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumSize(320, 200);
    m_viewportTimer.setSingleShot(true);
    m_viewportTimer.setInterval(ViewportDelayMs);
    connect(&m_viewportTimer, &QTimer::timeout, this, &RdpDisplayWidget::emitViewportMetrics);
    m_viewportTimer.start();
}

void RdpDisplayWidget::setFrame(const QImage &image, const QRegion &damage)
{
    if (image.isNull())
        return;
    const bool sameLayout = !m_frame.isNull() && m_frame.size() == image.size();
    m_frame = image;
    m_remoteSize = QSize(std::max(image.width(), 1), std::max(image.height(), 1));
    if (!sameLayout || damage.isEmpty()) {
        update();
        return;
    }
    QRegion exposed;
    for (const QRect &area : damage)
        exposed += mapFromRemote(area);
    update(exposed);
}

void RdpDisplayWidget::setRemoteDesktopSize(int width, int height)
{
    if (width < 1 || height < 1 || QSize(width, height) == m_remoteSize)
        return;
    m_remoteSize = QSize(width, height);
    m_frame = QImage();
    update();
}

void RdpDisplayWidget::setRemoteCursor(const QImage &image, QPoint hotspot)
{
    m_cursorImage = image;
    m_cursorHotspot = hotspot;
    m_cursorMode = CursorMode::Image;
    applyCursor();
}

void RdpDisplayWidget::hideRemoteCursor()
{
    m_cursorMode = CursorMode::Hidden;
    setCursor(Qt::BlankCursor);
}

void RdpDisplayWidget::resetRemoteCursor()
{
    m_cursorMode = CursorMode::Default;
    applyCursor();
}

QSize RdpDisplayWidget::effectiveRemoteSize() const
{
    if (m_remoteSize.width() > 0 && m_remoteSize.height() > 0)
        return m_remoteSize;
    if (!m_frame.isNull())
        return QSize(std::max(m_frame.width(), 1), std::max(m_frame.height(), 1));
    return DefaultRemoteSize;
}

QRectF RdpDisplayWidget::targetRect() const
{
    const QRect area = rect();
    if (area.width() <= 0 || area.height() <= 0)
        return QRectF(0, 0, 0, 0);
    const QSizeF remote = effectiveRemoteSize();
    const qreal scale = std::min(area.width() / remote.width(), area.height() / remote.height());
    const QSizeF size = remote * scale;
    return QRectF(area.left() + (area.width() - size.width()) / 2.0,
                  area.top() + (area.height() - size.height()) / 2.0, size.width(), size.height());
}

QPoint RdpDisplayWidget::mapToRemote(QPointF position) const
{
    const QRectF target = targetRect();
    if (target.width() <= 0 || target.height() <= 0)
        return QPoint(0, 0);
    const QSize remote = effectiveRemoteSize();
    const qreal x = std::clamp(position.x(), target.left(), target.left() + target.width());
    const qreal y = std::clamp(position.y(), target.top(), target.top() + target.height());
    const int remoteX = int((x - target.left()) / std::max(target.width(), 1.0) * remote.width());
    const int remoteY = int((y - target.top()) / std::max(target.height(), 1.0) * remote.height());
    return QPoint(std::clamp(remoteX, 0, remote.width() - 1),
                  std::clamp(remoteY, 0, remote.height() - 1));
}

QRect RdpDisplayWidget::mapFromRemote(const QRect &area) const
{
    const QRectF target = targetRect();
    const QSize remote = effectiveRemoteSize();
    const qreal scaleX = target.width() / remote.width();
    const qreal scaleY = target.height() / remote.height();
    const QRectF mapped(target.left() + area.left() * scaleX, target.top() + area.top() * scaleY,
                        area.width() * scaleX, area.height() * scaleY);
    // One pixel more on each side: scaling spreads a remote pixel into its neighbours.
    return mapped.toAlignedRect().adjusted(-1, -1, 1, 1) & rect();
}

bool RdpDisplayWidget::event(QEvent *event)
{
    if (event->type() == QEvent::ScreenChangeInternal)
        m_viewportTimer.start();
    return QWidget::event(event);
}

void RdpDisplayWidget::paintEvent(QPaintEvent *event)
{
    static const QColor background(QStringLiteral("#101214"));
    QPainter painter(this);
    if (m_frame.isNull()) {
        painter.fillRect(rect(), background);
        painter.setPen(QColor(QStringLiteral("#b0bec5")));
        painter.drawText(rect(), Qt::AlignCenter, tr("Waiting for remote desktop frame..."));
        return;
    }
    const QRectF target = targetRect();
    // One rectangle at a time: a rectangular clip lets the scaler touch only the pixels inside
    // it. The whole area is filled first, not only the bars: the scaled image may stop short of
    // its fractional edge, and the bars alone would leave a seam of stale pixels beside it.
    for (const QRect &area : event->region()) {
        painter.setClipRect(area);
        painter.fillRect(area, background);
        painter.drawImage(target, m_frame);
    }
}

void RdpDisplayWidget::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_viewportTimer.start();
    applyCursor();
}

void RdpDisplayWidget::keyPressEvent(QKeyEvent *event)
{
    Q_EMIT keyInput(event->key(), event->nativeScanCode(), event->text(), true,
                    int(event->modifiers()));
    event->accept();
}

void RdpDisplayWidget::keyReleaseEvent(QKeyEvent *event)
{
    if (event->isAutoRepeat())
        return;
    Q_EMIT keyInput(event->key(), event->nativeScanCode(), event->text(), false,
                    int(event->modifiers()));
    event->accept();
}

void RdpDisplayWidget::mousePressEvent(QMouseEvent *event)
{
    setFocus(Qt::MouseFocusReason);
    const QPoint remote = mapToRemote(event->position());
    Q_EMIT mouseButtonInput(remote.x(), remote.y(), int(event->button()), true);
    event->accept();
}

void RdpDisplayWidget::mouseReleaseEvent(QMouseEvent *event)
{
    const QPoint remote = mapToRemote(event->position());
    Q_EMIT mouseButtonInput(remote.x(), remote.y(), int(event->button()), false);
    event->accept();
}

void RdpDisplayWidget::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint remote = mapToRemote(event->position());
    Q_EMIT mouseMoveInput(remote.x(), remote.y());
    event->accept();
}

void RdpDisplayWidget::wheelEvent(QWheelEvent *event)
{
    const QPoint remote = mapToRemote(event->position());
    const QPoint delta = event->angleDelta();
    Q_EMIT mouseWheelInput(remote.x(), remote.y(), delta.x(), delta.y());
    event->accept();
}

bool RdpDisplayWidget::focusNextPrevChild(bool)
{
    // Tab and Backtab belong to the remote desktop, not to the local focus chain.
    return false;
}

void RdpDisplayWidget::applyCursor()
{
    if (m_cursorMode == CursorMode::Hidden) {
        setCursor(Qt::BlankCursor);
        return;
    }
    if (m_cursorMode == CursorMode::Default || m_cursorImage.isNull()) {
        unsetCursor();
        return;
    }
    QImage image = m_cursorImage;
    QPoint hotspot = m_cursorHotspot;
    const QSize remote = effectiveRemoteSize();
    const QRectF target = targetRect();
    if (!remote.isEmpty() && target.width() > 0 && target.height() > 0) {
        // The cursor keeps the size it has on the scaled frame.
        const qreal scale = target.width() / remote.width();
        if (!qFuzzyCompare(scale, 1.0)) {
            const QSize scaled(std::max(1, int(std::lround(image.width() * scale))),
                               std::max(1, int(std::lround(image.height() * scale))));
            image = image.scaled(scaled, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        }
        hotspot = QPoint(std::clamp(int(std::lround(hotspot.x() * scale)), 0, image.width()),
                         std::clamp(int(std::lround(hotspot.y() * scale)), 0, image.height()));
    }
    setCursor(QCursor(QPixmap::fromImage(image), hotspot.x(), hotspot.y()));
}

void RdpDisplayWidget::emitViewportMetrics()
{
    const QSize logical(std::max(width(), 1), std::max(height(), 1));
    const qreal reported = devicePixelRatio();
    const qreal ratio = reported > 0 ? std::clamp(reported, 1.0, 4.0) : 1.0;
    Q_EMIT viewportSizeChanged(int(std::lround(logical.width() * ratio)),
                               int(std::lround(logical.height() * ratio)));
    Q_EMIT displayScaleChanged(ratio);
}
