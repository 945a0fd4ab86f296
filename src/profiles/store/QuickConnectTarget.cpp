#include "QuickConnectTarget.h"

#include "Profile.h"
#include "SessionLink.h"

QuickConnectTarget QuickConnectTarget::parse(const QString &text, const QString &protocol)
{
    QuickConnectTarget target;
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) {
        target.error = QStringLiteral("Enter a host, user@host:port, or an ssh:// or rdp:// link.");
        return target;
    }

    QString link = trimmed;
    if (!SessionLink::looksLikeLink(trimmed)) {
        const QString canonical = normalizeProtocol(protocol);
        const std::optional<Protocol> chosen = protocolFromText(canonical);
        if (chosen != Protocol::Ssh && chosen != Protocol::Rdp) {
            target.error = QStringLiteral("Quick connect opens SSH and RDP sessions.");
            return target;
        }
        link = canonical.toLower() + QStringLiteral("://") + trimmed;
    }
    // One reading and one check of targets for links, the command line and this field; the
    // check is the stored profiles' own.
    const SessionLink parsed = SessionLink::parse(link);
    target.profile = parsed.profile;
    target.error = parsed.error;
    return target;
}
