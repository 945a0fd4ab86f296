/*
 * Draws the mark afresh on each call: a dot between two arcs on a transparent 16 by 16 pixel
 * ground.
 */
#include "BroadcastMark.h"

#include <QPainter>
#include <QPixmap>

QIcon broadcastMark()
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(QStringLiteral("#e65100")));
    painter.drawEllipse(QRectF(5, 5, 6, 6));
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor(QStringLiteral("#e65100")), 1.5));
    // Angles count in sixteenths of a degree, counter-clockwise from three o'clock: 30 to 150
    // degrees is the upper arc.
    painter.drawArc(QRectF(1.5, 1.5, 13, 13), 30 * 16, 120 * 16);
    painter.drawArc(QRectF(1.5, 1.5, 13, 13), 210 * 16, 120 * 16);
    return QIcon(pixmap);
}
