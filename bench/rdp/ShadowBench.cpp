#include "ShadowBench.h"

#include "RdpDisplayWidget.h"
#include "RdpTabHarness.h"
#include "ShadowClock.h"
#include "XServer.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace ShadowBench {

namespace {

constexpr QSize kScreen(1920, 1080);

struct Figures
{
    double cpuPercent = 0;
    double kbytesPerSecond = 0;
    double framesPerSecond = -1;
    qint64 lagMs = -1;
};

quint16 freeLoopbackPort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    quint16 port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)) == 0
        && ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    ::close(fd);
    return port;
}

bool accepting(quint16 port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)) == 0;
    ::close(fd);
    return ok;
}

double ownCpuSeconds()
{
    rusage usage = {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec
            + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double childCpuSeconds(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QString text = QString::fromLatin1(stat.readAll());
    const QStringList fields = text.mid(text.lastIndexOf(QLatin1Char(')')) + 2).split(' ');
    return (fields.value(11).toLongLong() + fields.value(12).toLongLong())
            / double(sysconf(_SC_CLK_TCK));
}

// What each client socket of the server on this port has received so far, by the socket's
// local port, from the kernel's socket statistics. Sockets are told apart by port, not by
// process: a child started later inherits the sockets of the process that started it.
QMap<quint16, qint64> clientSockets(quint16 port)
{
    QProcess ss;
    ss.start(QStringLiteral("ss"),
             {QStringLiteral("-tinH"), QStringLiteral("state"), QStringLiteral("established"),
              QStringLiteral("dport = :%1").arg(port)});
    QMap<quint16, qint64> sockets;
    if (!ss.waitForFinished(5000)) {
        stopProcess(ss);
        return sockets;
    }
    static const QRegularExpression local(QStringLiteral("^\\S+\\s+\\S+\\s+\\S+:(\\d+)\\s"));
    static const QRegularExpression received(QStringLiteral("bytes_received:(\\d+)"));
    quint16 current = 0;
    // A socket's line names its addresses; the indented line after it holds its counters.
    for (const QByteArray &line : ss.readAllStandardOutput().split('\n')) {
        const QString text = QString::fromLatin1(line);
        if (const QRegularExpressionMatch match = local.match(text); match.hasMatch()) {
            current = match.captured(1).toUShort();
            sockets[current] = 0;
        } else if (const QRegularExpressionMatch match = received.match(text);
                   match.hasMatch() && current != 0) {
            sockets[current] = match.captured(1).toLongLong();
        }
    }
    return sockets;
}

// The bytes received by the sockets in ports, or by all others when outside is set.
qint64 bytesOf(const QMap<quint16, qint64> &sockets, const QSet<quint16> &ports = {},
               bool outside = true)
{
    qint64 total = 0;
    for (auto socket = sockets.cbegin(); socket != sockets.cend(); ++socket) {
        if (ports.contains(socket.key()) != outside)
            total += socket.value();
    }
    return total;
}

qint64 clientBytesReceived(quint16 port)
{
    return bytesOf(clientSockets(port));
}

// The median age of the clock over a few samples; -1 when the picture never showed it.
qint64 sampleLag(const std::function<QImage()> &picture)
{
    QList<qint64> ages;
    for (int sample = 0; sample < 5; ++sample) {
        const quint32 now = ShadowClock::now();
        quint32 shown = 0;
        QPoint origin;
        if (ShadowClock::find(picture(), &origin, &shown))
            ages.append(ShadowClock::age(shown, now));
        QTest::qWait(200);
    }
    if (ages.isEmpty())
        return -1;
    std::sort(ages.begin(), ages.end());
    return ages.at(ages.size() / 2);
}

QString clockProgram()
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("bench_rdp_clock"));
}

class ShadowServer
{
public:
    ~ShadowServer() { stop(); }

    bool start(const QString &home)
    {
        if (!m_screen.start(kScreen, 150)) {
            std::fprintf(stderr, "no X display for the shadow server\n");
            return false;
        }
        QProcessEnvironment environment = m_screen.environment();
        environment.insert(QStringLiteral("HOME"), home);
        m_server.setProcessEnvironment(environment);
        m_server.setProcessChannelMode(QProcess::MergedChannels);
        m_server.setStandardOutputFile(QDir(home).filePath(QStringLiteral("shadow.log")));
        // The free port may be taken by another process before the server binds it; then the
        // server ends at once and another port is tried.
        for (int attempt = 0; attempt < 3; ++attempt) {
            m_port = freeLoopbackPort();
            m_server.start(QStringLiteral("freerdp-shadow-cli3"),
                           {QStringLiteral("/port:%1").arg(m_port),
                            QStringLiteral("/bind-address:127.0.0.1"), QStringLiteral("-auth"),
                            QStringLiteral("/sec:tls")});
            if (m_server.waitForStarted(5000)
                && RdpBackendProbe::waitFor(
                        [this] {
                            return accepting(m_port) || m_server.state() == QProcess::NotRunning;
                        },
                        20000)
                && m_server.state() == QProcess::Running)
                return true;
            stopProcess(m_server);
        }
        QFile log(QDir(home).filePath(QStringLiteral("shadow.log")));
        std::fprintf(stderr, "freerdp-shadow-cli3 is not listening: %s\n",
                     log.open(QIODevice::ReadOnly) ? log.readAll().right(2000).constData() : "");
        return false;
    }

    bool startClock()
    {
        const QString clock = clockProgram();
        m_clock.setProcessEnvironment(m_screen.environment());
        m_clock.setStandardOutputFile(QProcess::nullDevice());
        m_clock.setStandardErrorFile(QProcess::nullDevice());
        m_clock.start(clock, {});
        return m_clock.waitForStarted(5000);
    }

    void stopClock() { stopProcess(m_clock); }

    void stop()
    {
        stopClock();
        stopProcess(m_server);
        m_screen.stop();
    }

    quint16 port() const { return m_port; }

private:
    XServer m_screen;
    QProcess m_server;
    QProcess m_clock;
    quint16 m_port = 0;
};

bool measureTab(const ShadowServer &server, int seconds, bool clock, Figures *figures)
{
    RdpTabHarness harness(RdpTabHarness::rdpProfile(server.port(), QStringLiteral("TLS")));
    if (!harness.connectWithPassword(QStringLiteral("unused"))
        || !harness.probe().waitForFrameOfSize(kScreen, 30000)) {
        std::fprintf(stderr, "tab did not show the shadowed screen: %s\n",
                     qPrintable(harness.probe().describe()));
        return false;
    }
    QTest::qWait(2000);
    const int framesBefore = harness.probe().frameCount;
    const qint64 bytesBefore = clientBytesReceived(server.port());
    const double cpuBefore = ownCpuSeconds();
    QElapsedTimer timer;
    timer.start();
    QTest::qWait(seconds * 1000);
    const double elapsed = timer.elapsed() / 1000.0;
    figures->cpuPercent = (ownCpuSeconds() - cpuBefore) * 100.0 / elapsed;
    figures->kbytesPerSecond
            = (clientBytesReceived(server.port()) - bytesBefore) / 1024.0 / elapsed;
    figures->framesPerSecond = (harness.probe().frameCount - framesBefore) / elapsed;
    if (clock) {
        RdpDisplayWidget *display = harness.display();
        figures->lagMs = sampleLag([display] { return display->frame(); });
    }
    harness.closeTab();
    return true;
}

// xfreerdp3 on an Xvfb of its own, connected to the shadow server; false with a message when
// it did not connect.
bool startXfreerdp(const ShadowServer &server, const QString &home, const QStringList &options,
                   XServer *screen, QProcess *client)
{
    if (!screen->start(kScreen + QSize(80, 80), 190)) {
        std::fprintf(stderr, "no X display for xfreerdp3\n");
        return false;
    }
    QProcessEnvironment environment = screen->environment();
    environment.insert(QStringLiteral("HOME"), home);
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home);
    client->setProcessEnvironment(environment);
    client->setStandardOutputFile(QProcess::nullDevice());
    client->setStandardErrorFile(QProcess::nullDevice());
    // No clipboard: its file-transfer helper would mount a FUSE directory under /tmp.
    // The sockets already there, so this client's is the one that appears next.
    const QMap<quint16, qint64> before = clientSockets(server.port());
    const QSet<quint16> others(before.keyBegin(), before.keyEnd());
    client->start(QStringLiteral("xfreerdp3"),
                  QStringList {QStringLiteral("/v:127.0.0.1:%1").arg(server.port()),
                               QStringLiteral("/sec:tls"), QStringLiteral("/cert:ignore"),
                               QStringLiteral("/u:tester"), QStringLiteral("/p:unused"),
                               QStringLiteral("-clipboard")}
                          + options);
    const bool connected
            = client->waitForStarted(5000)
            && RdpBackendProbe::waitFor(
                      [&] { return bytesOf(clientSockets(server.port()), others) > 4096; }, 30000);
    if (!connected)
        std::fprintf(stderr, "xfreerdp3 did not connect to the shadow server\n");
    return connected;
}

bool measureXfreerdp(const ShadowServer &server, const QString &home, int seconds, bool clock,
                     Figures *figures)
{
    XServer screen;
    QProcess client;
    const bool connected = startXfreerdp(server, home, {}, &screen, &client);
    if (connected) {
        QTest::qWait(3000);
        const qint64 bytesBefore = clientBytesReceived(server.port());
        const double cpuBefore = childCpuSeconds(client.processId());
        QElapsedTimer timer;
        timer.start();
        QTest::qWait(seconds * 1000);
        const double elapsed = timer.elapsed() / 1000.0;
        figures->cpuPercent = (childCpuSeconds(client.processId()) - cpuBefore) * 100.0 / elapsed;
        figures->kbytesPerSecond
                = (clientBytesReceived(server.port()) - bytesBefore) / 1024.0 / elapsed;
        if (clock) {
            const QString path = QDir(home).filePath(QStringLiteral("screen.png"));
            figures->lagMs = sampleLag([&] {
                QProcess import;
                import.setProcessEnvironment(screen.environment());
                import.start(QStringLiteral("import"),
                             {QStringLiteral("-window"), QStringLiteral("root"),
                              QStringLiteral("-crop"), QStringLiteral("1024x128+0+0"), path});
                if (!import.waitForFinished(5000))
                    stopProcess(import);
                return QImage(path);
            });
        }
    }
    stopProcess(client);
    return connected;
}

struct GraphicsFigures
{
    qint64 frames = 0;
    // The times the clock on the client's screen changed: the one frame count both clients give.
    qint64 clockChanges = 0;
    double seconds = 0;
    double cpuSeconds = 0;
    qint64 bytes = 0;
};

// Counts the times the clock shown by the display changed, at each paint.
class ClockChangeCounter : public QObject
{
public:
    explicit ClockChangeCounter(RdpDisplayWidget *display)
        : m_display(display)
    {
        display->installEventFilter(this);
    }

    qint64 changes = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() != QEvent::Paint)
            return false;
        const QImage frame = m_display->frame();
        quint32 value = 0;
        if (!m_found)
            m_found = ShadowClock::find(frame, &m_origin, &m_shown);
        else if (ShadowClock::read(frame, m_origin, &value) && value != m_shown) {
            m_shown = value;
            ++changes;
        }
        return false;
    }

private:
    RdpDisplayWidget *m_display;
    QPoint m_origin;
    quint32 m_shown = 0;
    bool m_found = false;
};

// Both clients on the server at once, so they get the same screen under the same load.
// xfreerdp3 tells nobody about its frames, so for both the frames that count are the changes of
// the clock on their screens: at each paint of Kestrune's view, and by a watcher sampling
// xfreerdp3's X display.
bool measureGraphics(const ShadowServer &server, const QString &home, int seconds,
                     GraphicsFigures *tab, GraphicsFigures *reference)
{
    RdpTabHarness harness(RdpTabHarness::rdpProfile(server.port(), QStringLiteral("TLS")));
    if (!harness.connectWithPassword(QStringLiteral("unused"))
        || !harness.probe().waitForFrameOfSize(kScreen, 30000)
        || !harness.waitForLogLine(QStringLiteral("RDP graphics pipeline connected."), 10000)) {
        std::fprintf(stderr, "tab did not show the shadowed screen through the pipeline: %s\n",
                     qPrintable(harness.probe().describe()));
        return false;
    }
    ClockChangeCounter counter(harness.display());
    const QMap<quint16, qint64> tabSockets = clientSockets(server.port());
    const QSet<quint16> tabPorts(tabSockets.keyBegin(), tabSockets.keyEnd());
    XServer screen;
    QProcess client;
    // The codecs Kestrune asks for, so both get the same encoding.
    if (!startXfreerdp(server, home, {QStringLiteral("/gfx:AVC444,progressive")}, &screen, &client))
        return false;
    QTest::qWait(3000);

    const qint64 ownPid = getpid();
    const qint64 clientPid = client.processId();
    QProcess watcher;
    watcher.setProcessEnvironment(screen.environment());
    watcher.setStandardErrorFile(QProcess::nullDevice());
    watcher.start(clockProgram(), {QStringLiteral("--watch"), QString::number(seconds)});
    // Waited for with the event loop running, as the tab draws on this thread.
    const bool watching
            = RdpBackendProbe::waitFor(
                      [&] {
                          return watcher.canReadLine() || watcher.state() == QProcess::NotRunning;
                      },
                      15000)
            && watcher.readLine().trimmed() == "watching";
    const int framesBefore = harness.probe().frameCount;
    const qint64 changesBefore = counter.changes;
    QElapsedTimer timer;
    timer.start();
    const double cpuBefore = childCpuSeconds(ownPid);
    const double referenceCpuBefore = childCpuSeconds(clientPid);
    const QMap<quint16, qint64> socketsBefore = clientSockets(server.port());
    const bool watched = watching
            && RdpBackendProbe::waitFor([&] { return watcher.state() == QProcess::NotRunning; },
                                        (seconds + 10) * 1000)
            && watcher.exitStatus() == QProcess::NormalExit && watcher.exitCode() == 0;
    tab->frames = harness.probe().frameCount - framesBefore;
    tab->clockChanges = counter.changes - changesBefore;
    tab->seconds = timer.elapsed() / 1000.0;
    tab->cpuSeconds = childCpuSeconds(ownPid) - cpuBefore;
    reference->cpuSeconds = childCpuSeconds(clientPid) - referenceCpuBefore;
    const QMap<quint16, qint64> socketsAfter = clientSockets(server.port());
    tab->bytes = bytesOf(socketsAfter, tabPorts, false) - bytesOf(socketsBefore, tabPorts, false);
    reference->bytes = bytesOf(socketsAfter, tabPorts) - bytesOf(socketsBefore, tabPorts);
    const QList<QByteArray> counts = watcher.readAllStandardOutput().trimmed().split(' ');
    stopProcess(watcher);
    stopProcess(client);
    harness.closeTab();
    if (!watched || counts.size() != 2) {
        std::fprintf(stderr, "the clock was not seen on xfreerdp3's screen\n");
        return false;
    }
    reference->clockChanges = counts.at(0).toLongLong();
    reference->seconds = counts.at(1).toDouble();
    return true;
}

void print(const char *name, double value, const char *unit)
{
    std::printf("%s: %.2f %s\n", name, value, unit);
    std::fflush(stdout);
}

double residentMegabytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return 0;
}

qsizetype entriesIn(const QString &path)
{
    return QDir(path).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System).size();
}

} // namespace

bool run(const QString &workDirectory, int lagSeconds, int idleSeconds)
{
    QDir(workDirectory).mkpath(QStringLiteral("shadow"));
    QDir(workDirectory).mkpath(QStringLiteral("xfreerdp-shadow"));
    ShadowServer server;
    if (!server.start(QDir(workDirectory).filePath(QStringLiteral("shadow")))) {
        std::fprintf(stderr, "the shadow server did not start\n");
        return false;
    }
    const QString xfreerdpHome = QDir(workDirectory).filePath(QStringLiteral("xfreerdp-shadow"));

    Figures idle, idleReference;
    if (!measureTab(server, idleSeconds, false, &idle))
        return false;
    print("rdp_idle_cpu_percent", idle.cpuPercent, "%");
    print("rdp_idle_kbytes_per_s", idle.kbytesPerSecond, "KB/s");
    print("rdp_idle_frames_per_s", idle.framesPerSecond, "fps");
    if (!measureXfreerdp(server, xfreerdpHome, idleSeconds, false, &idleReference))
        return false;
    print("xfreerdp_idle_cpu_percent", idleReference.cpuPercent, "%");
    print("xfreerdp_idle_kbytes_per_s", idleReference.kbytesPerSecond, "KB/s");

    if (!server.startClock()) {
        std::fprintf(stderr, "the clock did not start on the shadowed screen\n");
        return false;
    }
    QTest::qWait(1000);
    Figures busy, busyReference;
    if (!measureTab(server, lagSeconds, true, &busy))
        return false;
    print("rdp_lag_after_30s_ms", double(busy.lagMs), "ms");
    print("rdp_shadow_frames_per_s", busy.framesPerSecond, "fps");
    print("rdp_shadow_kbytes_per_s", busy.kbytesPerSecond, "KB/s");
    print("rdp_shadow_cpu_percent", busy.cpuPercent, "%");
    if (!measureXfreerdp(server, xfreerdpHome, lagSeconds, true, &busyReference))
        return false;
    print("xfreerdp_lag_after_30s_ms", double(busyReference.lagMs), "ms");
    print("xfreerdp_shadow_kbytes_per_s", busyReference.kbytesPerSecond, "KB/s");
    print("xfreerdp_shadow_cpu_percent", busyReference.cpuPercent, "%");
    print("rdp_shadow_cpu_vs_xfreerdp_ratio",
          busyReference.cpuPercent > 0 ? busy.cpuPercent / busyReference.cpuPercent : 0, "ratio");
    return true;
}

bool runGraphics(const QString &workDirectory, int seconds)
{
    QDir(workDirectory).mkpath(QStringLiteral("shadow-gfx"));
    QDir(workDirectory).mkpath(QStringLiteral("xfreerdp-gfx"));
    ShadowServer server;
    if (!server.start(QDir(workDirectory).filePath(QStringLiteral("shadow-gfx")))
        || !server.startClock()) {
        std::fprintf(stderr, "the shadow server or its clock did not start\n");
        return false;
    }
    QTest::qWait(1000);
    GraphicsFigures tab, reference;
    if (!measureGraphics(server, QDir(workDirectory).filePath(QStringLiteral("xfreerdp-gfx")),
                         seconds, &tab, &reference))
        return false;
    const auto perSecond = [](qint64 count, double seconds) {
        return seconds > 0 ? count / seconds : 0;
    };
    const auto msPer = [](double cpuSeconds, qint64 frames) {
        return frames > 0 ? cpuSeconds * 1000.0 / frames : 0;
    };
    print("rdp_gfx_fps", perSecond(tab.frames, tab.seconds), "fps");
    print("rdp_gfx_clock_fps", perSecond(tab.clockChanges, tab.seconds), "fps");
    print("rdp_gfx_cpu_ms_per_frame", msPer(tab.cpuSeconds, tab.frames), "ms");
    print("rdp_gfx_kbytes_per_frame", tab.frames > 0 ? tab.bytes / 1024.0 / tab.frames : 0, "KB");
    print("xfreerdp_gfx_clock_fps", perSecond(reference.clockChanges, reference.seconds), "fps");
    print("xfreerdp_gfx_cpu_ms_per_frame", msPer(reference.cpuSeconds, reference.clockChanges),
          "ms");
    print("xfreerdp_gfx_kbytes_per_frame",
          reference.clockChanges > 0 ? reference.bytes / 1024.0 / reference.clockChanges : 0, "KB");
    // Compared on the frames both show, by the clock on their screens.
    const double referenceFps = perSecond(reference.clockChanges, reference.seconds);
    const double referenceCpu = msPer(reference.cpuSeconds, reference.clockChanges);
    print("rdp_gfx_vs_xfreerdp_fps_ratio",
          referenceFps > 0 ? perSecond(tab.clockChanges, tab.seconds) / referenceFps : 0, "ratio");
    print("rdp_gfx_vs_xfreerdp_cpu_ratio",
          referenceCpu > 0 ? msPer(tab.cpuSeconds, tab.clockChanges) / referenceCpu : 0, "ratio");
    return true;
}

bool runTabs(const QString &workDirectory, int tabs)
{
    QDir(workDirectory).mkpath(QStringLiteral("shadow-tabs"));
    ShadowServer server;
    if (!server.start(QDir(workDirectory).filePath(QStringLiteral("shadow-tabs")))
        || !server.startClock()) {
        std::fprintf(stderr, "the shadow server or its clock did not start\n");
        return false;
    }
    QTest::qWait(1000);
    const qsizetype threadsBefore = entriesIn(QStringLiteral("/proc/self/task"));
    const qsizetype fdsBefore = entriesIn(QStringLiteral("/proc/self/fd"));
    const double rssBefore = residentMegabytes();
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
    // The clock keeps every tab decoding, so pools made on the first frames are all there.
    QTest::qWait(3000);
    print("rdp_threads_per_tab",
          double(entriesIn(QStringLiteral("/proc/self/task")) - threadsBefore) / tabs, "threads");
    print("rdp_fds_per_tab", double(entriesIn(QStringLiteral("/proc/self/fd")) - fdsBefore) / tabs,
          "fds");
    print("rdp_rss_per_tab_mb", (residentMegabytes() - rssBefore) / tabs, "MB");
    for (auto &harness : harnesses)
        harness->closeTab();
    return true;
}

} // namespace ShadowBench
