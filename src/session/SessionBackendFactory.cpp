#include "SessionBackendFactory.h"

#include "RdpSessionBackend.h"
#include "UnsupportedSessionBackend.h"

std::unique_ptr<SessionBackend> createSessionBackend(const Profile &profile)
{
    if (protocolFromText(profile.protocol) == Protocol::Rdp)
        return std::make_unique<RdpSessionBackend>(profile);
    return std::make_unique<UnsupportedSessionBackend>(profile);
}
