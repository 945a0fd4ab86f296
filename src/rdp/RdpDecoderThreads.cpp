#include "RdpDecoderThreads.h"

#include <freerdp/codec/h264.h>

namespace RdpDecoderThreads {

bool limit(rdpSettings *settings)
{
    return freerdp_settings_set_uint32(settings, FreeRDP_ThreadingFlags,
                                       THREADING_FLAGS_DISABLE_THREADS);
}

bool release(rdpSettings *settings)
{
    return freerdp_settings_set_uint32(settings, FreeRDP_ThreadingFlags, 0);
}

bool withoutPools(rdpSettings *settings, const std::function<bool()> &make)
{
    const UINT32 before = freerdp_settings_get_uint32(settings, FreeRDP_ThreadingFlags);
    if (!limit(settings))
        return make();
    const bool made = make();
    freerdp_settings_set_uint32(settings, FreeRDP_ThreadingFlags, before);
    return made;
}

void dropSharedH264(rdpCodecs *codecs)
{
    if (!codecs || !codecs->h264)
        return;
    h264_context_free(codecs->h264);
    codecs->h264 = nullptr;
}

} // namespace RdpDecoderThreads
