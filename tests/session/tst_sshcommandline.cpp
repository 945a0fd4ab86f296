#include "SshCommandLine.h"
#include "TerminalStyle.h"

#include <QDir>
#include <QFile>
#include <QTest>

class TestSshCommandLine : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void arguments_data();
    void arguments();
    void refusedNames_data();
    void refusedNames();
    void refusedPorts();
    void environmentKeepsExistingValues();
    void colorSchemes_data();
    void colorSchemes();
};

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

void TestSshCommandLine::arguments_data()
{
    QTest::addColumn<Profile>("profile");
    QTest::addColumn<SessionConnectOptions>("options");
    QTest::addColumn<QStringList>("tail");

    const Profile base = sshProfile();
    const SessionConnectOptions none;
    const QString target = QStringLiteral("deploy@build.example");

    QTest::newRow("ask, password")
            << base << none
            << QStringList({"StrictHostKeyChecking=ask", "-o",
                            "PreferredAuthentications=keyboard-interactive,password", "--",
                            target});
    Profile p = base;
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
    p.knownHostsPolicy = QStringLiteral("sometimes");
    QTest::newRow("unknown policy is strict")
            << p << none
            << QStringList({"StrictHostKeyChecking=yes", "-o",
                            "PreferredAuthentications=keyboard-interactive,password", "--",
                            target});

    SessionConnectOptions options;
    options.knownHostsPolicy = QStringLiteral(" Accept New ");
    options.password = QStringLiteral("never used");
    QTest::newRow("options' policy wins")
            << base << options
            << QStringList({"StrictHostKeyChecking=accept-new", "-o",
                            "PreferredAuthentications=keyboard-interactive,password", "--",
                            target});

    p = base;
    p.username = QStringLiteral("   ");
    p.host = QStringLiteral("  build.example ");
    QTest::newRow("blank user name gives bare host")
            << p << none
            << QStringList({"StrictHostKeyChecking=ask", "-o",
                            "PreferredAuthentications=keyboard-interactive,password", "--",
                            "build.example"});

    p = base;
    p.authMode = QStringLiteral("private key");
    p.privateKeyPath = QStringLiteral("/keys/profile_key");
    QTest::newRow("key from profile")
            << p << none
            << QStringList({"StrictHostKeyChecking=ask", "-i", "/keys/profile_key", "--", target});
    options = SessionConnectOptions();
    options.privateKeyPath = QStringLiteral(" /keys/chosen key ");
    QTest::newRow("key from options")
            << p << options
            << QStringList({"StrictHostKeyChecking=ask", "-i", "/keys/chosen key", "--", target});
    // A shared profile's "~" is the home of whoever connects.
    p.privateKeyPath = QStringLiteral("~/.ssh/id_ed25519");
    QTest::newRow("key in the home folder")
            << p << none
            << QStringList({"StrictHostKeyChecking=ask", "-i",
                            QDir::homePath() + QStringLiteral("/.ssh/id_ed25519"), "--", target});
    // A key path is the value of -i, never an option of its own.
    options.privateKeyPath = QStringLiteral("-oProxyCommand=x");
    QTest::newRow("key path beginning with a dash")
            << p << options
            << QStringList({"StrictHostKeyChecking=ask", "-i", "-oProxyCommand=x", "--", target});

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

    const SshCommandLine commandLine = buildSshCommandLine(profile, options);
    QVERIFY2(commandLine.isValid(), qPrintable(commandLine.error));
    QCOMPARE(commandLine.arguments, common + tail);
}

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
    QTest::newRow("option as host after blanks")
            << "  -oProxyCommand=x" << user << password << hostError;
    QTest::newRow("option as user")
            << host << "-oProxyCommand=touch /tmp/owned" << password << userError;
    QTest::newRow("blank inside host")
            << "build.example -oProxyCommand=x" << user << password << hostError;
    QTest::newRow("tab inside user") << host << "de\tploy" << password << userError;
    QTest::newRow("new line inside host") << "build\n.example" << user << password << hostError;
    QTest::newRow("control character in user")
            << host << QStringLiteral("dep\x01loy") << password << userError;
    QTest::newRow("zero-width character in host")
            << QStringLiteral("build\u200b.example") << user << password << hostError;
    QTest::newRow("user part in host")
            << "x@-oProxyCommand=id" << user << password
            << "SSH host must not contain \"@\"; enter the user name in the Username field.";
    QTest::newRow("markup as host")
            << "<b>evil</b>" << user << password
            << "SSH host may contain only letters, digits, \".\", \"-\" and \"_\", or be an IP "
               "address.";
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
    if (authMode == QLatin1String("Password"))
        QCOMPARE(sshTargetProblem(profile), error);
}

void TestSshCommandLine::refusedPorts()
{
    for (const int port : {0, -22, 65536}) {
        Profile profile = sshProfile();
        profile.port = port;
        const SshCommandLine commandLine = buildSshCommandLine(profile, SessionConnectOptions());
        QCOMPARE(commandLine.error, QStringLiteral("Port must be between 1 and 65535."));
        QVERIFY(commandLine.arguments.isEmpty());
    }
}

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
    set.insert(QStringLiteral("COLORTERM"), QString());
    const QProcessEnvironment kept = sshEnvironment(set);
    QCOMPARE(kept.value(QStringLiteral("TERM")), QStringLiteral("vt100"));
    QVERIFY(kept.contains(QStringLiteral("COLORTERM")));
    QCOMPARE(kept.value(QStringLiteral("COLORTERM")), QString());
}

void TestSshCommandLine::colorSchemes_data()
{
    QTest::addColumn<QString>("theme");
    QTest::addColumn<QString>("resource");
    const QString dir = QStringLiteral(":/KodoTermThemes/konsole/");
    QTest::newRow("dark") << "Dark" << dir + "Breeze.colorscheme";
    QTest::newRow("light") << "light" << dir + "BlackOnWhite.colorscheme";
    QTest::newRow("solarized, any case") << "solarized dark" << dir + "Solarized.colorscheme";
    QTest::newRow("unknown") << "Neon" << dir + "Breeze.colorscheme";
}

void TestSshCommandLine::colorSchemes()
{
    QFETCH(QString, theme);
    QFETCH(QString, resource);
    QCOMPARE(TerminalStyle::colorSchemeResource(theme), resource);
    // The terminal kit ships the schemes, and each one parses in full.
    TerminalTheme::ThemeInfo info;
    QString error;
    QVERIFY2(TerminalTheme::parseKonsoleTheme(resource, &info, &error), qPrintable(error));
    QCOMPARE(TerminalStyle::terminalThemeFor(theme).background, info.background);
}

QTEST_MAIN(TestSshCommandLine)
#include "tst_sshcommandline.moc"
