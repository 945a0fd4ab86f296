/*
 * Table-driven tests of three parsers that turn typed text into checked SSH settings. Qt Test runs
 * a slot ending in _data first, then calls the slot of the same name once per row with that row's
 * values. A row holds the input, the text expected back and whether it is to be accepted; for
 * refused input the expected text is the error message. Accepted jump hosts and forwards are also
 * parsed again from their own output, so the written form has to be stable.
 */
#include "SshExtraOption.h"
#include "SshForward.h"
#include "SshJumpHosts.h"

#include <QTest>

// The texts of jump hosts, forwards and extra options reach the ssh command line: each parser
// is the gate that keeps options and commands out.
class TestSshSettingParsers : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void jumpHosts_data();
    void jumpHosts();
    void forwards_data();
    void forwards();
    void extraOptions_data();
    void extraOptions();
};

void TestSshSettingParsers::jumpHosts_data()
{
    // Column names and types must agree with the QFETCH lines in jumpHosts(), which look the
    // values up by name.
    QTest::addColumn<QString>("text");
    // The list as written back, or the reason it was refused.
    QTest::addColumn<QString>("result");
    QTest::addColumn<bool>("valid");

    QTest::newRow("one host") << "bastion"
                              << "bastion" << true;
    // Blanks around the list and around its commas are dropped, and the hops are joined again with
    // a bare comma.
    QTest::newRow("user, host and port, two hops") << " ops@hop1.example:2200 , edge "
                                                   << "ops@hop1.example:2200,edge" << true;
    // The scheme is dropped, but port 22 stays in the output although it is the SSH default.
    QTest::newRow("ssh URL form") << "ssh://ops@hop:22"
                                  << "ops@hop:22" << true;
    QTest::newRow("IPv6 in brackets") << "root@[fd00::1]:2222"
                                      << "root@[fd00::1]:2222" << true;
    // Without brackets the last group could be read as port 1. The text is taken as one address
    // and gets brackets when written back.
    QTest::newRow("bare IPv6") << "fd00::1"
                               << "[fd00::1]" << true;
    // Text that is blank as a whole has a message of its own, unlike the empty hop inside a list
    // further down.
    QTest::newRow("empty") << "  "
                           << "no host given" << false;
    // ssh reads an argument with a leading dash as an option, and ProxyCommand would make it run a
    // command.
    QTest::newRow("option as host")
            << "-oProxyCommand=id"
            << "\"-oProxyCommand=id\" is not a host of the form user@host:port" << false;
    QTest::newRow("option as user")
            << "-oProxyCommand=id@h"
            << "\"-oProxyCommand=id@h\" is not a host of the form user@host:port" << false;
    QTest::newRow("command in host")
            << "h;id"
            << "\"h;id\" is not a host of the form user@host:port" << false;
    QTest::newRow("blank in host") << "a b"
                                   << "\"a b\" is not a host of the form user@host:port" << false;
    // ssh expands percent tokens such as %u in some of its options, so a percent sign is refused
    // in the user part.
    QTest::newRow("token in user") << "%u@h"
                                   << "\"%u@h\" is not a host of the form user@host:port" << false;
    QTest::newRow("two users") << "a@b@c"
                               << "\"a@b@c\" is not a host of the form user@host:port" << false;
    QTest::newRow("port 0") << "h:0"
                            << "\"h:0\" is not a host of the form user@host:port" << false;
    // QString::toInt would accept "+22" as 22, so a successful number conversion alone is not
    // enough for a port.
    QTest::newRow("port with sign")
            << "h:+22"
            << "\"h:+22\" is not a host of the form user@host:port" << false;
    // An empty hop is refused rather than skipped, and it fails the whole list although a and b
    // are valid hosts.
    QTest::newRow("empty hop") << "a,,b"
                               << "\"\" is not a host of the form user@host:port" << false;
    // Text between the closing bracket and the port's colon is refused, not silently dropped.
    QTest::newRow("bracket junk") << "[::1]x:22"
                                  << "\"[::1]x:22\" is not a host of the form user@host:port"
                                  << false;
    // A forward's text is full of colons, yet it must pass neither as a bare IPv6 address nor as a
    // host with a port.
    QTest::newRow("forward spec as hop")
            << "127.0.0.1:8080:[fd00::5]:80"
            << "\"127.0.0.1:8080:[fd00::5]:80\" is not a host of the form user@host:port" << false;
    // Nine hops, one over the limit. The message names the limit instead of quoting a hop.
    QTest::newRow("too many") << "a,b,c,d,e,f,g,h,i"
                              << "more than 8 hosts" << false;
}

void TestSshSettingParsers::jumpHosts()
{
    QFETCH(QString, text);
    QFETCH(QString, result);
    QFETCH(bool, valid);
    const SshJumpHosts parsed = SshJumpHosts::parse(text);
    if (valid) {
        QCOMPARE(parsed.error, QString());
        QCOMPARE(parsed.text(), result);
        QCOMPARE(SshJumpHosts::parse(parsed.text()).hops, parsed.hops);
    } else {
        QCOMPARE(parsed.error, result);
        // A refusal leaves no partial list: for "a,,b" not even the valid hop a may remain.
        QVERIFY(parsed.hops.isEmpty());
    }
}

void TestSshSettingParsers::forwards_data()
{
    // The kind travels as an int, and forwards() casts it back to the enum.
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("spec");
    QTest::addColumn<QString>("result");
    QTest::addColumn<bool>("valid");

    const int local = int(SshForward::Kind::Local);
    const int remote = int(SshForward::Kind::Remote);
    const int dynamic = int(SshForward::Kind::Dynamic);
    // Local and remote forwards share this form in their messages; a dynamic one has a shorter
    // form without a target.
    const QString full = QStringLiteral("[bind_address:]port:host:hostport");
    QTest::newRow("local") << local << "8080:web.internal:80"
                           << "8080:web.internal:80" << true;
    // Four parts, so the first is the bind address. The brackets keep the colons of fd00::5 from
    // being counted as separators, which leaves port 8080, host fd00::5 and host port 80.
    QTest::newRow("local with bind address") << local << " 127.0.0.1:8080:[fd00::5]:80 "
                                             << "127.0.0.1:8080:[fd00::5]:80" << true;
    QTest::newRow("remote on every address") << remote << "*:9000:localhost:22"
                                             << "*:9000:localhost:22" << true;
    QTest::newRow("dynamic") << dynamic << "1080"
                             << "1080" << true;
    QTest::newRow("dynamic with bind") << dynamic << "[::1]:1080"
                                       << "[::1]:1080" << true;
    QTest::newRow("option as host")
            << local << "8080:-oProxyCommand=id:80"
            << "\"8080:-oProxyCommand=id:80\" is not of the form " + full << false;
    QTest::newRow("option as bind") << local << "-x:8080:h:80"
                                    << "\"-x:8080:h:80\" is not of the form " + full << false;
    // ssh itself also forwards Unix sockets, but this parser takes only ports.
    QTest::newRow("unix socket") << local << "/tmp/s:h:80"
                                 << "\"/tmp/s:h:80\" is not of the form " + full << false;
    // Ports end at 65535.
    QTest::newRow("port too big") << local << "70000:h:80"
                                  << "\"70000:h:80\" is not of the form " + full << false;
    QTest::newRow("too few parts") << remote << "h:80"
                                   << "\"h:80\" is not of the form " + full << false;
    // A dynamic forward has no fixed target, since the SOCKS client names it for each connection.
    QTest::newRow("dynamic with target")
            << dynamic << "1080:h:80"
            << "\"1080:h:80\" is not of the form [bind_address:]port" << false;
    QTest::newRow("space in host") << local << "1:a b:2"
                                   << "\"1:a b:2\" is not of the form " + full << false;
}

void TestSshSettingParsers::forwards()
{
    QFETCH(int, kind);
    QFETCH(QString, spec);
    QFETCH(QString, result);
    QFETCH(bool, valid);
    QString error;
    const SshForward forward = SshForward::parse(SshForward::Kind(kind), spec, &error);
    if (valid) {
        QCOMPARE(error, QString());
        QCOMPARE(forward.spec(), result);
        QString again;
        // The second parse writes to its own error string, so a failure here points to the written
        // form and not to the row's input.
        QCOMPARE(SshForward::parse(SshForward::Kind(kind), forward.spec(), &again).spec(), result);
        QCOMPARE(again, QString());
    } else {
        QCOMPARE(error, result);
    }
}

void TestSshSettingParsers::extraOptions_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("result");
    QTest::addColumn<bool>("valid");

    QTest::newRow("with equals") << "ServerAliveInterval=30"
                                 << "ServerAliveInterval=30" << true;
    // The name is matched in any case and written in its usual spelling, and the separating blank
    // becomes an equals sign.
    QTest::newRow("with blank, any case") << " connecttimeout 45 "
                                          << "ConnectTimeout=45" << true;
    QTest::newRow("yes or no") << "TCPKeepAlive=NO"
                               << "TCPKeepAlive=no" << true;
    // The leading plus, which in ssh adds to the default algorithms, and the @ within a name must
    // both survive.
    QTest::newRow("algorithm list") << "Ciphers=+aes128-ctr,chacha20-poly1305@openssh.com"
                                    << "Ciphers=+aes128-ctr,chacha20-poly1305@openssh.com" << true;
    // An empty result marks an option that is not offered at all; extraOptions() then looks for
    // that phrase in the message.
    QTest::newRow("command option") << "ProxyCommand=id" << QString() << false;
    QTest::newRow("local command") << "LocalCommand=id" << QString() << false;
    QTest::newRow("file option") << "UserKnownHostsFile=/tmp/x" << QString() << false;
    QTest::newRow("out of range") << "ConnectTimeout=0"
                                  << "ConnectTimeout takes a number of seconds from 1 to 600"
                                  << false;
    // The 3 is within the range, but the text after it spoils the value as a whole.
    QTest::newRow("not a number") << "ServerAliveCountMax=3;id"
                                  << "ServerAliveCountMax takes a number from 1 to 100" << false;
    QTest::newRow("algorithm with blank")
            << "MACs=a b"
            << "MACs takes a comma-separated list of algorithm names" << false;
    // The comma leaves an empty first name, and the second one starts with a dash.
    QTest::newRow("algorithm as option")
            << "KexAlgorithms=,-oProxyCommand"
            << "KexAlgorithms takes a comma-separated list of algorithm names" << false;
}

void TestSshSettingParsers::extraOptions()
{
    QFETCH(QString, line);
    QFETCH(QString, result);
    QFETCH(bool, valid);
    QString error;
    const SshExtraOption option = SshExtraOption::parse(line, &error);
    if (valid) {
        QCOMPARE(error, QString());
        QCOMPARE(option.text(), result);
        return;
    }
    // Known options with a bad value must match their message exactly; for options not offered,
    // only the phrase below is required.
    if (result.isEmpty())
        QVERIFY2(error.contains(QLatin1String("is not one of the options offered")),
                 qPrintable(error));
    else
        QCOMPARE(error, result);
}

// The parsers need no widgets, so this main creates a QCoreApplication and runs without a display.
QTEST_GUILESS_MAIN(TestSshSettingParsers)
#include "tst_sshsettingparsers.moc"
