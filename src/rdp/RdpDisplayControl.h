#pragma once

#include <freerdp/client/disp.h>
#include <freerdp/freerdp.h>

#include <mutex>

class RdpSessionHost;
struct RdpDeviceOptions;
struct RdpMonitorLayout;

// The display-control channel of one backend, and the channel's custom pointer: asks the server to
// follow the display's size and scale. The channel context and its ready flag live under their own
// lock because FreeRDP's channel threads reach them too; the resize bookkeeping is the protocol
// thread's alone.
class RdpDisplayControl
{
public:
    // The choices and the monitors are the session's, fixed for its life, and outlive this.
    RdpDisplayControl(RdpSessionHost *host, const RdpDeviceOptions &devices,
                      const RdpMonitorLayout &monitors);

    // A new connection forgets the channel and the last layout, but keeps the last scale.
    void reset();
    void attach(DispClientContext *context);
    // Returns whether a channel had been opened or had announced its capabilities.
    [[nodiscard]] bool detach(const void *context);

    // Protocol thread: the last resize of a batch of queued input. A fixed resolution ignores
    // it; a monitor layout keeps its monitors and follows only the scale.
    void handleResize(freerdp *instance, int width, int height);

    static int evenMonitorWidth(int width);
    static int physicalMillimetres(int pixels, double devicePixelRatio);

private:
    static UINT onCapabilities(DispClientContext *context, UINT32 maxNumMonitors,
                               UINT32 maxMonitorAreaFactorA, UINT32 maxMonitorAreaFactorB);
    [[nodiscard]] bool sendDisplayLayout(freerdp *instance, int width, int height);

    RdpSessionHost *m_host;
    const RdpDeviceOptions &m_devices;
    const RdpMonitorLayout &m_monitors;

    std::mutex m_mutex;
    DispClientContext *m_context = nullptr;
    bool m_ready = false;

    bool m_resizeWarningShown = false;
    int m_lastSentWidth = 0;
    int m_lastSentHeight = 0;
    int m_lastSentScalePercent = 0;
};
