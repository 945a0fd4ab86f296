#pragma once

#include <QString>

// Whether this computer has a sound server that FreeRDP's PulseAudio back end can reach
// (PulseAudio itself, or PipeWire serving its protocol). Probes the socket libpulse would use,
// without loading libpulse.
namespace RdpSoundServer {

// The unix socket the first entry of PULSE_SERVER names, else the per-user one; empty when the
// server is named by a network address.
QString socketPath();
[[nodiscard]] bool isRunning();

} // namespace RdpSoundServer
