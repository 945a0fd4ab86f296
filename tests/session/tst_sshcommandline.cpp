/*
 * Checks the argument lists that profiles and connect options are turned into for ssh, along with
 * the environment and colour scheme its terminal gets. Most tests change one thing in a valid base
 * profile, build a command line and compare the whole list, so the order of arguments is checked
 * as well as their presence. Profiles with jump hosts are first resolved into a route, which is
 * then handed to both builders: one for the command that is run, one for the command shared with
 * the user. Refused input has to give an exact error text and an empty argument list.
 */
#include "ProfileSettingKeys.h"
#include "SshCommandLine.h"
#include "TerminalStyle.h"

#include <QDir>
#include <QFile>
#include <QTest>

// Qt Test pairs a slot with the one of the same name ending in _data, and runs it once per row
// that slot adds. Renaming one of a pair without the other leaves the test without its rows.
class TestSshCommandLine : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void arguments_data();
    void arguments();
    void profileSettings();
    void throughJumpHosts();
    void storedJumpProfiles();
    void refusedSettings_data();
    void refusedSettings();
    void refusedNames_data();
    void refusedNames();
    void refusedPorts();
    void environmentKeepsExistingValues();
    void colorSchemes_data();
    void colorSchemes();
};

// The list ends in a dangling "-o" on purpose: each expected tail starts with the value that
// belongs to it, such as "StrictHostKeyChecking=ask". The port must stay equal to the one in
// sshProfile(). It fits only profiles without ssh options of their own, since those are placed
// before ServerAliveInterval.
static const QStringList common = {QStringLiteral("-tt"),
                                   QStringLiteral("-p"),
                                   QStringLiteral("2222"),
                                   QStringLiteral("-o"),
                                   QStringLiteral("ConnectTimeout=12"),
                                   QStringLiteral("-o"),
                                   QStringLiteral("ServerAliveInterval=20"),
                                   QStringLiteral("-o"),
                                   QStringLiteral("ServerAliveCountMax=2"),
                                   QStringLiteral("-o")};

// The base is valid as it stands, so a refusal in a test comes from what that test changed. Its
// settings are left untouched, which means no forwards, hops or extra options.
static Profile sshProfile()
{
    Profile profile;
    profile.host = QStringLiteral("build.example");
    profile.port = 2222;
    profile.username = QStringLiteral("deploy");
    profile.authMode = QStringLiteral("Password");
    profile.knownHostsPolicy = QStringLiteral("Ask");
    return profile;
}

// The rows share the variables p and options, which are changed step by step, so a row depends on
// the assignments above it. Each row stores a copy, and later changes do not reach it.
void TestSshCommandLine::arguments_data()
{
    QTest::addColumn<Profile>("profile");
    QTest::addColumn<SessionConnectOptions>("options");
    QTest::addColumn<QStringList>("tail");

    const Profile base = sshProfile();
    // With nothing set in the options, the policy and key path come from the profile.
    const SessionConnectOptions none;
    const QString target = QStringLiteral("deploy@build.example");

    QTest::newRow("ask, password")
            << base << none
            << QStringList({"StrictHostKeyChecking=ask", "-o",
                            "PreferredAuthentications=keyboard-interactive,password", "--",
                            target});
    // From here to the unknown policy only knownHostsPolicy changes; the user, host and password
    // mode stay those of the base.
    Profile p = base;
    // Lower case is deliberate, as policy names are matched without regard to case. Ignoring takes
    // two arguments: checking is turned off, and the known hosts file is pointed at the null
    // device so that no stored key is consulted or added.
    p.knownHostsPolicy = QStringLiteral("ignore");
    QTest::newRow("ignore") << p << none
                            << QStringList(
                                       {"StrictHostKeyChecking=no", "-o",
                                        "UserKnownHostsFile=" + sshNullDevice(), "-o",
                                        "PreferredAuthentications=keyboard-interactive,password",
                                        "--", target});
    p.knownHostsPolicy = QStringLiteral("Accept New");
    QTest::newRow("accept new")
            << p << none
            << QStringList({"StrictHostKeyChecking=accept-new", "-o",
                            "PreferredAuthentications=keyboard-interactive,password", "--",
                            target});
    p.knownHostsPolicy = QStringLiteral("Strict");
    QTest::newRow("strict") << p << none
                            << QStringList(
                                       {"StrictHostKeyChecking=yes", "-o",
                                        "PreferredAuthentications=keyboard-interactive,password",
                                        "--", target});
    // A policy name nobody knows must fall to the strictest choice, so that a typing error in a
    // stored profile cannot loosen host key checking.
    p.knownHostsPolicy = QStringLiteral("sometimes");
    QTest::newRow("unknown policy is strict")
            << p << none
            << QStringList({"StrictHostKeyChecking=yes", "-o",
                            "PreferredAuthentications=keyboard-interactive,password", "--",
                            target});

    // The blanks around the policy are trimmed before it is matched, and it overrides the "Ask" of
    // the base profile. The password is set to show that it leaves no trace in the arguments,
    // where other users could read it in a process list.
    SessionConnectOptions options;
    options.knownHostsPolicy = QStringLiteral(" Accept New ");
    options.password = QStringLiteral("never used");
    QTest::newRow("options' policy wins")
            << base << options
            << QStringList({"StrictHostKeyChecking=accept-new", "-o",
                            "PreferredAuthentications=keyboard-interactive,password", "--",
                            target});

    // Three blanks trim to an empty user name, so the target has no "deploy@" in front and ssh
    // picks the user itself. The host is trimmed too: "  build.example " becomes "build.example".
    p = base;
    p.username = QStringLiteral("   ");
    p.host = QStringLiteral("  build.example ");
    QTest::newRow("blank user name gives bare host")
            << p << none
            << QStringList({"StrictHostKeyChecking=ask", "-o",
                            "PreferredAuthentications=keyboard-interactive,password", "--",
                            "build.example"});

    // In key mode "-i" and the path stand where the PreferredAuthentications option stood.
    // Starting again from base also brings the policy back to "Ask".
    p = base;
    p.authMode = QStringLiteral("private key");
    p.privateKeyPath = QStringLiteral("/keys/profile_key");
    QTest::newRow("key from profile")
            << p << none
            << QStringList({"StrictHostKeyChecking=ask", "-i", "/keys/profile_key", "--", target});
    // The options are cleared first, or the " Accept New " policy set earlier would still win and
    // the row would get accept-new instead of ask. The outer blanks of the path are trimmed while
    // the one inside stays, since the path is a single list element and needs no quoting.
    options = SessionConnectOptions();
    options.privateKeyPath = QStringLiteral(" /keys/chosen key ");
    QTest::newRow("key from options")
            << p << options
            << QStringList({"StrictHostKeyChecking=ask", "-i", "/keys/chosen key", "--", target});
    // A shared profile's "~" is the home of whoever connects.
    p.privateKeyPath = QStringLiteral("~/.ssh/id_ed25519");
    // This row passes none, so the path in p is used and not the chosen key still held in options.
    // The "~" is replaced here because no shell sees the argument to do it.
    QTest::newRow("key in the home folder")
            << p << none
            << QStringList({"StrictHostKeyChecking=ask", "-i",
                            QDir::homePath() + QStringLiteral("/.ssh/id_ed25519"), "--", target});
    // A key path is the value of -i, never an option of its own.
    options.privateKeyPath = QStringLiteral("-oProxyCommand=x");
    // The options' path wins over the "~" path still set in p. It is accepted because ssh takes
    // the element after "-i" as its value, whatever it begins with.
    QTest::newRow("key path beginning with a dash")
            << p << options
            << QStringList({"StrictHostKeyChecking=ask", "-i", "-oProxyCommand=x", "--", target});

    // A key path may remain in a profile after it is switched to password mode, so the mode
    // decides and not whether a path is filled in.
    p = base;
    p.privateKeyPath = QStringLiteral("/keys/unused");
    QTest::newRow("password mode ignores the key")
            << p << none
            << QStringList({"StrictHostKeyChecking=ask", "-o",
                            "PreferredAuthentications=keyboard-interactive,password", "--",
                            target});
}

void TestSshCommandLine::arguments()
{
    QFETCH(Profile, profile);
    QFETCH(SessionConnectOptions, options);
    QFETCH(QStringList, tail);

    // Validity is checked before the list is compared, so a refused row shows its error text
    // instead of a mere difference in lists.
    const SshCommandLine commandLine = buildSshCommandLine(profile, options);
    QVERIFY2(commandLine.isValid(), qPrintable(commandLine.error));
    QCOMPARE(commandLine.arguments, common + tail);
}

// Sets one of each kind of ssh setting at once, to pin their order relative to each other and to
// the fixed arguments.
void TestSshCommandLine::profileSettings()
{
    namespace Keys = ProfileSettingKeys;
    Profile p = sshProfile();
    p.settings.setValue(Keys::sshAgentForwarding, true);
    p.settings.setValue(Keys::sshX11Forwarding, true);
    p.settings.setValue(Keys::sshCompression, true);
    p.settings.setValue(Keys::sshLocalForwards, QStringList {"8080:web.internal:80"});
    p.settings.setValue(Keys::sshRemoteForwards, QStringList {"9000:localhost:22"});
    p.settings.setValue(Keys::sshDynamicForwards, QStringList {"127.0.0.1:1080"});
    // The two entries are spelled differently on purpose. "serveraliveinterval 5" has to come out
    // as "ServerAliveInterval=5", with the usual capitals and an equals sign, while the second is
    // already in that form.
    p.settings.setValue(Keys::sshOptions,
                        QStringList {"serveraliveinterval 5", "ConnectTimeout=40"});
    const SshCommandLine line = buildSshCommandLine(p, SessionConnectOptions());
    QVERIFY2(line.isValid(), qPrintable(line.error));
    // The profile's options come first, since ssh keeps the first value of each; its connect
    // limit replaces the program's.
    QCOMPARE(line.arguments,
             QStringList({"-tt",
                          "-p",
                          "2222",
                          "-o",
                          "ServerAliveInterval=5",
                          "-o",
                          "ConnectTimeout=40",
                          "-o",
                          "ServerAliveInterval=20",
                          "-o",
                          "ServerAliveCountMax=2",
                          "-o",
                          "StrictHostKeyChecking=ask",
                          "-o",
                          "PreferredAuthentications=keyboard-interactive,password",
                          "-A",
                          "-X",
                          "-C",
                          "-L",
                          "8080:web.internal:80",
                          "-R",
                          "9000:localhost:22",
                          "-D",
                          "127.0.0.1:1080",
                          "--",
                          "deploy@build.example"}));

    // The shared command keeps what the profile sets and drops what only the program needs: "-tt",
    // its own keep-alive values and connect limit. The "Ask" policy adds no StrictHostKeyChecking
    // argument either.
    const SshCommandLine shared = buildSharedSshCommand(p);
    QVERIFY2(shared.isValid(), qPrintable(shared.error));
    QCOMPARE(shared.arguments,
             QStringList({"-p", "2222", "-o", "ServerAliveInterval=5", "-o", "ConnectTimeout=40",
                          "-o", "PreferredAuthentications=keyboard-interactive,password", "-A",
                          "-X", "-C", "-L", "8080:web.internal:80", "-R", "9000:localhost:22", "-D",
                          "127.0.0.1:1080", "--", "deploy@build.example"}));
}

// Each hop gets an ssh of its own with the profile's policy, key and options; only the first hop,
// which alone connects directly, has a connect limit, so that time spent answering the hops'
// questions counts against none.
void TestSshCommandLine::throughJumpHosts()
{
    Profile p = sshProfile();
    p.authMode = QStringLiteral("Private Key");
    p.privateKeyPath = QStringLiteral("~/.ssh/id_ed25519");
    p.knownHostsPolicy = QStringLiteral("Strict");
    // The hops cover both ends of the syntax: the first names a user and a port, the second is an
    // IPv6 address with a zone, in brackets and with neither. The "%" of the zone matters below,
    // since ssh gives that character a meaning in a proxy command.
    p.settings.setValue(ProfileSettingKeys::sshJumpHosts,
                        QStringLiteral("ops@hop1.example:2200,[fd00::1%eth0]"));
    p.settings.setValue(ProfileSettingKeys::sshOptions, QStringList {"TCPKeepAlive=no"});
    // The lookup is empty, which is enough because this profile lists its hosts directly and names
    // no stored profile.
    const SshRoute route = SshRoute::resolve(p, {});
    QCOMPARE(route.error, QString());
    const SshCommandLine line = buildSshCommandLine(p, SessionConnectOptions(), QString(), route);
    QVERIFY2(line.isValid(), qPrintable(line.error));
    const QString key = QDir::homePath() + QStringLiteral("/.ssh/id_ed25519");
    // "-p 2200" and "-l ops" come from the hop, the key and policy from the profile. "%h" and "%p"
    // are for ssh to fill in: the ssh running this as its proxy command puts its own destination
    // there.
    const QString first = QStringLiteral("ssh -o TCPKeepAlive=no -p 2200 -l ops -i %1 -o "
                                         "StrictHostKeyChecking=yes -o ConnectTimeout=12 -o "
                                         "ServerAliveInterval=20 -o ServerAliveCountMax=2 -W "
                                         "'[%h]:%p' -- hop1.example")
                                  .arg(key);
    // The first command is nested inside a quoted option of the second, so it needs one more level
    // of escaping. "'[%h]:%p'" becomes "'\''[%%h]:%%p'\''": the outer ssh turns "%%" back into
    // "%", and the shell turns "'\''" back into a plain quote, so the second hop's ssh receives
    // the original text.
    QString inner = first;
    inner.replace(QLatin1String("%"), QLatin1String("%%"));
    inner.replace(QLatin1String("'"), QLatin1String("'\\''"));
    // No "-p" or "-l" appears, because this hop names neither. The brackets are gone from the
    // address, and its "%" is doubled because this text is itself a proxy command. Passing both
    // values to one arg() call fills them in a single pass, so percent signs inside the inserted
    // text are not searched for markers.
    const QString second = QStringLiteral("ssh -o TCPKeepAlive=no -i %1 -o "
                                          "StrictHostKeyChecking=yes -o ServerAliveInterval=20 -o "
                                          "ServerAliveCountMax=2 -o 'ProxyCommand=%2' -W '[%h]:%p' "
                                          "-- fd00::1%%eth0")
                                   .arg(key, inner);
    // The entire chain is one list element after "-o", with the last hop outermost: the main ssh
    // starts the second hop's ssh, which starts the first. The main command has no ConnectTimeout
    // either, as it does not connect directly.
    QCOMPARE(line.arguments,
             QStringList({"-tt", "-p", "2222", "-o", "TCPKeepAlive=no", "-o",
                          "ServerAliveInterval=20", "-o", "ServerAliveCountMax=2", "-o",
                          "StrictHostKeyChecking=yes", "-i", key, "-o", "ProxyCommand=" + second,
                          "--", "deploy@build.example"}));

    // The command to copy names the hops for ssh's own -J, and keeps "~" for ssh to expand.
    const SshCommandLine shared = buildSharedSshCommand(p, route);
    // A "Strict" policy is written out here, unlike "Ask" in the test above.
    QCOMPARE(shared.arguments,
             QStringList({"-p", "2222", "-o", "TCPKeepAlive=no", "-o", "StrictHostKeyChecking=yes",
                          "-i", "~/.ssh/id_ed25519", "-J", "ops@hop1.example:2200,[fd00::1%eth0]",
                          "--", "deploy@build.example"}));
}

// Follows a jump host that is itself a stored profile, first through a valid chain, then a
// circular one, then a missing name. The steps build on each other by changing bastion and p in
// place.
void TestSshCommandLine::storedJumpProfiles()
{
    Profile bastion;
    bastion.name = QStringLiteral("bastion");
    bastion.host = QStringLiteral("bastion.example");
    bastion.port = 22;
    bastion.username = QStringLiteral("jump");
    bastion.authMode = QStringLiteral("Private Key");
    bastion.privateKeyPath = QStringLiteral("/keys/bastion");
    bastion.knownHostsPolicy = QStringLiteral("Accept New");
    // This gives the bastion a hop of its own, so the route from db is edge, then bastion.example,
    // then the target.
    bastion.settings.setValue(ProfileSettingKeys::sshJumpHosts, QStringLiteral("edge:2022"));
    Profile p = sshProfile();
    p.name = QStringLiteral("db");
    p.settings.setValue(ProfileSettingKeys::sshJumpProfile, QStringLiteral("bastion"));
    // The captures are by reference, so the lookup returns the profiles as they are at the time of
    // the call. The later steps rely on this when they change bastion and resolve again. Names
    // other than these two give nullopt, which stands for a profile that does not exist.
    const auto lookup = [&bastion, &p](const QString &name) -> std::optional<Profile> {
        if (name == bastion.name)
            return bastion;
        if (name == p.name)
            return p;
        return std::nullopt;
    };

    // The stored profile's own hops come first, then the profile itself with its key and policy.
    const SshRoute route = SshRoute::resolve(p, lookup);
    QCOMPARE(route.error, QString());
    QCOMPARE(route.hops.size(), 2);
    QCOMPARE(route.hops.at(0).host, QStringLiteral("edge"));
    QCOMPARE(route.hops.at(0).port, 2022);
    QCOMPARE(route.hops.at(1).host, QStringLiteral("bastion.example"));
    QCOMPARE(route.hops.at(1).keyPath, QStringLiteral("/keys/bastion"));
    // value(0) gives an empty string if no argument matches, so a missing proxy command fails the
    // check below with a message rather than by reading past the end of the list.
    const QString proxy = buildSshCommandLine(p, SessionConnectOptions(), QString(), route)
                                  .arguments.filter(QStringLiteral("ProxyCommand="))
                                  .value(0);
    // The outer proxy command is the bastion's, being the last hop. Its policy is the bastion's
    // "Accept New", not the "Ask" of p, and no ConnectTimeout precedes ServerAliveInterval because
    // edge is the hop that connects directly.
    QVERIFY2(proxy.startsWith(
                     QStringLiteral("ProxyCommand=ssh -p 22 -l jump -i /keys/bastion -o "
                                    "StrictHostKeyChecking=accept-new -o ServerAliveInterval=20")),
             qPrintable(proxy));
    // Skips "-p 2222" and takes the next four elements. The hop from the stored profile appears
    // with its user but without ":22", while edge keeps its port 2022.
    QCOMPARE(buildSharedSshCommand(p, route).arguments.mid(2, 4),
             QStringList({"-o", "PreferredAuthentications=keyboard-interactive,password", "-J",
                          "edge:2022,jump@bastion.example"}));

    // Replacing the settings removes the edge hop first. Then db leads to bastion and bastion back
    // to db, which must end in an error rather than an endless walk.
    bastion.settings = ProfileSettings();
    bastion.settings.setValue(ProfileSettingKeys::sshJumpProfile, QStringLiteral("db"));
    QCOMPARE(SshRoute::resolve(p, lookup).error,
             QStringLiteral("The jump host profiles lead in a circle back to \"db\"."));
    p.settings.setValue(ProfileSettingKeys::sshJumpProfile, QStringLiteral("gone"));
    const SshRoute missing = SshRoute::resolve(p, lookup);
    QCOMPARE(missing.error, QStringLiteral("The jump host profile \"gone\" does not exist."));
    // A route that failed to resolve is handed on as it is: the builder must pass on its error and
    // give no arguments, or the connection would be tried without the hop the profile asks for.
    const SshCommandLine refused
            = buildSshCommandLine(p, SessionConnectOptions(), QString(), missing);
    QCOMPARE(refused.error, missing.error);
    QVERIFY(refused.arguments.isEmpty());
}

// A profile may come from a file or database that no dialog checked: what its settings hold is
// checked again before anything reaches ssh.
void TestSshCommandLine::refusedSettings_data()
{
    // The names are the stored keys written out, and the values are plain text, as they would be
    // read from a file.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("error");

    QTest::newRow("forward as option") << "ssh.localForwards"
                                       << "-oProxyCommand=id"
                                       << "Forward: \"-oProxyCommand=id\" is not of the form "
                                          "[bind_address:]port:host:hostport.";
    // The message lists the accepted options in full, so this row has to change whenever an option
    // is added to or removed from the offer.
    QTest::newRow("command option") << "ssh.options"
                                    << "ProxyCommand=id"
                                    << "SSH option: \"ProxyCommand\" is not one of the options "
                                       "offered (ServerAliveInterval, ServerAliveCountMax, "
                                       "ConnectTimeout, ConnectionAttempts, TCPKeepAlive, "
                                       "ExitOnForwardFailure, AddressFamily, Ciphers, MACs, "
                                       "KexAlgorithms, HostKeyAlgorithms).";
    QTest::newRow("hop as option") << "ssh.jumpHosts"
                                   << "-oProxyCommand=id"
                                   << "Jump hosts: \"-oProxyCommand=id\" is not a host of the "
                                      "form user@host:port.";
}

// Runs both builders on the same profile and route, so that a setting refused for connecting
// cannot still end up in a command the user copies.
void TestSshCommandLine::refusedSettings()
{
    QFETCH(QString, name);
    QFETCH(QString, value);
    QFETCH(QString, error);
    Profile p = sshProfile();
    // setText stores the raw text under the key without the checks under test getting in the way
    // here.
    p.settings.setText(name, value);
    const SshRoute route = SshRoute::resolve(p, {});
    const SshCommandLine line = buildSshCommandLine(p, SessionConnectOptions(), QString(), route);
    QCOMPARE(line.error, error);
    QVERIFY(line.arguments.isEmpty());
    const SshCommandLine shared = buildSharedSshCommand(p, route);
    QCOMPARE(shared.error, error);
    QVERIFY(shared.arguments.isEmpty());
}

// Each row spoils one field and takes the others from the valid values below, so the expected
// error can have only one cause.
void TestSshCommandLine::refusedNames_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("username");
    QTest::addColumn<QString>("authMode");
    QTest::addColumn<QString>("error");

    const QString hostError = QStringLiteral(
            "SSH host must not begin with \"-\" or contain spaces or control characters.");
    const QString userError = QStringLiteral(
            "SSH username must not begin with \"-\" or contain spaces or control characters.");
    const QString host = QStringLiteral("build.example");
    const QString user = QStringLiteral("deploy");
    const QString password = QStringLiteral("Password");

    QTest::newRow("option as host")
            << "-oProxyCommand=touch /tmp/owned" << user << password << hostError;
    // The dash has to be looked for after trimming. Checked before, the leading blanks would hide
    // it, and the trimmed host would then begin with "-".
    QTest::newRow("option as host after blanks")
            << "  -oProxyCommand=x" << user << password << hostError;
    QTest::newRow("option as user")
            << host << "-oProxyCommand=touch /tmp/owned" << password << userError;
    QTest::newRow("blank inside host")
            << "build.example -oProxyCommand=x" << user << password << hostError;
    QTest::newRow("tab inside user") << host << "de\tploy" << password << userError;
    QTest::newRow("new line inside host") << "build\n.example" << user << password << hostError;
    // The hex escape ends at "l", which is no hex digit, so the string holds the single character
    // 1 between "dep" and "loy".
    QTest::newRow("control character in user")
            << host << QStringLiteral("dep\x01loy") << password << userError;
    // U+200B is a format character in Unicode, neither a space nor a control character, and it is
    // invisible on screen. A check for those two classes alone would let it through.
    QTest::newRow("zero-width character in host")
            << QStringLiteral("build\u200b.example") << user << password << hostError;
    // The host begins with "x", so looking at its first character finds nothing wrong. Joined to a
    // user name it would give a target with two "@", hence a message of its own that points to the
    // right field.
    QTest::newRow("user part in host")
            << "x@-oProxyCommand=id" << user << password
            << "SSH host must not contain \"@\"; enter the user name in the Username field.";
    // This host has no leading dash, blank or "@", so it gets past the other host rules and
    // reaches the one on permitted characters.
    QTest::newRow("markup as host")
            << "<b>evil</b>" << user << password
            << "SSH host may contain only letters, digits, \".\", \"-\" and \"_\", or be an IP "
               "address.";
    // The base profile sets no key path, so switching the mode is enough to cause this error.
    QTest::newRow("missing key") << host << user << "Private Key"
                                 << "Private key path is required.";
}

void TestSshCommandLine::refusedNames()
{
    QFETCH(QString, host);
    QFETCH(QString, username);
    QFETCH(QString, authMode);
    QFETCH(QString, error);

    Profile profile = sshProfile();
    profile.host = host;
    profile.username = username;
    profile.authMode = authMode;
    const SshCommandLine commandLine = buildSshCommandLine(profile, SessionConnectOptions());
    QVERIFY(!commandLine.isValid());
    QCOMPARE(commandLine.error, error);
    QVERIFY(commandLine.arguments.isEmpty());
    // sshTargetProblem() looks at the target alone and must give the same text as the builder. The
    // missing key row is left out, since its host and user are valid.
    if (authMode == QLatin1String("Password"))
        QCOMPARE(sshTargetProblem(profile), error);
}

void TestSshCommandLine::refusedPorts()
{
    // Zero and 65536 lie just outside the two ends of the range; -22 stands for a negative number.
    for (const int port : {0, -22, 65536}) {
        Profile profile = sshProfile();
        profile.port = port;
        const SshCommandLine commandLine = buildSshCommandLine(profile, SessionConnectOptions());
        QCOMPARE(commandLine.error, QStringLiteral("Port must be between 1 and 65535."));
        QVERIFY(commandLine.arguments.isEmpty());
    }
}

// Terminal variables are filled in only where they are absent, and unrelated ones such as HOME
// pass through unchanged.
void TestSshCommandLine::environmentKeepsExistingValues()
{
    QProcessEnvironment empty;
    empty.insert(QStringLiteral("HOME"), QStringLiteral("/home/x"));
    const QProcessEnvironment filled = sshEnvironment(empty);
    QCOMPARE(filled.value(QStringLiteral("TERM")), QStringLiteral("xterm-256color"));
    QCOMPARE(filled.value(QStringLiteral("COLORTERM")), QStringLiteral("truecolor"));
    QCOMPARE(filled.value(QStringLiteral("HOME")), QStringLiteral("/home/x"));

    QProcessEnvironment set;
    set.insert(QStringLiteral("TERM"), QStringLiteral("vt100"));
    // An empty value counts as set, since someone may have cleared COLORTERM on purpose. It must
    // not be replaced by "truecolor".
    set.insert(QStringLiteral("COLORTERM"), QString());
    const QProcessEnvironment kept = sshEnvironment(set);
    QCOMPARE(kept.value(QStringLiteral("TERM")), QStringLiteral("vt100"));
    // value() returns an empty string for a missing variable too, so contains() is needed to tell
    // a kept empty value from a removed one.
    QVERIFY(kept.contains(QStringLiteral("COLORTERM")));
    QCOMPARE(kept.value(QStringLiteral("COLORTERM")), QString());
}

void TestSshCommandLine::colorSchemes_data()
{
    QTest::addColumn<QString>("theme");
    QTest::addColumn<QString>("resource");
    // The leading ":" makes this a path into the resources compiled into the program, not one on
    // disk.
    const QString dir = QStringLiteral(":/KodoTermThemes/konsole/");
    QTest::newRow("dark") << "Dark" << dir + "Breeze.colorscheme";
    QTest::newRow("light") << "light" << dir + "BlackOnWhite.colorscheme";
    QTest::newRow("solarized, any case") << "solarized dark" << dir + "Solarized.colorscheme";
    // An unknown theme falls back to the same scheme as "Dark", so a stale setting still gives a
    // readable terminal.
    QTest::newRow("unknown") << "Neon" << dir + "Breeze.colorscheme";
}

// Checks the path, then that the file behind it exists and parses, then that the theme in use
// really comes from it.
void TestSshCommandLine::colorSchemes()
{
    QFETCH(QString, theme);
    QFETCH(QString, resource);
    QCOMPARE(TerminalStyle::colorSchemeResource(theme), resource);
    // The terminal kit ships the schemes, and each one parses in full.
    TerminalTheme::ThemeInfo info;
    QString error;
    QVERIFY2(TerminalTheme::parseKonsoleTheme(resource, &info, &error), qPrintable(error));
    // The background colour serves as the sign that terminalThemeFor() loaded this scheme: it is
    // compared with the one just parsed from the resource.
    QCOMPARE(TerminalStyle::terminalThemeFor(theme).background, info.background);
}

// The moc output is included below because the class with Q_OBJECT is defined in a source file;
// without it the test's meta-object code would be missing at link time.
QTEST_MAIN(TestSshCommandLine)
#include "tst_sshcommandline.moc"
