#include "RdpDisplayWidget.h"

RdpDisplayWidget::RdpDisplayWidget(QWidget *parent)
    : QWidget(parent)
{ }

void RdpDisplayWidget::setFrame(const QImage &) { }
void RdpDisplayWidget::setRemoteDesktopSize(int, int) { }
void RdpDisplayWidget::setRemoteCursor(const QImage &, QPoint) { }
void RdpDisplayWidget::hideRemoteCursor() { }
void RdpDisplayWidget::resetRemoteCursor() { }
QSize RdpDisplayWidget::effectiveRemoteSize() const
{
    return m_remoteSize;
}
QRectF RdpDisplayWidget::targetRect() const
{
    return {};
}
QPoint RdpDisplayWidget::mapToRemote(QPointF) const
{
    return {};
}
bool RdpDisplayWidget::event(QEvent *event)
{
    return QWidget::event(event);
}
void RdpDisplayWidget::paintEvent(QPaintEvent *) { }
void RdpDisplayWidget::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
}
void RdpDisplayWidget::keyPressEvent(QKeyEvent *) { }
void RdpDisplayWidget::keyReleaseEvent(QKeyEvent *) { }
void RdpDisplayWidget::mousePressEvent(QMouseEvent *) { }
void RdpDisplayWidget::mouseReleaseEvent(QMouseEvent *) { }
void RdpDisplayWidget::mouseMoveEvent(QMouseEvent *) { }
void RdpDisplayWidget::wheelEvent(QWheelEvent *) { }
bool RdpDisplayWidget::focusNextPrevChild(bool)
{
    return false;
}
void RdpDisplayWidget::applyCursor() { }
void RdpDisplayWidget::emitViewportMetrics() { }
