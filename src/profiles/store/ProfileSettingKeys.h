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
// Forward specs as ssh's -L, -R and -D take them, one a line.
inline const ProfileSettingKey<QStringList> sshLocalForwards {"ssh.localForwards"_L1};
inline const ProfileSettingKey<QStringList> sshRemoteForwards {"ssh.remoteForwards"_L1};
inline const ProfileSettingKey<QStringList> sshDynamicForwards {"ssh.dynamicForwards"_L1};
// Extra "-o" options from a short list, "Name=value" one a line.
inline const ProfileSettingKey<QStringList> sshOptions {"ssh.options"_L1};

// An RDP profile reached through an SSH tunnel: hops as in sshJumpHosts, the last one the host
// the tunnel ends at, or a stored SSH profile to tunnel through.
inline const ProfileSettingKey<QString> rdpJumpHosts {"rdp.jumpHosts"_L1};
inline const ProfileSettingKey<QString> rdpJumpProfile {"rdp.jumpProfile"_L1};

// An RD Gateway the RDP connection goes through: its host and port, when to use it ("always",
// "detect" for when the server cannot be reached directly, "never"), and its account unless
// the session's is used for it too.
inline const ProfileSettingKey<QString> rdpGatewayHost {"rdp.gatewayHost"_L1};
inline const ProfileSettingKey<int> rdpGatewayPort {"rdp.gatewayPort"_L1, 443};
inline const ProfileSettingKey<QString> rdpGatewayUsage {"rdp.gatewayUsage"_L1, "always"_L1};
inline const ProfileSettingKey<bool> rdpGatewaySameCredentials {"rdp.gatewaySameCredentials"_L1,
                                                                true};
inline const ProfileSettingKey<QString> rdpGatewayUser {"rdp.gatewayUser"_L1};
inline const ProfileSettingKey<QString> rdpGatewayDomain {"rdp.gatewayDomain"_L1};

// "plain", "raw" or "off"; by default a session logs as the program's settings say.
inline const ProfileSettingKey<QString> sessionLog {"session.log"_L1, "default"_L1};

// RDP: what the session brings from this computer.
// "local" (the default), "remote" or "off".
inline const ProfileSettingKey<QString> rdpSound {"rdp.sound"_L1, u"local"_s};
inline const ProfileSettingKey<bool> rdpMicrophone {"rdp.microphone"_L1, false};
// Shared folders: a JSON array of {"path", "name", "readOnly"}; a path may start with "~".
inline const ProfileSettingKey<QString> rdpFolders {"rdp.folders"_L1};
// "window" (the default), "fullscreen", "all" or "chosen" (rdpChosenMonitors).
inline const ProfileSettingKey<QString> rdpMonitors {"rdp.monitors"_L1, u"window"_s};
// Indexes of the local screens, "0,2".
inline const ProfileSettingKey<QString> rdpChosenMonitors {"rdp.chosenMonitors"_L1};
// "WxH"; empty: the remote desktop follows the window.
inline const ProfileSettingKey<QString> rdpResolution {"rdp.resolution"_L1};
inline const ProfileSettingKey<int> rdpColorDepth {"rdp.colorDepth"_L1, 32};
// Which codecs the graphics pipeline offers: "automatic", "avc444", "avc420", "progressive" or
// "none" (plain bitmap updates).
inline const ProfileSettingKey<QString> rdpCodecs {"rdp.codecs"_L1, "automatic"_L1};
// Percent; 0 follows the local screen.
inline const ProfileSettingKey<int> rdpDesktopScale {"rdp.desktopScale"_L1, 0};
inline const ProfileSettingKey<int> rdpDeviceScale {"rdp.deviceScale"_L1, 0};

} // namespace ProfileSettingKeys
