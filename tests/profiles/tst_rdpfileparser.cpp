/*
 * Runs the RDP file parser over fixture files and over text built in memory, then compares the
 * profile, the list of keys it reports as left out and the error text. parseFile() serves the
 * tests that need a real path, while parse() takes bytes plus a file name and serves the mapping
 * tests, which append their lines to a minimal valid address and user. Success is an empty error.
 * A refusal carries its reason in the error, and the tests for refused values and size also expect
 * the profile's host to be empty.
 */
#include "ProfileSettingKeys.h"
#include "ProfileValidation.h"
#include "RdpFileParser.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The macro must expand to a quoted string literal, since it is joined with "/" at compile time.
QString dataFile(const QString &name)
{
    return QStringLiteral(RDPFILES_DATA_DIR "/") + name;
}

} // namespace

class TestRdpFileParser : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void readsFile_data();
    void readsFile();
    void listsUnknownKeysOnce();
    void mapsDeviceSettings_data();
    void mapsDeviceSettings();
    void mapsSecuritySettings_data();
    void mapsSecuritySettings();
    void mapsGateway_data();
    void mapsGateway();
    void refusesHostileValues_data();
    void refusesHostileValues();
    void refusesHostileValuesGateway();
    void refusesOversizedFile();
    void refusesWhatIsNoFile();
};

void TestRdpFileParser::readsFile_data()
{
    // QTEST later looks these columns up by name and compares with the type of the profile field,
    // so a column's type must match its field.
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("username");
    QTest::addColumn<QString>("domain");
    QTest::addColumn<QString>("security");

    // The account is split at the backslash: "CORP\alice" gives the user "alice" and the domain
    // "CORP".
    QTest::newRow("CRLF, port in the address, DOMAIN\\user")
            << "office.rdp"
            << "office"
            << "rdp.example.test" << 3390 << "alice"
            << "CORP"
            << "Negotiate";
    QTest::newRow("server port, domain key, comment line") << "serverport.rdp"
                                                           << "serverport"
                                                           << "jump.example.test" << 3392 << "bob"
                                                           << "LAB"
                                                           << "Negotiate";
    // The brackets only separate address from port: the host is stored without them, and 3391 goes
    // to the port.
    QTest::newRow("IPv6 in brackets with port") << "ipv6.rdp"
                                                << "ipv6"
                                                << "2001:db8::5" << 3391 << "carol"
                                                << ""
                                                << "RDP";
    QTest::newRow("UTF-8 with byte-order mark, default port")
            << "utf8-bom.rdp"
            << "utf8-bom"
            << "bom.example.test" << 3389 << "dave"
            << ""
            << "TLS";
    // The user name holds a non-ASCII letter, so decoding the file with the wrong encoding shows
    // up in the comparison.
    QTest::newRow("UTF-16LE with byte-order mark")
            << "windows-utf16.rdp"
            << "windows-utf16"
            << "win.example.test" << 3395 << QStringLiteral("j\u00f6rg") << "ACME"
            << "Negotiate";
}

void TestRdpFileParser::readsFile()
{
    QFETCH(QString, file);
    const RdpFileImport result = RdpFileParser::parseFile(dataFile(file));
    QVERIFY2(result.error.isEmpty(), qPrintable(result.error));
    const Profile &p = result.profile;
    // The profile takes its name from the file name without the suffix, so "office.rdp" becomes
    // "office".
    QTEST(p.name, "name");
    QTEST(p.host, "host");
    QTEST(p.port, "port");
    QTEST(p.username, "username");
    QTEST(p.domain, "domain");
    QTEST(p.rdpSecurityMode, "security");
    QCOMPARE(p.protocol, QStringLiteral("RDP"));
    QCOMPARE(p.id, -1);
}

void TestRdpFileParser::listsUnknownKeysOnce()
{
    const RdpFileImport office = RdpFileParser::parseFile(dataFile(QStringLiteral("office.rdp")));
    // Its screen mode and monitor keys now have a place in the profile.
    QCOMPARE(office.unknownKeys, QStringList({"prompt for credentials"}));
    // A key taken into the profile must leave the unknown list and appear here as a setting;
    // checking both sides catches a key that is dropped silently.
    QCOMPARE(office.profile.settings.value(ProfileSettingKeys::rdpMonitors),
             QStringLiteral("fullscreen"));

    // Keys differing only in case are one key, named as first written.
    const RdpFileImport other
            = RdpFileParser::parseFile(dataFile(QStringLiteral("serverport.rdp")));
    QCOMPARE(other.unknownKeys, QStringList({"redirectclipboard"}));
}

void TestRdpFileParser::mapsDeviceSettings_data()
{
    // These lines end in LF while the two lines put before them end in CRLF, so the parser has to
    // accept both in one text.
    QTest::addColumn<QByteArray>("lines");
    // name=value of the settings the profile gets, in name order.
    QTest::addColumn<QStringList>("settings");
    // Keys the parser reports as not fully applied, in the order the file has them, unlike the
    // settings column.
    QTest::addColumn<QStringList>("leftOut");

    QTest::newRow("none") << QByteArray() << QStringList() << QStringList();
    // Mode 0 is sound played here, which is stored as no entry at all; only the microphone leaves
    // a setting.
    QTest::newRow("sound here, microphone on")
            << QByteArray("audiomode:i:0\naudiocapturemode:i:1\n")
            << QStringList {"rdp.microphone=true"} << QStringList();
    QTest::newRow("sound left remote")
            << QByteArray("audiomode:i:1\n") << QStringList {"rdp.sound=remote"} << QStringList();
    QTest::newRow("sound off") << QByteArray("audiomode:i:2\n") << QStringList {"rdp.sound=off"}
                               << QStringList();
    // A known key with an unknown value is reported like an unknown key, and no setting is guessed
    // from it.
    QTest::newRow("unknown sound mode")
            << QByteArray("audiomode:i:7\n") << QStringList() << QStringList {"audiomode"};
    // The value is split at the semicolons. "C:\" is dropped while the two local paths are stored
    // as a JSON list, so one key can be both applied in part and reported.
    QTest::newRow("local folders kept, drive letters left out")
            << QByteArray("drivestoredirect:s:C:\\;/srv/share;~/Documents\n")
            << QStringList {"rdp.folders=[{\"path\":\"/srv/share\"},{\"path\":\"~/Documents\"}]"}
            << QStringList {"drivestoredirect"};
    // The wildcard stands for a whole set of drives; it must yield no folder entry and be reported
    // instead.
    QTest::newRow("all drives is not the home folder")
            << QByteArray("drivestoredirect:s:*\n") << QStringList()
            << QStringList {"drivestoredirect"};
    QTest::newRow("fullscreen window") << QByteArray("screen mode id:i:2\n")
                                       << QStringList {"rdp.monitors=fullscreen"} << QStringList();
    // Windowed is the default: no setting, and the key still counts as understood.
    QTest::newRow("windowed") << QByteArray("screen mode id:i:1\n") << QStringList()
                              << QStringList();
    // The multi-monitor flag outranks the screen mode: "all" is stored, not "fullscreen".
    QTest::newRow("all monitors") << QByteArray("screen mode id:i:2\nuse multimon:i:1\n")
                                  << QStringList {"rdp.monitors=all"} << QStringList();
    // The blank after the comma is removed but the order is kept, so "2, 0" becomes "2,0" and not
    // "0,2".
    QTest::newRow("selected monitors")
            << QByteArray("use multimon:i:1\nselectedmonitors:s:2, 0\n")
            << QStringList {"rdp.chosenMonitors=2,0", "rdp.monitors=chosen"} << QStringList();
    // With the flag at 0 the selection has no effect, yet its key isn't reported as left out.
    QTest::newRow("selected monitors without multimon")
            << QByteArray("use multimon:i:0\nselectedmonitors:s:1\n") << QStringList()
            << QStringList();
    // Width and height merge into one "1600x900" entry. The expected list is sorted by setting
    // name, so the depth comes first although the file has the size first.
    QTest::newRow("fixed size, depth and scale")
            << QByteArray("desktopwidth:i:1600\ndesktopheight:i:900\nsession bpp:i:16\n"
                          "desktopscalefactor:i:125\n")
            << QStringList {"rdp.colorDepth=16", "rdp.desktopScale=125", "rdp.resolution=1600x900"}
            << QStringList();
    QTest::newRow("15-bit colour is 16-bit") << QByteArray("session bpp:i:15\n")
                                             << QStringList {"rdp.colorDepth=16"} << QStringList();
    // A width without a height makes no resolution, so the width itself is reported. Depth 8 and
    // scale 50 are read but not accepted, and they are reported as well.
    QTest::newRow("unusable values")
            << QByteArray("desktopwidth:i:1600\nsession bpp:i:8\ndesktopscalefactor:i:50\n")
            << QStringList() << QStringList {"desktopwidth", "session bpp", "desktopscalefactor"};
}

void TestRdpFileParser::mapsDeviceSettings()
{
    QFETCH(QByteArray, lines);
    QFETCH(QStringList, settings);
    QFETCH(QStringList, leftOut);
    // Address and user are supplied here so that a row needs to hold only the lines it is about.
    const RdpFileImport result = RdpFileParser::parse(
            "full address:s:h.test\r\nusername:s:u\r\n" + lines, QStringLiteral("x.rdp"));
    QVERIFY2(result.error.isEmpty(), qPrintable(result.error));
    QStringList stored;
    // The settings map iterates in key order, which is why the rows list their settings by name.
    const auto &entries = result.profile.settings.entries();
    for (auto it = entries.cbegin(); it != entries.cend(); ++it)
        stored << it.key() + QLatin1Char('=') + it.value();
    QCOMPARE(stored, settings);
    // What the parser writes must also pass the settings' own check, or an imported profile would
    // carry values the program refuses.
    QCOMPARE(result.profile.settings.problem(), QString());
    QCOMPARE(result.unknownKeys, leftOut);
}

void TestRdpFileParser::mapsSecuritySettings_data()
{
    QTest::addColumn<QByteArray>("settings");
    QTest::addColumn<QString>("expected");

    QTest::newRow("none") << QByteArray() << "Negotiate";
    QTest::newRow("CredSSP on") << QByteArray("enablecredsspsupport:i:1\n") << "Negotiate";
    // Turning CredSSP off alone still leaves TLS; it takes the negotiation flag to reach plain RDP
    // security.
    QTest::newRow("CredSSP off") << QByteArray("enablecredsspsupport:i:0\n") << "TLS";
    QTest::newRow("no negotiation") << QByteArray("negotiate security layer:i:0\n") << "RDP";
    // With negotiation off, the missing CredSSP no longer matters: the result is RDP, not the TLS
    // of the CredSSP row alone.
    QTest::newRow("no negotiation, no CredSSP")
            << QByteArray("negotiate security layer:i:0\nenablecredsspsupport:i:0\n") << "RDP";
    // Plain RDP security can't authenticate the server, so a level of 1 raises the result from RDP
    // to TLS.
    QTest::newRow("no negotiation, server must authenticate")
            << QByteArray("negotiate security layer:i:0\nauthentication level:i:1\n") << "TLS";
    QTest::newRow("authentication level alone")
            << QByteArray("authentication level:i:1\n") << "Negotiate";
    // Reading "yes" as 0 would give TLS here; as an absent flag it leaves the default.
    QTest::newRow("unreadable flag counts as absent")
            << QByteArray("enablecredsspsupport:i:yes\n") << "Negotiate";
    // The values 0 and then 1 end at Negotiate; if the first line won, the result would be TLS.
    QTest::newRow("later line wins")
            << QByteArray("enablecredsspsupport:i:0\nenablecredsspsupport:i:1\n") << "Negotiate";
}

void TestRdpFileParser::mapsSecuritySettings()
{
    QFETCH(QByteArray, settings);
    const RdpFileImport result = RdpFileParser::parse(
            "full address:s:h.test\r\nusername:s:u\r\n" + settings, QStringLiteral("x.rdp"));
    QVERIFY2(result.error.isEmpty(), qPrintable(result.error));
    QTEST(result.profile.rdpSecurityMode, "expected");
}

void TestRdpFileParser::mapsGateway_data()
{
    QTest::addColumn<QByteArray>("settings");
    // The profile's gateway settings as stored; empty for a direct connection.
    QTest::addColumn<QString>("stored");

    // A usage method without a gateway host stores nothing, and the key still isn't listed as
    // unknown.
    QTest::newRow("no gateway") << QByteArray("gatewayusagemethod:i:1\n") << "";
    // The usage, source and prompt values here match the defaults, so the host is the one entry
    // stored.
    QTest::newRow("always, one prompt")
            << QByteArray("gatewayhostname:s:gw.example.test\ngatewayusagemethod:i:1\n"
                          "gatewaycredentialssource:i:0\npromptcredentialonce:i:1\n")
            << "rdp.gatewayHost=gw.example.test";
    // The port is cut off the address and stored on its own; an address without a port stores no
    // port entry.
    QTest::newRow("detect, port in the address")
            << QByteArray("gatewayhostname:s:gw.example.test:8443\ngatewayusagemethod:i:2\n")
            << "rdp.gatewayHost=gw.example.test;rdp.gatewayPort=8443;rdp.gatewayUsage=detect";
    // Methods 2 and 3 both end as "detect", and the IPv6 brackets are removed as they are for the
    // main address.
    QTest::newRow("default settings detect")
            << QByteArray("gatewayhostname:s:[fd00::9]\ngatewayusagemethod:i:3\n")
            << "rdp.gatewayHost=fd00::9;rdp.gatewayUsage=detect";
    // Bypassing keeps the host, so the gateway address isn't lost although the profile connects
    // without it.
    QTest::newRow("bypassed") << QByteArray(
            "gatewayhostname:s:gw.example.test\ngatewayusagemethod:i:4\n")
                              << "rdp.gatewayHost=gw.example.test;rdp.gatewayUsage=never";
    // A prompt flag of 0 means separate credentials. The account splits at the backslash as the
    // main user does, and the entries come out in key order, not file order.
    QTest::newRow("an account of its own")
            << QByteArray("gatewayhostname:s:gw.example.test\npromptcredentialonce:i:0\n"
                          "gatewayusername:s:CORP\\gwuser\n")
            << "rdp.gatewayDomain=CORP;rdp.gatewayHost=gw.example.test;"
               "rdp.gatewaySameCredentials=false;rdp.gatewayUser=gwuser";
}

// A gateway file becomes a gateway profile; none of its gateway keys is listed as ignored.
void TestRdpFileParser::mapsGateway()
{
    QFETCH(QByteArray, settings);
    QFETCH(QString, stored);
    const RdpFileImport result = RdpFileParser::parse(
            "full address:s:desk.test\r\nusername:s:u\r\n" + settings, QStringLiteral("x.rdp"));
    QVERIFY2(result.error.isEmpty(), qPrintable(result.error));
    QStringList entries;
    const QMap<QString, QString> &map = result.profile.settings.entries();
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        entries << it.key() + QLatin1Char('=') + *it;
    QCOMPARE(entries.join(QLatin1Char(';')), stored);
    QVERIFY(result.unknownKeys.isEmpty());
    // An imported gateway profile must be storable as it is, without the user having to correct it
    // first.
    QCOMPARE(profileProblem(result.profile, ProfileCheck::Save), QString());
}

// The main address is valid, so the error has to come from the gateway host. The text must name
// that field, as a user with two addresses in the file couldn't tell which one was refused.
void TestRdpFileParser::refusesHostileValuesGateway()
{
    const RdpFileImport result = RdpFileParser::parse(
            "full address:s:desk.test\r\nusername:s:u\r\ngatewayhostname:s:-oProxyCommand=id\r\n",
            QStringLiteral("x.rdp"));
    QVERIFY2(result.error.contains(QStringLiteral("RD Gateway address")), qPrintable(result.error));
}

// Each reason is a fragment of the error, long enough to tell the rule apart: "username must not
// begin with" can't be satisfied by a complaint about the host.
void TestRdpFileParser::refusesHostileValues_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("reason");

    QTest::newRow("host as option") << "host-option.rdp"
                                    << "must not begin with \"-\"";
    QTest::newRow("host with @") << "host-at.rdp"
                                 << "must not contain \"@\"";
    QTest::newRow("host with blank") << "host-space.rdp"
                                     << "spaces or control characters";
    QTest::newRow("host with control") << "host-control.rdp"
                                       << "spaces or control characters";
    QTest::newRow("user as option") << "user-option.rdp"
                                    << "username must not begin with";
    // Ports 0 and 65536 lie just outside the permitted range on either side.
    QTest::newRow("port 0") << "port-zero.rdp"
                            << "between 1 and 65535";
    QTest::newRow("port 65536") << "port-high.rdp"
                                << "between 1 and 65535";
    QTest::newRow("no address") << "no-address.rdp"
                                << "names no server";
    QTest::newRow("unclosed bracket") << "bad-brackets.rdp"
                                      << "is not valid";
}

void TestRdpFileParser::refusesHostileValues()
{
    QFETCH(QString, file);
    QFETCH(QString, reason);
    const QString path = dataFile(QStringLiteral("refused/") + file);
    const RdpFileImport result = RdpFileParser::parseFile(path);
    // A refused value puts the path first, so a message shown among several files still says which
    // one it is about.
    QVERIFY2(result.error.startsWith(path + QStringLiteral(": ")), qPrintable(result.error));
    QVERIFY2(result.error.contains(reason), qPrintable(result.error));
    // The refused host must not remain in the profile, where a caller that overlooks the error
    // could use it.
    QVERIFY(result.profile.host.isEmpty());
}

void TestRdpFileParser::refusesOversizedFile()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("huge.rdp"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // A valid first line leaves size as the reason for refusal. It is 23 bytes long and is
    // followed by exactly maxFileBytes of filler, so the file is 23 bytes over the limit.
    QByteArray content("full address:s:h.test\r\n");
    content += QByteArray(RdpFileParser::maxFileBytes, 'x');
    QVERIFY(file.write(content) == content.size());
    // Closing flushes the buffered bytes; the parser opens the path separately and would otherwise
    // see a shorter file.
    file.close();

    const RdpFileImport result = RdpFileParser::parseFile(path);
    QCOMPARE(result.error,
             QStringLiteral("Failed to read %1: the file is larger than 1 MiB").arg(path));
    QVERIFY(result.profile.host.isEmpty());
}

void TestRdpFileParser::refusesWhatIsNoFile()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // A directory exists and has a path, so a mere existence test would let it through.
    const RdpFileImport directory = RdpFileParser::parseFile(dir.path());
    QVERIFY2(directory.error.contains(QStringLiteral("not a regular file")),
             qPrintable(directory.error));
    const QString missing = dir.filePath(QStringLiteral("missing.rdp"));
    const RdpFileImport absent = RdpFileParser::parseFile(missing);
    // The prefix alone is compared, because the text after it gives the cause of the failed read.
    QVERIFY2(absent.error.startsWith(QStringLiteral("Failed to read %1: ").arg(missing)),
             qPrintable(absent.error));
}

QTEST_GUILESS_MAIN(TestRdpFileParser)
#include "tst_rdpfileparser.moc"
