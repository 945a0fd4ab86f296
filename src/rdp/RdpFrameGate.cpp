#include "RdpFrameGate.h"

void RdpFrameGate::reset()
{
    m_pending = false;
    m_insideFrame = false;
    m_frameBegunMs = 0;
    rendererFrameMarker = nullptr;
}

void RdpFrameGate::frameBegun(qint64 nowMs)
{
    m_insideFrame = true;
    m_frameBegunMs = nowMs;
}

bool RdpFrameGate::takeDue(qint64 nowMs)
{
    if (!m_pending)
        return false;
    if (m_insideFrame && nowMs - m_frameBegunMs < kMarkerTimeoutMs)
        return false;
    m_pending = false;
    return true;
}
