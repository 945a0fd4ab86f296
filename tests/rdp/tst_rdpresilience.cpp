#include "CredentialBar.h"
#include "GuiStallProbe.h"
#include "RdpDescriptorBudget.h"
#include "RdpDisplayWidget.h"
#include "RdpErrorText.h"
#include "RdpPreferences.h"
#include "RdpTabHarness.h"
#include "RdpTestServer.h"
#include "SessionBanner.h"
#include "SessionTab.h"

#include <QDir>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <signal.h>
#include <sys/resource.h>

#include <memory>
#include <vector>

namespace {

const QString kPassword = QStringLiteral("pw");

qsizetype openDescriptors()
{
    return QDir(QStringLiteral("/proc/self/fd"))
            .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System)
            .size();
}

// Lowers the soft open-file limit for as long as it lives.
class LoweredDescriptorLimit
{
public:
    explicit LoweredDescriptorLimit(rlim_t soft)
    {
        m_applied = getrlimit(RLIMIT_NOFILE, &m_saved) == 0;
        rlimit lowered = m_saved;
        lowered.rlim_cur = qMin(soft, m_saved.rlim_max);
        m_applied = m_applied && setrlimit(RLIMIT_NOFILE, &lowered) == 0;
    }
    ~LoweredDescriptorLimit()
    {
        if (m_applied)
            setrlimit(RLIMIT_NOFILE, &m_saved);
    }
    bool applied() const { return m_applied; }

private:
    rlimit m_saved = {};
    bool m_applied = false;
};

} // namespace

class TestRdpResilience : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void descriptorLimitFailsOneTabAndKeepsTheOthers_data();
    void descriptorLimitFailsOneTabAndKeepsTheOthers();
    void stoppedServerIsNotRespondingThenFails_data();
    void stoppedServerIsNotRespondingThenFails();

private:
    QStringList serverArguments(const QStringList &extra = {}) const;

    QTemporaryDir m_material;
    QString m_certificate, m_key;
    std::unique_ptr<RdpTestServer> m_server;
};

void TestRdpResilience::initTestCase()
{
    QCoreApplication::setOrganizationName(QStringLiteral("Tessaline"));
    QCoreApplication::setApplicationName(QStringLiteral("Kestrune"));
    QString error;
    QVERIFY2(RdpTestServer::makeCertificate(m_material.path(), QStringLiteral("resilience"),
                                            &m_certificate, &m_key, &error),
             qPrintable(error));
}

// Servers on reused ports bring other certificates than the ones trusted before.
void TestRdpResilience::init()
{
    QDir(QDir(qEnvironmentVariable("XDG_CONFIG_HOME")).filePath(QStringLiteral("freerdp")))
            .removeRecursively();
}

void TestRdpResilience::cleanup()
{
    if (m_server && m_server->isRunning())
        ::kill(pid_t(m_server->processId()), SIGCONT);
    m_server.reset();
}

QStringList TestRdpResilience::serverArguments(const QStringList &extra) const
{
    return QStringList {QStringLiteral("--security"), QStringLiteral("tls"),
                        QStringLiteral("--cert"),     m_certificate,
                        QStringLiteral("--key"),      m_key}
    + extra;
}

void TestRdpResilience::descriptorLimitFailsOneTabAndKeepsTheOthers_data()
{
    QTest::addColumn<QStringList>("serverOptions");
    QTest::newRow("bitmap updates") << QStringList();
    QTest::newRow("graphics pipeline") << QStringList {QStringLiteral("--gfx")};
}

// Tabs are opened under a lowered open-file limit until one fails: it says why, and every tab
// opened before it keeps its session and its picture.
void TestRdpResilience::descriptorLimitFailsOneTabAndKeepsTheOthers()
{
    QFETCH(QStringList, serverOptions);
    // The test server takes one client at a time, so each tab gets its own, all started before
    // the limit is lowered.
    constexpr int kMostTabs = 6;
    std::vector<std::unique_ptr<RdpTestServer>> servers;
    for (int index = 0; index < kMostTabs; ++index) {
        auto server = std::make_unique<RdpTestServer>();
        QVERIFY2(server->start(serverArguments(serverOptions)), qPrintable(server->errorString()));
        servers.push_back(std::move(server));
    }
    std::vector<std::unique_ptr<RdpTabHarness>> tabs;
    {
        // Room for a few sessions, not for all of them.
        LoweredDescriptorLimit limit(
                rlim_t(openDescriptors() + RdpDescriptorBudget::perSession() + 40));
        QVERIFY(limit.applied());
        for (const auto &server : servers) {
            auto harness = std::make_unique<RdpTabHarness>(
                    RdpTabHarness::rdpProfile(server->port(), QStringLiteral("TLS")));
            RdpBackendProbe &probe = harness->probe();
            // A tab refused for want of descriptors fails before it reaches the server, unasked.
            auto *bar = harness->tab()->findChild<CredentialBar *>();
            QVERIFY2(probe.waitFor([&] {
                return bar->isPromptPending() || probe.lastState() == SessionState::Failed;
            }),
                     qPrintable(probe.describe()));
            if (bar->isPromptPending())
                QVERIFY(harness->enterPassword(kPassword));
            QVERIFY2(probe.waitFor([&] {
                return probe.lastState() == SessionState::Connected
                        || probe.lastState() == SessionState::Failed;
            }),
                     qPrintable(probe.describe()));
            tabs.push_back(std::move(harness));
            if (probe.lastState() == SessionState::Failed)
                break;
        }
        RdpTabHarness &refused = *tabs.back();
        QCOMPARE(refused.probe().lastState(), SessionState::Failed);
        QVERIFY2(tabs.size() >= 2, "not even one tab fitted under the limit");
        QVERIFY(!refused.probe().errors.isEmpty());
        const QString reason = refused.probe().errors.constLast().display;
        QVERIFY2(reason.contains(QStringLiteral("file descriptors"))
                         && reason.contains(QStringLiteral("ulimit -n")),
                 qPrintable(reason));
        QTRY_COMPARE(refused.tab()->findChild<SessionBanner *>()->messageText(), reason);

        for (size_t index = 0; index + 1 < tabs.size(); ++index) {
            RdpBackendProbe &probe = tabs[index]->probe();
            const int frames = probe.frameCount;
            QVERIFY2(probe.waitFor([&] { return probe.frameCount > frames; }, 10000),
                     qPrintable(QStringLiteral("tab %1: %2").arg(index + 1).arg(probe.describe())));
            QCOMPARE(tabs[index]->tab()->state(), SessionState::Connected);
        }
    }
    // With the limit back, the refused tab connects.
    RdpTabHarness &refused = *tabs.back();
    refused.tab()->findChild<SessionBanner *>()->reconnectButton()->click();
    QVERIFY(refused.enterPassword(kPassword));
    QVERIFY2(refused.probe().waitForState(SessionState::Connected),
             qPrintable(refused.probe().describe()));
}

void TestRdpResilience::stoppedServerIsNotRespondingThenFails_data()
{
    QTest::addColumn<bool>("resumed");
    QTest::newRow("stays stopped") << false;
    QTest::newRow("resumes before the limit") << true;
}

// A server stopped with SIGSTOP still has a kernel that acknowledges; only the heartbeat going
// unanswered shows it. The banner says so over the picture, and the session fails at the limit
// unless the server comes back first.
void TestRdpResilience::stoppedServerIsNotRespondingThenFails()
{
    QFETCH(bool, resumed);
    constexpr int kLimitSeconds = 8;
    RdpPreferences::setUnresponsiveLimitSeconds(kLimitSeconds);
    m_server = std::make_unique<RdpTestServer>();
    // A still desktop: the server sends only what is asked for.
    QVERIFY2(m_server->start(serverArguments({QStringLiteral("--fps"), QStringLiteral("0")})),
             qPrintable(m_server->errorString()));
    RdpTabHarness harness(RdpTabHarness::rdpProfile(m_server->port(), QStringLiteral("TLS")));
    QVERIFY(harness.connectWithPassword(kPassword));
    RdpBackendProbe &probe = harness.probe();
    // The first heartbeat on the still desktop, and its answer, show the server answers them.
    QVERIFY(m_server->waitForEvent(
            QRegularExpression(QStringLiteral("^REFRESH left=0 top=0 right=16 bottom=16$"))));
    QVERIFY(m_server->waitForEvent(QRegularExpression(QStringLiteral("^FRAME "))));
    QVERIFY(probe.waitFor([&] { return probe.frameCount > 0; }));
    auto *banner = harness.tab()->findChild<SessionBanner *>();
    QVERIFY(banner->isHidden());

    GuiStallProbe stalls;
    QCOMPARE(::kill(pid_t(m_server->processId()), SIGSTOP), 0);
    QTRY_VERIFY_WITH_TIMEOUT(banner->isVisible(), 10000);
    QCOMPARE(banner->titleText(), QStringLiteral("Not responding"));
    QCOMPARE(banner->messageText(), RdpErrorText::serverNotResponding(kLimitSeconds));
    QVERIFY(banner->cancelButton()->isVisible() && banner->reconnectButton()->isVisible());
    QCOMPARE(harness.tab()->state(), SessionState::Connected);
    QVERIFY(!harness.display()->isEnabled());

    if (resumed) {
        QCOMPARE(::kill(pid_t(m_server->processId()), SIGCONT), 0);
        QTRY_VERIFY_WITH_TIMEOUT(banner->isHidden(), 5000);
        QVERIFY(harness.display()->isEnabled());
        const int frames = probe.frameCount;
        QVERIFY(probe.waitFor([&] { return probe.frameCount > frames; }));
        // Past the limit, the session is still there.
        QTest::qWait(kLimitSeconds * 1000);
        QCOMPARE(harness.tab()->state(), SessionState::Connected);
        QVERIFY(banner->isHidden());
        QVERIFY2(stalls.longestStallMs() < 100,
                 qPrintable(QString::number(stalls.longestStallMs())));
        return;
    }
    QVERIFY2(probe.waitForState(SessionState::Failed, kLimitSeconds * 1000),
             qPrintable(probe.describe()));
    const QString reason = RdpErrorText::serverStoppedResponding(kLimitSeconds);
    QCOMPARE(probe.errors.constLast().display, reason);
    QTRY_COMPARE(banner->messageText(), reason);
    // A lost session is connected again by itself.
    QTRY_VERIFY(!banner->countdownText().isEmpty());
    QVERIFY2(stalls.longestStallMs() < 100, qPrintable(QString::number(stalls.longestStallMs())));
}

QTEST_MAIN(TestRdpResilience)
#include "tst_rdpresilience.moc"
