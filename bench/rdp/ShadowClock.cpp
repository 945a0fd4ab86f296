#include "ShadowClock.h"

#include <QDateTime>
#include <QPainter>

namespace ShadowClock {

namespace {

// A frame around the cells marks where the clock is and that it is whole; thick enough to stay
// red through a lossy codec.
constexpr int kBorder = 8;

bool isRed(const QColor &colour)
{
    return colour.red() > 160 && colour.green() < 96 && colour.blue() < 96;
}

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
    const int width = kBits * kCellSize + 2 * kBorder;
    const int height = kCellSize + 2 * kBorder;
    if (image.isNull() || origin.x() + width > image.width()
        || origin.y() + height > image.height())
        return false;
    // The border on all four sides, away from the corners a codec may blur, so the cells are
    // read where they are.
    if (!isRed(image.pixelColor(origin + QPoint(width / 2, kBorder / 2)))
        || !isRed(image.pixelColor(origin + QPoint(width / 2, height - kBorder / 2 - 1)))
        || !isRed(image.pixelColor(origin + QPoint(kBorder / 2, height / 2)))
        || !isRed(image.pixelColor(origin + QPoint(width - kBorder / 2 - 1, height / 2))))
        return false;
    const int y = origin.y() + kBorder + kCellSize / 2;
    quint32 result = 0;
    for (int bit = 0; bit < kBits; ++bit) {
        // The low bits change every frame and may be caught between two colours by a codec,
        // whose blocks also smear single pixels: the brighter half of the cell's middle counts
        // as set.
        const int left = origin.x() + kBorder + bit * kCellSize + kCellSize / 4;
        int brightness = 0;
        for (int dy = -kCellSize / 4; dy < kCellSize / 4; ++dy) {
            for (int dx = 0; dx < kCellSize / 2; ++dx) {
                const QRgb pixel = image.pixel(left + dx, y + dy);
                brightness += qRed(pixel) + qGreen(pixel) + qBlue(pixel);
            }
        }
        if (brightness > 3 * 128 * (kCellSize / 2) * (kCellSize / 2))
            result |= 1u << (kBits - 1 - bit);
    }
    *value = result;
    return true;
}

bool find(const QImage &image, QPoint *origin, quint32 *value, int extent)
{
    for (int y = 0; y < extent && y < image.height(); y += 2) {
        for (int x = 0; x < extent && x < image.width(); x += 2) {
            if (read(image, QPoint(x, y), value)) {
                *origin = QPoint(x, y);
                return true;
            }
        }
    }
    return false;
}

qint64 age(quint32 shown, quint32 now)
{
    return qint64(qint32(now - shown));
}

} // namespace ShadowClock
