/*
 * Paints a protocol's icon in code, with no image files. The text is parsed into a protocol, which
 * picks a drawing function and, for the desktop picture, a screen colour. That function runs once
 * per icon size, each time on a new canvas whose unit scales the same coordinates.
 */
#include "ProtocolIcon.h"

#include "Protocol.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace {

// A transparent square on a grid of 16 units, whatever its size in pixels.
struct Canvas
{
    explicit Canvas(int size)
        : pixmap(size, size)
        , unit(size / 16.0)
    {
        // A new pixmap's content is undefined, so it is cleared before the painter starts on it.
        pixmap.fill(Qt::transparent);
        painter.begin(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
    }
    // Painting must end before the pixmap is handed out, so this is the last call on a canvas.
    QPixmap finish()
    {
        painter.end();
        return pixmap;
    }

    // Declared before the painter, so it is destroyed after it: a painter must not outlive the
    // device it paints on.
    QPixmap pixmap;
    QPainter painter;
    qreal unit;
};

QPixmap drawTerminal(int size)
{
    Canvas canvas(size);
    QPainter &painter = canvas.painter;
    const qreal unit = canvas.unit;
    painter.setBrush(QColor(0x26, 0x32, 0x38));
    painter.drawRoundedRect(QRectF(unit, 2 * unit, 14 * unit, 12 * unit), 2 * unit, 2 * unit);
    QPen prompt(QColor(0x66, 0xbb, 0x6a), 1.6 * unit, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(prompt);
    painter.setBrush(Qt::NoBrush);
    QPainterPath chevron;
    chevron.moveTo(4 * unit, 5.5 * unit);
    chevron.lineTo(7 * unit, 8 * unit);
    chevron.lineTo(4 * unit, 10.5 * unit);
    painter.drawPath(chevron);
    painter.drawLine(QPointF(8.5 * unit, 11 * unit), QPointF(12 * unit, 11 * unit));
    return canvas.finish();
}

QPixmap drawDesktop(int size, const QColor &screen)
{
    Canvas canvas(size);
    QPainter &painter = canvas.painter;
    const qreal unit = canvas.unit;
    painter.setBrush(QColor(0x45, 0x5a, 0x64));
    painter.drawRoundedRect(QRectF(unit, 1.5 * unit, 14 * unit, 10 * unit), unit, unit);
    painter.drawRect(QRectF(7 * unit, 11.5 * unit, 2 * unit, 2 * unit));
    painter.drawRoundedRect(QRectF(4 * unit, 13.5 * unit, 8 * unit, 1.5 * unit), 0.5 * unit,
                            0.5 * unit);
    painter.setBrush(screen);
    painter.drawRect(QRectF(2.2 * unit, 2.7 * unit, 11.6 * unit, 7.6 * unit));
    painter.setBrush(QColor(255, 255, 255, 200));
    painter.drawRect(QRectF(3.5 * unit, 4 * unit, 4.5 * unit, 3 * unit));
    return canvas.finish();
}

// Draws afresh for each size instead of scaling one picture, so edges stay sharp. A unit is 1
// pixel at 16 and 3 pixels at 48.
template<typename Draw>
QIcon drawnIcon(Draw draw)
{
    QIcon icon;
    for (const int size : {16, 22, 32, 48})
        icon.addPixmap(draw(size));
    return icon;
}

} // namespace

QIcon protocolIcon(const QString &protocol)
{
    if (protocolFromText(protocol) == Protocol::Ssh)
        return drawnIcon(drawTerminal);
    // Whatever is neither Ssh nor Rdp takes the second colour.
    const bool rdp = protocolFromText(protocol) == Protocol::Rdp;
    const QColor screen = rdp ? QColor(0x1e, 0x88, 0xe5) : QColor(0x8e, 0x24, 0xaa);
    return drawnIcon([screen](int size) { return drawDesktop(size, screen); });
}
