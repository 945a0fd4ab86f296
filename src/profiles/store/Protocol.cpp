/*
 * Converts between protocols and their texts; protocolFromText() compares against what
 * protocolText() returns, so the two directions cannot drift apart.
 */
#include "Protocol.h"

namespace {

// A new protocol must be added here too, or protocolFromText() will not find its text.
constexpr Protocol protocols[] = {Protocol::Ssh, Protocol::Rdp, Protocol::Vnc};

} // namespace

QString protocolText(Protocol protocol)
{
    switch (protocol) {
    case Protocol::Ssh:
        return QStringLiteral("SSH");
    case Protocol::Rdp:
        return QStringLiteral("RDP");
    case Protocol::Vnc:
        return QStringLiteral("VNC");
    }
    // Reached only by a value outside the enumeration, such as one cast from a number.
    return QStringLiteral("SSH");
}

std::optional<Protocol> protocolFromText(const QString &text)
{
    for (const Protocol protocol : protocols) {
        if (text.compare(protocolText(protocol), Qt::CaseInsensitive) == 0)
            return protocol;
    }
    return std::nullopt;
}
