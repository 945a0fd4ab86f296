#pragma once

#include <freerdp/freerdp.h>

#include <string>

// The auto-reconnect cookie a server hands a client after its log-on, and the check of the one a
// reconnecting client sends back. One cookie per server process, so a client that comes back to
// the same server after a drop can be recognised.
namespace AutoReconnectCookie {

// Sends the cookie in a save-session-info PDU; prints ARC_SENT.
bool send(freerdp_peer *peer);
// The ARC_RECEIVED line for the cookie in the client's info packet; empty when it sent none.
std::string received(const rdpSettings *settings);

} // namespace AutoReconnectCookie
