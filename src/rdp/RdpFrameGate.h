#pragma once

#include <QRegion>
#include <QtGlobal>

#include <freerdp/update.h>

// Decides when the drawn surface becomes a frame for the display, and gathers where it was drawn
// meanwhile. A frame is due at the server's end-of-frame marker, so that a frame split over many
// updates is never shown half drawn, or after a batch of updates when the server sends no
// markers; never more often than the pace it is given. Protocol thread only.
class RdpFrameGate
{
public:
    // A frame whose end marker is this late is shown anyway.
    static constexpr qint64 kMarkerTimeoutMs = 100;
    // About one refresh of a 60 Hz display: the pace for a display that copies every frame.
    static constexpr qint64 kMinimumIntervalMs = 16;

    explicit RdpFrameGate(qint64 minimumIntervalMs = kMinimumIntervalMs)
        : m_minimumIntervalMs(minimumIntervalMs)
    { }

    void reset();
    void drawn(const QRect &area);
    void frameBegun(qint64 nowMs);
    void frameEnded() { m_insideFrame = false; }
    // True once per frame that is due now; the caller then takes the damage.
    bool takeDue(qint64 nowMs);
    // Where the surface changed since the last frame taken, and forgets it.
    QRegion takeDamage();
    // A frame that could not be shown now comes back, to be shown with what is drawn next.
    void putBack(const QRegion &damage);
    // How long the protocol thread may sleep before a pending frame is due, at most longestMs.
    qint64 waitMs(qint64 nowMs, qint64 longestMs) const;

    // The renderer's own marker callback, which acknowledges frames to the server.
    pSurfaceFrameMarker rendererFrameMarker = nullptr;

private:
    void addDamage(const QRegion &damage);

    const qint64 m_minimumIntervalMs;
    bool m_pending = false;
    bool m_insideFrame = false;
    bool m_published = false;
    qint64 m_frameBegunMs = 0;
    qint64 m_lastPublishMs = 0;
    QRegion m_damage;
};
