#pragma once

#include <freerdp/codec/planar.h>
#include <freerdp/server/rdpgfx.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// The server end of the graphics pipeline: confirms one of the client's capability sets, then
// sends frames as planar-coded tiles on one surface mapped to the whole desktop. Its messages
// are handled on the session loop (no thread of its own), so nothing here needs a lock.
class GraphicsChannel
{
public:
    GraphicsChannel(HANDLE channelManager, rdpContext *context);
    ~GraphicsChannel();
    GraphicsChannel(const GraphicsChannel &) = delete;
    GraphicsChannel &operator=(const GraphicsChannel &) = delete;

    bool open(std::string *error);
    HANDLE eventHandle() const;
    // Reads what the client sent; false when the channel failed.
    bool check();
    // Capabilities confirmed: frames may go this way.
    bool isReady() const { return m_capsConfirmed; }
    // Sends one frame of BGRX rows, top row first; the rows from `top` on changed. A new
    // desktop size first gets a surface of its own and is sent whole.
    bool sendFrame(uint32_t sequence, const std::vector<uint8_t> &pixels, int width, int height,
                   int top, std::string *error);

private:
    static UINT onCapsAdvertise(RdpgfxServerContext *context,
                                const RDPGFX_CAPS_ADVERTISE_PDU *advertise);
    static UINT onFrameAcknowledge(RdpgfxServerContext *context,
                                   const RDPGFX_FRAME_ACKNOWLEDGE_PDU *acknowledge);
    bool createSurface(int width, int height, std::string *error);

    RdpgfxServerContext *m_context = nullptr;
    BITMAP_PLANAR_CONTEXT *m_planar = nullptr;
    bool m_open = false;
    bool m_capsConfirmed = false;
    std::pair<int, int> m_surfaceSize {0, 0};
    std::vector<uint8_t> m_tile;
};
