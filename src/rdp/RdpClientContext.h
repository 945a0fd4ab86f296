#pragma once

#include <freerdp/freerdp.h>

class RdpSessionBackend;

// FreeRDP allocates this in place of its own context (ContextSize), so every callback can find
// the backend that owns the instance.
struct RdpClientContext
{
    rdpContext context;
    RdpSessionBackend *backend;
};

inline RdpSessionBackend *rdpBackendOf(const rdpContext *context)
{
    return context ? reinterpret_cast<const RdpClientContext *>(context)->backend : nullptr;
}

inline RdpSessionBackend *rdpBackendOf(const freerdp *instance)
{
    return instance ? rdpBackendOf(instance->context) : nullptr;
}
