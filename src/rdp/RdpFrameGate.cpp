/*
 * Collects drawn areas and releases them as one frame when both the end-of-frame wait and the pace
 * allow it. Drawing marks a frame pending, takeDue claims it, and takeDamage then empties the
 * region; putBack undoes the claim. Times come from the caller and must share one clock.
 */
#include "RdpFrameGate.h"

#include <algorithm>
#include <utility>

namespace {

// Beyond this many rectangles their bounding box is cheaper to copy and repaint than the list.
constexpr int kMaximumDamageRects = 64;

} // namespace

void RdpFrameGate::reset()
{
    m_pending = false;
    m_insideFrame = false;
    m_published = false;
    m_frameBegunMs = 0;
    m_lastPublishMs = 0;
    m_damage = QRegion();
    // The callback goes too, so it has to be set again after a reset.
    rendererFrameMarker = nullptr;
}

void RdpFrameGate::drawn(const QRect &area)
{
    m_pending = true;
    addDamage(area);
}

void RdpFrameGate::frameBegun(qint64 nowMs)
{
    m_insideFrame = true;
    m_frameBegunMs = nowMs;
}

bool RdpFrameGate::takeDue(qint64 nowMs)
{
    // With a limit of 1, zero can only mean that a pending frame is due; with nothing pending,
    // waitMs returns the 1.
    if (waitMs(nowMs, 1) != 0)
        return false;
    m_pending = false;
    m_published = true;
    m_lastPublishMs = nowMs;
    return true;
}

QRegion RdpFrameGate::takeDamage()
{
    return std::exchange(m_damage, QRegion());
}

void RdpFrameGate::putBack(const QRegion &damage)
{
    // The publish time stays as takeDue set it, so the retry waits for the pace as well.
    m_pending = true;
    addDamage(damage);
}

qint64 RdpFrameGate::waitMs(qint64 nowMs, qint64 longestMs) const
{
    if (!m_pending)
        return longestMs;
    // The later deadline wins. Frame begun at 1000, last publish at 1025, pace 16, now 1030: the
    // marker leaves 70 ms and the pace 11, so the wait is 70.
    qint64 wait = 0;
    if (m_insideFrame)
        wait = m_frameBegunMs + kMarkerTimeoutMs - nowMs;
    if (m_published)
        wait = std::max(wait, m_lastPublishMs + m_minimumIntervalMs - nowMs);
    return std::clamp<qint64>(wait, 0, longestMs);
}

void RdpFrameGate::addDamage(const QRegion &damage)
{
    m_damage += damage;
    if (m_damage.rectCount() > kMaximumDamageRects)
        m_damage = m_damage.boundingRect();
}
