#pragma once

#include "Profile.h"

#include <QString>

#include <functional>
#include <optional>

struct rdp_settings;

// The profile's RD Gateway in FreeRDP's gateway settings: the gateway's host and port, when to
// use it, and its account (the session's unless the profile names another). A profile without
// one connects directly, whatever FreeRDP's defaults say.
namespace RdpGatewaySettings {

// Why the settings could not be made; none when they were.
[[nodiscard]] std::optional<QString> apply(rdp_settings *settings, const Profile &profile,
                                           const std::function<void(const QString &)> &log);

} // namespace RdpGatewaySettings
