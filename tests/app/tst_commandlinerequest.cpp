/*
 * Checks how a list of command-line arguments turns either into profiles and wishes to act on, or
 * into a text and an exit code that end the start at once. Each test passes a program name,
 * arguments and a working directory to CommandLineRequest::parse() and reads the result through
 * its accessors. The larger cases are tables: a _data() slot fills rows, and the slot of the same
 * name runs once for each row. Accepted requests are also parsed a second time from their
 * forwardedArguments(), since another instance has to read the same thing out of them. The version
 * tests set the process-wide application version, which stays set for the slots that run after
 * them.
 */
#include "CommandLineRequest.h"
#include "LoadedLibraryVersion.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <pwd.h>
#include <unistd.h>

namespace {

// Takes the place of argv[0], so the arguments proper begin at the second entry of the list.
const QString program = QStringLiteral("kestrune");

// Fixes the working directory at /tmp, so a relative file argument resolves there: "missing.rdp"
// leads to an error naming /tmp/missing.rdp. Tests that need another directory call
// CommandLineRequest::parse() directly.
CommandLineRequest parse(const QStringList &arguments)
{
    return CommandLineRequest::parse(QStringList {program} + arguments, QStringLiteral("/tmp"));
}

} // namespace

class TestCommandLineRequest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void opensLinks_data();
    void opensLinks();
    void linkWithoutUserLogsInAsTheLocalUser();
    void refuses_data();
    void refuses();
    void passwordInLinkIsNeverEchoed_data();
    void passwordInLinkIsNeverEchoed();
    void helpAndVersionEndAtOnce();
    void versionOfADevelopmentBuild();
    void opensRdpFiles_data();
    void opensRdpFiles();
    void forwardsTheRequestSoAnotherInstanceReadsItAlike();
    void startWithoutArgumentsAsksForNothing();
};

void TestCommandLineRequest::opensLinks_data()
{
    // QTEST fetches a column with the type of the value it is compared to, so each column type
    // here must equal the type of the Profile member: int for the port, QString for the rest.
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("protocol");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("name");

    // The name is built from user, host and port as the link gives them. With 2222 written out it
    // ends in ":2222"; the next row writes no port, gets 22 and shows none in its name.
    QTest::newRow("ssh with port") << "ssh://root@127.0.0.1:2222"
                                   << "SSH"
                                   << "127.0.0.1" << 2222 << "root"
                                   << "root@127.0.0.1:2222";
    QTest::newRow("ssh default port") << "ssh://deploy@example.internal"
                                      << "SSH"
                                      << "example.internal" << 22 << "deploy"
                                      << "deploy@example.internal";
    QTest::newRow("rdp default port") << "rdp://Administrator@win.example"
                                      << "RDP"
                                      << "win.example" << 3389 << "Administrator"
                                      << "Administrator@win.example";
    QTest::newRow("scheme in capitals") << "RDP://a@h:3390"
                                        << "RDP"
                                        << "h" << 3390 << "a"
                                        << "a@h:3390";
    // The brackets separate the colons of the address from the one before the port. The host is
    // stored without them, as "::1", while the name keeps them so that it stays readable with a
    // port behind it.
    QTest::newRow("ipv6 with port") << "ssh://a@[::1]:2200"
                                    << "SSH"
                                    << "::1" << 2200 << "a"
                                    << "a@[::1]:2200";
    QTest::newRow("ipv6 default port") << "rdp://a@[fe80::1]"
                                       << "RDP"
                                       << "fe80::1" << 3389 << "a"
                                       << "a@[fe80::1]";
    // A lone slash after the host counts as nothing. Anything longer, such as "/etc/passwd" in
    // refuses_data(), is an error.
    QTest::newRow("trailing slash") << "ssh://a@h/"
                                    << "SSH"
                                    << "h" << 22 << "a"
                                    << "a@h";
    // Percent-encoding is decoded before the user is stored: %2E is a dot, so both the user and
    // the name show "j.doe".
    QTest::newRow("percent-encoded user") << "ssh://j%2Edoe@h"
                                          << "SSH"
                                          << "h" << 22 << "j.doe"
                                          << "j.doe@h";
}

void TestCommandLineRequest::opensLinks()
{
    QFETCH(QString, link);
    const CommandLineRequest request = parse({link});
    // On failure this prints the parser's own message, which tells why a link was turned down.
    QVERIFY2(!request.endsAtOnce(), qPrintable(request.output()));
    QCOMPARE(request.unstoredProfiles().size(), 1);
    const Profile profile = request.unstoredProfiles().first();
    // An id of -1 goes with a profile that was made from an argument; the test for .rdp files
    // expects the same.
    QCOMPARE(profile.id, qint64(-1));
    QTEST(profile.protocol, "protocol");
    QTEST(profile.host, "host");
    QTEST(profile.port, "port");
    QTEST(profile.username, "user");
    QTEST(profile.name, "name");
    QVERIFY(request.asksForAnything());
}

void TestCommandLineRequest::linkWithoutUserLogsInAsTheLocalUser()
{
    // The expected login is looked up by the real user id in the system's user database, not taken
    // from an environment variable such as USER.
    const QString localUser = QString::fromLocal8Bit(getpwuid(getuid())->pw_name);
    const CommandLineRequest request = parse({"ssh://h:2022", "rdp://[::1]"});
    QVERIFY2(!request.endsAtOnce(), qPrintable(request.output()));
    QCOMPARE(request.unstoredProfiles().size(), 2);
    QCOMPARE(request.unstoredProfiles().at(0).username, localUser);
    // The local user goes into the username only. The name repeats just what the link said, hence
    // "h:2022" without a user in front.
    QCOMPARE(request.unstoredProfiles().at(0).name, QStringLiteral("h:2022"));
    QCOMPARE(request.unstoredProfiles().at(1).username, localUser);
    QCOMPARE(request.unstoredProfiles().at(1).name, QStringLiteral("[::1]"));
}

void TestCommandLineRequest::refuses_data()
{
    QTest::addColumn<QStringList>("arguments");
    // Only a part of the output: refuses() searches for it with contains(), which is
    // case-sensitive. "Host must not ..." therefore does not match a text that says "SSH host must
    // not ...".
    QTest::addColumn<QString>("message");

    const QString sshHostRule = QStringLiteral(
            "SSH host must not begin with \"-\" or contain spaces or control characters.");
    const QString hostRule = QStringLiteral(
            "Host must not begin with \"-\" or contain spaces or control characters.");
    const QString atRule = QStringLiteral("Host must not contain \"@\"");
    const QString sshUserRule = QStringLiteral(
            "SSH username must not begin with \"-\" or contain spaces or control characters.");
    const QString userRule = QStringLiteral(
            "Username must not begin with \"-\" or contain spaces or control characters.");
    const QString portRule = QStringLiteral("Port must be between 1 and 65535.");

    QTest::newRow("unknown option") << QStringList {"--bogus"} << "Unknown option 'bogus'.";
    QTest::newRow("connect without name") << QStringList {"--connect"} << "Missing value";
    // The value is present here but holds only blanks, so it gets a message of its own, unlike the
    // row above where no value follows at all.
    QTest::newRow("connect with blank name")
            << QStringList {"--connect", "  "} << "--connect needs a profile name.";
    // ssh would take a host that begins with a dash for one of its options. The check has to look
    // at the decoded text, where %20 has become a space.
    QTest::newRow("host as option")
            << QStringList {"ssh://-oProxyCommand=touch%20x"} << sshHostRule;
    QTest::newRow("host as option, rdp") << QStringList {"rdp://a@-h"} << hostRule;
    // The message speaks of the host, so the user ends at the first "@" and "b@c" is left as the
    // host.
    QTest::newRow("host with at sign") << QStringList {"ssh://a@b@c"} << atRule;
    QTest::newRow("host with space") << QStringList {"ssh://a@b%20c"} << sshHostRule;
    // Although this is an ssh link, a blank at the end is reported in the general wording, unlike
    // the blank inside the host in the row above.
    QTest::newRow("host with trailing space") << QStringList {"ssh://a@b%20"} << hostRule;
    QTest::newRow("host with newline") << QStringList {"ssh://a@b%0Ac"} << sshHostRule;
    // %1B decodes to the escape character, which falls under the control characters of the rule.
    QTest::newRow("host with escape") << QStringList {"rdp://a@b%1B[2Jc"} << hostRule;
    QTest::newRow("empty host") << QStringList {"ssh://a@"} << "Host is required.";
    QTest::newRow("user as option") << QStringList {"ssh://-lroot@h"} << sshUserRule;
    QTest::newRow("user with tab") << QStringList {"ssh://a%09b@h"} << sshUserRule;
    QTest::newRow("user with space") << QStringList {"rdp://a%20b@h"} << userRule;
    // 0 and 65536 lie just outside the valid range on either side.
    QTest::newRow("port 0") << QStringList {"ssh://a@h:0"} << portRule;
    QTest::newRow("port 65536") << QStringList {"rdp://a@h:65536"} << portRule;
    QTest::newRow("port with letters") << QStringList {"ssh://a@h:22x"} << portRule;
    QTest::newRow("negative port") << QStringList {"ssh://a@h:-22"} << portRule;
    // A colon with nothing behind it is an error and does not mean the default port; only a link
    // without the colon gets 22 or 3389.
    QTest::newRow("empty port") << QStringList {"ssh://a@h:"} << portRule;
    // Twenty digits do not fit into 64 bits, so the number must be refused as a whole and not wrap
    // round into the valid range.
    QTest::newRow("huge port") << QStringList {"ssh://a@h:99999999999999999999"} << portRule;
    // Without brackets nothing tells the colons of "::1" from the colon that introduces a port.
    QTest::newRow("ipv6 without brackets")
            << QStringList {"ssh://a@::1"} << "IPv6 addresses go in brackets";
    QTest::newRow("name in brackets")
            << QStringList {"ssh://a@[host]"} << "Only an IPv6 address goes in brackets.";
    QTest::newRow("unclosed bracket") << QStringList {"ssh://a@[::1"} << "lacks its closing";
    QTest::newRow("text after brackets")
            << QStringList {"ssh://a@[::1]x"} << "Only \":port\" may follow";
    QTest::newRow("path") << QStringList {"ssh://a@h/etc/passwd"} << "nothing after it";
    QTest::newRow("query") << QStringList {"rdp://a@h?drive=/"} << "nothing after it";
    QTest::newRow("other scheme") << QStringList {"vnc://h"} << "Unsupported link: vnc";
    QTest::newRow("plain word") << QStringList {"hostname"}
                                << "Not an ssh:// or rdp:// link nor an .rdp file: hostname";
    // Behind "--" nothing is read as an option, so the text is tried as a link and fails as one,
    // with no word about an unknown option.
    QTest::newRow("after double dash")
            << QStringList {"--", "-oProxyCommand=x"} << "Not an ssh:// or rdp:// link";
    // The extension is enough to treat the argument as a file. The failure comes from reading it,
    // after the path was joined to the working directory.
    QTest::newRow("missing rdp file")
            << QStringList {"missing.rdp"} << "Failed to read /tmp/missing.rdp";
    QTest::newRow("remote file link")
            << QStringList {"file://server/share/x.rdp"} << "Not a local file";
    // FIXTURES is a string literal from the build, so the compiler joins it to the literal next to
    // it. The message has to start with the path of the file at fault.
    QTest::newRow("rdp file with hostile host")
            << QStringList {QStringLiteral(FIXTURES "/hostile.rdp")}
            << FIXTURES "/hostile.rdp: the host must not begin with \"-\".";
    QTest::newRow("rdp file with port 0")
            << QStringList {QStringLiteral(FIXTURES "/port-zero.rdp")}
            << FIXTURES "/port-zero.rdp: the port must be between 1 and 65535.";
    QTest::newRow("one bad among good") << QStringList {"ssh://a@h", "ssh://a@-h"} << sshHostRule;
}

void TestCommandLineRequest::refuses()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);
    const CommandLineRequest request = parse(arguments);
    QVERIFY(request.endsAtOnce());
    QCOMPARE(request.exitCode(), 2);
    QVERIFY2(request.output().contains(message), qPrintable(request.output()));
    // The text must bring its own final line break.
    QVERIFY(request.output().endsWith(QLatin1Char('\n')));
    QVERIFY(request.unstoredProfiles().isEmpty());
}

void TestCommandLineRequest::passwordInLinkIsNeverEchoed_data()
{
    QTest::addColumn<QString>("link");
    QTest::newRow("after a colon") << "rdp://admin:Sup3rSecret@h";
    // %3A is an encoded colon. The password is noticed only if the user part is checked after
    // decoding, and the next row does the same with lower-case hex digits.
    QTest::newRow("after an encoded colon") << "ssh://root%3ASup3rSecret@h";
    QTest::newRow("lower-case encoding") << "rdp://root%3aSup3rSecret@[::1]:3390";
}

void TestCommandLineRequest::passwordInLinkIsNeverEchoed()
{
    QFETCH(QString, link);
    const CommandLineRequest request = parse({link});
    QCOMPARE(request.exitCode(), 2);
    QVERIFY2(request.output().contains(QStringLiteral("must not hold a password")),
             qPrintable(request.output()));
    // Looks through the whole output, as other error messages do quote the argument they refuse.
    QVERIFY(!request.output().contains(QStringLiteral("Sup3rSecret")));
}

void TestCommandLineRequest::helpAndVersionEndAtOnce()
{
    // Help wins over everything else on the line: the valid link beside it yields no profile and
    // the exit code is 0.
    const CommandLineRequest help = parse({"--help", "ssh://a@h"});
    QVERIFY(help.endsAtOnce());
    QCOMPARE(help.exitCode(), 0);
    for (const char *text : {"--connect <name>", "--version", "--new-profile", "--quick-connect",
                             "rdp://[user@]host[:port]", ".rdp files"})
        QVERIFY2(help.output().contains(QLatin1String(text)), text);
    QVERIFY(help.unstoredProfiles().isEmpty());

    // Must come before parse(), which puts the version into the output while it reads the
    // arguments.
    QCoreApplication::setApplicationVersion(QStringLiteral("2026.1.2"));
    for (const QString &option : {QStringLiteral("--version"), QStringLiteral("-v")}) {
        const CommandLineRequest version = parse({option});
        QVERIFY(version.endsAtOnce());
        QCOMPARE(version.exitCode(), 0);
        // The FreeRDP version is asked from the same helper, so the test holds whichever version
        // of the library is installed.
        QCOMPARE(version.output(),
                 QStringLiteral("Kestrune Version: 2026.1.2 | Qt runtime linked dynamically\n"
                                "FreeRDP Version: %1\n")
                         .arg(loadedLibraryVersion(QStringLiteral("libfreerdp3.so"))));
    }
}

void TestCommandLineRequest::versionOfADevelopmentBuild()
{
    // A version of nothing but blanks counts as not set, and the output says "Development build"
    // in its place.
    QCoreApplication::setApplicationVersion(QStringLiteral("  "));
    QCOMPARE(parse({"--version"}).output(),
             QStringLiteral("Kestrune Version: Development build | Qt runtime linked "
                            "dynamically\nFreeRDP Version: %1\n")
                     .arg(loadedLibraryVersion(QStringLiteral("libfreerdp3.so"))));
}

void TestCommandLineRequest::opensRdpFiles_data()
{
    QTest::addColumn<QString>("argument");
    QTest::addColumn<QString>("workingDirectory");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("name");

    // The working directory "/" has no part in an absolute path. The name is the file name without
    // its extension, "office".
    QTest::newRow("absolute path") << FIXTURES "/office.rdp"
                                   << "/"
                                   << "rdp.example.test" << 3390 << "alice"
                                   << "office";
    QTest::newRow("relative path")
            << "office.rdp" << FIXTURES << "rdp.example.test" << 3390 << "alice"
            << "office";
    QTest::newRow("file link") << "file://" FIXTURES "/office.rdp"
                               << "/"
                               << "rdp.example.test" << 3390 << "alice"
                               << "office";
    // The local account means nothing to the server: the tab asks for the user instead.
    QTest::newRow("capital extension, no user") << "Loopback.RDP" << FIXTURES << "::1" << 3391 << ""
                                                << "Loopback";
}

void TestCommandLineRequest::opensRdpFiles()
{
    QFETCH(QString, argument);
    QFETCH(QString, workingDirectory);
    const CommandLineRequest request
            = CommandLineRequest::parse({program, argument}, workingDirectory);
    QVERIFY2(!request.endsAtOnce(), qPrintable(request.output()));
    QCOMPARE(request.unstoredProfiles().size(), 1);
    const Profile profile = request.unstoredProfiles().first();
    QCOMPARE(profile.id, qint64(-1));
    QCOMPARE(profile.protocol, QStringLiteral("RDP"));
    QTEST(profile.host, "host");
    QTEST(profile.port, "port");
    QTEST(profile.username, "user");
    QTEST(profile.name, "name");
    // Another instance gets the file by its absolute path.
    const QString forwarded = request.forwardedArguments().last();
    QCOMPARE(QFileInfo(forwarded).path(), QStringLiteral(FIXTURES));
    QVERIFY(QFileInfo(forwarded).isAbsolute());
    // Parsed from "/", the forwarded path still finds the file, so nothing depends on the
    // directory of the first instance.
    QCOMPARE(CommandLineRequest::parse(request.forwardedArguments(), QStringLiteral("/"))
                     .unstoredProfiles()
                     .size(),
             1);
}

void TestCommandLineRequest::forwardsTheRequestSoAnotherInstanceReadsItAlike()
{
    // The values are chosen to look like syntax: "Prod -- db" has a double dash inside, and "--x"
    // must be taken as the value of --connect although it begins like an option.
    const CommandLineRequest request
            = parse({"-c", "Prod -- db", "ssh://a@h:23", "--new-profile", "--connect", "--x"});
    QVERIFY2(!request.endsAtOnce(), qPrintable(request.output()));
    QCOMPARE(request.storedProfileNames(), QStringList({"Prod -- db", "--x"}));

    // Read elsewhere, with another working directory, the request is the same.
    const CommandLineRequest again
            = CommandLineRequest::parse(request.forwardedArguments(), QStringLiteral("/"));
    QVERIFY2(!again.endsAtOnce(), qPrintable(again.output()));
    QCOMPARE(again.storedProfileNames(), request.storedProfileNames());
    QCOMPARE(again.unstoredProfiles().size(), 1);
    QCOMPARE(again.unstoredProfiles().first().name, QStringLiteral("a@h:23"));
    QVERIFY(again.wantsNewProfile());
    // A wish that was not in the first request must not appear through forwarding.
    QVERIFY(!again.wantsQuickConnect());
    // Forwarding a forwarded request changes nothing more, so it may pass through any number of
    // instances.
    QCOMPARE(again.forwardedArguments(), request.forwardedArguments());
}

void TestCommandLineRequest::startWithoutArgumentsAsksForNothing()
{
    // Options of the toolkit itself are left to the GUI application.
    const CommandLineRequest request = parse({"-platform", "offscreen", "-reverse"});
    QVERIFY2(!request.endsAtOnce(), qPrintable(request.output()));
    QVERIFY(!request.asksForAnything());
}

// Runs with a QCoreApplication only, so the parser has to work without a GUI application or a
// display.
QTEST_GUILESS_MAIN(TestCommandLineRequest)
#include "tst_commandlinerequest.moc"
