/*
 * Feeds tables of profiles and names to the validation functions and compares the problem text or
 * hazard that comes back, where an empty text means the profile is accepted. A slot ending in
 * _data fills the rows, and Qt Test then runs the slot of the same name once per row, which
 * fetches its columns by name. One pair of slots judges whole profiles under the Connect,
 * SshCommand and RdpConnect checks. The other classifies a single name and then expects four
 * separate checks to agree with that verdict.
 */
#include "ConnectTargetCheck.h"
#include "ProfileValidation.h"
#include "SshConfigScanner.h"

#include <QTest>

// Table columns are stored by meta type, so addColumn and QFETCH need the enums known to Qt's type
// system.
Q_DECLARE_METATYPE(ProfileCheck)
Q_DECLARE_METATYPE(NameHazard)

class TestProfileValidation : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void connectChecks_data();
    void connectChecks();
    void unsafeNames_data();
    void unsafeNames();
};

void TestProfileValidation::connectChecks_data()
{
    QTest::addColumn<ProfileCheck>("check");
    QTest::addColumn<Profile>("profile");
    QTest::addColumn<QString>("problem");

    // Protocol and port stay at Profile's defaults, so the "ssh ready" row also requires those
    // defaults to pass the Connect check.
    Profile ssh;
    ssh.name = QStringLiteral("web");
    ssh.host = QStringLiteral("web.example");
    ssh.username = QStringLiteral("deploy");
    Profile rdp = ssh;
    rdp.protocol = QStringLiteral("RDP");
    rdp.port = 3389;
    // The label stays open because each check names the field its own way: "SSH host", "RDP host"
    // or plain "Host".
    const QString userPart = QStringLiteral(
            "%1 must not contain \"@\"; enter the user name in the Username field.");
    const QString port = QStringLiteral("Port must be between 1 and 65535.");
    const ProfileCheck tab = ProfileCheck::Connect;
    const ProfileCheck backend = ProfileCheck::RdpConnect;
    // Scratch profile: each row first reassigns it from a valid base, so a change made for one row
    // can't leak into the next. The row keeps its own copy.
    Profile p;

    QTest::newRow("ssh ready") << tab << ssh << QString();
    // Two blanks count as no host at all: the expected text is the "required" one, not the one
    // about spaces.
    p = ssh, p.host = QStringLiteral("  ");
    QTest::newRow("ssh without host") << tab << p << "SSH host is required.";
    p = ssh, p.port = 0;
    QTest::newRow("port read from a bad row") << tab << p << port;
    p = ssh, p.username.clear();
    QTest::newRow("ssh without user") << tab << p << "SSH username is required.";
    p = ssh, p.host = QStringLiteral("-oProxyCommand=id");
    QTest::newRow("host as option")
            << tab << p
            << "SSH host must not begin with \"-\" or contain spaces or control characters.";
    // The text starts with "x", so a test for a leading dash would pass it; the "@" rule has to
    // refuse it.
    p = ssh, p.host = QStringLiteral("x@-oProxyCommand=id"), p.username = QStringLiteral("u");
    QTest::newRow("option behind a user part") << tab << p << userPart.arg("SSH host");
    p = ssh, p.username = QStringLiteral("-lroot");
    QTest::newRow("user as option")
            << tab << p
            << "SSH username must not begin with \"-\" or contain spaces or control characters.";
    p = rdp, p.username.clear();
    QTest::newRow("rdp without user") << tab << p << "RDP username is required.";
    p = rdp, p.host = QStringLiteral("admin@desk.example");
    QTest::newRow("rdp user part") << tab << p << userPart.arg("RDP host");
    p = rdp, p.protocol = QStringLiteral("VNC"), p.username.clear();
    QTest::newRow("vnc needs no user") << tab << p << QString();
    const QString hostCharacters = QStringLiteral(
            "%1 may contain only letters, digits, \".\", \"-\" and \"_\", or be an IP address.");
    // No blank, "@" or leading dash here, so the refusal must come from the list of permitted
    // characters.
    p = ssh, p.host = QStringLiteral("<b>evil</b>");
    QTest::newRow("markup as host") << tab << p << hostCharacters.arg("SSH host");
    p = rdp, p.host = QStringLiteral("desk<img>");
    QTest::newRow("markup as rdp host") << tab << p << hostCharacters.arg("RDP host");
    p = ssh, p.host = QStringLiteral("web;id");
    QTest::newRow("shell character in host") << tab << p << hostCharacters.arg("SSH host");
    // Accepted forms that a plain letters-and-dots rule would lose: a zone suffix after "%",
    // brackets, a non-ASCII letter and an underscore.
    for (const char *host :
         {"fe80::1%eth0", "[::1]", "10.0.0.7", "b\u00fccher.example", "db_2.lan"}) {
        p = ssh, p.host = QString::fromUtf8(host);
        QTest::addRow("host %s", host) << tab << p << QString();
    }
    // The user is empty too, yet the host is what gets reported, because SshCommand doesn't
    // require a user.
    p = ssh, p.host = QStringLiteral("<b>evil</b>"), p.username.clear();
    QTest::newRow("ssh command with markup as host")
            << ProfileCheck::SshCommand << p << hostCharacters.arg("SSH host");
    p = ssh, p.username.clear();
    QTest::newRow("ssh command without user") << ProfileCheck::SshCommand << p << QString();
    p = ssh, p.port = 0;
    QTest::newRow("ssh command to port 0") << ProfileCheck::SshCommand << p << port;
    // The profile's protocol is RDP, but SshCommand still judges it as an SSH target and says "SSH
    // host".
    p = rdp, p.host = QStringLiteral("a@b");
    QTest::newRow("ssh command to a user part, for any protocol")
            << ProfileCheck::SshCommand << p << userPart.arg("SSH host");

    QTest::newRow("backend ready") << backend << rdp << QString();
    p = rdp, p.host.clear();
    QTest::newRow("backend without host")
            << backend << p << "Host is required for RDP connections.";
    // One above the highest port; the field must hold it unwrapped, since 65536 cut to 16 bits
    // would arrive as 0.
    p = rdp, p.port = 65536;
    QTest::newRow("backend port") << backend << p << port;
    p = rdp, p.host = QStringLiteral("a@b");
    QTest::newRow("backend user part") << backend << p << userPart.arg("Host");
    p = rdp, p.host = QStringLiteral("<b>evil</b>");
    QTest::newRow("backend markup as host") << backend << p << hostCharacters.arg("Host");
}

void TestProfileValidation::connectChecks()
{
    QFETCH(ProfileCheck, check);
    QFETCH(Profile, profile);
    QFETCH(QString, problem);

    // Whole texts are compared, so rewording a message in the validator means changing its rows
    // too.
    QCOMPARE(profileProblem(profile, check), problem);
}

void TestProfileValidation::unsafeNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<NameHazard>("hazard");

    QTest::newRow("plain") << "web.example" << NameHazard::None;
    QTest::newRow("dash inside") << "web-1" << NameHazard::None;
    QTest::newRow("option") << "-oProxyCommand=id" << NameHazard::ReadsAsOption;
    // Leading white space doesn't hide the dash: ReadsAsOption takes precedence over
    // SpaceOrControl here and in the tab row.
    QTest::newRow("option behind a blank") << " -oProxyCommand=id" << NameHazard::ReadsAsOption;
    QTest::newRow("option behind a tab") << "\t-lroot" << NameHazard::ReadsAsOption;
    QTest::newRow("blank inside") << "web example" << NameHazard::SpaceOrControl;
    QTest::newRow("control character") << "web\x07" << NameHazard::SpaceOrControl;
    // U+200E is an invisible direction mark, neither white space nor a control code, and is
    // refused with them.
    QTest::newRow("format character") << "web\u200e" << NameHazard::SpaceOrControl;
    // The dash opens the second line, not the name, so the line break decides the result.
    QTest::newRow("line break") << "web\n-oProxyCommand=id" << NameHazard::SpaceOrControl;
}

// Every check that hands a name to a program applies the one rule.
void TestProfileValidation::unsafeNames()
{
    QFETCH(QString, name);
    QFETCH(NameHazard, hazard);

    QCOMPARE(nameHazard(name), hazard);
    const bool safe = hazard == NameHazard::None;
    Profile ssh;
    ssh.name = QStringLiteral("p");
    ssh.host = QStringLiteral("h.example");
    // The name goes in as the user while the host stays valid, so a problem can only stem from the
    // name.
    ssh.username = name;
    QCOMPARE(profileProblem(ssh, ProfileCheck::Connect).isEmpty(), safe);
    QCOMPARE(profileProblem(ssh, ProfileCheck::SshCommand).isEmpty(), safe);
    Profile rdp = ssh;
    rdp.protocol = QStringLiteral("RDP");
    rdp.port = 3389;
    QCOMPARE(connectTargetProblem(rdp).isEmpty(), safe);
    QCOMPARE(SshConfigScanner::hostProblem(name).isEmpty(), safe);
    // Each keeps its own words, and they name the half of the rule that refused.
    if (hazard == NameHazard::ReadsAsOption)
        QCOMPARE(SshConfigScanner::hostProblem(name), QStringLiteral("the name begins with \"-\""));
}

QTEST_GUILESS_MAIN(TestProfileValidation)
#include "tst_profilevalidation.moc"
