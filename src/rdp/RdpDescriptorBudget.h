#pragma once

#include <QString>

// Whether the process has descriptors to spare for one more RDP session. Running out inside
// FreeRDP is not survivable (a half-made thread pool, a thread without its event), and Qt ends
// the process when a new thread finds no descriptor for its event loop; so a session that would
// not fit is refused before it starts, with room left for the rest of the program.
namespace RdpDescriptorBudget {

// A session with the graphics pipeline holds about 30; the rest is room for its surfaces.
constexpr qint64 kPerSession = 64;

// Empty when a session fits or the counts cannot be read; otherwise why it does not.
QString shortage(qint64 needed = kPerSession);

} // namespace RdpDescriptorBudget
