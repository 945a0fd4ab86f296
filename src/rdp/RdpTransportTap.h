#pragma once

#include <freerdp/freerdp.h>

// Tells the context's server watch of every PDU that comes from the server, by wrapping
// FreeRDP's transport reader.
namespace RdpTransportTap {

// Protocol thread, once the context exists; again after FreeRDP may have replaced its transport.
bool install(rdpContext *context);

} // namespace RdpTransportTap
