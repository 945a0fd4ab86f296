/*
 * Checks how typed quick connect text becomes a profile, and how an argument list becomes a
 * command line that a shell reads back unchanged. Each test takes its rows from the matching _data
 * function: accepted() and refused() pass text and chosen protocol to QuickConnectTarget::parse()
 * and compare the profile or the error. shellQuoting() compares the quoted text and then runs it
 * through /bin/sh. No window or store is involved.
 */
#include "QuickConnectTarget.h"
#include "ShellQuoting.h"

#include <QProcess>
#include <QTest>

#include <pwd.h>
#include <unistd.h>

class TestQuickConnectTarget : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void accepted_data();
    void accepted();
    void refused_data();
    void refused();
    void shellQuoting_data();
    void shellQuoting();
};

void TestQuickConnectTarget::accepted_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("choice");
    QTest::addColumn<QString>("protocol");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");

    // Expected user name for rows that name none. It comes from the password database by user id,
    // so the USER environment variable has no say in it.
    const QString me = QString::fromLocal8Bit(getpwuid(getuid())->pw_name);
    QTest::newRow("user@host:port") << "deploy@web.internal:2222"
                                    << "SSH"
                                    << "SSH"
                                    << "deploy"
                                    << "web.internal" << 2222;
    // Blanks around the text are dropped, and port 22 comes from the protocol; the RDP row below
    // gets 3389 in the same way.
    QTest::newRow("bare host, SSH") << "  web.internal "
                                    << "SSH"
                                    << "SSH" << me << "web.internal" << 22;
    QTest::newRow("bare host, RDP") << "win01"
                                    << "RDP"
                                    << "RDP" << me << "win01" << 3389;
    // The link's scheme decides the protocol, so the port becomes 22 and not the 3389 of the
    // chosen RDP.
    QTest::newRow("ssh link wins over the choice") << "ssh://ops@10.0.0.5"
                                                   << "RDP"
                                                   << "SSH"
                                                   << "ops"
                                                   << "10.0.0.5" << 22;
    QTest::newRow("rdp link") << "rdp://Administrator@win01:3390"
                              << "SSH"
                              << "RDP"
                              << "Administrator"
                              << "win01" << 3390;
    // The brackets keep the address's colons apart from the port's and are not part of the stored
    // host.
    QTest::newRow("IPv6 in brackets") << "root@[::1]:2200"
                                      << "SSH"
                                      << "SSH"
                                      << "root"
                                      << "::1" << 2200;
    QTest::newRow("scheme in capitals") << "SSH://u@h"
                                        << "RDP"
                                        << "SSH"
                                        << "u"
                                        << "h" << 22;
}

void TestQuickConnectTarget::accepted()
{
    QFETCH(QString, text);
    QFETCH(QString, choice);

    const QuickConnectTarget target = QuickConnectTarget::parse(text, choice);
    // Stops before the field comparisons and prints the parser's own error, which tells more than
    // a wrong host would.
    QVERIFY2(target.isValid(), qPrintable(target.error));
    // QTEST compares with the named column of the current row, so these columns need no QFETCH.
    QTEST(target.profile.protocol, "protocol");
    QTEST(target.profile.username, "user");
    QTEST(target.profile.host, "host");
    QTEST(target.profile.port, "port");
    // Holds for each accepted row, whatever was typed, as does the generated name being non-empty.
    QCOMPARE(target.profile.id, qint64(-1));
    QVERIFY(!target.profile.name.isEmpty());
}

void TestQuickConnectTarget::refused_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("choice");
    QTest::addColumn<QString>("error");

    // The wording starts with "SSH"; the RDP row below expects the same rule without that word, so
    // the message also shows which protocol was recognised.
    const QString hostRule = QStringLiteral(
            "SSH host must not begin with \"-\" or contain spaces or control characters.");
    const QString userRule = QStringLiteral(
            "SSH username must not begin with \"-\" or contain spaces or control characters.");
    QTest::newRow("empty") << "   "
                           << "SSH"
                           << "Enter a host, user@host:port, or an ssh:// or rdp:// link.";
    // A program given this as its host argument would read the leading "-" as the start of an
    // option.
    QTest::newRow("host as an option") << "-oProxyCommand=id"
                                       << "SSH" << hostRule;
    // The text is split at the "@" first, so "-oProxyCommand=x" is judged as a user name and the
    // user rule answers.
    QTest::newRow("user as an option") << "-oProxyCommand=x@h"
                                       << "SSH" << userRule;
    QTest::newRow("option after the user") << "u@-oProxyCommand=x"
                                           << "SSH" << hostRule;
    // The split is at the first "@", leaving "h@-evil" as the host. Splitting at the last one
    // would give "-evil" and the other host message.
    QTest::newRow("second @ in the host")
            << "u@h@-evil"
            << "SSH"
            << "Host must not contain \"@\"; enter the user name in the Username field.";
    QTest::newRow("RDP host as an option")
            << "rdp://u@-admin"
            << "SSH"
            << "Host must not begin with \"-\" or contain spaces or control characters.";
    // Percent escapes are decoded before the rules apply: %20 becomes a space here, %0A a newline
    // and %3A a colon in the rows below.
    QTest::newRow("encoded space in the host") << "ssh://u@a%20-oX"
                                               << "RDP" << hostRule;
    QTest::newRow("encoded newline in the user") << "ssh://u%0Ax@h"
                                                 << "SSH" << userRule;
    QTest::newRow("control character") << QStringLiteral("h\u0007ost") << "SSH" << hostRule;
    QTest::newRow("password in the text")
            << "u:secret@h"
            << "SSH"
            << "Links must not hold a password; Kestrune asks for it when connecting.";
    QTest::newRow("encoded password in a link")
            << "ssh://u%3Asecret@h"
            << "SSH"
            << "Links must not hold a password; Kestrune asks for it when connecting.";
    QTest::newRow("port zero") << "u@h:0"
                               << "SSH"
                               << "Port must be between 1 and 65535.";
    // 70000 cut to 16 bits would be 4464, a valid port, so the range has to be checked on the full
    // number.
    QTest::newRow("port too large") << "u@h:70000"
                                    << "SSH"
                                    << "Port must be between 1 and 65535.";
    QTest::newRow("port not a number") << "u@h:22x"
                                       << "SSH"
                                       << "Port must be between 1 and 65535.";
    QTest::newRow("path after the host")
            << "ssh://u@h/etc"
            << "SSH"
            << "An ssh link holds only [user@]host[:port], nothing after it.";
    QTest::newRow("other scheme")
            << "vnc://h"
            << "SSH"
            << "Unsupported link: vnc (Kestrune opens ssh:// and rdp:// links).";
    QTest::newRow("VNC chosen") << "h"
                                << "VNC"
                                << "Quick connect opens SSH and RDP sessions.";
    // Without brackets it can't be told whether the last colon belongs to the address or starts a
    // port, so the text is refused and not guessed at.
    QTest::newRow("IPv6 without brackets")
            << "u@::1"
            << "SSH"
            << "IPv6 addresses go in brackets, as in ssh://[::1]:22.";
}

void TestQuickConnectTarget::refused()
{
    QFETCH(QString, text);
    QFETCH(QString, choice);

    const QuickConnectTarget target = QuickConnectTarget::parse(text, choice);
    QTEST(target.error, "error");
}

void TestQuickConnectTarget::shellQuoting_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("text");

    // Words made of characters with no meaning to the shell, including "=", "@" and ".", stay
    // unquoted so the line remains readable.
    QTest::newRow("plain words stay plain")
            << QStringList {"-tt",
                            "-p",
                            "22",
                            "-o",
                            "ConnectTimeout=12",
                            "--",
                            "deploy@web.internal"}
            << "ssh -tt -p 22 -o ConnectTimeout=12 -- deploy@web.internal";
    QTest::newRow("space in a key path")
            << QStringList {"-i", "/home/me/my keys/id"} << "ssh -i '/home/me/my keys/id'";
    // Nothing can be escaped inside single quotes, so the quote is closed, an escaped quote added
    // and a new one opened: it's becomes 'it'\''s'.
    QTest::newRow("single quote") << QStringList {"-i", "/k/it's"} << "ssh -i '/k/it'\\''s'";
    QTest::newRow("shell characters") << QStringList {"-i", "$(touch /tmp/x);`id`|&<>*?~#!\\\""}
                                      << "ssh -i '$(touch /tmp/x);`id`|&<>*?~#!\\\"'";
    // Without the quotes the argument would vanish and the program would receive one word fewer.
    QTest::newRow("empty argument") << QStringList {""} << "ssh ''";
    QTest::newRow("newline and non-ASCII")
            << QStringList {"/k/a\nb", "/k/é"} << "ssh '/k/a\nb' '/k/é'";
}

void TestQuickConnectTarget::shellQuoting()
{
    QFETCH(QStringList, arguments);

    const QString text = ShellQuoting::commandLine(QStringLiteral("ssh"), arguments);
    QTEST(text, "text");

    // A real shell gives back exactly the arguments, one NUL-terminated word each.
    QProcess shell;
    // printf repeats its format for each remaining argument and ends each with a NUL, which no
    // argument can contain. As "ssh" is itself one of those arguments, it is printed and never
    // started.
    shell.start(QStringLiteral("/bin/sh"),
                {QStringLiteral("-c"), QStringLiteral("printf '%s\\0' ") + text});
    QVERIFY(shell.waitForFinished(10000));
    QCOMPARE(shell.exitCode(), 0);
    QStringList words = QString::fromUtf8(shell.readAllStandardOutput()).split(QChar(u'\0'));
    // The output ends in a NUL, so splitting leaves an extra empty piece. For the empty argument,
    // "ssh", NUL, NUL splits into three pieces, and dropping the last leaves "ssh" and the empty
    // word.
    words.removeLast();
    QCOMPARE(words, QStringList {QStringLiteral("ssh")} + arguments);
}

// Creates a QCoreApplication only, so this test runs without a display.
QTEST_GUILESS_MAIN(TestQuickConnectTarget)
#include "tst_quickconnecttarget.moc"
