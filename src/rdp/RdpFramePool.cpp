#include "RdpFramePool.h"

#include <atomic>
#include <cstring>

namespace {

// Beyond this many rectangles one copy of their bounding box is cheaper.
constexpr int kMaximumStaleRects = 64;

void copyArea(const QImage &surface, QImage &image, const QRect &area)
{
    const qsizetype offset = qsizetype(area.left()) * 4;
    const size_t bytes = size_t(area.width()) * 4;
    for (int y = area.top(); y <= area.bottom(); ++y)
        std::memcpy(image.scanLine(y) + offset, surface.constScanLine(y) + offset, bytes);
}

} // namespace

QImage RdpFramePool::copy(const QImage &surface, const QRegion &damage)
{
    if (!m_slots.isEmpty()
        && (m_slots.first().image.size() != surface.size()
            || m_slots.first().image.format() != surface.format()))
        m_slots.clear();
    const QRegion changed = damage & surface.rect();
    for (Slot &slot : m_slots) {
        slot.stale += changed;
        if (slot.stale.rectCount() > kMaximumStaleRects)
            slot.stale = slot.stale.boundingRect();
    }
    for (Slot &slot : m_slots) {
        // Only the pool holds it: nobody can be reading it any more. The fence pairs with the
        // ordered release of the last other reference on the thread that showed it.
        if (!slot.image.isDetached())
            continue;
        std::atomic_thread_fence(std::memory_order_acquire);
        for (const QRect &area : slot.stale)
            copyArea(surface, slot.image, area);
        slot.stale = QRegion();
        return slot.image;
    }
    if (m_slots.size() >= kMaximumImages)
        return {};
    QImage fresh = surface.copy();
    m_slots.append({fresh, QRegion()});
    return fresh;
}
