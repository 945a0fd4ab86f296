#include "ProfileSettingRules.h"

#include "ProfileSettingKeys.h"
#include "ProfileValidation.h"
#include "SshExtraOption.h"
#include "SshForward.h"
#include "SshHostPort.h"
#include "SshJumpHosts.h"

#include <algorithm>

namespace {

using namespace Qt::StringLiterals;

QString checkFlag(const QString &text)
{
    return text == "true"_L1 || text == "false"_L1
            ? QString()
            : QStringLiteral("\"%1\" is neither true nor false").arg(text.left(80));
}

QString checkProfileName(const QString &text)
{
    return text.trimmed() == text && !text.isEmpty()
            ? QString()
            : QStringLiteral("\"%1\" cannot be the name of a profile").arg(text.left(80));
}

QString checkJumpHosts(const QString &text)
{
    return SshJumpHosts::parse(text).error;
}

template<SshForward::Kind kind>
QString checkForwards(const QString &text)
{
    QString error;
    for (const QString &line : ProfileSettingCodec::decode(text, QStringList())) {
        static_cast<void>(SshForward::parse(kind, line, &error));
        if (!error.isEmpty())
            return error;
    }
    return {};
}

QString checkOptions(const QString &text)
{
    QString error;
    for (const QString &line : ProfileSettingCodec::decode(text, QStringList())) {
        static_cast<void>(SshExtraOption::parse(line, &error));
        if (!error.isEmpty())
            return error;
    }
    return {};
}

QString checkSessionLog(const QString &text)
{
    return text == "plain"_L1 || text == "raw"_L1 || text == "off"_L1
            ? QString()
            : QStringLiteral("\"%1\" is none of plain, raw, off or default").arg(text.left(80));
}

QString checkGatewayHost(const QString &text)
{
    return isSafeSshHost(text)
            ? QString()
            : QStringLiteral("\"%1\" is not a host name or address").arg(text.left(80));
}

QString checkPort(const QString &text)
{
    const int port = SshHostPort::port(text);
    return port > 0 ? QString()
                    : QStringLiteral("\"%1\" is not a port from 1 to 65535").arg(text.left(80));
}

QString checkGatewayUsage(const QString &text)
{
    return text == "detect"_L1 || text == "never"_L1
            ? QString()
            : QStringLiteral("\"%1\" is none of always, detect or never").arg(text.left(80));
}

QString checkAccountPart(const QString &text)
{
    return text.trimmed() == text && !text.contains(QLatin1Char('\n'))
            ? QString()
            : QStringLiteral("\"%1\" has blanks around it").arg(text.left(80));
}

const ProfileSettingRule rules[] = {
        {ProfileSettingKeys::sshJumpHosts.name, "Jump hosts"_L1, "SSH"_L1, checkJumpHosts},
        {ProfileSettingKeys::sshJumpProfile.name, "Jump host profile"_L1, "SSH"_L1,
         checkProfileName},
        {ProfileSettingKeys::sshAgentForwarding.name, "Agent forwarding"_L1, "SSH"_L1, checkFlag},
        {ProfileSettingKeys::sshX11Forwarding.name, "X11 forwarding"_L1, "SSH"_L1, checkFlag},
        {ProfileSettingKeys::sshCompression.name, "Compression"_L1, "SSH"_L1, checkFlag},
        {ProfileSettingKeys::sshLocalForwards.name, "Local forward"_L1, "SSH"_L1,
         checkForwards<SshForward::Kind::Local>},
        {ProfileSettingKeys::sshRemoteForwards.name, "Remote forward"_L1, "SSH"_L1,
         checkForwards<SshForward::Kind::Remote>},
        {ProfileSettingKeys::sshDynamicForwards.name, "Dynamic forward"_L1, "SSH"_L1,
         checkForwards<SshForward::Kind::Dynamic>},
        {ProfileSettingKeys::sshOptions.name, "SSH option"_L1, "SSH"_L1, checkOptions},
        {ProfileSettingKeys::rdpJumpHosts.name, "SSH jump hosts"_L1, "RDP"_L1, checkJumpHosts},
        {ProfileSettingKeys::rdpJumpProfile.name, "SSH jump host profile"_L1, "RDP"_L1,
         checkProfileName},
        {ProfileSettingKeys::rdpGatewayHost.name, "RD Gateway"_L1, "RDP"_L1, checkGatewayHost},
        {ProfileSettingKeys::rdpGatewayPort.name, "RD Gateway port"_L1, "RDP"_L1, checkPort},
        {ProfileSettingKeys::rdpGatewayUsage.name, "RD Gateway use"_L1, "RDP"_L1,
         checkGatewayUsage},
        {ProfileSettingKeys::rdpGatewaySameCredentials.name, "RD Gateway credentials"_L1, "RDP"_L1,
         checkFlag},
        {ProfileSettingKeys::rdpGatewayUser.name, "RD Gateway user"_L1, "RDP"_L1, checkAccountPart},
        {ProfileSettingKeys::rdpGatewayDomain.name, "RD Gateway domain"_L1, "RDP"_L1,
         checkAccountPart},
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
