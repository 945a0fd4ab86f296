#pragma once

#include <freerdp/codecs.h>
#include <freerdp/settings.h>

#include <functional>

// FreeRDP sizes its decoders' thread pools by the machine's cores, one pool per codec context,
// and a session holds several: that made dozens of threads and descriptors per tab. A session's
// decoders get no pools, and it loses the H.264 contexts it never decodes with (the pipeline's
// surfaces keep one of their own each). FreeRDP reads the same flag for the clipboard channel,
// which should keep its own thread, so the flag is set only while codecs are made.
namespace RdpDecoderThreads {

// Before the connect makes the session's codecs.
bool limit(rdpSettings *settings);
// After them, before the channels start.
bool release(rdpSettings *settings);
// Runs make with the flag set, on the protocol thread, where FreeRDP also reads it.
bool withoutPools(rdpSettings *settings, const std::function<bool()> &make);
// After FreeRDP prepared a set of codecs: frees its H.264 context, which nothing uses in place of
// the surfaces' own. FreeRDP runs on without one when it cannot make it.
void dropSharedH264(rdpCodecs *codecs);

} // namespace RdpDecoderThreads
