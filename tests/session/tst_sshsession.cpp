/*
 * Drives SessionTab widgets through a real ssh client against an sshd on loopback, and checks
 * state, title, banner, event log and terminal text along the way. The tests share one server,
 * whose wrapper directory leads PATH so that client starts can be counted and their arguments read
 * back. A typical test takes a profile for that server, opens a tab, waits for a state and types
 * as a user would. The QTRY macros keep the event loop running meanwhile, as the process reports
 * asynchronously. Host keys are forgotten before each test, so one that needs a known key calls
 * trustHostKey() before opening its tab.
 */
#include "CredentialBar.h"
#include "KodoTerm.h"
#include "ModalAnswerer.h"
#include "ProfileSettingKeys.h"
#include "SessionBanner.h"
#include "SessionEventLog.h"
#include "SessionTab.h"
#include "SessionTabTestUtil.h"
#include "SshCommandLine.h"
#include "SshServer.h"
#include "SshTerminalSession.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <csignal>
#include <pwd.h>
#include <unistd.h>

// What ~/.ssh of the account holds, as `ssh` finds it (through the password database).
static QStringList userSshDirectoryState()
{
    // getpwuid() returns null for an account without an entry; "/" then takes the place of the
    // home directory.
    const passwd *account = getpwuid(getuid());
    const QDir dir(QString::fromLocal8Bit(account ? account->pw_dir : "/") + "/.ssh");
    // A marker of its own sets a missing directory apart from an empty one, which yields an empty
    // list. Creating an empty ~/.ssh would therefore be noticed too.
    if (!dir.exists())
        return {QStringLiteral("absent")};
    QStringList state;
    // QDir sorts by name by default, so two snapshots can be compared entry by entry. Name, size
    // and modification time stand for a file; contents are not read and subdirectories are not
    // entered.
    for (const QFileInfo &info : dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot))
        state << info.fileName() + ' ' + QString::number(info.size()) + ' '
                        + info.lastModified().toString(Qt::ISODateWithMs);
    return state;
}

static bool processAlive(qint64 pid)
{
    // Signal 0 delivers nothing and only asks whether the process can be signalled. The test for
    // pid > 0 matters because kill() takes zero and negative values as process groups. A process
    // that has ended but has not been reaped still counts as alive, so callers wait with
    // QTRY_VERIFY for it to go.
    return pid > 0 && ::kill(pid_t(pid), 0) == 0;
}

// The slots run in this order on one server, so what a test adds to authorized_keys stays there
// for the later ones. Host keys and PATH do not carry over: init() and cleanup() reset them.
class TestSshSession : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();
    void connectsRunsCommandAndExits_data();
    void connectsRunsCommandAndExits();
    void askPolicyQuestionInTerminal();
    void waitsForAnswerThenConnects_data();
    void waitsForAnswerThenConnects();
    void processEndsWithError_data();
    void processEndsWithError();
    void passwordModeAsksInTerminal();
    void userConfigurationStillApplies();
    void bracketedIpv6HostIsReached();
    void noSshOnSearchPath();
    void disconnectAndReconnect();
    void homeKeyIsEachUsersOwn();
    void twoJumpHostsAnsweredLate();
    void forwardsCarryConnections();
    void closingConnectedTabEndsSsh();
    void hostileNamesRunNothing_data();
    void hostileNamesRunNothing();

private:
    Profile profile(const QString &authMode, const QString &policy) const;
    // findChild() returns null when there is no such child, and the tests use the result
    // unchecked. Terminal and banner therefore have to exist by the time a test first asks for
    // them.
    static KodoTerm *terminal(SessionTab &tab) { return tab.findChild<KodoTerm *>(); }
    static SessionBanner *banner(SessionTab &tab) { return tab.findChild<SessionBanner *>(); }
    // The argument list the program built, for a log file of its own.
    static QStringList expectedArguments(const Profile &p, const QStringList &invocation);
    // A key whose passphrase is "open sesame", authorized for the server's root.
    QString passphraseKey();
    static void type(SessionTab &tab, const QString &text);

    SshServer m_server;
    // PATH as it was before the wrapper directory went in front; cleanup() builds the test value
    // from it and cleanupTestCase() restores it.
    QByteArray m_path;
    QStringList m_userSshBefore;
    // Holds the passphrase key for the whole run; the directory is removed together with the test
    // object.
    QTemporaryDir m_keys;
};

void TestSshSession::initTestCase()
{
    // QSettings and QStandardPaths build their default locations from these names, so they are set
    // before the first tab exists.
    QCoreApplication::setOrganizationName(QStringLiteral("Tessaline"));
    QCoreApplication::setApplicationName(QStringLiteral("Kestrune"));
    QString error;
    QVERIFY2(m_server.start(&error), qPrintable(error));
    m_path = qgetenv("PATH");
    // Programs started by name are looked up in the wrapper directory first, ahead of the system's
    // ssh.
    qputenv("PATH", m_server.wrapperDirectory().toLocal8Bit() + ':' + m_path);
    m_userSshBefore = userSshDirectoryState();
}

void TestSshSession::init()
{
    // QtTest calls this before each data row as well, so a row cannot inherit a key that the row
    // before it trusted or accepted.
    m_server.forgetHostKeys();
}

void TestSshSession::cleanup()
{
    // Undoes the PATH that noSshOnSearchPath() sets. It runs after a failed test too, so one
    // failure there does not leave the later tests without a client.
    qputenv("PATH", m_server.wrapperDirectory().toLocal8Bit() + ':' + m_path);
}

void TestSshSession::cleanupTestCase()
{
    m_server.stop();
    qputenv("PATH", m_path);
    // This comes last because a mismatch returns at once, and the server has to be stopped and
    // PATH restored by then.
    QCOMPARE(userSshDirectoryState(), m_userSshBefore);
}

// Logs in as root on the shared server. The key path is filled in for password mode too, which is
// what gives the check for a missing -i in passwordModeAsksInTerminal() its point.
Profile TestSshSession::profile(const QString &authMode, const QString &policy) const
{
    Profile p;
    p.name = QStringLiteral("loopback");
    p.host = QStringLiteral("127.0.0.1");
    p.port = m_server.port();
    p.username = QStringLiteral("root");
    p.protocol = QStringLiteral("SSH");
    p.authMode = authMode;
    p.privateKeyPath = m_server.userKeyPath();
    p.knownHostsPolicy = policy;
    return p;
}

void TestSshSession::type(SessionTab &tab, const QString &text)
{
    KodoTerm *term = terminal(tab);
    // A CR in the text stands for the Return key and is sent as that key, the rest as typed
    // characters: "yes\r" makes three character clicks and one Return.
    for (const QChar c : text) {
        if (c == QLatin1Char('\r'))
            QTest::keyClick(term, Qt::Key_Return);
        else
            QTest::keyClicks(term, QString(c));
    }
}

void TestSshSession::connectsRunsCommandAndExits_data()
{
    QTest::addColumn<QString>("policy");
    QTest::addColumn<bool>("trusted");
    // Strict refuses an unknown key, so this row needs it trusted beforehand. The other two
    // policies have to get through with the key forgotten.
    QTest::newRow("strict, known key") << "Strict" << true;
    QTest::newRow("accept new") << "Accept New" << false;
    QTest::newRow("ignore") << "Ignore" << false;
}

void TestSshSession::connectsRunsCommandAndExits()
{
    QFETCH(QString, policy);
    QFETCH(bool, trusted);
    if (trusted)
        m_server.trustHostKey();
    // The list of invocations grows over the whole run, so tests compare with the count taken
    // before their own tab opened.
    const int before = m_server.invocations().size();

    const Profile p = profile(QStringLiteral("Private Key"), policy);
    SessionTab tab(p, SessionPreferences());
    tab.resize(900, 600);
    tab.show();
    QSignalSpy states(&tab, &SessionTab::tabStateChanged);
    QTRY_COMPARE_WITH_TIMEOUT(tab.state(), SessionState::Connected, 20000);
    // Taken as soon as the state is Connected. The log has to begin with the three opening
    // messages and end with the established one; a later snapshot could already hold lines caused
    // by the remote shell.
    const QStringList connecting = eventMessages(tab);
    QCOMPARE(connecting.mid(0, 3),
             QStringList({QStringLiteral("Connection state: Ready to connect."),
                          QStringLiteral("Launching SSH terminal session."),
                          QStringLiteral("Connection state: Connecting to 127.0.0.1...")}));
    QVERIFY2(connecting.filter(QStringLiteral("Authenticated to 127.0.0.1")).size() == 1,
             qPrintable(connecting.join('\n')));
    QCOMPARE(connecting.constLast(), QStringLiteral("Connection state: SSH session established."));
    QVERIFY(connecting.filter(QStringLiteral("debug")).isEmpty());
    QVERIFY(banner(tab)->isHidden());
    QVERIFY(tab.tabTitle().endsWith(QLatin1String("(Connected)")));

    // The client got exactly the argument list the program builds.
    QTRY_COMPARE(m_server.invocations().size(), before + 1);
    QCOMPARE(m_server.invocations().constLast(),
             expectedArguments(p, m_server.invocations().constLast()));

    // The remote shell works out $((6*7)), so "kestrune-42" can appear only in the command's
    // output and not in the echo of the typed text. The other tests use the same trick to tell a
    // running shell from mere echo.
    type(tab, QStringLiteral("echo kestrune-$((6*7))\r"));
    QTRY_VERIFY_WITH_TIMEOUT(terminal(tab)->screenText().contains(QLatin1String("kestrune-42")),
                             20000);
    // exit passes on the status of the last command, here the successful echo, so ssh ends with 0.
    // Such an end must be logged without an exit code or an error.
    type(tab, QStringLiteral("exit\r"));
    QTRY_COMPARE_WITH_TIMEOUT(tab.state(), SessionState::Disconnected, 20000);
    const QStringList messages = eventMessages(tab);
    QCOMPARE(messages.constLast(), QStringLiteral("Connection state: SSH session closed."));
    QVERIFY(messages.filter(QStringLiteral("exit code")).isEmpty());
    QVERIFY(messages.filter(QStringLiteral("Error")).isEmpty());
    QVERIFY(!terminal(tab)->screenText().contains(QLatin1String("debug1")));
    QVERIFY(banner(tab)->isVisible());
    QCOMPARE(banner(tab)->titleText(), QStringLiteral("Disconnected"));
    QCOMPARE(banner(tab)->hintText(), QStringLiteral("Press Enter to reconnect"));
    QVERIFY(banner(tab)->reconnectButton()->isVisible());

    // Enter typed into the terminal of an ended session reconnects it, as the banner's hint says.
    // A count of before + 2 shows that a second client process was started for it.
    QTest::keyClick(terminal(tab), Qt::Key_Return);
    QTRY_COMPARE(m_server.invocations().size(), before + 2);
    QTRY_COMPARE_WITH_TIMEOUT(tab.state(), SessionState::Connected, 20000);
    QVERIFY(banner(tab)->isHidden());
}

QStringList TestSshSession::expectedArguments(const Profile &p, const QStringList &invocation)
{
    // The path after -E is taken from the recorded call because the log file belongs to that one
    // run and cannot be known in advance. Everything else is rebuilt from the profile with the
    // program's own builder, so the comparison checks what the tab passes on, not whether the
    // builder's choices are right.
    const qsizetype log = invocation.indexOf(QStringLiteral("-E"));
    // Without -E, or with nothing after it, the empty result makes the comparison with a recorded
    // argument list fail.
    if (log < 0 || log + 1 >= invocation.size())
        return {};
    SessionConnectOptions options;
    options.privateKeyPath = p.privateKeyPath;
    return buildSshCommandLine(p, options, invocation.at(log + 1)).arguments;
}

QString TestSshSession::passphraseKey()
{
    const QString key = m_keys.filePath(QStringLiteral("lockedkey"));
    // The key is made once and then reused. Running ssh-keygen again would stop to ask about
    // overwriting the file, and the public key would be appended a second time.
    if (QFileInfo::exists(key))
        return key;
    // execute() also gives a non-zero value when the program cannot be started or crashes. An
    // empty path reports every failure here, and the caller checks for it.
    if (QProcess::execute(QStringLiteral("ssh-keygen"),
                          {QStringLiteral("-q"), QStringLiteral("-t"), QStringLiteral("ed25519"),
                           QStringLiteral("-N"), QStringLiteral("open sesame"),
                           QStringLiteral("-f"), key})
        != 0)
        return {};
    QFile publicKey(key + QStringLiteral(".pub"));
    QFile authorized(m_server.directory() + QStringLiteral("/authorized_keys"));
    if (!publicKey.open(QIODevice::ReadOnly) || !authorized.open(QIODevice::Append))
        return {};
    // The line reaches the file at the latest when authorized is destroyed on return, which is
    // before the caller opens a tab that needs it.
    authorized.write(publicKey.readAll());
    return key;
}

void TestSshSession::waitsForAnswerThenConnects_data()
{
    QTest::addColumn<QString>("policy");
    QTest::addColumn<bool>("lockedKey");
    QTest::addColumn<QString>("question");
    QTest::addColumn<QString>("answer");
    QTest::newRow("host key question") << "Ask" << false << "continue connecting"
                                       << "yes";
    // With the host key trusted, the passphrase is the one question left, so the row does not have
    // to answer two.
    QTest::newRow("key passphrase") << "Strict" << true << "Enter passphrase"
                                    << "open sesame";
}

void TestSshSession::waitsForAnswerThenConnects()
{
    QFETCH(QString, policy);
    QFETCH(bool, lockedKey);
    QFETCH(QString, question);
    QFETCH(QString, answer);
    // Under Ask the key has to stay unknown, or ssh would have nothing to ask.
    if (policy != QLatin1String("Ask"))
        m_server.trustHostKey();
    Profile p = profile(QStringLiteral("Private Key"), policy);
    if (lockedKey) {
        p.privateKeyPath = passphraseKey();
        QVERIFY(!p.privateKeyPath.isEmpty());
    }

    SessionTab tab(p, SessionPreferences());
    tab.resize(900, 600);
    tab.show();
    QTRY_VERIFY_WITH_TIMEOUT(terminal(tab)->screenText().contains(question), 20000);
    // The banner message may come a little after the question is on the screen, hence the retry.
    // The checks after it do not retry: by then state and title must already say Connecting.
    QTRY_COMPARE(banner(tab)->messageText(), SshTerminalSession::waitingMessage());
    QCOMPARE(tab.state(), SessionState::Connecting);
    QVERIFY(tab.tabTitle().endsWith(QLatin1String("(Connecting)")));
    QVERIFY(banner(tab)->cancelButton()->isVisible());
    // Held for a moment: nothing but the answer moves it on.
    QTest::qWait(300);
    QCOMPARE(tab.state(), SessionState::Connecting);

    type(tab, answer + QLatin1Char('\r'));
    QTRY_COMPARE_WITH_TIMEOUT(tab.state(), SessionState::Connected, 20000);
    QVERIFY(banner(tab)->isHidden());
    type(tab, QStringLiteral("echo answered-$((40+2))\r"));
    QTRY_VERIFY_WITH_TIMEOUT(terminal(tab)->screenText().contains(QLatin1String("answered-42")),
                             20000);
}

void TestSshSession::askPolicyQuestionInTerminal()
{
    SessionTab tab(profile(QStringLiteral("Private Key"), QStringLiteral("Ask")),
                   SessionPreferences());
    tab.resize(900, 600);
    tab.show();
    QTRY_VERIFY_WITH_TIMEOUT(
            terminal(tab)->screenText().contains(QLatin1String("continue connecting")), 20000);
    QCOMPARE(tab.state(), SessionState::Connecting);
    type(tab, QStringLiteral("yes\r"));
    // The answer goes into the fixture's known-hosts file, not the user's; wait for it so that
    // the next line reaches the shell rather than the question.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(m_server.knownHostsPath()).size() > 0, 20000);
    type(tab, QStringLiteral("echo asked-$((40+2))\r"));
    QTRY_VERIFY_WITH_TIMEOUT(terminal(tab)->screenText().contains(QLatin1String("asked-42")),
                             20000);
    // The remote side reports its working directory; the tab notes it in the log.
    type(tab, QStringLiteral("printf '\\033]7;file://localhost/tmp\\007'\r"));
    QTRY_VERIFY_WITH_TIMEOUT(eventMessages(tab).contains(QStringLiteral("Remote cwd: /tmp")),
                             20000);
    tab.disconnectSession();
    // Compared without waiting: disconnectSession() has to change the state before it returns.
    QCOMPARE(tab.state(), SessionState::Disconnected);
}

void TestSshSession::processEndsWithError_data()
{
    QTest::addColumn<QString>("authMode");
    QTest::addColumn<QString>("policy");
    QTest::addColumn<bool>("trusted");
    QTest::addColumn<bool>("wrongPort");
    QTest::addColumn<QString>("question");
    QTest::addColumn<QStringList>("answers");
    QTest::addColumn<QString>("reason");
    QTest::newRow("strict, unknown key") << "Private Key"
                                         << "Strict" << false << false << QString() << QStringList()
                                         << "Host key verification failed.";
    QTest::newRow("wrong port") << "Private Key"
                                << "Accept New" << false << true << QString() << QStringList()
                                << "Connection refused";
    QTest::newRow("host key refused") << "Private Key"
                                      << "Ask" << false << false << "continue connecting"
                                      << QStringList({"no"}) << "Host key verification failed.";
    // ssh asks for a password three times by default, so the third wrong answer makes it give up.
    // The host key is trusted, so that no other question comes first.
    QTest::newRow("wrong password")
            << "Password"
            << "Strict" << true << false << "password:" << QStringList({"wrong", "wrong", "wrong"})
            << "Permission denied";
}

void TestSshSession::processEndsWithError()
{
    QFETCH(QString, authMode);
    QFETCH(QString, policy);
    QFETCH(bool, trusted);
    QFETCH(bool, wrongPort);
    QFETCH(QString, question);
    QFETCH(QStringList, answers);
    QFETCH(QString, reason);
    if (trusted)
        m_server.trustHostKey();

    Profile p = profile(authMode, policy);
    // Nothing listens on a port that was just found free, so the connection is refused at once
    // instead of running into a time limit.
    if (wrongPort)
        p.port = SshServer::freePort();
    SessionTab tab(p, SessionPreferences());
    tab.resize(900, 600);
    tab.show();
    // Earlier questions stay on the screen, so round n waits for exactly n of them: 1, 2 and 3 for
    // the wrong password. Waiting for the mere presence of the text would send the second answer
    // before ssh had asked again. Rows without answers skip the loop and go straight to the
    // failure.
    for (int asked = 1; asked <= answers.size(); ++asked) {
        QTRY_VERIFY_WITH_TIMEOUT(terminal(tab)->screenText().count(question) == asked, 20000);
        QTRY_COMPARE(banner(tab)->messageText(), SshTerminalSession::waitingMessage());
        type(tab, answers.at(asked - 1) + QLatin1Char('\r'));
    }
    QTRY_COMPARE_WITH_TIMEOUT(tab.state(), SessionState::Failed, 30000);
    QVERIFY(tab.tabTitle().endsWith(QLatin1String("(Failed)")));
    // ssh's own words: in the banner, in the log, and back in the terminal.
    QVERIFY2(banner(tab)->messageText().contains(reason), qPrintable(banner(tab)->messageText()));
    QCOMPARE(banner(tab)->titleText(), QStringLiteral("Connection failed"));
    for (QPushButton *button : {banner(tab)->reconnectButton(), banner(tab)->editProfileButton(),
                                banner(tab)->showEventsButton()})
        QVERIFY(button->isVisible());
    const QStringList messages = eventMessages(tab);
    // The second filter works on the result of the first, so a single message has to hold both the
    // "ssh: " prefix and the reason.
    QVERIFY2(!messages.filter(QStringLiteral("ssh: ")).filter(reason).isEmpty(),
             qPrintable(messages.join('\n')));
    QVERIFY(messages.filter(QStringLiteral("debug")).isEmpty());
    // With -E ssh writes its messages to the log file instead of the terminal. The reason is on
    // the screen because the tab puts it there, without the debug lines around it.
    QVERIFY(terminal(tab)->screenText().contains(reason));
    QVERIFY(!terminal(tab)->screenText().contains(QLatin1String("debug1")));

    QSignalSpy expanded(&tab, &SessionTab::eventsPanelVisibilityChanged);
    banner(tab)->showEventsButton()->click();
    QVERIFY(tab.isEventsPanelExpanded());
}

void TestSshSession::passwordModeAsksInTerminal()
{
    m_server.trustHostKey();
    SessionTab tab(profile(QStringLiteral("Password"), QStringLiteral("Strict")),
                   SessionPreferences());
    tab.show();
    // ssh itself asks; the program never shows its own credential bar for SSH.
    QTRY_VERIFY_WITH_TIMEOUT(terminal(tab)->screenText().contains(QLatin1String("password:")),
                             20000);
    QTRY_COMPARE(banner(tab)->messageText(), SshTerminalSession::waitingMessage());
    QCOMPARE(tab.state(), SessionState::Connecting);
    QVERIFY(tab.findChild<CredentialBar *>()->isHidden());
    const QStringList args = m_server.invocations().constLast();
    // The profile names a key file, yet password mode must not pass it on: with -i ssh could log
    // in by key and not ask for the password at all.
    QVERIFY(!args.contains(QStringLiteral("-i")));
}

// A jump host from the user's own configuration: its ssh, which the program never starts
// itself, keeps its messages to itself too.
void TestSshSession::userConfigurationStillApplies()
{
    m_server.trustHostKey();
    QFile config(m_server.directory() + QStringLiteral("/ssh_config"));
    QVERIFY(config.open(QIODevice::ReadOnly));
    const QByteArray original = config.readAll();
    config.close();
    // One server plays both parts, since both names lead to 127.0.0.1. The hop's port stands in
    // ProxyJump, while the target's comes from the profile. The hop needs its own IdentityFile
    // because options given on the command line apply to the destination and not to the jump host.
    const QByteArray jump = QStringLiteral("Host jumped\n"
                                           "    HostName 127.0.0.1\n"
                                           "    ProxyJump root@jumphost:%1\n"
                                           "Host jumphost\n"
                                           "    HostName 127.0.0.1\n"
                                           "    IdentityFile %2\n")
                                    .arg(m_server.port())
                                    .arg(m_server.userKeyPath())
                                    .toLocal8Bit();
    QVERIFY(config.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // ssh keeps the first value it finds for an option, so the new blocks go ahead of the
    // fixture's own settings.
    config.write(jump + original);
    config.close();

    Profile p = profile(QStringLiteral("Private Key"), QStringLiteral("Strict"));
    p.host = QStringLiteral("jumped");
    SessionTab tab(p, SessionPreferences());
    tab.resize(900, 600);
    tab.show();
    QTRY_COMPARE_WITH_TIMEOUT(tab.state(), SessionState::Connected, 20000);
    // ssh writes "(via proxy)" in place of an address when it reached the host through a proxy, so
    // this shows that the jump was really taken.
    QVERIFY(!eventMessages(tab).filter(QStringLiteral("(via proxy)")).isEmpty());
    type(tab, QStringLiteral("echo jumped-$((40+2))\r"));
    QTRY_VERIFY_WITH_TIMEOUT(terminal(tab)->screenText().contains(QLatin1String("jumped-42")),
                             20000);
    QVERIFY(!terminal(tab)->screenText().contains(QLatin1String("debug")));

    // Later tests use the same configuration file, so the saved content goes back.
    QVERIFY(config.open(QIODevice::WriteOnly | QIODevice::Truncate));
    config.write(original);
}

void TestSshSession::bracketedIpv6HostIsReached()
{
    QTcpServer listener;
    if (!listener.listen(QHostAddress::LocalHostIPv6))
        QSKIP("No IPv6 loopback here.");
    Profile p = profile(QStringLiteral("Private Key"), QStringLiteral("Ignore"));
    p.host = QStringLiteral("[::1]");
    p.port = listener.serverPort();
    SessionTab tab(p, SessionPreferences());
    // The listener is no ssh server. A connection arriving is enough to show that the bracketed
    // form leads to the IPv6 loopback, and since no version string is ever sent back, the tab has
    // to stay at Connecting.
    QTRY_VERIFY_WITH_TIMEOUT(listener.hasPendingConnections(), 10000);
    QCOMPARE(tab.state(), SessionState::Connecting);
}

void TestSshSession::noSshOnSearchPath()
{
    QTemporaryDir empty;
    // An empty directory as the whole search path hides the wrapper and the system's ssh alike.
    // cleanup() puts the usual value back.
    qputenv("PATH", empty.path().toLocal8Bit());
    const int before = m_server.invocations().size();
    SessionTab tab(profile(QStringLiteral("Private Key"), QStringLiteral("Strict")),
                   SessionPreferences());
    QTRY_COMPARE(tab.state(), SessionState::Failed);
    QCOMPARE(tab.lastError(), QStringLiteral("Failed to start embedded SSH terminal process."));
    const QStringList messages = eventMessages(tab);
    // The last two messages are compared as a pair, because the order counts: first the error,
    // then the state that results from it.
    QCOMPARE(messages.mid(messages.size() - 2),
             QStringList({QStringLiteral("Error: Failed to start embedded SSH terminal process."),
                          QStringLiteral("Connection state: Failed to start SSH terminal.")}));
    QCOMPARE(m_server.invocations().size(), before);
}

void TestSshSession::disconnectAndReconnect()
{
    m_server.trustHostKey();
    const int before = m_server.invocationPids().size();
    SessionTab tab(profile(QStringLiteral("Private Key"), QStringLiteral("Strict")),
                   SessionPreferences());
    tab.resize(900, 600);
    tab.show();
    QTRY_COMPARE(tab.state(), SessionState::Connected);
    QTRY_COMPARE(m_server.invocationPids().size(), before + 1);
    const qint64 first = m_server.invocationPids().constLast();
    type(tab, QStringLiteral("echo first-$((1+1))\r"));
    QTRY_VERIFY_WITH_TIMEOUT(terminal(tab)->screenText().contains(QLatin1String("first-2")), 20000);

    const int count = m_server.invocationPids().size();
    tab.reconnectSession();
    // The old process goes; a new one starts after a short pause.
    QTRY_VERIFY_WITH_TIMEOUT(m_server.invocationPids().size() == count + 1, 10000);
    const qint64 second = m_server.invocationPids().constLast();
    QVERIFY(second != first);
    QTRY_VERIFY(!processAlive(first));
    QTRY_COMPARE(tab.state(), SessionState::Connected);
    // Two, because the event log survives a reconnect: one launch from opening the tab and one
    // from reconnectSession().
    QCOMPARE(eventMessages(tab).filter(QStringLiteral("Launching SSH terminal session.")).size(),
             2);
    type(tab, QStringLiteral("echo second-$((1+2))\r"));
    QTRY_VERIFY_WITH_TIMEOUT(terminal(tab)->screenText().contains(QLatin1String("second-3")),
                             20000);

    tab.disconnectSession();
    QCOMPARE(tab.state(), SessionState::Disconnected);
    QCOMPARE(eventMessages(tab).constLast(),
             QStringLiteral("Connection state: Session disconnected."));
    // The state changes at once, but the process takes a moment to end, so this check waits.
    QTRY_VERIFY(!processAlive(second));
    // The killed process's end is not reported over the explicit disconnect.
    const int lines = eventMessages(tab).size();
    // Leaves time for a late report of the process's end to arrive. Compared right away, the count
    // would match even if such a line were still on its way.
    QTest::qWait(300);
    QCOMPARE(eventMessages(tab).size(), lines);
    QCOMPARE(tab.state(), SessionState::Disconnected);

    // With nothing left to end, a second disconnect must not add to the log.
    tab.disconnectSession();
    QCOMPARE(eventMessages(tab).size(), lines);
}

// One shared profile names "~/.ssh/id_ed25519"; each member who opens it logs in with the key in
// their own home.
void TestSshSession::homeKeyIsEachUsersOwn()
{
    m_server.trustHostKey();
    QTemporaryDir homes;
    QVERIFY(homes.isValid());
    const QByteArray savedHome = qgetenv("HOME");
    // The guard also runs when a failed check returns early, so the later tests get their real
    // HOME back.
    const auto restoreHome = qScopeGuard([&savedHome] { qputenv("HOME", savedHome); });
    QStringList keys;
    for (const QString member : {QStringLiteral("ann"), QStringLiteral("bo")}) {
        const QString ssh = homes.filePath(member + QStringLiteral("/.ssh"));
        QVERIFY(QDir().mkpath(ssh));
        const QString key = ssh + QStringLiteral("/id_ed25519");
        QCOMPARE(QProcess::execute(QStringLiteral("ssh-keygen"),
                                   {QStringLiteral("-q"), QStringLiteral("-t"),
                                    QStringLiteral("ed25519"), QStringLiteral("-N"), QString(),
                                    QStringLiteral("-C"), member, QStringLiteral("-f"), key}),
                 0);
        QFile publicKey(key + QStringLiteral(".pub"));
        QFile authorized(m_server.directory() + QStringLiteral("/authorized_keys"));
        QVERIFY(publicKey.open(QIODevice::ReadOnly));
        QVERIFY(authorized.open(QIODevice::Append));
        authorized.write(publicKey.readAll());
        keys << key;
    }

    Profile shared = profile(QStringLiteral("Private Key"), QStringLiteral("Strict"));
    shared.privateKeyPath = QStringLiteral("~/.ssh/id_ed25519");
    for (const QString &key : std::as_const(keys)) {
        // For ann the key lies in ann/.ssh, so absolutePath() plus "/.." names ann's home. The
        // ".." stays in the value of HOME as it is.
        qputenv("HOME", QFile::encodeName(QFileInfo(key).absolutePath() + QStringLiteral("/..")));
        const int before = m_server.invocations().size();
        SessionTab tab(shared, SessionPreferences());
        tab.resize(900, 600);
        tab.show();
        QTRY_COMPARE_WITH_TIMEOUT(tab.state(), SessionState::Connected, 20000);
        QTRY_COMPARE(m_server.invocations().size(), before + 1);
        const QStringList arguments = m_server.invocations().constLast();
        const qsizetype identity = arguments.indexOf(QStringLiteral("-i"));
        QVERIFY(identity > 0);
        // Both keys are authorized on the server, so a login alone does not tell whose key was
        // used; the argument after -i does. Canonical paths are compared because the ".." in HOME
        // can make the same file appear under two spellings.
        QCOMPARE(QFileInfo(arguments.at(identity + 1)).canonicalFilePath(),
                 QFileInfo(key).canonicalFilePath());
        type(tab, QStringLiteral("exit\r"));
        QTRY_COMPARE_WITH_TIMEOUT(tab.state(), SessionState::Disconnected, 20000);
    }
}

namespace {

// Another sshd on loopback that lets the client's key in.
bool startHop(SshServer &hop, const SshServer &target, QString *error)
{
    // When this returns false, *error is expected to hold the reason, so the pointer must not be
    // null. The hop belongs to the caller, who also stops it.
    if (!hop.start(error))
        return false;
    // This is the key that profile() gives to the client, not the hop's own, so the one identity
    // opens every host in the chain.
    QFile publicKey(target.userKeyPath() + QStringLiteral(".pub"));
    QFile authorized(hop.directory() + QStringLiteral("/authorized_keys"));
    if (!publicKey.open(QIODevice::ReadOnly) || !authorized.open(QIODevice::Append)) {
        *error = QStringLiteral("cannot authorize the client key");
        return false;
    }
    authorized.write(publicKey.readAll());
    return true;
}

} // namespace

// Each hop asks about its unknown host key in the terminal. The user takes longer than ssh's
// connect limit to answer the first: the chain must still come up, since waiting for the user
// counts against no limit.
void TestSshSession::twoJumpHostsAnsweredLate()
{
    SshServer first;
    SshServer second;
    QString error;
    QVERIFY2(startHop(first, m_server, &error), qPrintable(error));
    QVERIFY2(startHop(second, m_server, &error), qPrintable(error));
    // With the target's key known, the questions that remain are those of the two hops.
    m_server.trustHostKey();

    Profile p = profile(QStringLiteral("Private Key"), QStringLiteral("Ask"));
    p.settings.setValue(ProfileSettingKeys::sshJumpHosts,
                        QStringLiteral("root@127.0.0.1:%1,root@127.0.0.1:%2")
                                .arg(first.port())
                                .arg(second.port()));
    SessionTab tab(p, SessionPreferences());
    tab.resize(900, 600);
    tab.show();
    QTRY_VERIFY(eventMessages(tab).contains(
            QStringLiteral("Connecting through 127.0.0.1, then 127.0.0.1.")));
    // Both hops have the same address, so the port in this bracketed form tells which one is
    // asking.
    const QString question = QStringLiteral("[127.0.0.1]:%1");
    QTRY_VERIFY_WITH_TIMEOUT(terminal(tab)->screenText().contains(question.arg(first.port())),
                             20000);
    // The user's delay is the point here: longer than ssh's connect limit of 12 seconds.
    QTest::qWait(21000);
    QCOMPARE(tab.state(), SessionState::Connecting);
    type(tab, QStringLiteral("yes\r"));
    QTRY_VERIFY_WITH_TIMEOUT(terminal(tab)->screenText().contains(question.arg(second.port())),
                             20000);
    type(tab, QStringLiteral("yes\r"));
    QTRY_COMPARE_WITH_TIMEOUT(tab.state(), SessionState::Connected, 20000);
    // The hops' sshd saw the client and the target saw it come from the hops.
    type(tab, QStringLiteral("echo via-$((6*7)) $SSH_CLIENT\r"));
    QTRY_VERIFY_WITH_TIMEOUT(
            terminal(tab)->screenText().contains(QLatin1String("via-42 127.0.0.1")), 20000);
    type(tab, QStringLiteral("exit\r"));
    QTRY_COMPARE_WITH_TIMEOUT(tab.state(), SessionState::Disconnected, 20000);
    // The session runs through both hops, so they are stopped after it has ended.
    first.stop();
    second.stop();
}

// A local forward and a SOCKS (dynamic) forward carry connections to an echo server of the
// test's own, through the session's sshd.
void TestSshSession::forwardsCarryConnections()
{
    m_server.trustHostKey();
    QTcpServer echo;
    QVERIFY(echo.listen(QHostAddress::LocalHost));
    connect(&echo, &QTcpServer::newConnection, &echo, [&echo] {
        // One newConnection signal may stand for several waiting connections, so the loop takes
        // them until it gets null. The sockets are children of echo and go away with it.
        while (QTcpSocket *peer = echo.nextPendingConnection())
            connect(peer, &QTcpSocket::readyRead, peer, [peer] { peer->write(peer->readAll()); });
    });
    const int localPort = SshServer::freePort();
    const int socksPort = SshServer::freePort();
    Profile p = profile(QStringLiteral("Private Key"), QStringLiteral("Strict"));
    // The parts are listen address, listen port, target address and target port. The target is
    // reached from the server's side, which is this same machine, so it leads to the echo server.
    p.settings.setValue(ProfileSettingKeys::sshLocalForwards,
                        QStringList {QStringLiteral("127.0.0.1:%1:127.0.0.1:%2")
                                             .arg(localPort)
                                             .arg(echo.serverPort())});
    p.settings.setValue(ProfileSettingKeys::sshDynamicForwards,
                        QStringList {QStringLiteral("127.0.0.1:%1").arg(socksPort)});
    SessionTab tab(p, SessionPreferences());
    tab.resize(900, 600);
    tab.show();
    QTRY_COMPARE_WITH_TIMEOUT(tab.state(), SessionState::Connected, 20000);

    // ssh opens its listeners just after logging in; a refused connection is tried again.
    const auto connectTo = [](QTcpSocket &socket, int port) {
        // After 50 attempts this gives up without reporting it, so the callers compare the
        // socket's state themselves.
        for (int attempt = 0; attempt < 50; ++attempt) {
            // connectToHost() needs an unconnected socket, and abort() brings it back to that from
            // whatever state the last attempt left.
            socket.abort();
            socket.connectToHost(QHostAddress::LocalHost, quint16(port));
            QTest::qWaitFor(
                    [&socket] {
                        // A refused socket returns to the unconnected state. Ending the wait on
                        // that as well lets the next attempt follow after 100 ms instead of 5
                        // seconds.
                        return socket.state() == QAbstractSocket::ConnectedState
                                || socket.state() == QAbstractSocket::UnconnectedState;
                    },
                    5000);
            if (socket.state() == QAbstractSocket::ConnectedState)
                return;
            QTest::qWait(100);
        }
    };
    const auto readAtLeast = [](QTcpSocket &socket, int bytes) {
        QByteArray data;
        QTest::qWaitFor(
                [&] {
                    // The condition does the reading itself: qWaitFor() calls it again and again
                    // while events are handled, and data grows until it is long enough. After 10
                    // seconds the caller gets whatever has arrived, which may be too little, and
                    // its comparison fails.
                    data += socket.readAll();
                    return data.size() >= bytes;
                },
                10000);
        return data;
    };

    QTcpSocket local;
    connectTo(local, localPort);
    QCOMPARE(local.state(), QAbstractSocket::ConnectedState);
    local.write("through -L\n");
    // "through -L" and its line feed make 11 bytes, the length to wait for; the SOCKS text further
    // down is just as long.
    QCOMPARE(readAtLeast(local, 11), QByteArray("through -L\n"));

    QTcpSocket socks;
    connectTo(socks, socksPort);
    QCOMPARE(socks.state(), QAbstractSocket::ConnectedState);
    // SOCKS 5 without authentication, then CONNECT to the echo server by IPv4 address.
    socks.write(QByteArray::fromHex("050100"));
    QCOMPARE(readAtLeast(socks, 2), QByteArray::fromHex("0500"));
    QByteArray request = QByteArray::fromHex("050100017f000001");
    // The port follows the address in network byte order, high byte first: 8080 is 0x1f90 and
    // would be sent as 1f 90.
    request.append(char(echo.serverPort() >> 8)).append(char(echo.serverPort() & 0xff));
    socks.write(request);
    // A SOCKS 5 reply with an IPv4 address has 10 bytes: four of header, four of address and two
    // of port. The first two, version and status, tell of success; the rest is read so that it
    // does not mix with the echoed text.
    const QByteArray reply = readAtLeast(socks, 10);
    QCOMPARE(reply.left(2), QByteArray::fromHex("0500"));
    socks.write("through -D\n");
    QCOMPARE(readAtLeast(socks, 11), QByteArray("through -D\n"));

    // ssh stays until its forwarded connections have closed.
    local.close();
    socks.close();
    type(tab, QStringLiteral("exit\r"));
    QTRY_COMPARE_WITH_TIMEOUT(tab.state(), SessionState::Disconnected, 20000);
}

void TestSshSession::closingConnectedTabEndsSsh()
{
    m_server.trustHostKey();
    const int before = m_server.invocationPids().size();
    // Made with new so that the test can destroy the tab and stay to watch the process.
    auto *tab = new SessionTab(profile(QStringLiteral("Private Key"), QStringLiteral("Strict")),
                               SessionPreferences());
    tab->show();
    QTRY_COMPARE(tab->state(), SessionState::Connected);
    QTRY_COMPARE(m_server.invocationPids().size(), before + 1);
    const qint64 pid = m_server.invocationPids().constLast();
    // Seen alive first, so that the last check cannot pass on a process that was not running in
    // the first place.
    QTRY_VERIFY(processAlive(pid));
    delete tab;
    QTRY_VERIFY_WITH_TIMEOUT(!processAlive(pid), 10000);
}

void TestSshSession::hostileNamesRunNothing_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("username");
    // %1 becomes the path of the marker file. The file can appear only if ssh takes the name for
    // an option and runs the command in it.
    QTest::newRow("option as host") << QStringLiteral("-oProxyCommand=touch %1") << "root";
    QTest::newRow("option as user") << "127.0.0.1" << QStringLiteral("-oProxyCommand=touch %1");
    // Here the option follows a valid address, so it would take effect only if the host were split
    // at the blank into separate arguments.
    QTest::newRow("option after a blank")
            << QStringLiteral("127.0.0.1 -oProxyCommand=touch %1") << "root";
}

void TestSshSession::hostileNamesRunNothing()
{
    QFETCH(QString, host);
    QFETCH(QString, username);
    QTemporaryDir dir;
    const QString marker = dir.filePath(QStringLiteral("owned"));
    Profile p = profile(QStringLiteral("Password"), QStringLiteral("Ignore"));
    // Each row has %1 in one of the two columns. On the other one arg() leaves the text as it is,
    // though Qt logs a warning about the missing placeholder.
    p.host = host.arg(marker);
    p.username = username.arg(marker);
    const int before = m_server.invocations().size();

    ModalAnswerer answerer;
    // Set up before the tab is made, because the message box may open while the constructor runs
    // and would then hold up the test.
    answerer.answerMessageBox();
    SessionTab tab(p, SessionPreferences());
    QVERIFY(answerer.waitUntilAnswered());
    QCOMPARE(answerer.titles(), QStringList({QStringLiteral("Connect")}));
    // Reconnecting is refused the same way.
    answerer.answerMessageBox();
    tab.reconnectSession();
    QVERIFY(answerer.waitUntilAnswered());
    // Gives a client started by mistake time to create the marker or to be recorded, as both
    // checks below look for something that must not happen.
    QTest::qWait(500);
    QVERIFY(!QFileInfo::exists(marker));
    QCOMPARE(m_server.invocations().size(), before);
    // A refused profile leaves the tab Disconnected rather than Failed, since no connection was
    // attempted.
    QCOMPARE(tab.state(), SessionState::Disconnected);
}

// SessionTab is a widget, so unlike the log line tests this program needs a full application
// object.
QTEST_MAIN(TestSshSession)
#include "tst_sshsession.moc"
