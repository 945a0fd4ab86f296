#include "SessionLink.h"

#include "ConnectTargetCheck.h"

#include <QHostAddress>
#include <QUrl>

#ifdef Q_OS_UNIX
#include <pwd.h>
#include <unistd.h>
#endif

namespace {

const QLatin1String schemeSeparator("://");

// The profile of a failed link stays default-constructed, so error has to be looked at first.
SessionLink failure(const QString &error)
{
    SessionLink link;
    link.error = error;
    return link;
}

// Applied after the link is split, so an encoded separator stays part of a name: "a%40b@host"
// gives the user "a@b".
QString decoded(const QString &text)
{
    return QUrl::fromPercentEncoding(text.toUtf8());
}

} // namespace

// The passwd entry belongs to the C library, so the name is copied out at once. A user id without
// an entry falls through to USERNAME, which is also the source outside Unix.
QString SessionLink::defaultUserName()
{
#ifdef Q_OS_UNIX
    if (const passwd *entry = getpwuid(getuid()))
        return QString::fromLocal8Bit(entry->pw_name);
#endif
    return qEnvironmentVariable("USERNAME");
}

bool SessionLink::looksLikeLink(const QString &text)
{
    const int separator = text.indexOf(schemeSeparator);
    // Below 1 covers both a missing separator (-1) and an empty scheme (0).
    if (separator < 1)
        return false;
    for (const QChar c : text.left(separator)) {
        if (!c.isLetterOrNumber() && c != QLatin1Char('+') && c != QLatin1Char('-')
            && c != QLatin1Char('.'))
            return false;
    }
    return true;
}

SessionLink SessionLink::parse(const QString &text)
{
    const int separator = text.indexOf(schemeSeparator);
    const QString scheme = separator < 0 ? QString() : text.left(separator).toLower();
    Profile profile;
    if (scheme == QLatin1String("ssh")) {
        profile.protocol = protocolText(Protocol::Ssh);
        profile.port = 22;
    } else if (scheme == QLatin1String("rdp")) {
        profile.protocol = protocolText(Protocol::Rdp);
        profile.port = 3389;
    } else {
        return failure(QStringLiteral("Unsupported link: %1 (Kestrune opens ssh:// and rdp:// "
                                      "links).")
                               .arg(text.left(separator)));
    }

    const QString rest = text.mid(separator + schemeSeparator.size());
    qsizetype authorityEnd = rest.size();
    for (const QChar end : {QLatin1Char('/'), QLatin1Char('?'), QLatin1Char('#')}) {
        const qsizetype at = rest.indexOf(end);
        if (at >= 0)
            authorityEnd = std::min(authorityEnd, at);
    }
    const QString tail = rest.mid(authorityEnd);
    if (!tail.isEmpty() && tail != QLatin1String("/"))
        return failure(QStringLiteral("An %1 link holds only [user@]host[:port], nothing after it.")
                               .arg(scheme));
    const QString authority = rest.left(authorityEnd);

    const qsizetype at = authority.indexOf(QLatin1Char('@'));
    const QString userPart = at < 0 ? QString() : authority.left(at);
    const QString hostPort = authority.mid(at + 1);
    // Also when encoded: "root%3Asecret" is the user "root" and the password "secret".
    if (decoded(userPart).contains(QLatin1Char(':')))
        return failure(QStringLiteral("Links must not hold a password; Kestrune asks for it when "
                                      "connecting."));

    QString host;
    QString portText;
    bool portGiven = false;
    if (hostPort.startsWith(QLatin1Char('['))) {
        const qsizetype close = hostPort.indexOf(QLatin1Char(']'));
        if (close < 0)
            return failure(QStringLiteral("The IPv6 address in %1 lacks its closing \"]\".")
                                   .arg(scheme + schemeSeparator));
        host = hostPort.mid(1, close - 1);
        if (QHostAddress(host).protocol() != QAbstractSocket::IPv6Protocol)
            return failure(QStringLiteral("Only an IPv6 address goes in brackets."));
        const QString after = hostPort.mid(close + 1);
        if (!after.isEmpty()) {
            if (!after.startsWith(QLatin1Char(':')))
                return failure(QStringLiteral("Only \":port\" may follow the IPv6 address."));
            portGiven = true;
            portText = after.mid(1);
        }
    } else {
        if (hostPort.count(QLatin1Char(':')) > 1)
            return failure(QStringLiteral("IPv6 addresses go in brackets, as in %1[::1]:%2.")
                                   .arg(scheme + schemeSeparator)
                                   .arg(profile.port));
        const qsizetype colon = hostPort.indexOf(QLatin1Char(':'));
        host = decoded(colon < 0 ? hostPort : hostPort.left(colon));
        if (colon >= 0) {
            portGiven = true;
            portText = hostPort.mid(colon + 1);
        }
    }

    if (portGiven) {
        bool digitsOnly = !portText.isEmpty() && portText.size() <= 5;
        for (const QChar c : portText)
            digitsOnly = digitsOnly && c >= QLatin1Char('0') && c <= QLatin1Char('9');
        profile.port = digitsOnly ? portText.toInt() : -1;
    }

    const bool userGiven = at >= 0;
    profile.username = userGiven ? decoded(userPart) : defaultUserName();
    profile.host = host;
    const QString shownHost
            = host.contains(QLatin1Char(':')) ? QStringLiteral("[%1]").arg(host) : host;
    profile.name = (userGiven ? profile.username + QLatin1Char('@') : QString()) + shownHost
            + (portGiven ? QStringLiteral(":%1").arg(portText) : QString());

    SessionLink link;
    link.error = connectTargetProblem(profile);
    link.profile = profile;
    return link;
}
