#pragma once

#include "Profile.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

// One hop on the way to an SSH target, with what its own ssh needs to log in.
struct SshRouteHop
{
    QString user;
    QString host;
    // 0: ssh's choice.
    int port = 0;
    // Empty: as the target's (a hop of a typed list); else the stored jump profile's.
    QString authMode;
    QString keyPath;
    QString knownHostsPolicy;
};

// The hops a profile connects through, first hop first: its typed jump host list, or the stored
// profile it names together with that profile's own hops. For an RDP profile the last hop is
// the SSH host its tunnel ends at.
struct SshRoute
{
    using Lookup = std::function<std::optional<Profile>(const QString &name)>;
    static constexpr int maxHops = 8;

    QList<SshRouteHop> hops;
    // Why the route cannot be followed; empty when hops holds it.
    QString error;

    [[nodiscard]] bool isValid() const { return error.isEmpty(); }

    // lookup finds stored profiles by exact name; without one a named profile is an error.
    [[nodiscard]] static SshRoute resolve(const Profile &profile, const Lookup &lookup);

    // The stored profiles of the window, for the sessions it opens. Set once by the window that
    // owns the store, before any session connects; the store is read on the GUI thread only.
    static void setStoredProfiles(Lookup lookup);
    [[nodiscard]] static const Lookup &storedProfiles();
};
