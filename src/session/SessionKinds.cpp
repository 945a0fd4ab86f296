/*
 * Maps protocols to the kinds that serve them and hands out references that tabs hold on to. A
 * profile always gets a kind.
 */
#include "SessionKinds.h"

#include "FallbackSessionKind.h"

#include <map>

namespace {

std::map<Protocol, std::unique_ptr<SessionKind>> &registered()
{
    static std::map<Protocol, std::unique_ptr<SessionKind>> kinds;
    return kinds;
}

} // namespace

namespace SessionKinds {

void add(Protocol protocol, std::unique_ptr<SessionKind> kind)
{
    // Destroys a kind registered earlier, which would leave references handed out by forProfile()
    // dangling.
    registered()[protocol] = std::move(kind);
}

const SessionKind &forProfile(const Profile &profile)
{
    static const FallbackSessionKind fallback;
    const std::optional<Protocol> protocol = protocolFromText(profile.protocol);
    if (!protocol)
        return fallback;
    const auto found = registered().find(*protocol);
    if (found == registered().end())
        return fallback;
    return *found->second;
}

} // namespace SessionKinds
