#pragma once

#include <QString>

#include <optional>

// The protocols a profile can name. A profile keeps the text it was given (an import checks and
// shows it as it came); everything that decides by protocol reads it through protocolFromText().
enum class Protocol { Ssh, Rdp, Vnc };

// The text a store writes for the protocol.
QString protocolText(Protocol protocol);
// The protocol a text names, ignoring case; none for any other text, blanks around it included.
std::optional<Protocol> protocolFromText(const QString &text);
