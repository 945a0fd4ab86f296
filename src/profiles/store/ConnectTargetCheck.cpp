#include "ConnectTargetCheck.h"

namespace {

bool hasSpaceOrControl(const QString &text)
{
    for (const QChar c : text) {
        if (c.isSpace() || c.category() == QChar::Other_Control
            || c.category() == QChar::Other_Format)
            return true;
    }
    return false;
}

} // namespace

QString connectTargetProblem(const Profile &profile)
{
    const QString host = profile.host.trimmed();
    const QString user = profile.username.trimmed();
    if (profile.name.trimmed().isEmpty())
        return QStringLiteral("Profile name is required.");
    if (host.isEmpty())
        return QStringLiteral("Host is required.");
    if (host.startsWith(QLatin1Char('-')) || host.contains(QLatin1Char('@'))
        || hasSpaceOrControl(profile.host))
        return QStringLiteral(
                "Host must not begin with \"-\" or contain \"@\", spaces or control characters.");
    if (profile.port < 1 || profile.port > 65535)
        return QStringLiteral("Port must be between 1 and 65535.");
    if ((profile.protocol == QLatin1String("SSH") || profile.protocol == QLatin1String("RDP"))
        && user.isEmpty())
        return QStringLiteral("Username is required for %1 profiles.").arg(profile.protocol);
    if (user.startsWith(QLatin1Char('-')) || hasSpaceOrControl(profile.username))
        return QStringLiteral(
                "Username must not begin with \"-\" or contain spaces or control characters.");
    return {};
}
