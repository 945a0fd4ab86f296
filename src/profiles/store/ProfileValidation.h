#pragma once

#include "Profile.h"

#include <QString>

// Who checks a profile: each keeps its own wording for the same rules.
enum class ProfileCheck {
    // The store, and the dialog before it hands a profile to the store.
    Save,
    // A session tab before it starts a connection.
    Connect,
    // The RDP backend, the last step before the network.
    RdpConnect,
    // The ssh command line, for a tab or to be copied: what Connect checks for SSH, where a
    // missing user name leaves ssh to use the local one.
    SshCommand,
};

// What keeps a host or user name from reaching a program as a single argument. White space goes
// before the "-" test, so that " -oProxyCommand=id" reads as the option it would become once
// trimmed; white space, control and format characters have no place in either name anyway.
enum class NameHazard { None, ReadsAsOption, SpaceOrControl };

[[nodiscard]] NameHazard nameHazard(const QString &name);

// Why the profile may not be saved or connected; empty when it may.
[[nodiscard]] QString profileProblem(const Profile &profile, ProfileCheck check);
// The same, for a profile whose missing user name is asked for when it connects.
[[nodiscard]] QString profileProblemBesidesUser(const Profile &profile, ProfileCheck check);

// Why a user name that comes from outside, such as a file or a prompt, cannot reach an RDP
// connection; empty when it can. Windows user names may hold blanks, so only the option half of
// the name rule applies to them.
[[nodiscard]] QString rdpUserProblem(const QString &user, const QString &domain = QString());

// Whether a host name or address (IPv6 without its brackets) may reach the ssh command line as a
// destination of its own, a jump host or a forward's end.
[[nodiscard]] bool isSafeSshHost(const QString &host);
// Whether a user name may reach the ssh command line, in any position.
[[nodiscard]] bool isSafeSshUser(const QString &user);
