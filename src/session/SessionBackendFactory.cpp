/*
 * Looks up the profile's session kind and has it make the backend without a surface, which a
 * Worker kind must accept.
 */
#include "SessionBackendFactory.h"

#include "SessionKind.h"
#include "SessionKinds.h"
#include "UnsupportedSessionBackend.h"

std::unique_ptr<SessionBackend> createSessionBackend(const Profile &profile)
{
    const SessionKind &kind = SessionKinds::forProfile(profile);
    if (kind.backendThread() != SessionKind::BackendThread::Worker)
        return std::make_unique<UnsupportedSessionBackend>(profile);
    return kind.createBackend(profile, nullptr);
}
