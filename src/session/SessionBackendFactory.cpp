/*
 * Matches the protocol name in any letter case; whatever is not RDP gets
 * UnsupportedSessionBackend, so the result is never null.
 */
#include "SessionBackendFactory.h"

#include "RdpSessionBackend.h"
#include "UnsupportedSessionBackend.h"

std::unique_ptr<SessionBackend> createSessionBackend(const Profile &profile)
{
    if (profile.protocol.compare(QLatin1String("RDP"), Qt::CaseInsensitive) == 0)
        return std::make_unique<RdpSessionBackend>(profile);
    return std::make_unique<UnsupportedSessionBackend>(profile);
}
