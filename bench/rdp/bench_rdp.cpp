/*
 * Measures each client by reading counters before and after a timed window and dividing the
 * differences by the elapsed time or by the frames the test server logged. The tab runs inside
 * this process, so its CPU time and memory are the process's own, while xfreerdp3 is a child read
 * through /proc. main() picks the stages from the mode argument, prints a line for each figure and
 * ends with 1 at the first stage that fails.
 */
#include "PictureBench.h"
#include "RdpDisplayWidget.h"
#include "RdpTabHarness.h"
#include "RdpTestServer.h"
#include "ScaledPaintBench.h"
#include "ShadowBench.h"
#include "XServer.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <map>

// First Kestrune and xfreerdp3 each against a shadow server of its own, each read off its own X
// screen: the picture's age, the frames shown and the memory, for bitmap updates and for the
// graphics pipeline. Then, with the test server streaming a changing desktop: frames shown by
// the display widget, CPU time per frame and the memory of one RDP tab; the same stream through
// xfreerdp3 on Xvfb; a stream faster than the tab can take, with the CPU per frame of each
// thread; then both clients on a still shadowed screen, and several tabs at once.
// Usage: bench_rdp [seconds] [server fps] [picture|test-server|shadow|tabs|scaling] [rounds]
// [warm-up seconds], the mode to run only that; seconds is also the picture's measured window.
namespace {

// Requested from the test server and by xfreerdp3, and also the frame size the tab has to show
// before measuring starts.
constexpr QSize kDesktop(1920, 1080);
constexpr int kSaturatingFps = 240;
constexpr int kIdleSeconds = 10;
constexpr int kMeasuredTabs = 4;

// Filled the same way for both clients so they can be compared. Both values count frames the
// server logged as sent, not frames painted.
struct Figures
{
    double serverFps = 0;
    double cpuMsPerFrame = 0;
};

// A running total since the thread started, so only the difference between two readings says
// anything about a window.
struct ThreadTime
{
    QString name;
    double seconds = 0;
};

// CPU seconds of each thread of this process by thread id.
std::map<qint64, ThreadTime> threadCpuSeconds()
{
    std::map<qint64, ThreadTime> threads;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString &tid : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile stat(tasks.filePath(tid + QStringLiteral("/stat")));
        // A thread can end between the listing and this open; it is then left out.
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QString text = QString::fromLatin1(stat.readAll());
        const qsizetype open = text.indexOf(QLatin1Char('('));
        // The name may itself hold spaces or brackets, so the last closing bracket ends it. For
        // "42 (a) b) S 1 ..." the name is "a) b" and the fields begin at "S", which puts user and
        // system time at indexes 11 and 12.
        const qsizetype close = text.lastIndexOf(QLatin1Char(')'));
        const QStringList fields = text.mid(close + 2).split(' ');
        threads[tid.toLongLong()] = {text.mid(open + 1, close - open - 1),
                                     (fields.value(11).toLongLong() + fields.value(12).toLongLong())
                                             / double(sysconf(_SC_CLK_TCK))};
    }
    return threads;
}

// The threads that used the most CPU between the two readings, per delivered frame.
void printThreadShares(const std::map<qint64, ThreadTime> &before,
                       const std::map<qint64, ThreadTime> &after, qsizetype frames)
{
    QList<std::pair<double, QString>> shares;
    for (const auto &[tid, time] : after) {
        const auto earlier = before.find(tid);
        // A thread that started inside the window has no earlier reading and counts from zero. One
        // that ended before the second reading is not listed at all.
        const double used = time.seconds - (earlier == before.end() ? 0 : earlier->second.seconds);
        // On Linux the main thread's id equals the process id.
        const QString role = tid == qint64(getpid()) ? QStringLiteral("gui") : time.name;
        shares.append({used, role});
    }
    std::sort(shares.begin(), shares.end(), [](const auto &a, const auto &b) { return a > b; });
    for (qsizetype i = 0; i < std::min<qsizetype>(3, shares.size()); ++i) {
        // CPU seconds become milliseconds per frame: 0.6 s over 300 frames prints 2.00 ms. Without
        // frames it prints 0 rather than dividing by zero.
        std::printf("rdp_saturated_thread%lld_ms_per_frame: %.2f ms (%s)\n", i + 1,
                    frames > 0 ? shares[i].first * 1000.0 / frames : 0,
                    qPrintable(shares[i].second));
    }
}

double processCpuSeconds()
{
    // User and system time of all threads together, so work the tab does off the GUI thread is
    // included.
    rusage usage = {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec
            + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double childCpuSeconds(qint64 pid)
{
    // getrusage() covers children only once they have ended and been waited for, so a running
    // client has to be read from /proc.
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QString text = QString::fromLatin1(stat.readAll());
    const QStringList fields = text.mid(text.lastIndexOf(QLatin1Char(')')) + 2).split(' ');
    // utime and stime are fields 14 and 15 of the whole line, 12 and 13 after the name.
    return (fields.value(11).toLongLong() + fields.value(12).toLongLong())
            / double(sysconf(_SC_CLK_TCK));
}

double residentMegabytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        // The kernel gives this value in kB: "VmRSS: 204800 kB" becomes 200.0.
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return 0;
}

qsizetype frameEvents(RdpTestServer &server)
{
    // Callers subtract an earlier count to get the frames of their window.
    return server.eventsMatching(QRegularExpression(QStringLiteral("^FRAME "))).size();
}

// Counts the paints that put a new frame on the screen.
class PaintCounter : public QObject
{
public:
    // Watches the widget from outside through an event filter, so the widget needs no counting
    // code of its own. It does not own the display.
    explicit PaintCounter(RdpDisplayWidget *display)
        : m_display(display)
    {
        display->installEventFilter(this);
    }

    int paints = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        // The cache key changes with the image's content, so a repaint of the same frame is not
        // counted. Frames replaced before a paint are missed as well: three arriving between two
        // paints add one.
        if (event->type() == QEvent::Paint && m_display->frame().cacheKey() != m_lastFrame) {
            m_lastFrame = m_display->frame().cacheKey();
            ++paints;
        }
        // False lets the event go on to the widget, which still has to paint.
        return false;
    }

private:
    RdpDisplayWidget *m_display;
    qint64 m_lastFrame = 0;
};

QStringList serverArguments(const QString &certificate, const QString &key, int fps)
{
    // One list for both clients, so they get the same desktop size, rate and security.
    return {QStringLiteral("--security"),
            QStringLiteral("tls"),
            QStringLiteral("--cert"),
            certificate,
            QStringLiteral("--key"),
            key,
            QStringLiteral("--size"),
            QStringLiteral("%1x%2").arg(kDesktop.width()).arg(kDesktop.height()),
            QStringLiteral("--fps"),
            QString::number(fps),
            QStringLiteral("--no-disp"),
            QStringLiteral("--no-clipboard")};
}

bool measureTab(const QString &certificate, const QString &key, int fps, int seconds,
                double *shownFps, Figures *figures, double *tabMegabytes, bool threadShares = false)
{
    RdpTestServer server;
    if (!server.start(serverArguments(certificate, key, fps))) {
        std::fprintf(stderr, "test server: %s\n", qPrintable(server.errorString()));
        return false;
    }
    // Taken after the server has started and before the tab exists, so the later difference covers
    // what the tab adds.
    const double rssBefore = residentMegabytes();
    auto harness = std::make_unique<RdpTabHarness>(
            RdpTabHarness::rdpProfile(server.port(), QStringLiteral("TLS")));
    if (!harness->connectWithPassword(QStringLiteral("pw"))
        || !harness->probe().waitForFrameOfSize(kDesktop)) {
        std::fprintf(stderr, "tab did not connect: %s\n", qPrintable(harness->probe().describe()));
        return false;
    }
    PaintCounter counter(harness->display());
    // Connecting and the first full picture cost more than steady streaming; this second keeps
    // them out of the window.
    QTest::qWait(1000);

    const int paintsBefore = counter.paints;
    const qsizetype framesBefore = frameEvents(server);
    const double cpuBefore = processCpuSeconds();
    const auto threadsBefore = threadCpuSeconds();
    QElapsedTimer timer;
    timer.start();
    // qWait() keeps the event loop running, which the tab needs to receive and paint; a plain
    // sleep would stall the GUI thread.
    QTest::qWait(seconds * 1000);
    // The wait can overrun, so rates use the measured time: 310 frames in 5.1 s are 60.8 fps, not
    // 62.
    const double elapsed = timer.elapsed() / 1000.0;
    const int shown = counter.paints - paintsBefore;
    const qsizetype delivered = frameEvents(server) - framesBefore;
    const double cpu = processCpuSeconds() - cpuBefore;
    if (threadShares)
        printThreadShares(threadsBefore, threadCpuSeconds(), delivered);
    *tabMegabytes = residentMegabytes() - rssBefore;

    *shownFps = shown / elapsed;
    figures->serverFps = delivered / elapsed;
    figures->cpuMsPerFrame = delivered > 0 ? cpu * 1000.0 / delivered : 0;
    // The tab is closed while its server is still up. Its memory has been read by now, since it
    // would no longer be there afterwards.
    harness.reset();
    return true;
}

bool measureXfreerdp(const QString &certificate, const QString &key, int fps, int seconds,
                     const QString &home, Figures *figures)
{
    // Declared before the server and the client, so on every return the screen is destroyed after
    // both.
    XServer xvfb;
    // Larger than the desktop, so the client's window fits with room to spare.
    if (!xvfb.start(QSize(2000, 1200))) {
        std::fprintf(stderr, "Xvfb did not start\n");
        return false;
    }

    RdpTestServer server;
    bool ok = server.start(serverArguments(certificate, key, fps));
    QProcess client;
    if (ok) {
        QProcessEnvironment environment = xvfb.environment();
        // Both variables point into the benchmark's temporary directory, which keeps the user's
        // own client settings out of the result.
        environment.insert(QStringLiteral("HOME"), home);
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home);
        client.setProcessEnvironment(environment);
        client.setStandardOutputFile(QProcess::nullDevice());
        client.setStandardErrorFile(QProcess::nullDevice());
        // No clipboard: its file-transfer helper would mount a FUSE directory under /tmp.
        client.start(QStringLiteral("xfreerdp3"),
                     {QStringLiteral("/v:127.0.0.1:%1").arg(server.port()),
                      QStringLiteral("/sec:tls"), QStringLiteral("/cert:ignore"),
                      QStringLiteral("/u:tester"), QStringLiteral("/p:pw"),
                      QStringLiteral("/size:%1x%2").arg(kDesktop.width()).arg(kDesktop.height()),
                      QStringLiteral("-clipboard"), QStringLiteral("/bpp:32")});
        // A started process is not yet a session; the server's ACTIVATED event shows that the
        // client has got through connecting. A failure of either falls through to the common
        // clean-up below.
        ok = client.waitForStarted(5000)
                && server.waitForEvent(QRegularExpression(QStringLiteral("^ACTIVATED ")), 20000);
    }
    if (ok) {
        QTest::qWait(1000);
        const qsizetype framesBefore = frameEvents(server);
        // Only the client process is counted; the X server's share of putting the picture on the
        // screen is not in this figure.
        const double cpuBefore = childCpuSeconds(client.processId());
        QElapsedTimer timer;
        timer.start();
        QTest::qWait(seconds * 1000);
        const double elapsed = timer.elapsed() / 1000.0;
        const qsizetype delivered = frameEvents(server) - framesBefore;
        const double cpu = childCpuSeconds(client.processId()) - cpuBefore;
        figures->serverFps = delivered / elapsed;
        figures->cpuMsPerFrame = delivered > 0 ? cpu * 1000.0 / delivered : 0;
    } else {
        std::fprintf(stderr, "xfreerdp3 run failed: %s\n", qPrintable(server.errorString()));
    }
    // The client ends before the server it is connected to, also after a failed start, where
    // stopProcess() has nothing to do.
    stopProcess(client);
    server.stop();
    return ok;
}

} // namespace

int main(int argc, char **argv)
{
    // Has to be set before QApplication is constructed, which picks the platform then. The
    // settings directories are redirected early as well, so the run neither reads nor changes the
    // user's own.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toUtf8());
    qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral("data")).toUtf8());
    qputenv("WLOG_LEVEL", "ERROR");
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Tessaline"));
    QCoreApplication::setApplicationName(QStringLiteral("Kestrune"));
    // atoi() gives 0 for text that is no number, so qMax() turns that and negative values into 1
    // and no window is empty.
    const int seconds = argc > 1 ? qMax(1, atoi(argv[1])) : 5;
    const int fps = argc > 2 ? qMax(1, atoi(argv[2])) : 60;
    const QString only = argc > 3 ? QString::fromLocal8Bit(argv[3]) : QString();
    PictureBench::Options picture;
    picture.measureSeconds = seconds;
    if (argc > 4)
        picture.rounds = qMax(1, atoi(argv[4]));
    // Unlike the other numbers this one may be 0, which asks for no warm-up.
    if (argc > 5)
        picture.warmupSeconds = qMax(0, atoi(argv[5]));
    if (only.isEmpty() || only == QLatin1String("picture")) {
        if (!PictureBench::run(home.path(), picture))
            return 1;
        if (!only.isEmpty())
            return 0;
    }
    if (only == QLatin1String("shadow"))
        return ShadowBench::runIdle(home.path(), kIdleSeconds) ? 0 : 1;
    if (only == QLatin1String("tabs"))
        return ShadowBench::runTabs(home.path(), kMeasuredTabs) ? 0 : 1;
    std::printf("rdp_fit_scaled_paint_ms: %.2f ms\n", ScaledPaintBench::fitScaledPaintMs());
    std::fflush(stdout);
    if (only == QLatin1String("scaling"))
        return 0;

    // One certificate in the temporary directory serves all the test-server runs below.
    QString certificate, key, error;
    if (!RdpTestServer::makeCertificate(home.path(), QStringLiteral("bench"), &certificate, &key,
                                        &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    double shownFps = 0;
    double tabMegabytes = 0;
    Figures tab;
    if (!measureTab(certificate, key, fps, seconds, &shownFps, &tab, &tabMegabytes))
        return 1;
    std::printf("rdp_fps: %.1f fps\n", shownFps);
    std::printf("rdp_delivered_fps: %.1f fps\n", tab.serverFps);
    std::printf("rdp_cpu_ms_per_frame: %.2f ms\n", tab.cpuMsPerFrame);
    std::printf("rdp_tab_rss_mb: %.1f MB\n", tabMegabytes);
    std::fflush(stdout);

    Figures reference;
    if (!measureXfreerdp(certificate, key, fps, seconds, home.filePath(QStringLiteral("xfreerdp")),
                         &reference))
        return 1;
    std::printf("xfreerdp_fps: %.1f fps\n", reference.serverFps);
    std::printf("xfreerdp_cpu_ms_per_frame: %.2f ms\n", reference.cpuMsPerFrame);
    // Above 1 the tab was sent more frames per second than xfreerdp3.
    std::printf("rdp_vs_xfreerdp_fps_ratio: %.2f ratio\n",
                reference.serverFps > 0 ? tab.serverFps / reference.serverFps : 0);
    // Here lower is better for the tab: 4 ms against 5 ms gives 0.80. A reference of 0 prints 0,
    // which then means no comparison.
    std::printf("rdp_vs_xfreerdp_cpu_ratio: %.2f ratio\n",
                reference.cpuMsPerFrame > 0 ? tab.cpuMsPerFrame / reference.cpuMsPerFrame : 0);
    std::fflush(stdout);

    // A rate no client keeps up with: what the tab then delivers and what each frame costs.
    Figures saturated;
    // A new server and a new tab, with shownFps and tabMegabytes overwritten; the figures of the
    // first run have been printed by now.
    if (!measureTab(certificate, key, kSaturatingFps, seconds, &shownFps, &saturated, &tabMegabytes,
                    true))
        return 1;
    std::printf("rdp_saturated_fps: %.1f fps\n", shownFps);
    std::printf("rdp_saturated_delivered_fps: %.1f fps\n", saturated.serverFps);
    std::printf("rdp_saturated_cpu_ms_per_frame: %.2f ms\n", saturated.cpuMsPerFrame);
    std::fflush(stdout);

    if (only == QLatin1String("test-server"))
        return 0;
    // The tabs run starts only if the idle run succeeded, and the exit code is 0 only if both did.
    return ShadowBench::runIdle(home.path(), kIdleSeconds)
                    && ShadowBench::runTabs(home.path(), kMeasuredTabs)
            ? 0
            : 1;
}
