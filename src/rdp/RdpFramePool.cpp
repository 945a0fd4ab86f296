#include "RdpFramePool.h"

#include <atomic>
#include <cstring>

QImage RdpFramePool::copy(const QImage &surface)
{
    if (!m_images.isEmpty()
        && (m_images.first().size() != surface.size()
            || m_images.first().format() != surface.format()))
        m_images.clear();
    for (QImage &image : m_images) {
        // Only the pool holds it: nobody can be reading it any more. The fence pairs with the
        // ordered release of the last other reference on the thread that showed it.
        if (!image.isDetached())
            continue;
        std::atomic_thread_fence(std::memory_order_acquire);
        const qsizetype rowBytes = qMin(image.bytesPerLine(), surface.bytesPerLine());
        for (int y = 0; y < surface.height(); ++y)
            std::memcpy(image.scanLine(y), surface.constScanLine(y), size_t(rowBytes));
        return image;
    }
    QImage fresh = surface.copy();
    if (m_images.size() < kMaximumImages)
        m_images.append(fresh);
    return fresh;
}
