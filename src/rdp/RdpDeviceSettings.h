#pragma once

#include "RdpDeviceOptions.h"
#include "RdpMonitorLayout.h"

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

// Runs after the connection settings, whose desktop size and scale it may replace. Fails (and
// sets nothing further) when a shared folder cannot be lent.
[[nodiscard]] std::optional<Refusal> apply(rdpSettings *settings, const RdpDeviceOptions &options,
                                           const RdpMonitorLayout &layout,
                                           const std::function<void(const QString &)> &log);

// The scale percents the remote side is told: the profile's, else the local screen's.
int desktopScalePercent(const RdpDeviceOptions &options, int localPercent);
int deviceScalePercent(const RdpDeviceOptions &options, int localPercent);

// The static channels apply() may ask for, in the order they are loaded.
inline constexpr const char *kStaticChannels[] = {"rdpsnd", "rdpdr"};

} // namespace RdpDeviceSettings
