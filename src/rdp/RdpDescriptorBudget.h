#pragma once

#include <QString>

// Whether the process has descriptors to spare for one more RDP session. Running out inside
// FreeRDP is not survivable (a half-made thread pool, a thread without its event), and Qt ends
// the process when a new thread finds no descriptor for its event loop; so a session that would
// not fit is refused before it starts, with room left for the rest of the program.
namespace RdpDescriptorBudget {

// Twice what a session with the graphics pipeline was seen to hold: about 18, and one more for
// each core, which FreeRDP's H.264 decoder starts a thread for.
qint64 perSession();

// Empty when a session fits or the counts cannot be read; otherwise why it does not.
QString shortage(qint64 needed = perSession());

} // namespace RdpDescriptorBudget
