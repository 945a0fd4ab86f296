#pragma once

#include "RdpDeviceOptions.h"

#include <QStringList>

// The device and display choices of a profile in words, one line each, as the tab menu shows
// them.
namespace RdpDeviceSummary {

QString sound(RdpDeviceOptions::Sound sound);
QString monitors(const RdpDeviceOptions &options);
QStringList lines(const RdpDeviceOptions &options);

} // namespace RdpDeviceSummary
