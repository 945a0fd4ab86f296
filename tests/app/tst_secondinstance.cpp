/*
 * Runs the real program and checks how a later start's request ends up in the instance that is
 * already running. init() creates a KestruneInstance with its own data directory and points this
 * process at the same place, so profiles stored by the test are found by the program. A test
 * stores its profiles first, then starts the first instance, then sends a request through a second
 * process or straight over the socket. Results are read from exit codes, output text and the tabs
 * the first instance reports as opened.
 */
#include "InstanceChannel.h"
#include "KestruneInstance.h"
#include "ProfileRepository.h"
#include "SshServer.h"

#include <QFile>
#include <QTest>

namespace {

// The path is a string literal supplied by the build as a macro, which QStringLiteral requires.
const QString program = QStringLiteral(KESTRUNE_PROGRAM);

} // namespace

// Two real kestrune processes: the first one running, a later start handing its request over.
class TestSecondInstance : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void laterStartOpensItsTabInTheRunningWindow_data();
    void laterStartOpensItsTabInTheRunningWindow();
    void runningWindowRefusesForTheLaterStart_data();
    void runningWindowRefusesForTheLaterStart();
    void forgedRequestIsReadLikeArguments_data();
    void forgedRequestIsReadLikeArguments();
    void firstStartOpensItsOwnRequest();
    void firstStartWithUnknownProfileEndsAtOnce();
    void crashedInstanceIsReplaced();

private:
    void storeProfile(const QString &name);
    void startFirst(const QStringList &arguments = {});

    // Holds the data directory and socket path as well as the process, so it exists before
    // anything is started and survives a crash() of the program.
    std::unique_ptr<KestruneInstance> m_first;
};

void TestSecondInstance::initTestCase()
{
    // Qt derives per-application data paths from these two names, so they must be set before
    // storeProfile() opens its repository.
    QCoreApplication::setOrganizationName(QStringLiteral("Tessaline"));
    QCoreApplication::setApplicationName(QStringLiteral("Kestrune"));
}

void TestSecondInstance::init()
{
    // A new instance for each data row, so neither profiles nor a running window carry over. The
    // data functions run before this and therefore cannot use m_first.
    m_first = std::make_unique<KestruneInstance>(program);
    // The test's own store must be the one the program reads.
    qputenv("XDG_DATA_HOME", QFile::encodeName(m_first->dataHome()));
}

void TestSecondInstance::cleanup()
{
    // Also runs after a failed test, so the next one does not meet this one's instance.
    m_first.reset();
}

void TestSecondInstance::storeProfile(const QString &name)
{
    // The repository is local and closed on return, before the callers start the program that
    // reads the same store.
    ProfileRepository store(QStringLiteral("test"));
    QVERIFY2(store.initError().isEmpty(), qPrintable(store.initError()));
    Profile profile;
    profile.name = name;
    // VNC tabs start no program and reach no server.
    profile.protocol = QStringLiteral("VNC");
    profile.host = QStringLiteral("127.0.0.1");
    profile.port = 5999;
    QVERIFY2(store.createProfile(profile), qPrintable(store.lastError()));
}

void TestSecondInstance::startFirst(const QStringList &arguments)
{
    QString error;
    // A failure here ends this helper but not the test that called it.
    QVERIFY2(m_first->start(arguments, &error), qPrintable(error));
}

void TestSecondInstance::laterStartOpensItsTabInTheRunningWindow_data()
{
    // Fetched once for the whole table, so the ssh and rdp rows share the number in both their
    // links and their expected titles.
    const int port = SshServer::freePort();
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("tabs");
    QTest::newRow("ssh link") << QStringList {QStringLiteral("ssh://root@127.0.0.1:%1").arg(port)}
                              << QStringList {QStringLiteral("root@127.0.0.1:%1").arg(port)};
    QTest::newRow("rdp link") << QStringList {QStringLiteral("rdp://me@[::1]:%1").arg(port)}
                              << QStringList {QStringLiteral("me@[::1]:%1").arg(port)};
    // The name contains a separate "--", which must stay part of the option's value and not end
    // the options.
    QTest::newRow("stored profile")
            << QStringList {"--connect", "Lab -- one"} << QStringList {"Lab -- one"};
    QTest::newRow("rdp file") << QStringList {QStringLiteral(FIXTURES "/office.rdp")}
                              << QStringList {"office"};
    // A profile and a link in one request open two tabs, with the profile's tab first.
    QTest::newRow("both") << QStringList {"-c", "Lab -- one", "rdp://me@127.0.0.1:3390"}
                          << QStringList {"Lab -- one", "me@127.0.0.1:3390"};
}

void TestSecondInstance::laterStartOpensItsTabInTheRunningWindow()
{
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, tabs);
    storeProfile(QStringLiteral("Lab -- one"));
    // Starts with the same text as the wanted profile, so a lookup by prefix could pick the wrong
    // one.
    storeProfile(QStringLiteral("Lab -- one, too"));
    startFirst();

    const KestruneInstance::Run later = m_first->runLater(arguments);
    QVERIFY(later.finished);
    QCOMPARE(later.exitCode, 0);
    QCOMPARE(later.standardOutput, QString());

    QStringList opened;
    // Tabs may be reported in several batches, so they are collected until enough have come. An
    // empty batch means that 10 seconds passed without news, and ends the loop.
    while (opened.size() < tabs.size()) {
        const QStringList more = m_first->takeOpenedTabs(10000);
        if (more.isEmpty())
            break;
        opened << more;
    }
    // Checked before the loop below, which would otherwise index past the end when a tab is
    // missing.
    QCOMPARE(opened.size(), tabs.size());
    for (int i = 0; i < tabs.size(); ++i)
        QCOMPARE(opened.at(i), QStringLiteral("%1 (Disconnected)").arg(tabs.at(i)));
    QVERIFY(m_first->isRunning());
}

void TestSecondInstance::runningWindowRefusesForTheLaterStart_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message");
    QTest::newRow("unknown profile")
            << QStringList {"--connect", "Missing"} << 2 << "No profile named \"Missing\".\n";
    // "Lab" is just the beginning of the stored "Lab one"; a partial match must not open it.
    QTest::newRow("name that only contains a stored one")
            << QStringList {"--connect", "Lab"} << 2 << "No profile named \"Lab\".\n";
    // The link alone would be acceptable. With one bad part the whole request is refused, and the
    // test checks that the link opened no tab either.
    QTest::newRow("good link with unknown profile")
            << QStringList {"ssh://a@127.0.0.1:1", "--connect", "Missing"} << 2
            << "No profile named \"Missing\".\n";
    // A host that begins with a dash could be read as an option by a program that receives it as
    // an argument.
    QTest::newRow("hostile host") << QStringList {"ssh://a@-oProxyCommand=x"} << 2
                                  << "host must not begin with \"-\"";
    QTest::newRow("unknown option") << QStringList {"--frobnicate"} << 2 << "Unknown option";
}

void TestSecondInstance::runningWindowRefusesForTheLaterStart()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, message);
    storeProfile(QStringLiteral("Lab one"));
    startFirst();

    const KestruneInstance::Run later = m_first->runLater(arguments);
    QVERIFY(later.finished);
    QCOMPARE(later.exitCode, exitCode);
    // Looks for a part of the text, so rows may give just the telling words of a longer message.
    QVERIFY2(later.standardError.contains(message), qPrintable(later.standardError));
    // The answer comes after the tabs are open, so none can still be on its way.
    QCOMPARE(m_first->takeOpenedTabs(300), QStringList());
    QVERIFY(m_first->isRunning());
}

void TestSecondInstance::forgedRequestIsReadLikeArguments_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message");
    // After "--" the link is a plain argument, and its host still has to be checked. The first
    // entry stands where the program name would.
    QTest::newRow("hostile host") << QStringList {"kestrune", "--", "ssh://-oProxyCommand=x"} << 2
                                  << "host must not begin";
    QTest::newRow("hostile user") << QStringList {"kestrune", "rdp://-u@h"} << 2
                                  << "Username must not begin";
    QTest::newRow("port out of range")
            << QStringList {"kestrune", "rdp://u@h:0"} << 2 << "Port must be between 1 and 65535.";
    QTest::newRow("not a target") << QStringList {"kestrune", "/etc/passwd"} << 2
                                  << "Not an ssh:// or rdp:// link";
    // Not an error: the help text comes back in the reply with exit code 0, and no tab opens.
    QTest::newRow("help") << QStringList {"kestrune", "--help"} << 0 << "--connect <name>";
    // Not even a program name. The instance still has to answer, with exit code 0.
    QTest::newRow("empty") << QStringList {} << 0 << "";
}

// A request written straight to the socket, past the checks of a later start.
void TestSecondInstance::forgedRequestIsReadLikeArguments()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, message);
    startFirst();

    InstanceReply reply;
    QString error;
    // Called directly on the test's thread, since the answering side is another process and does
    // not need this event loop.
    QCOMPARE(InstanceChannel::handOver(m_first->socketPath(), arguments, &reply, &error),
             InstanceChannel::HandOver::Answered);
    QCOMPARE(reply.exitCode, exitCode);
    QVERIFY2(reply.message.contains(message), qPrintable(reply.message));
    // Nothing is expected, so a short wait is enough here, against 10 seconds where a tab must
    // appear.
    QCOMPARE(m_first->takeOpenedTabs(300), QStringList());
}

void TestSecondInstance::firstStartOpensItsOwnRequest()
{
    storeProfile(QStringLiteral("Lab one"));
    startFirst({QStringLiteral("--connect"), QStringLiteral("Lab one")});
    QCOMPARE(m_first->takeOpenedTabs(10000), QStringList {"Lab one (Disconnected)"});
}

void TestSecondInstance::firstStartWithUnknownProfileEndsAtOnce()
{
    // No instance has been started, so this process is itself the first one. runLater() is used
    // because it waits for the end and collects the output.
    const KestruneInstance::Run first = m_first->runLater({"--connect", "Missing"});
    QVERIFY(first.finished);
    QCOMPARE(first.exitCode, 2);
    QVERIFY2(first.standardError.contains(QStringLiteral("No profile named \"Missing\".")),
             qPrintable(first.standardError));
    // A start that ends with an error must leave no socket file behind.
    QVERIFY(!QFile::exists(m_first->socketPath()));
}

void TestSecondInstance::crashedInstanceIsReplaced()
{
    startFirst();
    m_first->crash();
    // Confirms the setup: without the leftover file the second start would be an ordinary first
    // one.
    QVERIFY(QFile::exists(m_first->socketPath()));

    // The next start finds nobody behind the socket and becomes the running instance itself.
    startFirst({QStringLiteral("rdp://me@127.0.0.1:3391")});
    QCOMPARE(m_first->takeOpenedTabs(10000), QStringList {"me@127.0.0.1:3391 (Disconnected)"});
    // Shows that the replacement also listens, not just that it opened its own tab. The earlier
    // tab was taken above, so the last check sees the new one alone.
    const KestruneInstance::Run later = m_first->runLater({"rdp://you@127.0.0.1:3392"});
    QCOMPARE(later.exitCode, 0);
    QCOMPARE(m_first->takeOpenedTabs(10000), QStringList {"you@127.0.0.1:3392 (Disconnected)"});
}

QTEST_GUILESS_MAIN(TestSecondInstance)
#include "tst_secondinstance.moc"
