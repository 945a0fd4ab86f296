#pragma once

#include <QImage>
#include <QList>

// Copies finished surfaces into a few reused images instead of a fresh allocation per frame:
// an image goes back to the pool once every receiver has let go of it.
class RdpFramePool
{
public:
    static constexpr int kMaximumImages = 3;

    // A deep copy of the surface, sharing nothing with it.
    QImage copy(const QImage &surface);

private:
    QList<QImage> m_images;
};
