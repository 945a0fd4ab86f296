#pragma once

#include <freerdp/freerdp.h>

// The software renderer and the pointer shapes: turns finished paints into frameUpdated, server
// resizes into remoteDesktopSizeChanged and pointer updates into the three cursor signals.
namespace RdpGraphics {

BOOL postConnect(freerdp *instance);
// Protocol thread: emits the surface as one frame, with where it changed since the last one.
void publishFrame(rdpContext *context);

} // namespace RdpGraphics
