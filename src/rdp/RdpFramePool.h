#pragma once

#include <QImage>
#include <QList>
#include <QRegion>

// Copies a surface that is drawn on meanwhile into a few reused images, for readers that take
// too long to hold the surface's lock, instead of a fresh allocation each time. An image goes
// back to the pool once every receiver has let go of it; each remembers where the surface
// changed since it was last filled, so reusing it copies only that.
class RdpFramePool
{
public:
    static constexpr int kMaximumImages = 3;

    // A copy of the surface that shares nothing with it; damage says where the surface changed
    // since the previous call. A null image when every pooled image is still held: the caller
    // tries again later with the same damage, and nothing is allocated beyond the pool.
    QImage copy(const QImage &surface, const QRegion &damage);

private:
    struct Slot
    {
        QImage image;
        QRegion stale;
    };

    QList<Slot> m_slots;
};
