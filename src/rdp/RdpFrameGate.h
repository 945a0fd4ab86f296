#pragma once

#include <QtGlobal>

#include <freerdp/update.h>

// Decides when the drawn surface becomes a frame for the display: at the server's end-of-frame
// marker, so that a frame split over many updates is never shown half drawn, or after each
// batch of updates when the server sends no markers. Protocol thread only.
class RdpFrameGate
{
public:
    // A frame whose end marker is this late is shown anyway.
    static constexpr qint64 kMarkerTimeoutMs = 100;

    void reset();
    void drawn() { m_pending = true; }
    void frameBegun(qint64 nowMs);
    void frameEnded() { m_insideFrame = false; }
    // True once per frame that is due now.
    bool takeDue(qint64 nowMs);

    // The renderer's own marker callback, which acknowledges frames to the server.
    pSurfaceFrameMarker rendererFrameMarker = nullptr;

private:
    bool m_pending = false;
    bool m_insideFrame = false;
    qint64 m_frameBegunMs = 0;
};
