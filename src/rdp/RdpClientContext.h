#pragma once

#include <freerdp/freerdp.h>
#include <freerdp/transport_io.h>

class RdpClipboard;
struct RdpDeviceOptions;
class RdpDisplayControl;
class RdpFrameGate;
class RdpFrameSurface;
class RdpServerWatch;
class RdpSessionHost;

// What a context answers to FreeRDP's callbacks: the host, the channel objects to attach, and
// the frame path's own state.
struct RdpContextOwner
{
    RdpSessionHost *host = nullptr;
    RdpDisplayControl *displayControl = nullptr;
    RdpClipboard *clipboard = nullptr;
    // Protocol thread only.
    RdpServerWatch *serverWatch = nullptr;
    RdpFrameGate *frameGate = nullptr;
    RdpFrameSurface *frameSurface = nullptr;
    // The session's own choices, fixed for its life; read by the channels' threads.
    const RdpDeviceOptions *devices = nullptr;
};

// FreeRDP allocates this in place of its own context (ContextSize), so every callback can find
// the backend that owns the instance.
struct RdpClientContext
{
    rdpContext context;
    RdpContextOwner owner;
    // FreeRDP's own PDU reader, which RdpTransportTap's reader calls.
    pTransportRWFkt readPdu;
    // What the event log has said about how frames arrive. FreeRDP zeroes the context.
    bool graphicsPathLogged;
    UINT32 graphicsCodecsLogged;
    UINT64 firstBitmapMs;
};

inline RdpClientContext *rdpClientOf(rdpContext *context)
{
    return reinterpret_cast<RdpClientContext *>(context);
}

inline const RdpContextOwner *rdpOwnerOf(const rdpContext *context)
{
    return context ? &reinterpret_cast<const RdpClientContext *>(context)->owner : nullptr;
}

inline RdpSessionHost *rdpHostOf(const rdpContext *context)
{
    const RdpContextOwner *owner = rdpOwnerOf(context);
    return owner ? owner->host : nullptr;
}

inline RdpSessionHost *rdpHostOf(const freerdp *instance)
{
    return instance ? rdpHostOf(instance->context) : nullptr;
}
