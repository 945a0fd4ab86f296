#pragma once

#include <QString>

// Runs against FreeRDP's shadow server sharing an Xvfb screen: Kestrune's tab and xfreerdp3 on
// the same server, on a still screen and with a clock and scrolling text, printing the figures.
namespace ShadowBench {

bool run(const QString &workDirectory, int lagSeconds, int idleSeconds);
// Both clients at once through the graphics pipeline, on a screen redrawn every frame: frames,
// CPU and bytes of each.
bool runGraphics(const QString &workDirectory, int seconds);
// Several tabs on the server at once, each decoding the clock: the threads, descriptors and
// memory each one adds to the process.
bool runTabs(const QString &workDirectory, int tabs);

} // namespace ShadowBench
