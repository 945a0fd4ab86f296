/*
 * Reads a remote desktop connection file into a profile. parseFile() guards the reading of the
 * file and passes the bytes to parse(), which decodes them, collects the known "key:type:value"
 * lines in a hash and only then fills the profile, so the order of lines matters only when a key
 * is repeated. Server, port, user, security mode, gateway and devices follow in turn, and a last
 * check looks at the finished profile. A problem along the way gives an error and an empty
 * profile, never a half-filled one; keys that were not understood are merely listed.
 */
#include "RdpFileParser.h"

#include "ProfileSettingKeys.h"
#include "ProfileValidation.h"
#include "RdpFileDevices.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QStringDecoder>

namespace {

constexpr int defaultRdpPort = 3389;
// Enough to show the user what was left out, bounded for files made of nothing else.
constexpr int maxUnknownKeys = 1000;

// Byte-order marks are tried first because they settle the encoding; the guesses come after. The
// mark is cut off so that it does not become part of the first key.
QString decodeText(const QByteArray &bytes)
{
    if (bytes.startsWith("\xFF\xFE"))
        return QStringDecoder(QStringConverter::Utf16LE).decode(bytes.mid(2));
    if (bytes.startsWith("\xFE\xFF"))
        return QStringDecoder(QStringConverter::Utf16BE).decode(bytes.mid(2));
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(bytes.mid(3));
    // Some tools drop the byte-order mark; a key always starts with an ASCII letter.
    if (bytes.size() >= 2 && bytes.size() % 2 == 0 && bytes.at(0) != 0 && bytes.at(1) == 0)
        return QStringDecoder(QStringConverter::Utf16LE).decode(bytes);
    QStringDecoder utf8(QStringConverter::Utf8);
    const QString text = utf8.decode(bytes);
    // The error state is known only after decoding. A lone byte 0xE9, "é" in Latin-1, is not valid
    // UTF-8 and sends the whole file to the fallback below, which accepts any byte.
    if (!utf8.hasError())
        return text;
    // Files written by hand on older Windows are in the ANSI code page, mostly Latin-1.
    return QString::fromLatin1(bytes);
}

bool hasControlCharacter(const QString &text)
{
    for (const QChar c : text) {
        // Format characters are invisible but can change how a text is shown, as the right-to-left
        // override does, so they count as control characters here.
        if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format)
            return true;
    }
    return false;
}

// Splits "host", "host:port", "[v6]" and "[v6]:port"; a bare address with several colons is an
// IPv6 address without a port.
bool splitAddress(const QString &address, QString *host, QString *port)
{
    // port is left untouched when the address has none, so callers pass in an empty string and
    // test it afterwards. On failure host may already have been written.
    if (address.startsWith(QLatin1Char('['))) {
        const qsizetype close = address.indexOf(QLatin1Char(']'));
        if (close < 0)
            return false;
        *host = address.mid(1, close - 1);
        const QString rest = address.mid(close + 1);
        if (rest.isEmpty())
            return true;
        if (!rest.startsWith(QLatin1Char(':')))
            return false;
        *port = rest.mid(1);
        return true;
    }
    const qsizetype colon = address.indexOf(QLatin1Char(':'));
    if (colon < 0 || address.indexOf(QLatin1Char(':'), colon + 1) >= 0) {
        *host = address;
        return true;
    }
    *host = address.left(colon);
    *port = address.mid(colon + 1);
    return true;
}

// Leaves the port as it was on failure. Empty text, 0 and 65536 are all refused.
bool parsePort(const QString &text, int *port)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    if (!ok || value < 1 || value > 65535)
        return false;
    *port = value;
    return true;
}

// An integer setting; anything unreadable counts as absent.
int flag(const QHash<QString, QString> &values, const QString &key, int fallback)
{
    bool ok = false;
    const int value = values.value(key).trimmed().toInt(&ok);
    return ok ? value : fallback;
}

QString securityMode(const QHash<QString, QString> &values)
{
    // The fallbacks stand for a file that does not mention these keys: 1, 1 and 2 lead to
    // "Negotiate".
    const bool negotiate = flag(values, QStringLiteral("negotiate security layer"), 1) != 0;
    const bool credSsp = flag(values, QStringLiteral("enablecredsspsupport"), 1) != 0;
    // Level 1 refuses a server that cannot prove who it is; standard RDP security never can.
    const bool serverMustAuthenticate
            = flag(values, QStringLiteral("authentication level"), 2) == 1;
    // Without negotiation one protocol must be picked, and the CredSSP value plays no part.
    // Authentication level 1 then needs TLS; any other level gives standard RDP security.
    if (!negotiate)
        return serverMustAuthenticate ? QStringLiteral("TLS") : QStringLiteral("RDP");
    if (!credSsp)
        return QStringLiteral("TLS");
    return QStringLiteral("Negotiate");
}

// The file's RD Gateway, so that a connection through it does not go straight to the server.
// Usage methods: 0 and 4 connect directly, 1 always uses the gateway, 2 (and 3, the default
// settings, which detect) only when the server cannot be reached directly.
QString readGateway(const QHash<QString, QString> &values, Profile *profile)
{
    namespace Keys = ProfileSettingKeys;
    const QString address = values.value(QStringLiteral("gatewayhostname"));
    // Without a gateway name the other gateway values are ignored and nothing is written. An empty
    // result means success; any other text is the reason for refusing the file.
    if (address.isEmpty())
        return {};
    QString host;
    QString port;
    if (!splitAddress(address, &host, &port) || !isSafeSshHost(host))
        return QStringLiteral("the RD Gateway address \"%1\" is not valid.").arg(address.left(80));
    ProfileSettings &settings = profile->settings;
    // Written before the port is checked, which does no harm: parse() drops the whole profile,
    // settings included, when a problem is returned.
    settings.setValue(Keys::rdpGatewayHost, host);
    if (!port.isEmpty()) {
        int number = 0;
        if (!parsePort(port, &number))
            return QStringLiteral("the RD Gateway port must be between 1 and 65535.");
        settings.setValue(Keys::rdpGatewayPort, number);
    }
    // A missing method counts as 1. That and unknown numbers store no usage, leaving the setting
    // at what it means when unset.
    switch (flag(values, QStringLiteral("gatewayusagemethod"), 1)) {
    case 0:
    case 4:
        settings.setValue(Keys::rdpGatewayUsage, QStringLiteral("never"));
        break;
    case 2:
    case 3:
        settings.setValue(Keys::rdpGatewayUsage, QStringLiteral("detect"));
        break;
    default:
        break;
    }
    // Asked once for both, unless the file says the gateway has an account of its own. The
    // credentials source ("gatewaycredentialssource") only says how that account is asked for,
    // which FreeRDP decides by itself: it is read and needs nothing here.
    const bool once = flag(values, QStringLiteral("promptcredentialonce"), 1) != 0;
    settings.setValue(Keys::rdpGatewaySameCredentials, once);
    const QString user = values.value(QStringLiteral("gatewayusername"));
    // The gateway's own user is stored only when the credentials are not shared; otherwise the
    // file's gateway user name is passed over.
    if (!once && !user.isEmpty()) {
        const qsizetype backslash = user.indexOf(QLatin1Char('\\'));
        if (backslash >= 0)
            settings.setValue(Keys::rdpGatewayDomain, user.left(backslash).trimmed());
        settings.setValue(Keys::rdpGatewayUser, user.mid(backslash + 1).trimmed());
    }
    return {};
}

// Returns the first problem found, or empty text if there is none. The texts begin in lower case
// because parse() puts the source name and a colon in front.
QString valueProblem(const Profile &profile)
{
    const QString &host = profile.host;
    const NameHazard hostHazard = nameHazard(host);
    if (hostHazard == NameHazard::ReadsAsOption)
        return QStringLiteral("the host must not begin with \"-\".");
    if (host.contains(QLatin1Char('@')))
        return QStringLiteral("the host must not contain \"@\".");
    if (hostHazard == NameHazard::SpaceOrControl)
        return QStringLiteral("the host must not contain spaces or control characters.");
    if (QString userProblem = rdpUserProblem(profile.username, profile.domain);
        !userProblem.isEmpty()) {
        // Fits a message written as a sentence of its own to that form. The test for empty text
        // above makes the access to the first character valid.
        userProblem[0] = userProblem.at(0).toLower();
        return userProblem;
    }
    // The profile's name comes from the file's name, or from the host when that is blank.
    if (hasControlCharacter(profile.name))
        return QStringLiteral("the file name must not contain control characters.");
    return {};
}

} // namespace

// A domain in front of the first backslash replaces the profile's domain, even by an empty one.
// Without a backslash the domain stays as it was, and a name such as "user@domain" is kept whole.
void RdpFileParser::applyUser(Profile *profile, const QString &user)
{
    const qsizetype backslash = user.indexOf(QLatin1Char('\\'));
    if (backslash >= 0) {
        profile->domain = user.left(backslash).trimmed();
        profile->username = user.mid(backslash + 1).trimmed();
    } else {
        profile->username = user;
    }
}

RdpFileImport RdpFileParser::parseFile(const QString &path)
{
    RdpFileImport result;
    const QString readFailure = QStringLiteral("Failed to read %1: %2");
    const QFileInfo info(path);
    // Opening a FIFO or a device would block or never end.
    if (info.exists() && !info.isFile()) {
        result.error = readFailure.arg(path, QStringLiteral("not a regular file"));
        return result;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        result.error = readFailure.arg(path, file.errorString());
        return result;
    }
    const QString tooLarge
            = QStringLiteral("the file is larger than %1 MiB").arg(maxFileBytes / (1024 * 1024));
    // Refuses a file that is too large before any of it is loaded into memory.
    if (file.size() > maxFileBytes) {
        result.error = readFailure.arg(path, tooLarge);
        return result;
    }
    // One byte more than allowed is asked for, so a file that grew after the size check, or whose
    // size was reported too low, shows up as too large below instead of being cut short unnoticed.
    const QByteArray bytes = file.read(maxFileBytes + 1);
    // read() returns whatever it got, so a failure halfway looks like a short file unless the
    // error is asked for.
    if (file.error() != QFileDevice::NoError) {
        result.error = readFailure.arg(path, file.errorString());
        return result;
    }
    if (bytes.size() > maxFileBytes) {
        result.error = readFailure.arg(path, tooLarge);
        return result;
    }
    return parse(bytes, path);
}

RdpFileImport RdpFileParser::parse(const QByteArray &bytes, const QString &sourceName)
{
    RdpFileImport result;
    // Clears everything filled in so far and names the source in the error. The unknown keys
    // collected up to then stay in the result.
    const auto refuse = [&](const QString &reason) {
        result.profile = Profile();
        result.error = QStringLiteral("%1: %2").arg(sourceName, reason);
        return result;
    };
    // Repeated here for callers that hand over bytes without going through parseFile().
    if (bytes.size() > maxFileBytes)
        return refuse(QStringLiteral("the file is larger than %1 MiB.")
                              .arg(maxFileBytes / (1024 * 1024)));

    const QString text = decodeText(bytes);
    QHash<QString, QString> values;
    QSet<QString> unknownSeen;
    // Compared with lower-cased keys, so entries must be lower case. A key listed here is not
    // reported as unknown, even if nothing uses its value, as with "gatewaycredentialssource".
    const QStringList known = QStringList {QStringLiteral("full address"),
                                           QStringLiteral("server port"),
                                           QStringLiteral("username"),
                                           QStringLiteral("domain"),
                                           QStringLiteral("authentication level"),
                                           QStringLiteral("enablecredsspsupport"),
                                           QStringLiteral("negotiate security layer"),
                                           QStringLiteral("gatewayhostname"),
                                           QStringLiteral("gatewayusagemethod"),
                                           QStringLiteral("gatewaycredentialssource"),
                                           QStringLiteral("gatewayusername"),
                                           QStringLiteral("promptcredentialonce")}
            + RdpFileDevices::keys();
    for (QStringView line : QStringView(text).split(QLatin1Char('\n'))) {
        // Trimming also removes the carriage return that Windows line ends leave after the split.
        line = line.trimmed();
        const qsizetype firstColon = line.indexOf(QLatin1Char(':'));
        const qsizetype secondColon
                = firstColon < 0 ? -1 : line.indexOf(QLatin1Char(':'), firstColon + 1);
        // Only the first two colons separate. "full address:s:server:3390" has them at 12 and 14,
        // so the value is "server:3390" with its own colon intact. The type between them is not
        // checked, and lines with fewer colons are skipped.
        if (secondColon < 0)
            continue;
        const QString key = line.left(firstColon).trimmed().toString();
        if (key.isEmpty())
            continue;
        const QString lowerKey = key.toLower();
        if (!known.contains(lowerKey)) {
            // Spellings that differ only in case count as one key, shown as first written. At the
            // limit both the set and the list stop growing.
            if (!unknownSeen.contains(lowerKey) && result.unknownKeys.size() < maxUnknownKeys) {
                unknownSeen.insert(lowerKey);
                result.unknownKeys << key;
            }
            continue;
        }
        const QString value = line.mid(secondColon + 1).trimmed().toString();
        // Only values of known keys are measured, since unknown keys have already been skipped; an
        // overlong value elsewhere does not refuse the file.
        if (value.size() > maxValueLength)
            return refuse(QStringLiteral("the value of \"%1\" is longer than %2 characters.")
                                  .arg(lowerKey)
                                  .arg(maxValueLength));
        // A later line wins, as it does for the program that writes these files.
        values.insert(lowerKey, value);
    }

    // A reference into the result, so refuse() clears these fields as well.
    Profile &profile = result.profile;
    profile.protocol = protocolText(Protocol::Rdp);
    profile.port = defaultRdpPort;

    const QString address = values.value(QStringLiteral("full address"));
    if (address.isEmpty())
        return refuse(QStringLiteral("the file names no server (\"full address\")."));
    QString addressPort;
    if (!splitAddress(address, &profile.host, &addressPort))
        return refuse(QStringLiteral("the server address \"%1\" is not valid.").arg(address));
    // An address such as ":3390" or "[]" splits without error but leaves no host.
    if (profile.host.isEmpty())
        return refuse(QStringLiteral("the file names no server (\"full address\")."));

    const QString portProblem = QStringLiteral("the port must be between 1 and 65535.");
    // A port in the address overrides "server port", as for the program that writes these files.
    if (!addressPort.isEmpty()) {
        if (!parsePort(addressPort, &profile.port))
            return refuse(portProblem);
    } else if (values.contains(QStringLiteral("server port"))) {
        // A "server port" that is present but empty or unreadable refuses the file; the default
        // port is only for files that do not name one.
        if (!parsePort(values.value(QStringLiteral("server port")), &profile.port))
            return refuse(portProblem);
    }

    // Must come before applyUser(), so that a domain written in the user name wins over the
    // separate value.
    profile.domain = values.value(QStringLiteral("domain"));
    applyUser(&profile, values.value(QStringLiteral("username")));
    profile.rdpSecurityMode = securityMode(values);
    if (const QString gatewayProblem = readGateway(values, &profile); !gatewayProblem.isEmpty())
        return refuse(gatewayProblem);
    QStringList leftOut;
    RdpFileDevices::apply(values, profile.settings, &leftOut);
    // Known keys with unusable values join the unknown ones, giving the user a single list of what
    // was left out, under the same limit.
    for (const QString &key : leftOut) {
        if (result.unknownKeys.size() < maxUnknownKeys)
            result.unknownKeys << key;
    }

    // Only the last suffix is dropped: "office.pc.rdp" becomes "office.pc". A file called just
    // ".rdp" leaves no name, and the host is used.
    const QString name = QFileInfo(sourceName).completeBaseName().trimmed();
    profile.name = name.isEmpty() ? profile.host : name;

    // Comes last because it needs the final host, user, domain and name, wherever in the file they
    // came from.
    const QString problem = valueProblem(profile);
    if (!problem.isEmpty())
        return refuse(problem);
    return result;
}
