#include "ProfileSettingRules.h"

#include "ProfileSettingKeys.h"

#include <algorithm>

namespace {

using namespace Qt::StringLiterals;

QString checkFlag(const QString &text)
{
    return text == "true"_L1 || text == "false"_L1 ? QString()
                                                   : QStringLiteral("must be true or false");
}

QString checkProfileName(const QString &text)
{
    return text.trimmed() == text && !text.isEmpty() ? QString()
                                                     : QStringLiteral("must name a stored profile");
}

QString checkJumpHosts(const QString &text)
{
    return text.trimmed().isEmpty() ? QStringLiteral("must name at least one host") : QString();
}

QString checkSessionLog(const QString &text)
{
    return text == "plain"_L1 || text == "raw"_L1 || text == "off"_L1
            ? QString()
            : QStringLiteral("must be plain, raw, off or default");
}

const ProfileSettingRule rules[] = {
        {ProfileSettingKeys::sshJumpHosts.name, "Jump hosts"_L1, "SSH"_L1, checkJumpHosts},
        {ProfileSettingKeys::sshJumpProfile.name, "Jump host profile"_L1, "SSH"_L1,
         checkProfileName},
        {ProfileSettingKeys::sshAgentForwarding.name, "Agent forwarding"_L1, "SSH"_L1, checkFlag},
        {ProfileSettingKeys::sshX11Forwarding.name, "X11 forwarding"_L1, "SSH"_L1, checkFlag},
        {ProfileSettingKeys::sshCompression.name, "Compression"_L1, "SSH"_L1, checkFlag},
        {ProfileSettingKeys::sessionLog.name, "Session log"_L1, {}, checkSessionLog},
};

} // namespace

std::span<const ProfileSettingRule> profileSettingRules()
{
    return rules;
}

const ProfileSettingRule *findProfileSettingRule(const QString &name)
{
    const auto found
            = std::find_if(std::begin(rules), std::end(rules),
                           [&name](const ProfileSettingRule &rule) { return rule.name == name; });
    return found == std::end(rules) ? nullptr : found;
}
