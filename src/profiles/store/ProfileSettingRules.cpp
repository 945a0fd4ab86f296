/*
 * Holds the table that ties a setting's name to a label, a protocol and a check of its stored
 * text. A check returns an empty string when the text is acceptable and otherwise the message to
 * show. Callers walk the whole table or look up one rule by name, then run its check. The checks
 * see one text at a time, so they cannot compare a setting with another one or with the rest of
 * the profile. Some refuse the default's own text, because a value equal to the default is not
 * stored.
 */
#include "ProfileSettingRules.h"

#include "ProfileSettingKeys.h"
#include "ProfileValidation.h"
#include "SshExtraOption.h"
#include "SshForward.h"
#include "SshHostPort.h"
#include "SshJumpHosts.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <algorithm>

namespace {

using namespace Qt::StringLiterals;

// Only these exact lowercase words pass; "True" and "1" are refused. The message quotes at most 80
// characters, so an overlong text cannot flood it.
QString checkFlag(const QString &text)
{
    return text == "true"_L1 || text == "false"_L1
            ? QString()
            : QStringLiteral("\"%1\" is neither true nor false").arg(text.left(80));
}

// Checks the form of the name only: not empty and no blanks at either end. Whether a profile of
// that name exists is not looked up.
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

// The kind is a template parameter rather than an argument, so that each instantiation has the
// same signature as the other checks and fits into the table.
template<SshForward::Kind kind>
QString checkForwards(const QString &text)
{
    QString error;
    for (const QString &line : ProfileSettingCodec::decode(text, QStringList())) {
        // Only the error counts here, so the parsed forward is dropped on purpose. The loop ends
        // at the first bad line, which means error is still empty whenever another line is parsed.
        // A text that decodes to no lines passes.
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

// The message lists "default" as a choice, yet that text itself is refused: it is the key's
// default value and so has no stored form.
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

// The range is enforced by SshHostPort::port(); a result of 0 or less counts as refusal here.
QString checkPort(const QString &text)
{
    const int port = SshHostPort::port(text);
    return port > 0 ? QString()
                    : QStringLiteral("\"%1\" is not a port from 1 to 65535").arg(text.left(80));
}

// "always" is the default and therefore not among the accepted stored texts.
QString checkGatewayUsage(const QString &text)
{
    return text == "detect"_L1 || text == "never"_L1
            ? QString()
            : QStringLiteral("\"%1\" is none of always, detect or never").arg(text.left(80));
}

// Blanks inside are fine and an empty text passes: "John Smith" is accepted, " john" is not. The
// line break needs its own test because trimming only reveals those at the ends.
QString checkAccountPart(const QString &text)
{
    return text.trimmed() == text && !text.contains(QLatin1Char('\n'))
            ? QString()
            : QStringLiteral("\"%1\" has blanks around it").arg(text.left(80));
}

// The message has no subject; it reads as a sentence only after the setting's label. The checks
// below word theirs the same way.
QString checkSound(const QString &text)
{
    return text == "remote"_L1 || text == "off"_L1 || text == "local"_L1
            ? QString()
            : QStringLiteral("must be local, remote or off");
}

QString checkMonitors(const QString &text)
{
    return text == "window"_L1 || text == "fullscreen"_L1 || text == "all"_L1 || text == "chosen"_L1
            ? QString()
            : QStringLiteral("must be window, fullscreen, all or chosen");
}

QString checkChosenMonitors(const QString &text)
{
    // Accepts "0,2" but not "0, 2" or "0,2,". An index has one or two digits, repeats are let
    // through, and nothing is compared with the screens actually attached.
    static const QRegularExpression indexes(QStringLiteral("^\\d{1,2}(,\\d{1,2})*$"));
    return indexes.match(text).hasMatch() ? QString()
                                          : QStringLiteral("must be screen numbers like 0,1");
}

QString checkResolution(const QString &text)
{
    // The pattern alone would admit 100 to 9999, so fits() narrows each side: "1920x1080" passes,
    // while "199x1080" matches the pattern and fails on its width. At most four digits also keeps
    // toInt() from overflowing.
    static const QRegularExpression size(QStringLiteral("^(\\d{3,4})x(\\d{3,4})$"));
    const QRegularExpressionMatch match = size.match(text);
    const auto fits = [&match](int group) {
        const int value = match.captured(group).toInt();
        return value >= 200 && value <= 8192;
    };
    return match.hasMatch() && fits(1) && fits(2)
            ? QString()
            : QStringLiteral("must be a width and height like 1920x1080, each 200 to 8192");
}

QString checkCodecs(const QString &text)
{
    return text == "avc444"_L1 || text == "avc420"_L1 || text == "progressive"_L1
                    || text == "none"_L1
            ? QString()
            : QStringLiteral("must be automatic, avc444, avc420, progressive or none");
}

// Compares text, not numbers, so "024" is refused. The default, 32, is accepted here.
QString checkColorDepth(const QString &text)
{
    return text == "24"_L1 || text == "16"_L1 || text == "32"_L1
            ? QString()
            : QStringLiteral("must be 32, 24 or 16");
}

QString checkDesktopScale(const QString &text)
{
    bool ok = false;
    const int value = text.toInt(&ok);
    // ok must be tested first: toInt() gives 0 for text that is no number, and 0 is a valid value
    // that follows the local screen. So "125" and "0" pass, "50" and "abc" do not.
    return ok && (value == 0 || (value >= 100 && value <= 500))
            ? QString()
            : QStringLiteral("must be a percent from 100 to 500");
}

QString checkDeviceScale(const QString &text)
{
    return text == "100"_L1 || text == "140"_L1 || text == "180"_L1 || text == "0"_L1
            ? QString()
            : QStringLiteral("must be 100, 140 or 180");
}

// Empty text is not valid JSON and is refused, while an empty array passes. Only the shape is
// checked, not whether a folder exists, and unknown keys are ignored.
QString checkFolders(const QString &text)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return QStringLiteral("must be a list of folders");
    for (const QJsonValue &value : document.array()) {
        // An entry that is not an object becomes an empty one here, and a path that is not text
        // reads as empty, so the path test catches both.
        const QJsonObject folder = value.toObject();
        if (folder.value("path"_L1).toString().trimmed().isEmpty())
            return QStringLiteral("must give each folder a path");
        // The name and the read-only flag may be left out, but once present they must have the
        // right type; a JSON null counts as present and is refused.
        if (folder.contains("name"_L1) && !folder.value("name"_L1).isString())
            return QStringLiteral("must give names as text");
        if (folder.contains("readOnly"_L1) && !folder.value("readOnly"_L1).isBool())
            return QStringLiteral("must say read-only as true or false");
    }
    return {};
}

// The names come from the keys, so a renamed key needs no change here. The keys are inline
// variables of an included header and are thus initialised before this table. Names must stay
// unique, since the lookup stops at the first match. The session log has an empty protocol because
// it is tied to neither SSH nor RDP.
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
        {ProfileSettingKeys::rdpSound.name, "Sound"_L1, "RDP"_L1, checkSound},
        {ProfileSettingKeys::rdpMicrophone.name, "Microphone"_L1, "RDP"_L1, checkFlag},
        {ProfileSettingKeys::rdpFolders.name, "Shared folders"_L1, "RDP"_L1, checkFolders},
        {ProfileSettingKeys::rdpMonitors.name, "Monitors"_L1, "RDP"_L1, checkMonitors},
        {ProfileSettingKeys::rdpChosenMonitors.name, "Chosen monitors"_L1, "RDP"_L1,
         checkChosenMonitors},
        {ProfileSettingKeys::rdpResolution.name, "Resolution"_L1, "RDP"_L1, checkResolution},
        {ProfileSettingKeys::rdpColorDepth.name, "Colour depth"_L1, "RDP"_L1, checkColorDepth},
        {ProfileSettingKeys::rdpCodecs.name, "Graphics codecs"_L1, "RDP"_L1, checkCodecs},
        {ProfileSettingKeys::rdpDesktopScale.name, "Desktop scale"_L1, "RDP"_L1, checkDesktopScale},
        {ProfileSettingKeys::rdpDeviceScale.name, "Device scale"_L1, "RDP"_L1, checkDeviceScale},
};

} // namespace

// The span views a static array, so it stays valid while the program runs and nobody has to free
// it.
std::span<const ProfileSettingRule> profileSettingRules()
{
    return rules;
}

const ProfileSettingRule *findProfileSettingRule(const QString &name)
{
    // The comparison is exact, including case. Iterators of a plain array are pointers, so the
    // result is the address of the table's own row; an unknown name gives null, which callers must
    // test before using the rule.
    const auto found
            = std::find_if(std::begin(rules), std::end(rules),
                           [&name](const ProfileSettingRule &rule) { return rule.name == name; });
    return found == std::end(rules) ? nullptr : found;
}
