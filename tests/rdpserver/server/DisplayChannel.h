#pragma once

#include <freerdp/server/disp.h>

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

struct ServerOptions;

// The server end of the display-control channel. Layouts may arrive on the channel's own
// thread, so the wanted size is handed to the session loop under a lock.
class DisplayChannel
{
public:
    struct Size
    {
        int width;
        int height;
    };

    DisplayChannel(HANDLE channelManager, rdpContext *context, const ServerOptions &options);
    ~DisplayChannel();
    DisplayChannel(const DisplayChannel &) = delete;
    DisplayChannel &operator=(const DisplayChannel &) = delete;

    bool open(std::string *error);
    // The client's answer to the channel's creation; only then may anything be sent.
    void channelCreated(uint32_t channelId, bool accepted);
    // Sends the capabilities once their delay is over; call from the session loop.
    void poll();
    bool sendCapabilities(std::string *error);
    std::optional<Size> takeRequestedSize();

private:
    static BOOL onChannelIdAssigned(DispServerContext *context, UINT32 channelId);
    static UINT onMonitorLayout(DispServerContext *context,
                                const DISPLAY_CONTROL_MONITOR_LAYOUT_PDU *pdu);

    DispServerContext *m_context = nullptr;
    bool m_open = false;
    bool m_ready = false;
    std::optional<uint32_t> m_channelId;
    bool m_capabilitiesSent = false;
    int m_delayMs = 0;
    std::chrono::steady_clock::time_point m_openedAt;
    std::mutex m_mutex;
    std::optional<Size> m_requested;
};
