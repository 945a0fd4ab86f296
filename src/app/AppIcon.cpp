/*
 * Paints the application icon with QPainter and gathers several sizes of it into one QIcon. The
 * picture is built in layers, so the order of the steps matters: a rounded tile, a tilted blue
 * ring, a monitor with its stand, then green arcs of the same ring on top. The monitor covers part
 * of the blue ring while the arcs cover the monitor, which makes the ring seem to pass around it.
 * Pixmaps need a running GUI application, so neither function may be called before one exists.
 */
#include "AppIcon.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QTransform>

QPixmap makeAppIconPixmap(int size)
{
    const double s = size;
    QPixmap pixmap(size, size);
    // A new pixmap has undefined contents, and the tile leaves the corners unpainted.
    pixmap.fill(Qt::transparent);

    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing, true);

    const QRectF tile(0.06 * s, 0.06 * s, 0.88 * s, 0.88 * s);
    QPainterPath tilePath;
    tilePath.addRoundedRect(tile, 0.19 * s, 0.19 * s);
    QLinearGradient tileGradient(tile.topLeft(), tile.bottomRight());
    tileGradient.setColorAt(0, QColor(QStringLiteral("#0B1220")));
    tileGradient.setColorAt(1, QColor(QStringLiteral("#111827")));
    painter.fillPath(tilePath, tileGradient);

    // The last call applies first to a point: the icon's centre moves to the origin, the plane
    // turns 20 degrees counter-clockwise, and the centre moves back. Without the two shifts the
    // ring would swing around the top left corner.
    QTransform ringTransform;
    ringTransform.translate(0.5 * s, 0.5 * s);
    ringTransform.rotate(-20);
    ringTransform.translate(-0.5 * s, -0.5 * s);
    const QRectF ring(0.14 * s, 0.26 * s, 0.72 * s, 0.44 * s);

    QPen backRing(QColor(QStringLiteral("#38BDF8")), 0.06 * s);
    backRing.setCapStyle(Qt::RoundCap);
    painter.setPen(backRing);
    painter.setBrush(Qt::NoBrush);
    painter.setTransform(ringTransform, false);
    painter.drawEllipse(ring);
    // The monitor is drawn upright, so the tilt must not outlast the ring.
    painter.resetTransform();

    const QRectF frame(0.2 * s, 0.2 * s, 0.6 * s, 0.44 * s);
    QPainterPath framePath;
    framePath.addRoundedRect(frame, 0.07 * s, 0.07 * s);
    painter.fillPath(framePath, QColor(QStringLiteral("#1F2937")));
    painter.setPen(QPen(QBrush(QColor(QStringLiteral("#4B5563"))), 0.016 * s, Qt::SolidLine,
                        Qt::SquareCap, Qt::BevelJoin));
    painter.drawPath(framePath);

    const QRectF screen(0.24 * s, 0.24 * s, 0.52 * s, 0.34 * s);
    QLinearGradient screenGradient(screen.topLeft(), screen.bottomRight());
    screenGradient.setColorAt(0, QColor(QStringLiteral("#22D3EE")));
    screenGradient.setColorAt(0.55, QColor(QStringLiteral("#38BDF8")));
    screenGradient.setColorAt(1, QColor(QStringLiteral("#0EA5E9")));
    painter.fillRect(screen, screenGradient);

    // Drops the frame's outline pen, which would otherwise also trace the stand.
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(QStringLiteral("#9CA3AF")));
    painter.drawRoundedRect(QRectF(0.46 * s, 0.64 * s, 0.08 * s, 0.1 * s), 0.02 * s, 0.02 * s);
    painter.setBrush(QColor(QStringLiteral("#6B7280")));
    painter.drawRoundedRect(QRectF(0.34 * s, 0.74 * s, 0.32 * s, 0.08 * s), 0.03 * s, 0.03 * s);

    QPen frontRing(QColor(QStringLiteral("#A3E635")), 0.06 * s);
    frontRing.setCapStyle(Qt::RoundCap);
    painter.setPen(frontRing);
    painter.setBrush(Qt::NoBrush);
    painter.setTransform(ringTransform, false);
    // Qt counts arc angles in sixteenths of a degree, counter-clockwise from three o'clock. This
    // arc covers 212 to 338 degrees, the ring's lower front; the next covers 6 to 30 degrees, a
    // short piece at the upper right.
    painter.drawArc(ring, 212 * 16, 126 * 16);
    painter.drawArc(ring, 6 * 16, 24 * 16);
    painter.resetTransform();

    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(QStringLiteral("#E5E7EB")));
    painter.drawEllipse(QPointF(0.77 * s, 0.2 * s), 0.02 * s, 0.02 * s);

    painter.end();
    return pixmap;
}

QIcon makeAppIcon()
{
    QIcon icon;
    // Each size is painted afresh rather than scaled from one bitmap, so edges are antialiased for
    // their own pixel grid.
    for (int size : {16, 24, 32, 48, 64, 128, 256})
        icon.addPixmap(makeAppIconPixmap(size), QIcon::Normal, QIcon::Off);
    return icon;
}
