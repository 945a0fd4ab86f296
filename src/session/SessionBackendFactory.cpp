#include "SessionBackendFactory.h"

#include "UnsupportedSessionBackend.h"

std::unique_ptr<SessionBackend> createSessionBackend(const Profile &profile)
{
    return std::make_unique<UnsupportedSessionBackend>(profile);
}
