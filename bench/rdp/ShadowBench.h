#pragma once

#include <QString>

// Runs against FreeRDP's shadow server sharing an Xvfb screen: Kestrune's tab and xfreerdp3 on
// the same server, on a still screen and with a clock and scrolling text, printing the figures.
namespace ShadowBench {

bool run(const QString &workDirectory, int lagSeconds, int idleSeconds);

} // namespace ShadowBench
