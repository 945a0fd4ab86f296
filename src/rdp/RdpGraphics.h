#pragma once

#include <freerdp/freerdp.h>

// The software renderer and the pointer shapes: FreeRDP draws into the frame surface, and
// finished paints, server resizes and pointer updates go to the session host.
namespace RdpGraphics {

BOOL postConnect(freerdp *instance);
// Protocol thread: shows the surface as one frame, with where it changed since the last one.
void publishFrame(rdpContext *context);

} // namespace RdpGraphics
