/*
 * Measures what RDP tabs cost when opened inside the benchmark's own process against a local
 * shadow server. runIdle leaves the remote screen without a clock and compares one tab with an
 * xfreerdp3 process on the same server; runTabs starts the clock, opens several tabs at once and
 * divides the growth in threads, descriptors and memory among them. Tab figures come from this
 * process's own counters, so other work done here during a measurement is counted too.
 */
#include "ShadowBench.h"

#include "ProcessFigures.h"
#include "RdpTabHarness.h"
#include "ShadowServer.h"
#include "XServer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTest>

#include <unistd.h>

#include <cstdio>
#include <memory>
#include <vector>

namespace ShadowBench {

namespace {

constexpr QSize kScreen = ShadowServer::kScreen;

// Rates over one measured interval, for either client.
struct Figures
{
    double cpuPercent = 0;
    double kbytesPerSecond = 0;
    // Stays at -1 for xfreerdp3, whose frames aren't counted here.
    double framesPerSecond = -1;
};

// Adds up every client socket on the port, so only one client may be connected while its traffic
// is measured.
qint64 clientBytesReceived(quint16 port)
{
    return ProcessFigures::bytesOf(ProcessFigures::clientSockets(port));
}

// Opens a tab, lets it settle, then takes the difference of its counters over the interval. The
// tab runs in this process, hence getpid for the CPU time.
bool measureTab(const ShadowServer &server, int seconds, Figures *figures)
{
    RdpTabHarness harness(RdpTabHarness::rdpProfile(server.port(), QStringLiteral("TLS")));
    if (!harness.connectWithPassword(QStringLiteral("unused"))
        || !harness.probe().waitForFrameOfSize(kScreen, 30000)) {
        std::fprintf(stderr, "tab did not show the shadowed screen: %s\n",
                     qPrintable(harness.probe().describe()));
        return false;
    }
    // Connecting and the first full picture would swamp the idle figures, so the baseline is taken
    // two seconds later.
    QTest::qWait(2000);
    const int framesBefore = harness.probe().frameCount;
    const qint64 bytesBefore = clientBytesReceived(server.port());
    const double cpuBefore = ProcessFigures::cpuSeconds(getpid());
    QElapsedTimer timer;
    timer.start();
    // Unlike a plain sleep, qWait keeps the event loop running, so the tab goes on working while
    // it is measured.
    QTest::qWait(seconds * 1000);
    const double elapsed = timer.elapsed() / 1000.0;
    figures->cpuPercent = (ProcessFigures::cpuSeconds(getpid()) - cpuBefore) * 100.0 / elapsed;
    figures->kbytesPerSecond
            = (clientBytesReceived(server.port()) - bytesBefore) / 1024.0 / elapsed;
    figures->framesPerSecond = (harness.probe().frameCount - framesBefore) / elapsed;
    // The tab has to be disconnected before measureXfreerdp runs, or its socket would count
    // towards that client's bytes.
    harness.closeTab();
    return true;
}

// The counterpart of measureTab for a separate process: CPU time is read by the client's process
// id, and frames are left unset.
bool measureXfreerdp(const ShadowServer &server, const QString &home, int seconds, Figures *figures)
{
    XServer screen;
    // The display is 80 pixels larger each way than the shadowed screen, which leaves room around
    // the client's window.
    if (!screen.start(kScreen + QSize(80, 80))) {
        std::fprintf(stderr, "no X display for xfreerdp3\n");
        return false;
    }
    QProcess client;
    QProcessEnvironment environment = screen.environment();
    environment.insert(QStringLiteral("HOME"), home);
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home);
    client.setProcessEnvironment(environment);
    client.setStandardOutputFile(QProcess::nullDevice());
    client.setStandardErrorFile(QProcess::nullDevice());
    // No clipboard: its file-transfer helper would mount a FUSE directory under /tmp.
    client.start(QStringLiteral("xfreerdp3"),
                 {QStringLiteral("/v:127.0.0.1:%1").arg(server.port()), QStringLiteral("/sec:tls"),
                  QStringLiteral("/cert:ignore"), QStringLiteral("/u:tester"),
                  QStringLiteral("/p:unused"), QStringLiteral("-clipboard")});
    // The client's output is discarded, so more than 4096 bytes received on the port is taken as
    // the sign of a connection.
    const bool connected = client.waitForStarted(5000)
            && RdpBackendProbe::waitFor([&] { return clientBytesReceived(server.port()) > 4096; },
                                        30000);
    if (connected) {
        QTest::qWait(3000);
        const qint64 bytesBefore = clientBytesReceived(server.port());
        const double cpuBefore = ProcessFigures::cpuSeconds(client.processId());
        QElapsedTimer timer;
        timer.start();
        QTest::qWait(seconds * 1000);
        const double elapsed = timer.elapsed() / 1000.0;
        figures->cpuPercent
                = (ProcessFigures::cpuSeconds(client.processId()) - cpuBefore) * 100.0 / elapsed;
        figures->kbytesPerSecond
                = (clientBytesReceived(server.port()) - bytesBefore) / 1024.0 / elapsed;
    } else {
        std::fprintf(stderr, "xfreerdp3 did not connect to the shadow server\n");
    }
    // Runs whether or not the client connected, so none is left behind on the display.
    stopProcess(client);
    return connected;
}

void print(const char *name, double value, const char *unit)
{
    std::printf("%s: %.2f %s\n", name, value, unit);
    std::fflush(stdout);
}

// QDir::System keeps entries that lead to sockets, pipes and devices, which /proc/self/fd is full
// of. The descriptor opened for the listing itself is in both readings and cancels out.
qsizetype entriesIn(const QString &path)
{
    return QDir(path).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System).size();
}

} // namespace

// The tab's figures are printed before xfreerdp3 starts, so they are still on standard output if
// that client then fails.
bool runIdle(const QString &workDirectory, int seconds)
{
    ShadowServer server;
    if (!server.start(QDir(workDirectory).filePath(QStringLiteral("shadow")))) {
        std::fprintf(stderr, "the shadow server did not start\n");
        return false;
    }
    const QString xfreerdpHome = QDir(workDirectory).filePath(QStringLiteral("xfreerdp-shadow"));
    QDir().mkpath(xfreerdpHome);
    Figures idle, idleReference;
    if (!measureTab(server, seconds, &idle))
        return false;
    print("rdp_idle_cpu_percent", idle.cpuPercent, "%");
    print("rdp_idle_kbytes_per_s", idle.kbytesPerSecond, "KB/s");
    print("rdp_idle_frames_per_s", idle.framesPerSecond, "fps");
    if (!measureXfreerdp(server, xfreerdpHome, seconds, &idleReference))
        return false;
    print("xfreerdp_idle_cpu_percent", idleReference.cpuPercent, "%");
    print("xfreerdp_idle_kbytes_per_s", idleReference.kbytesPerSecond, "KB/s");
    return true;
}

// Every figure is divided by tabs, so it must be at least 1.
bool runTabs(const QString &workDirectory, int tabs)
{
    ShadowServer server;
    if (!server.start(QDir(workDirectory).filePath(QStringLiteral("shadow-tabs")))
        || !server.startClock()) {
        std::fprintf(stderr, "the shadow server or its clock did not start\n");
        return false;
    }
    // The baseline is taken after the server and clock have started, so whatever they cost this
    // process isn't charged to the tabs.
    QTest::qWait(1000);
    const qsizetype threadsBefore = entriesIn(QStringLiteral("/proc/self/task"));
    const qsizetype fdsBefore = entriesIn(QStringLiteral("/proc/self/fd"));
    const double rssBefore = ProcessFigures::residentMegabytes(getpid());
    // Holds all the tabs open until the figures are read; a tab destroyed earlier would give back
    // the threads and memory being counted.
    std::vector<std::unique_ptr<RdpTabHarness>> harnesses;
    for (int index = 0; index < tabs; ++index) {
        auto harness = std::make_unique<RdpTabHarness>(
                RdpTabHarness::rdpProfile(server.port(), QStringLiteral("TLS")));
        if (!harness->connectWithPassword(QStringLiteral("unused"))
            || !harness->probe().waitForFrameOfSize(kScreen, 30000)) {
            std::fprintf(stderr, "tab %d did not show the shadowed screen: %s\n", index + 1,
                         qPrintable(harness->probe().describe()));
            return false;
        }
        harnesses.push_back(std::move(harness));
    }
    // The clock keeps every tab decoding, so what the first frames allocate is all there.
    QTest::qWait(3000);
    // With 8 tabs, growth from 12 to 52 threads gives 5 per tab. Anything the tabs share is spread
    // over them, so the result depends on their number.
    print("rdp_threads_per_tab",
          double(entriesIn(QStringLiteral("/proc/self/task")) - threadsBefore) / tabs, "threads");
    print("rdp_fds_per_tab", double(entriesIn(QStringLiteral("/proc/self/fd")) - fdsBefore) / tabs,
          "fds");
    print("rdp_rss_per_tab_mb", (ProcessFigures::residentMegabytes(getpid()) - rssBefore) / tabs,
          "MB");
    // Closed only after the last reading, and while the server is still running, since it is
    // destroyed when the function returns.
    for (auto &harness : harnesses)
        harness->closeTab();
    return true;
}

} // namespace ShadowBench
