#pragma once

#include <freerdp/codecs.h>
#include <freerdp/settings.h>

// FreeRDP sizes its decoders' thread pools by the machine's cores, one pool per codec context,
// and a session holds several contexts: that makes dozens of threads and descriptors per tab.
// A session gets single-threaded decoders instead, and loses the H.264 contexts it never decodes
// with (the pipeline's surfaces keep one of their own each).
namespace RdpDecoderThreads {

// Before the connect: codec contexts created from these settings start no pools.
bool limit(rdpSettings *settings);
// After FreeRDP prepared a set of codecs: frees its H.264 context, which only the surfaces'
// own ones would be used in place of. FreeRDP runs on without one when it cannot make it.
void dropSharedH264(rdpCodecs *codecs);

} // namespace RdpDecoderThreads
