#pragma once

#include "RdpDeviceOptions.h"

#include <freerdp/freerdp.h>

#include <functional>
#include <optional>

// Turns a profile's device choices into FreeRDP settings and channel requests, before the
// connect. The channels asked for here are loaded by RdpChannels::loadChannels.
namespace RdpDeviceSettings {

struct Refusal
{
    QString display;
    QString raw;
};

// Fails (and sets nothing further) when a shared folder cannot be lent.
[[nodiscard]] std::optional<Refusal> apply(rdpSettings *settings, const RdpDeviceOptions &options,
                                           const std::function<void(const QString &)> &log);

// The static channels apply() may ask for, in the order they are loaded.
inline constexpr const char *kStaticChannels[] = {"rdpsnd", "rdpdr"};

} // namespace RdpDeviceSettings
