/*
 * Reads a comma-separated list of jump hosts into hops and writes it back. parse() takes user,
 * host and port from each piece in turn and stops at the first bad one, so a result holds either
 * hops or an error, not both.
 */
#include "SshJumpHosts.h"

#include "ProfileValidation.h"
#include "SshHostPort.h"

#include <QStringList>

namespace {

QString hopProblem(const QString &hop)
{
    return QStringLiteral("\"%1\" is not a host of the form user@host:port").arg(hop.left(80));
}

} // namespace

// User "u", host "::1" and port 2222 give "u@[::1]:2222"; an empty user or a port of 0 is left
// out.
QString SshJumpHop::text() const
{
    QString result = SshHostPort::bracketed(host);
    if (!user.isEmpty())
        result.prepend(user + QLatin1Char('@'));
    if (port > 0)
        result += QLatin1Char(':') + QString::number(port);
    return result;
}

SshJumpHosts SshJumpHosts::parse(const QString &text)
{
    SshJumpHosts result;
    const QStringList pieces = text.split(QLatin1Char(','));
    if (text.trimmed().isEmpty()) {
        result.error = QStringLiteral("no host given");
        return result;
    }
    if (pieces.size() > maxHops) {
        result.error = QStringLiteral("more than %1 hosts").arg(maxHops);
        return result;
    }
    for (const QString &piece : pieces) {
        QString hop = piece.trimmed();
        // Kept as typed, so that an error quotes the prefix and the user as well.
        const QString written = hop;
        if (hop.startsWith(QLatin1String("ssh://")))
            hop = hop.mid(6);
        SshJumpHop parsed;
        const qsizetype at = hop.indexOf(QLatin1Char('@'));
        if (at >= 0) {
            parsed.user = hop.left(at);
            hop = hop.mid(at + 1);
            if (!isSafeSshUser(parsed.user)) {
                result.hops.clear();
                result.error = hopProblem(written);
                return result;
            }
        }
        bool ok = false;
        QStringList parts = SshHostPort::split(hop, &ok);
        // A bare IPv6 address has colons of its own and no port.
        if (ok && parts.size() > 2 && !hop.startsWith(QLatin1Char('[')))
            parts = {hop};
        if (ok && parts.size() == 2) {
            parsed.port = SshHostPort::port(parts.at(1));
            // A written port must be valid: "host:" gives 0 and fails, which leaves 0 to mean that
            // no port was written.
            ok = parsed.port > 0;
        }
        if (ok && parts.size() <= 2)
            parsed.host = parts.constFirst();
        if (!ok || parts.size() > 2 || !isSafeSshHost(parsed.host)) {
            // Hops already read are dropped, so that a caller cannot use half a list.
            result.hops.clear();
            result.error = hopProblem(written);
            return result;
        }
        result.hops << parsed;
    }
    return result;
}

QString SshJumpHosts::text() const
{
    QStringList parts;
    for (const SshJumpHop &hop : hops)
        parts << hop.text();
    return parts.join(QLatin1Char(','));
}
