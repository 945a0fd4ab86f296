#include "ProfileValidation.h"

#include "ProfileSettingKeys.h"
#include "SameText.h"

#include <algorithm>

namespace {

bool validPort(int port)
{
    // Port 0, which readProfileRow() gives for an unusable stored port, fails here, so such a
    // profile can be listed but neither saved nor connected.
    return port >= 1 && port <= 65535;
}

bool isUnsafeName(const QString &name)
{
    return nameHazard(name) != NameHazard::None;
}

// ssh splits its target at the last "@": a host "x@-o…" after the user "u" would reach it as the
// host "-o…", an option.
bool hasUserPart(const QString &host)
{
    return host.contains(QLatin1Char('@'));
}

// Host names are letters, digits, "-", "." and "_" (in any script), IPv6 addresses add ":", the
// brackets and a "%" before the zone. Anything else, such as markup, is no host of any kind.
bool isHostCharacter(QChar c)
{
    if (c.isLetterOrNumber() || c.isMark())
        return true;
    return QStringView(u".-_:[]%").contains(c);
}

// A host the unsafe-name rule refuses is left to that rule and its words.
bool hasForeignCharacter(const QString &host)
{
    return !isUnsafeName(host) && !std::all_of(host.cbegin(), host.cend(), isHostCharacter);
}

QString hostCharacterProblem(const QString &subject)
{
    return QStringLiteral("%1 may contain only letters, digits, \".\", \"-\" and \"_\", or be an "
                          "IP address.")
            .arg(subject);
}

QString userPartProblem(const QString &subject)
{
    return QStringLiteral("%1 must not contain \"@\"; enter the user name in the Username field.")
            .arg(subject);
}

QString saveProblem(const Profile &profile)
{
    if (profile.name.trimmed().isEmpty())
        return QStringLiteral("Profile name is required.");
    if (profile.host.trimmed().isEmpty())
        return QStringLiteral("Host is required.");
    if (hasUserPart(profile.host))
        return userPartProblem(QStringLiteral("Host"));
    if (hasForeignCharacter(profile.host.trimmed()))
        return hostCharacterProblem(QStringLiteral("Host"));
    if (!validPort(profile.port))
        return QStringLiteral("Port must be between 1 and 65535.");
    const QString protocol = normalizeProtocol(profile.protocol);
    const bool ssh = protocolFromText(protocol) == Protocol::Ssh;
    if ((ssh || protocolFromText(protocol) == Protocol::Rdp)
        && profile.username.trimmed().isEmpty())
        return QStringLiteral("Username is required for %1 profiles.").arg(protocol);
    if (ssh && normalizeAuthMode(protocol, profile.authMode) == QLatin1String("Private Key")
        && profile.privateKeyPath.trimmed().isEmpty())
        return QStringLiteral("Private key path is required for SSH private key authentication.");
    const ProfileSettings settings = profile.settings.forProtocol(protocol);
    if (const QString problem = settings.problem(); !problem.isEmpty())
        return problem;
    const QString jumpProfile = settings.value(ProfileSettingKeys::sshJumpProfile)
            + settings.value(ProfileSettingKeys::rdpJumpProfile);
    const QString jumpHosts = settings.value(ProfileSettingKeys::sshJumpHosts)
            + settings.value(ProfileSettingKeys::rdpJumpHosts);
    if (!jumpProfile.isEmpty() && !jumpHosts.isEmpty())
        return QStringLiteral("Choose either jump hosts or a jump host profile, not both.");
    // FreeRDP reaches a gateway by itself; a tunnel would have to lead to the gateway instead.
    if (!(jumpProfile + jumpHosts).isEmpty()
        && !settings.value(ProfileSettingKeys::rdpGatewayHost).isEmpty())
        return QStringLiteral("Choose either an SSH jump host or an RD Gateway, not both.");
    if (!jumpProfile.isEmpty() && jumpProfile == profile.name.trimmed())
        return QStringLiteral("A profile cannot be its own jump host.");
    return {};
}

// For the ssh command line alone, a missing user name is fine: ssh then uses the local one.
QString connectProblem(const Profile &profile, bool sshCommand)
{
    const bool ssh = sshCommand || protocolFromText(profile.protocol) == Protocol::Ssh;
    const QString protocol = sshCommand ? protocolText(Protocol::Ssh) : profile.protocol;
    const QString host = profile.host.trimmed();
    const QString username = profile.username.trimmed();
    if (host.isEmpty())
        return QStringLiteral("%1 host is required.").arg(protocol);
    if (!validPort(profile.port))
        return QStringLiteral("Port must be between 1 and 65535.");
    if (!sshCommand && (ssh || protocolFromText(protocol) == Protocol::Rdp) && username.isEmpty())
        return QStringLiteral("%1 username is required.").arg(protocol);
    if (ssh && isUnsafeName(host)) {
        return QStringLiteral("%1 host must not begin with \"-\" or contain spaces or control "
                              "characters.")
                .arg(protocol);
    }
    if (hasUserPart(host))
        return userPartProblem(QStringLiteral("%1 host").arg(protocol));
    if (hasForeignCharacter(host))
        return hostCharacterProblem(QStringLiteral("%1 host").arg(protocol));
    if (ssh && isUnsafeName(username)) {
        return QStringLiteral("%1 username must not begin with \"-\" or contain spaces or "
                              "control characters.")
                .arg(protocol);
    }
    return {};
}

QString rdpConnectProblem(const Profile &profile)
{
    const QString host = profile.host.trimmed();
    if (host.isEmpty())
        return QStringLiteral("Host is required for RDP connections.");
    if (!validPort(profile.port))
        return QStringLiteral("Port must be between 1 and 65535.");
    if (hasUserPart(host))
        return userPartProblem(QStringLiteral("Host"));
    if (hasForeignCharacter(host))
        return hostCharacterProblem(QStringLiteral("Host"));
    return {};
}

} // namespace

NameHazard nameHazard(const QString &name)
{
    if (name.trimmed().startsWith(QLatin1Char('-')))
        return NameHazard::ReadsAsOption;
    for (const QChar c : name) {
        if (c.isSpace() || c.category() == QChar::Other_Control
            || c.category() == QChar::Other_Format)
            return NameHazard::SpaceOrControl;
    }
    return NameHazard::None;
}

QString profileProblem(const Profile &profile, ProfileCheck check)
{
    switch (check) {
    case ProfileCheck::Save:
        return saveProblem(profile);
    case ProfileCheck::Connect:
        return connectProblem(profile, false);
    case ProfileCheck::SshCommand:
        return connectProblem(profile, true);
    case ProfileCheck::RdpConnect:
        return rdpConnectProblem(profile);
    }
    return {};
}

QString rdpUserProblem(const QString &user, const QString &domain)
{
    if (nameHazard(user) == NameHazard::ReadsAsOption)
        return QStringLiteral("Username must not begin with \"-\".");
    const auto hasControl = [](const QString &text) {
        return std::any_of(text.cbegin(), text.cend(), [](QChar c) {
            return c.category() == QChar::Other_Control || c.category() == QChar::Other_Format;
        });
    };
    if (hasControl(user) || hasControl(domain))
        return QStringLiteral("Username and domain must not contain control characters.");
    return {};
}

QString profileProblemBesidesUser(const Profile &profile, ProfileCheck check)
{
    if (!profile.username.trimmed().isEmpty())
        return profileProblem(profile, check);
    // A name no rule refuses stands in, so that every other rule is checked in its own order.
    Profile withUser = profile;
    withUser.username = QStringLiteral("user");
    return profileProblem(withUser, check);
}

bool isSafeSshHost(const QString &host)
{
    // Brackets belong around an IPv6 address in a host:port text, never inside the host.
    return !host.isEmpty() && !isUnsafeName(host) && !hasUserPart(host)
            && !host.contains(QLatin1Char('[')) && !host.contains(QLatin1Char(']'))
            && std::all_of(host.cbegin(), host.cend(), isHostCharacter);
}

bool isSafeSshUser(const QString &user)
{
    // "%" would be read as a token where ssh expands them; the others separate hops and ports.
    return !user.isEmpty() && !isUnsafeName(user)
            && !std::any_of(user.cbegin(), user.cend(),
                            [](QChar c) { return QStringView(u"@:,/%'\"[]").contains(c); });
}
