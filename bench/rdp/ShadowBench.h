#pragma once

#include <QString>

// Runs against FreeRDP's shadow server sharing an Xvfb screen.
namespace ShadowBench {

// Kestrune's tab and xfreerdp3 in turn on a still screen: what each costs while nothing changes.
bool runIdle(const QString &workDirectory, int seconds);
// Several tabs on the server at once, each decoding the clock: the threads, descriptors and
// memory each one adds to the process.
bool runTabs(const QString &workDirectory, int tabs);

} // namespace ShadowBench
