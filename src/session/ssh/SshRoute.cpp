/*
 * Turns a profile's jump settings into one flat list of hops. resolve starts a recursion in
 * resolveInto that follows named jump profiles to the end of their chain and adds hops on the way
 * back, so the hop farthest down the chain comes first. The first failure writes its message into
 * the route and stops the recursion, and resolve then empties the hops. The lookup kept by
 * setStoredProfiles is shared by the whole process, and callers pass it to resolve themselves.
 */
#include "SshRoute.h"

#include "ProfileSettingKeys.h"
#include "SshJumpHosts.h"

#include <QStringList>

namespace {

SshRoute::Lookup &installedLookup()
{
    // Built empty on first use; until a lookup is installed, a profile that names a jump profile
    // fails to resolve.
    static SshRoute::Lookup lookup;
    return lookup;
}

bool resolveInto(const Profile &profile, const SshRoute::Lookup &lookup, QStringList &visited,
                 SshRoute &route)
{
    // An RDP profile's hops lead to the end of its tunnel; a jump profile is always SSH.
    const bool rdp = protocolFromText(profile.protocol) == Protocol::Rdp;
    const QString jumpProfile = profile.settings.value(rdp ? ProfileSettingKeys::rdpJumpProfile
                                                           : ProfileSettingKeys::sshJumpProfile);
    // A named jump profile wins: the typed list is not even read when both are set.
    if (!jumpProfile.isEmpty()) {
        // If A names B and B names A, visited grows from A to A, B and then meets A again, which
        // ends the recursion.
        if (visited.contains(jumpProfile)) {
            route.error = QStringLiteral("The jump host profiles lead in a circle back to \"%1\".")
                                  .arg(jumpProfile);
            return false;
        }
        visited << jumpProfile;
        const std::optional<Profile> through = lookup ? lookup(jumpProfile) : std::nullopt;
        if (!through) {
            route.error = QStringLiteral("The jump host profile \"%1\" does not exist.")
                                  .arg(jumpProfile);
            return false;
        }
        if (protocolFromText(through->protocol) != Protocol::Ssh) {
            route.error = QStringLiteral("The jump host profile \"%1\" is not an SSH profile.")
                                  .arg(jumpProfile);
            return false;
        }
        // Runs before this profile's own hop is added: a target through B, where B goes through C,
        // gets C, B.
        if (!resolveInto(*through, lookup, visited, route))
            return false;
        SshRouteHop hop;
        hop.user = through->username.trimmed();
        hop.host = through->host.trimmed();
        hop.port = through->port;
        hop.authMode = through->authMode;
        hop.keyPath = through->privateKeyPath.trimmed();
        hop.knownHostsPolicy = through->knownHostsPolicy;
        route.hops << hop;
    } else if (const QString typed = profile.settings.value(rdp ? ProfileSettingKeys::rdpJumpHosts
                                                                : ProfileSettingKeys::sshJumpHosts);
               !typed.isEmpty()) {
        const SshJumpHosts list = SshJumpHosts::parse(typed);
        if (!list.error.isEmpty()) {
            route.error = QStringLiteral("Jump hosts: %1.").arg(list.error);
            return false;
        }
        for (const SshJumpHop &jump : list.hops)
            route.hops << SshRouteHop {jump.user, jump.host, jump.port, {}, {}, {}};
    }
    // Checked at each level on the shared list, so hops from stored profiles and typed ones count
    // together: 8 pass, 9 fail.
    if (route.hops.size() > SshRoute::maxHops) {
        route.error
                = QStringLiteral("The route has more than %1 jump hosts.").arg(SshRoute::maxHops);
        return false;
    }
    return true;
}

} // namespace

SshRoute SshRoute::resolve(const Profile &profile, const Lookup &lookup)
{
    SshRoute route;
    QStringList visited {profile.name.trimmed()};
    if (!resolveInto(profile, lookup, visited, route))
        route.hops.clear();
    return route;
}

void SshRoute::setStoredProfiles(Lookup lookup)
{
    installedLookup() = std::move(lookup);
}

const SshRoute::Lookup &SshRoute::storedProfiles()
{
    return installedLookup();
}
