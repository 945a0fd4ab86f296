/*
 * Runs the server side of display control in stages: open the channel, wait for the client to
 * accept it, send the capabilities after a delay, then collect the layouts the client asks for.
 * The library calls back through static functions that find the object in the context's custom
 * pointer. A layout is reduced to one desktop size, which the session loop fetches with
 * takeRequestedSize(); that value is shared between threads and guarded by m_mutex.
 */
#include "DisplayChannel.h"

#include "EventLog.h"
#include "ServerOptions.h"

#include <algorithm>
#include <utility>

DisplayChannel::DisplayChannel(HANDLE channelManager, rdpContext *context,
                               const ServerOptions &options)
    : m_context(disp_server_context_new(channelManager))
    , m_delayMs(options.displayDelayMs)
{
    // The object stays usable without a context: open() reports the failure and the destructor
    // does nothing.
    if (!m_context)
        return;
    // Set before open(), because onChannelIdAssigned already needs it while the channel is being
    // opened.
    m_context->custom = this;
    m_context->rdpcontext = context;
    m_context->MaxNumMonitors = UINT32(options.displayMaxMonitors);
    m_context->MaxMonitorAreaFactorA = UINT32(options.displayMaxAreaA);
    m_context->MaxMonitorAreaFactorB = UINT32(options.displayMaxAreaB);
    m_context->DispMonitorLayout = onMonitorLayout;
    m_context->ChannelIdAssigned = onChannelIdAssigned;
}

DisplayChannel::~DisplayChannel()
{
    if (!m_context)
        return;
    if (m_open)
        m_context->Close(m_context);
    disp_server_context_free(m_context);
}

bool DisplayChannel::open(std::string *error)
{
    if (!m_context) {
        *error = "cannot create the display-control channel";
        return false;
    }
    if (m_context->Open(m_context) != CHANNEL_RC_OK) {
        *error = "cannot open the display-control channel";
        return false;
    }
    m_open = true;
    return true;
}

// Called while the channel is being opened, before the client has answered.
BOOL DisplayChannel::onChannelIdAssigned(DispServerContext *context, UINT32 channelId)
{
    auto *self = context ? static_cast<DisplayChannel *>(context->custom) : nullptr;
    if (self)
        self->m_channelId = channelId;
    return TRUE;
}

void DisplayChannel::channelCreated(uint32_t channelId, bool accepted)
{
    // Answers for other channels are ignored, as are repeats once ready. While no id has been
    // assigned, the empty optional differs from every number, so nothing matches.
    if (!m_open || m_ready || m_channelId != channelId)
        return;
    if (!accepted) {
        EventLog::line("DISP_REFUSED");
        return;
    }
    m_ready = true;
    // The capability delay counts from the client's acceptance, not from open().
    m_openedAt = std::chrono::steady_clock::now();
    EventLog::line("DISP_OPENED");
}

void DisplayChannel::poll()
{
    // A negative delay turns the timer off, leaving the capabilities to an explicit
    // sendCapabilities() call. A delay of 0 sends them on the first poll after acceptance.
    if (!m_ready || m_capabilitiesSent || m_delayMs < 0)
        return;
    if (std::chrono::steady_clock::now() - m_openedAt < std::chrono::milliseconds(m_delayMs))
        return;
    std::string error;
    if (!sendCapabilities(&error))
        EventLog::error(error);
}

bool DisplayChannel::sendCapabilities(std::string *error)
{
    // Returning before the flag is set keeps the timed send alive when this is called too early.
    if (!m_ready) {
        *error = "display-control channel not open";
        return false;
    }
    // Whether it worked or not, the timer must not retry it on every loop.
    m_capabilitiesSent = true;
    if (m_context->DisplayControlCaps(m_context) != CHANNEL_RC_OK) {
        *error = "cannot send display-control capabilities";
        return false;
    }
    EventLog::line("DISP_CAPS max_monitors=" + std::to_string(m_context->MaxNumMonitors)
                   + " max_a=" + std::to_string(m_context->MaxMonitorAreaFactorA)
                   + " max_b=" + std::to_string(m_context->MaxMonitorAreaFactorB));
    return true;
}

std::optional<DisplayChannel::Size> DisplayChannel::takeRequestedSize()
{
    const std::lock_guard lock(m_mutex);
    // Taking the size also clears it, so each request is acted on once. If several layouts arrive
    // between two calls, the last one wins.
    return std::exchange(m_requested, std::nullopt);
}

// Called on the channel's thread for every monitor layout PDU the client sends.
UINT DisplayChannel::onMonitorLayout(DispServerContext *context,
                                     const DISPLAY_CONTROL_MONITOR_LAYOUT_PDU *pdu)
{
    auto *self = context ? static_cast<DisplayChannel *>(context->custom) : nullptr;
    if (!self || !pdu)
        return CHANNEL_RC_OK;
    EventLog::line("DISP_LAYOUT count=" + std::to_string(pdu->NumMonitors));
    // The desktop becomes the monitors' bounding box, as a server spanning them makes it.
    int64_t left = 0, top = 0, right = 0, bottom = 0;
    for (UINT32 i = 0; i < pdu->NumMonitors; ++i) {
        const DISPLAY_CONTROL_MONITOR_LAYOUT &m = pdu->Monitors[i];
        const bool primary = m.Flags & DISPLAY_CONTROL_MONITOR_PRIMARY;
        EventLog::line("DISP_MONITOR index=" + std::to_string(i) + " left=" + std::to_string(m.Left)
                       + " top=" + std::to_string(m.Top) + " width=" + std::to_string(m.Width)
                       + " height=" + std::to_string(m.Height)
                       + " physical_width=" + std::to_string(m.PhysicalWidth)
                       + " physical_height=" + std::to_string(m.PhysicalHeight)
                       + " orientation=" + std::to_string(m.Orientation)
                       + " desktop_scale=" + std::to_string(m.DesktopScaleFactor) + " device_scale="
                       + std::to_string(m.DeviceScaleFactor) + " primary=" + (primary ? "1" : "0"));
        // Widened to 64 bits before adding, since a signed 32-bit position plus an unsigned 32-bit
        // width can exceed either type.
        const int64_t monitorRight = int64_t(m.Left) + m.Width;
        const int64_t monitorBottom = int64_t(m.Top) + m.Height;
        // The first monitor seeds the box, so the origin is not drawn in: one monitor at left 100,
        // width 800 gives 800, not 900. Monitors at left -1280, width 1280 and left 0, width 1920
        // give 1920 - (-1280) = 3200.
        if (i == 0 || m.Left < left)
            left = m.Left;
        if (i == 0 || m.Top < top)
            top = m.Top;
        if (i == 0 || monitorRight > right)
            right = monitorRight;
        if (i == 0 || monitorBottom > bottom)
            bottom = monitorBottom;
    }
    // An empty layout leaves an earlier request in place. Otherwise each side is clamped to
    // 64..8192, so 3200 passes and 10000 becomes 8192.
    if (pdu->NumMonitors > 0) {
        const std::lock_guard lock(self->m_mutex);
        self->m_requested = Size {int(std::clamp<int64_t>(right - left, 64, 8192)),
                                  int(std::clamp<int64_t>(bottom - top, 64, 8192))};
    }
    return CHANNEL_RC_OK;
}
