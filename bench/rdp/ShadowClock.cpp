#include "ShadowClock.h"

#include <QDateTime>
#include <QPainter>

namespace ShadowClock {

namespace {

// A frame around the cells marks where the clock is and that it is whole.
constexpr int kBorder = 4;

} // namespace

quint32 now()
{
    return quint32(QDateTime::currentMSecsSinceEpoch() & 0xffffffffu);
}

void draw(QImage &image, quint32 value)
{
    QPainter painter(&image);
    painter.fillRect(0, 0, kBits * kCellSize + 2 * kBorder, kCellSize + 2 * kBorder, Qt::red);
    for (int bit = 0; bit < kBits; ++bit) {
        const bool set = value & (1u << (kBits - 1 - bit));
        painter.fillRect(kBorder + bit * kCellSize, kBorder, kCellSize, kCellSize,
                         set ? Qt::white : Qt::black);
    }
}

bool read(const QImage &image, QPoint origin, quint32 *value)
{
    const int y = origin.y() + kBorder + kCellSize / 2;
    if (image.isNull() || y >= image.height()
        || origin.x() + kBorder + kBits * kCellSize > image.width())
        return false;
    const QColor frame = image.pixelColor(origin + QPoint(1, 1));
    if (frame.red() < 200 || frame.green() > 60 || frame.blue() > 60)
        return false;
    quint32 result = 0;
    for (int bit = 0; bit < kBits; ++bit) {
        const QColor cell
                = image.pixelColor(origin.x() + kBorder + bit * kCellSize + kCellSize / 2, y);
        if (cell.green() > 128)
            result |= 1u << (kBits - 1 - bit);
        else if (cell.red() > 128)
            return false;
    }
    *value = result;
    return true;
}

qint64 age(quint32 shown, quint32 now)
{
    return qint64(qint32(now - shown));
}

} // namespace ShadowClock
