/*
 * Tests three layers of importing an ssh client configuration: splitting one line, scanning text
 * and includes for host names, and asking an ssh program which values apply to each host found.
 * The parser tests give a home and a config path before calling parse(), so the files come from
 * the fixture or a temporary folder. Several run the parser's default ssh program, while others
 * put in a shell script or a missing path to provoke odd answers, a hang or a failed start. A host
 * that can't be used lands in the skipped list with a reason; a failure of the whole import sets
 * the error.
 */
#include "ProfileSettingKeys.h"
#include "SshConfigLine.h"
#include "SshConfigParser.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Expected texts that contain a path are built from this same value, so they hold wherever the
// sources lie.
const QString fixtureHome = QStringLiteral(SSHCONFIG_DATA_DIR "/home");

QStringList names(const QList<Profile> &profiles)
{
    QStringList result;
    for (const Profile &profile : profiles)
        result << profile.name;
    return result;
}

// Name and reason are joined into one string, so a single list comparison covers both along with
// the order.
QStringList describe(const QList<SkippedEntry> &skipped)
{
    QStringList result;
    for (const SkippedEntry &entry : skipped)
        result << entry.name + QStringLiteral(" | ") + entry.reason;
    return result;
}

// Returns false when the file can't be opened or is written short. The local QFile closes on
// return, so the content is on disk before the caller starts a parser or runs the file as a
// script.
bool writeFile(const QString &path, const QByteArray &content)
{
    // Callers pass paths in folders that don't exist yet, such as "keys/" or ".ssh/", and opening
    // a file doesn't create them.
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

// Sets no ssh program, so the fixture tests use the parser's default one. Each call parses afresh
// and shares nothing with the tests before it.
SshConfigImport parseFixture()
{
    SshConfigParser parser;
    parser.setHomePath(fixtureHome);
    parser.setConfigPath(fixtureHome + QStringLiteral("/.ssh/config"));
    return parser.parse();
}

} // namespace

class TestSshConfigParser : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void splitsLine_data();
    void splitsLine();
    void findsConcreteHosts();
    void listsSkippedEntries();
    void takesValuesFromSsh_data();
    void takesValuesFromSsh();
    void tellsConfiguredKeysFromDefaults_data();
    void tellsConfiguredKeysFromDefaults();
    void keepsExplicitDefaultKey();
    void mapsProxyJump();
    void refusesOversizedFile();
    void reportsSshFailure();
    void skipsWhatSshResolvesBadly_data();
    void skipsWhatSshResolvesBadly();
    void givesUpSshThatHangs();
    void boundsIncludeLoops();
    void keepsIncludesOutWhenAsked();
};

void TestSshConfigParser::splitsLine_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("keyword");
    QTest::addColumn<QStringList>("arguments");
    // An empty error with an empty keyword means a line to ignore; a line that can't be read
    // always brings an error text.
    QTest::addColumn<QString>("error");

    QTest::newRow("empty") << ""
                           << "" << QStringList() << "";
    QTest::newRow("blank") << " \t\r"
                           << "" << QStringList() << "";
    QTest::newRow("comment") << "  # Host a"
                             << "" << QStringList() << "";
    QTest::newRow("several patterns") << "Host a b\tc"
                                      << "Host" << QStringList {"a", "b", "c"} << "";
    QTest::newRow("equals sign") << "Port=22"
                                 << "Port" << QStringList {"22"} << "";
    // One "=" may stand between keyword and arguments, with or without blanks around it, and never
    // becomes an argument.
    QTest::newRow("equals with blanks") << "  Host = a b"
                                        << "Host" << QStringList {"a", "b"} << "";
    QTest::newRow("CR at the end") << "Host a\r"
                                   << "Host" << QStringList {"a"} << "";
    // The unquoted "#" ends the line, so "b" and "c" don't become hosts.
    QTest::newRow("trailing comment") << "Host a # b c"
                                      << "Host" << QStringList {"a"} << "";
    QTest::newRow("quoted with blank") << "IdentityFile \"/k/my key\""
                                       << "IdentityFile" << QStringList {"/k/my key"} << "";
    QTest::newRow("quoted hash is no comment") << "Host \"a#b\" c"
                                               << "Host" << QStringList {"a#b", "c"} << "";
    // The line reads User "a\"b": the backslash makes the inner quote part of the value instead of
    // its end.
    QTest::newRow("escaped quote") << "User \"a\\\"b\""
                                   << "User" << QStringList {"a\"b"} << "";
    // The keyword survives but the arguments are dropped whole, so half a quoted name can't pass
    // for a host.
    QTest::newRow("unclosed quote") << "Host \"a b"
                                    << "Host" << QStringList() << "a quote is not closed";
    // This differs from a blank line: there is content, but nothing before the "=" to act on, so
    // it is an error.
    QTest::newRow("no keyword") << "=a"
                                << "" << QStringList() << "a line has no keyword";
}

void TestSshConfigParser::splitsLine()
{
    QFETCH(QString, line);
    const SshConfigLine parsed = SshConfigLine::parse(line);
    QTEST(parsed.keyword, "keyword");
    QTEST(parsed.arguments, "arguments");
    QTEST(parsed.error, "error");
}

void TestSshConfigParser::findsConcreteHosts()
{
    const SshConfigImport result = parseFixture();
    QVERIFY2(result.error.isEmpty(), qPrintable(result.error));
    // Main file in order, then the glob's files in name order, then the "~" include; WEB1 is
    // web1 again, as ssh compares names; notes.txt does not match the glob.
    QCOMPARE(names(result.profiles),
             QStringList({"web1", "web2", "quoted.example", "eq.example", "bastion", "web3", "db1",
                          "tilde.example"}));
    for (const Profile &profile : result.profiles) {
        // The host is the name written after "Host", which is what ssh needs to find the same
        // block again.
        QCOMPARE(profile.host, profile.name);
        QCOMPARE(profile.protocol, QStringLiteral("SSH"));
        // Password is the mode a host gets when the configuration gives it no key of its own.
        QCOMPARE(profile.authMode, QStringLiteral("Password"));
    }
}

void TestSshConfigParser::listsSkippedEntries()
{
    const SshConfigImport result = parseFixture();
    // The name that starts with a dash also contains "@", and the dash is the reason given. A line
    // that can't be split has no host name, so the file and line number stand in its place.
    QCOMPARE(describe(result.skipped),
             QStringList({
                     "*.internal | a wildcard pattern names no single host",
                     "!bastion.internal | a negated pattern names no host",
                     "-oProxyCommand=touch@x | the name begins with \"-\"",
                     "a@b | the name contains \"@\"",
                     "two words | the name contains white space or control characters",
                     "Match host foo user nobody | a Match block applies by condition, not to "
                     "one named host",
                     fixtureHome + "/extra/more.conf:2 | a quote is not closed",
             }));
}

void TestSshConfigParser::takesValuesFromSsh_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("user");

    // Both names stand on one Host line, so the two rows expect the same port and user.
    QTest::newRow("first of two patterns") << "web1" << 2201 << "deploy";
    QTest::newRow("second of two patterns") << "web2" << 2201 << "deploy";
    QTest::newRow("quoted values, Port=") << "quoted.example" << 2202 << "ann";
    QTest::newRow("Host = name") << "eq.example" << 22 << "bob";
    QTest::newRow("beside a wildcard and a negation") << "bastion" << 22 << "ops";
}

void TestSshConfigParser::takesValuesFromSsh()
{
    QFETCH(QString, name);
    const SshConfigImport result = parseFixture();
    const auto it = std::find_if(result.profiles.cbegin(), result.profiles.cend(),
                                 [&](const Profile &p) { return p.name == name; });
    // The iterator is dereferenced below, so a missing profile has to end the test here.
    QVERIFY(it != result.profiles.cend());
    QTEST(it->port, "port");
    QTEST(it->username, "user");
}

void TestSshConfigParser::tellsConfiguredKeysFromDefaults_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("key");

    QTest::newRow("own key in an included file") << "incl"
                                                 << "keys/id_incl";
    // ssh replaces %h with the resolved HostName, not the alias: "tok" has HostName tok.example,
    // so the key is id_tok.example.
    QTest::newRow("key named with %h") << "tok"
                                       << "keys/id_tok.example";
    // The host's own key file doesn't exist, and the shared key of "Host *" must not be taken in
    // its place.
    QTest::newRow("own key missing, only the all-hosts key") << "nokey"
                                                             << "";
    QTest::newRow("no key of its own") << "plain"
                                       << "";
}

void TestSshConfigParser::tellsConfiguredKeysFromDefaults()
{
    QFETCH(QString, name);
    QFETCH(QString, key);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString root = dir.path();
    // "keys/missing" is named in the configuration below but not created here; that absence is
    // what the "nokey" row tests.
    for (const char *file : {"keys/id_incl", "keys/id_tok.example", "keys/all"})
        QVERIFY(writeFile(root + QLatin1Char('/') + QLatin1String(file), "key\n"));
    QVERIFY(writeFile(root + QStringLiteral("/inc/a.conf"),
                      "Host incl\n  Port 2300\n  User ina\n  IdentityFile " + root.toUtf8()
                              + "/keys/id_incl\n"));
    // The Include stands before the first Host line, so it belongs to no block and applies in
    // general. ssh gathers IdentityFile from every matching block, so "Host *" adds keys/all to
    // each host's answer, and the parser must tell that shared key from one the host names itself.
    const QByteArray config = "Include " + root.toUtf8()
            + "/inc/*.conf\n"
              "Host tok\n  HostName tok.example\n  IdentityFile "
            + root.toUtf8()
            + "/keys/id_%h\n"
              "Host nokey\n  IdentityFile "
            + root.toUtf8()
            + "/keys/missing\n"
              "Host plain\n"
              "Host *\n  IdentityFile "
            + root.toUtf8() + "/keys/all\n";
    QVERIFY(writeFile(root + QStringLiteral("/config"), config));

    SshConfigParser parser;
    parser.setHomePath(root);
    parser.setConfigPath(root + QStringLiteral("/config"));
    const SshConfigImport result = parser.parse();
    QVERIFY2(result.error.isEmpty(), qPrintable(result.error));
    const auto it = std::find_if(result.profiles.cbegin(), result.profiles.cend(),
                                 [&](const Profile &p) { return p.name == name; });
    QVERIFY(it != result.profiles.cend());
    // Path and mode have to agree: a key path goes with "Private Key", an empty path with
    // "Password".
    QCOMPARE(it->privateKeyPath, key.isEmpty() ? QString() : root + QLatin1Char('/') + key);
    QCOMPARE(it->authMode, key.isEmpty() ? QStringLiteral("Password") : "Private Key");
    // This host is defined only in the included file, so its port and user prove that the values
    // there reach the profile.
    if (name == QLatin1String("incl")) {
        QCOMPARE(it->port, 2300);
        QCOMPARE(it->username, QStringLiteral("ina"));
    }
}

// A host that names one of ssh's own default files has chosen it: the profile uses that key, as
// written, while a host that names none keeps ssh's defaults (no key of its own).
void TestSshConfigParser::keepsExplicitDefaultKey()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString root = dir.path();
    // The file must exist under the home given to the parser, since that is where "~" leads.
    QVERIFY(writeFile(root + QStringLiteral("/.ssh/id_ed25519"), "key\n"));
    QVERIFY(writeFile(root + QStringLiteral("/config"),
                      "Host chosen\n  IdentityFile ~/.ssh/id_ed25519\nHost plain\n  User u\n"));
    SshConfigParser parser;
    parser.setHomePath(root);
    parser.setConfigPath(root + QStringLiteral("/config"));
    const SshConfigImport result = parser.parse();
    QVERIFY2(result.error.isEmpty(), qPrintable(result.error));
    // The hosts are then read by position, first "chosen" and then "plain", as the file has them.
    QCOMPARE(result.profiles.size(), 2);
    const Profile &chosen = result.profiles.at(0);
    QCOMPARE(chosen.name, QStringLiteral("chosen"));
    QCOMPARE(chosen.authMode, QStringLiteral("Private Key"));
    QCOMPARE(chosen.privateKeyPath, QStringLiteral("~/.ssh/id_ed25519"));
    const Profile &plain = result.profiles.at(1);
    QCOMPARE(plain.authMode, QStringLiteral("Password"));
    QCOMPARE(plain.privateKeyPath, QString());
}

// The hops go into the profile, where they travel with it and get its options.
void TestSshConfigParser::mapsProxyJump()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString root = dir.path();
    // One hop has a user and a port, the other is a bare IPv6 address in brackets; the list must
    // come through unchanged and in order. In ssh, "none" is the word for no jump at all.
    QVERIFY(writeFile(root + QStringLiteral("/config"),
                      "Host inner\n  ProxyJump ops@hop1.example:2200,[fd00::7]\n"
                      "Host direct\n  ProxyJump none\n"));
    SshConfigParser parser;
    parser.setHomePath(root);
    parser.setConfigPath(root + QStringLiteral("/config"));
    const SshConfigImport result = parser.parse();
    QVERIFY2(result.error.isEmpty(), qPrintable(result.error));
    QCOMPARE(result.profiles.size(), 2);
    QCOMPARE(result.profiles.at(0).settings.value(ProfileSettingKeys::sshJumpHosts),
             QStringLiteral("ops@hop1.example:2200,[fd00::7]"));
    // "none" must leave no entry; stored as text it would be read as a host of that name.
    QVERIFY(result.profiles.at(1).settings.isEmpty());
    // A jump is carried as a profile setting, so it must not be listed among the configured
    // commands as well.
    QVERIFY(result.configuredCommands.isEmpty());
}

void TestSshConfigParser::refusesOversizedFile()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("config"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The content is valid, so only its size can be refused. A block is 17 bytes times 65536, or
    // 1114112, already above 1 MiB; the loop stops after 18 blocks at 20054016 bytes.
    const QByteArray block = QByteArray("Host h\n  Port 22\n").repeated(1 << 16);
    while (file.size() < 20 * 1000 * 1000)
        QVERIFY(file.write(block) == block.size());
    file.close();

    SshConfigParser parser;
    parser.setHomePath(dir.path());
    parser.setConfigPath(path);
    const SshConfigImport result = parser.parse();
    QCOMPARE(result.error,
             QStringLiteral("Failed to read %1: the file is larger than 1 MiB").arg(path));
    QVERIFY(result.profiles.isEmpty());
}

void TestSshConfigParser::reportsSshFailure()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("config"));
    // The scanner needs only the Host line; the unknown option is left for ssh to reject, and its
    // message has to reach the user.
    QVERIFY(writeFile(path, "Host h\n  NoSuchOption yes\n"));

    SshConfigParser parser;
    parser.setHomePath(dir.path());
    parser.setConfigPath(path);
    SshConfigImport result = parser.parse();
    QVERIFY2(result.error.startsWith(QStringLiteral("ssh could not read %1: ").arg(path)),
             qPrintable(result.error));
    QVERIFY2(result.error.contains(QStringLiteral("line 2: Bad configuration option")),
             qPrintable(result.error));

    // The file is made valid again so that the missing program is the one thing left to fail.
    // Reusing the parser also shows that the earlier error doesn't stick.
    QVERIFY(writeFile(path, "Host h\n"));
    parser.setSshProgram(dir.filePath(QStringLiteral("no-such-ssh")));
    result = parser.parse();
    QVERIFY2(result.error.contains(QStringLiteral("could not run")), qPrintable(result.error));
    QVERIFY(result.profiles.isEmpty());
}

void TestSshConfigParser::skipsWhatSshResolvesBadly_data()
{
    // The text the script prints for the host, in the "keyword value" lines that ssh uses for a
    // resolved configuration.
    QTest::addColumn<QByteArray>("output");
    QTest::addColumn<QString>("reason");

    QTest::newRow("user as option")
            << QByteArray("user -oops\nport 22\n") << "the user name begins with \"-\"";
    QTest::newRow("user with blank") << QByteArray("user a b\nport 22\n")
                                     << "the user name contains white space or control characters";
    QTest::newRow("port 0") << QByteArray("user u\nport 0\n")
                            << "the port is not between 1 and 65535";
    // A missing port gets the same reason as port 0; no default of 22 is assumed.
    QTest::newRow("no port") << QByteArray("user u\n") << "the port is not between 1 and 65535";
    QTest::newRow("jump host as option")
            << QByteArray("user u\nport 22\nproxyjump -oProxyCommand=id\n")
            << "ProxyJump: \"-oProxyCommand=id\" is not a host of the form user@host:port";
}

void TestSshConfigParser::skipsWhatSshResolvesBadly()
{
    QFETCH(QByteArray, output);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString config = dir.filePath(QStringLiteral("config"));
    QVERIFY(writeFile(config, "Host odd\n"));
    // A stand-in for ssh: sound answers for the probe name, the row's answer for "odd".
    const QString program = dir.filePath(QStringLiteral("ssh"));
    // The loop walks the script's arguments and leaves the last one, the host name, in "last".
    // Real line breaks in the row become the two characters \n, which printf turns back: "user u",
    // "port 0" is printed as two lines. The row is used as a quoted printf format, so it must hold
    // no single quote and no percent sign.
    QVERIFY(writeFile(program,
                      "#!/bin/sh\nfor last; do :; done\nif [ \"$last\" = odd ]; then\nprintf '"
                              + output.replace('\n', "\\n")
                              + "'\nelse\nprintf 'user root\\nport 22\\n'\nfi\n"));
    // Without the execute permission the program couldn't start, and the test would see that error
    // instead of the row's.
    QVERIFY(QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));

    SshConfigParser parser;
    parser.setHomePath(dir.path());
    parser.setConfigPath(config);
    parser.setSshProgram(program);
    const SshConfigImport result = parser.parse();
    QVERIFY2(result.error.isEmpty(), qPrintable(result.error));
    // A bad answer costs only the host it belongs to: the import succeeds without an error and
    // lists the host as skipped.
    QVERIFY(result.profiles.isEmpty());
    QCOMPARE(result.skipped.size(), 1);
    QCOMPARE(result.skipped.first().name, QStringLiteral("odd"));
    QTEST(result.skipped.first().reason, "reason");
}

void TestSshConfigParser::givesUpSshThatHangs()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString config = dir.filePath(QStringLiteral("config"));
    QVERIFY(writeFile(config, "Host h\n"));
    const QString program = dir.filePath(QStringLiteral("ssh"));
    // "exec" turns the shell into the sleep itself, so ending the started process leaves no child
    // behind that keeps running. Thirty seconds is far beyond the limit set below.
    QVERIFY(writeFile(program, "#!/bin/sh\nexec sleep 30\n"));
    QVERIFY(QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));

    SshConfigParser parser;
    parser.setHomePath(dir.path());
    parser.setConfigPath(config);
    parser.setSshProgram(program);
    // The limit is in milliseconds and is quoted in the error, so the text checked below changes
    // with it.
    parser.setSshTimeout(300);
    const SshConfigImport result = parser.parse();
    QVERIFY2(result.error.contains(QStringLiteral("did not answer within 300 ms")),
             qPrintable(result.error));
    QVERIFY(result.profiles.isEmpty());
}

void TestSshConfigParser::boundsIncludeLoops()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("config"));
    // Includes itself twice on every level: only the file and depth limits end this.
    QVERIFY(writeFile(path, "Host once\nInclude " + path.toUtf8() + " " + path.toUtf8() + "\n"));

    // The scanner is used directly, so no ssh program is involved and only its own limits are at
    // work.
    SshConfigScanner scanner(dir.path());
    QVERIFY(scanner.scanFile(path));
    // The file is read many times over, but a name already found isn't added again.
    QCOMPARE(scanner.hosts(), QStringList({"once"}));
    QVERIFY(!scanner.skipped().isEmpty());
    // The skipped list is bounded as well, with room for one entry beyond maxSkipped; otherwise
    // the doubling includes would fill it with the same complaint.
    QVERIFY(scanner.skipped().size() <= SshConfigScanner::maxSkipped + 1);
    QVERIFY2(scanner.skipped().first().reason.contains(QStringLiteral("more than")),
             qPrintable(scanner.skipped().first().reason));
}

void TestSshConfigParser::keepsIncludesOutWhenAsked()
{
    SshConfigScanner scanner(fixtureHome);
    scanner.setFollowIncludes(false);
    // Four rules in one text: an empty quoted pattern yields no host and no skipped entry, the
    // Include is passed over in silence, "HOST=" works like "Host ", and "A" repeats "a" because
    // names are compared without case.
    scanner.scanText(QStringLiteral("Host \"\" a\r\nInclude conf.d/*.conf\r\nHOST=b A\r\n"),
                     QStringLiteral("text"));
    QCOMPARE(scanner.hosts(), QStringList({"a", "b"}));
    QVERIFY(scanner.skipped().isEmpty());
}

// Runs without a display, as nothing here needs a GUI. The moc output is included because the
// class with Q_OBJECT is declared in this source and not in a header.
QTEST_GUILESS_MAIN(TestSshConfigParser)
#include "tst_sshconfigparser.moc"
