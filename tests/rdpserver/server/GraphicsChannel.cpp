/*
 * Drives the graphics pipeline from the session loop: open() starts the channel, check() handles
 * incoming messages, and sendFrame() sends pixels once a capability set has been confirmed. A
 * frame is cut into tiles of at most 64 by 64 pixels, each planar-encoded into the shared m_tile
 * buffer and sent between a start and an end message. The surface is made on demand, whenever the
 * frame size differs from the one last set up.
 */
#include "GraphicsChannel.h"

#include "EventLog.h"

#include <freerdp/codec/color.h>
#include <winpr/synch.h>

#include <algorithm>

namespace {

// One id serves every surface, so createSurface() must delete the old surface before it makes the
// next.
constexpr UINT16 kSurfaceId = 1;
// The largest tile a client's planar decoder is prepared for.
constexpr int kTileSize = 64;

} // namespace

GraphicsChannel::GraphicsChannel(HANDLE channelManager, rdpContext *context)
    : m_context(rdpgfx_server_context_new(channelManager))
    // Raw planes: the run-length encoder of some FreeRDP releases (3.15) garbles tiles whose
    // colour changes part-way down, turning #ffff00 into #7f7f00.
    , m_planar(freerdp_bitmap_planar_context_new(PLANAR_FORMAT_HEADER_NA, kTileSize, kTileSize))
    , m_tile(size_t(kTileSize) * kTileSize * 4 + 1024)
{
    // The pipeline's planar tiles run top to bottom, unlike legacy bitmaps.
    if (m_planar)
        freerdp_planar_topdown_image(m_planar, TRUE);
    // A missing context or encoder is not reported here; open() checks for both.
    if (!m_context)
        return;
    m_context->custom = this;
    m_context->rdpcontext = context;
    m_context->CapsAdvertise = onCapsAdvertise;
    m_context->FrameAcknowledge = onFrameAcknowledge;
}

GraphicsChannel::~GraphicsChannel()
{
    if (m_context) {
        if (m_open)
            m_context->Close(m_context);
        rdpgfx_server_context_free(m_context);
    }
    freerdp_bitmap_planar_context_free(m_planar);
}

bool GraphicsChannel::open(std::string *error)
{
    if (!m_context || !m_planar) {
        *error = "cannot create the graphics pipeline channel";
        return false;
    }
    // TRUE tells the library that the caller handles the messages, so it starts no thread and
    // check() must be called regularly.
    if (!m_context->Initialize(m_context, TRUE) || !m_context->Open(m_context)) {
        *error = "cannot open the graphics pipeline channel";
        return false;
    }
    m_open = true;
    EventLog::line("GFX_OPENED");
    return true;
}

HANDLE GraphicsChannel::eventHandle() const
{
    // Null until open() has succeeded, so there is nothing to wait on before that.
    return m_open ? rdpgfx_server_get_event_handle(m_context) : nullptr;
}

bool GraphicsChannel::check()
{
    // The zero timeout only looks at the event, so the session loop is not held up. Having nothing
    // to read counts as success.
    if (!m_open || WaitForSingleObject(eventHandle(), 0) != WAIT_OBJECT_0)
        return true;
    return rdpgfx_server_handle_messages(m_context) == CHANNEL_RC_OK;
}

// Called from check() with the client's capability sets; the newest one is confirmed.
UINT GraphicsChannel::onCapsAdvertise(RdpgfxServerContext *context,
                                      const RDPGFX_CAPS_ADVERTISE_PDU *advertise)
{
    auto *self = context ? static_cast<GraphicsChannel *>(context->custom) : nullptr;
    if (!self || !advertise || advertise->capsSetCount == 0)
        return CHANNEL_RC_OK;
    RDPGFX_CAPSET chosen = advertise->capsSets[0];
    for (UINT16 i = 1; i < advertise->capsSetCount; ++i) {
        // The strict comparison keeps the earlier of two equal versions: 5, 9, 9 picks the first
        // 9.
        if (advertise->capsSets[i].version > chosen.version)
            chosen = advertise->capsSets[i];
    }
    // The message points at the local copy, which must stay alive until CapsConfirm returns.
    RDPGFX_CAPS_CONFIRM_PDU confirm = {&chosen};
    const UINT status = context->CapsConfirm(context, &confirm);
    if (status == CHANNEL_RC_OK) {
        // Opens the way for sendFrame(), and only after the confirmation went out without an
        // error.
        self->m_capsConfirmed = true;
        EventLog::line("GFX_CAPS count=" + std::to_string(advertise->capsSetCount)
                       + " version=" + EventLog::hex(chosen.version, 8)
                       + " flags=" + EventLog::hex(chosen.flags, 8));
    }
    return status;
}

// Called from check() for every frame the client has decoded.
UINT GraphicsChannel::onFrameAcknowledge(RdpgfxServerContext *,
                                         const RDPGFX_FRAME_ACKNOWLEDGE_PDU *acknowledge)
{
    if (acknowledge)
        EventLog::line("GFX_ACK frame=" + std::to_string(acknowledge->frameId));
    return CHANNEL_RC_OK;
}

// The surface message holds 16-bit sizes, so neither side may exceed 65535.
bool GraphicsChannel::createSurface(int width, int height, std::string *error)
{
    // Right and bottom are inclusive: a 1024 by 768 desktop ends at 1023, 767.
    MONITOR_DEF monitor = {0, 0, width - 1, height - 1, MONITOR_PRIMARY};
    RDPGFX_RESET_GRAPHICS_PDU reset = {UINT32(width), UINT32(height), 1, &monitor};
    RDPGFX_CREATE_SURFACE_PDU create
            = {kSurfaceId, UINT16(width), UINT16(height), GFX_PIXEL_FORMAT_XRGB_8888};
    RDPGFX_MAP_SURFACE_TO_OUTPUT_PDU map = {kSurfaceId, 0, 0, 0};
    // The size is 0 until the first surface exists, so the first call has nothing to delete.
    if (m_surfaceSize.first > 0) {
        RDPGFX_DELETE_SURFACE_PDU remove = {kSurfaceId};
        m_context->DeleteSurface(m_context, &remove);
    }
    // The steps run in this order and stop at the first failure, since a surface must exist before
    // it can be mapped.
    if (m_context->ResetGraphics(m_context, &reset) != CHANNEL_RC_OK
        || m_context->CreateSurface(m_context, &create) != CHANNEL_RC_OK
        || m_context->MapSurfaceToOutput(m_context, &map) != CHANNEL_RC_OK) {
        *error = "cannot set up the graphics surface";
        return false;
    }
    // Recorded only after every step succeeded, so a failed first setup is tried again by the next
    // frame.
    m_surfaceSize = {width, height};
    EventLog::line("GFX_SURFACE id=" + std::to_string(kSurfaceId)
                   + " width=" + std::to_string(width) + " height=" + std::to_string(height));
    return true;
}

bool GraphicsChannel::sendFrame(uint32_t sequence, const std::vector<uint8_t> &pixels, int width,
                                int height, int top, std::string *error)
{
    if (!m_capsConfirmed) {
        *error = "graphics pipeline not ready";
        return false;
    }
    if (m_surfaceSize != std::pair {width, height}) {
        if (!createSurface(width, height, error))
            return false;
        // A new surface holds nothing of earlier frames, so the unchanged rows have to be sent as
        // well.
        top = 0;
    }
    // Bytes per row, four to a pixel with no padding; `pixels` must hold `height` such rows.
    const size_t stride = size_t(width) * 4;
    RDPGFX_START_FRAME_PDU start = {0, sequence};
    if (m_context->StartFrame(m_context, &start) != CHANNEL_RC_OK) {
        *error = "cannot start a graphics frame";
        return false;
    }
    // The tile grid starts at `top`, not at a multiple of 64. At height 600, top 0 gives ten rows
    // of tiles, the last at y 576 with 24 rows, while top 584 gives a single strip of 16. A width
    // of 1000 ends in a tile of 40 columns.
    for (int y = top; y < height; y += kTileSize) {
        const int rows = std::min(kTileSize, height - y);
        for (int x = 0; x < width; x += kTileSize) {
            const int columns = std::min(kTileSize, width - x);
            // Goes in as the buffer's capacity, 64 * 64 * 4 + 1024 = 17408 bytes, and comes back
            // as the encoded length, so it is set afresh for each tile.
            UINT32 size = UINT32(m_tile.size());
            if (!freerdp_bitmap_compress_planar(m_planar,
                                                pixels.data() + size_t(y) * stride + size_t(x) * 4,
                                                PIXEL_FORMAT_BGRX32, UINT32(columns), UINT32(rows),
                                                UINT32(stride), m_tile.data(), &size)) {
                *error = "cannot encode a planar tile";
                return false;
            }
            RDPGFX_SURFACE_COMMAND command = {};
            command.surfaceId = kSurfaceId;
            command.codecId = RDPGFX_CODECID_PLANAR;
            command.format = PIXEL_FORMAT_BGRX32;
            command.left = UINT32(x);
            command.top = UINT32(y);
            // Unlike the monitor's edges, right and bottom are exclusive: a full tile at x 64 has
            // right 128.
            command.right = UINT32(x + columns);
            command.bottom = UINT32(y + rows);
            command.width = UINT32(columns);
            command.height = UINT32(rows);
            command.length = size;
            // The next tile overwrites this buffer, so SurfaceCommand must be done with the bytes
            // when it returns.
            command.data = m_tile.data();
            if (m_context->SurfaceCommand(m_context, &command) != CHANNEL_RC_OK) {
                *error = "cannot send a graphics surface command";
                return false;
            }
        }
    }
    // Carries the same id as the start message; the client's acknowledgement is printed by frame
    // id.
    RDPGFX_END_FRAME_PDU end = {sequence};
    if (m_context->EndFrame(m_context, &end) != CHANNEL_RC_OK) {
        *error = "cannot end a graphics frame";
        return false;
    }
    return true;
}
