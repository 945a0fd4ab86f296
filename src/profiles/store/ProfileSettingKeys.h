#pragma once

#include "ProfileSettingKey.h"

// Every setting a profile can hold beyond its fixed fields. A new one gets its key here and its
// rule in ProfileSettingRules.cpp; the store, the export and the import need no change.
namespace ProfileSettingKeys {

using namespace Qt::StringLiterals;

// Hops in ssh's ProxyJump form, "user@host:port,…".
inline const ProfileSettingKey<QString> sshJumpHosts {"ssh.jumpHosts"_L1};
// The name of a stored SSH profile to connect through, instead of sshJumpHosts.
inline const ProfileSettingKey<QString> sshJumpProfile {"ssh.jumpProfile"_L1};
inline const ProfileSettingKey<bool> sshAgentForwarding {"ssh.agentForwarding"_L1, false};
inline const ProfileSettingKey<bool> sshX11Forwarding {"ssh.x11Forwarding"_L1, false};
inline const ProfileSettingKey<bool> sshCompression {"ssh.compression"_L1, false};
// "plain", "raw" or "off"; by default a session logs as the program's settings say.
inline const ProfileSettingKey<QString> sessionLog {"session.log"_L1, "default"_L1};

} // namespace ProfileSettingKeys
