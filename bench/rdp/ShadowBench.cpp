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
#include <QRegularExpression>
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

// What the clients of the server on this port have received so far, from the kernel's
// socket statistics.
qint64 clientBytesReceived(quint16 port)
{
    QProcess ss;
    ss.start(QStringLiteral("ss"),
             {QStringLiteral("-tinH"), QStringLiteral("state"), QStringLiteral("established"),
              QStringLiteral("dport = :%1").arg(port)});
    if (!ss.waitForFinished(5000)) {
        stopProcess(ss);
        return 0;
    }
    static const QRegularExpression received(QStringLiteral("bytes_received:(\\d+)"));
    qint64 total = 0;
    auto matches = received.globalMatch(QString::fromLatin1(ss.readAllStandardOutput()));
    while (matches.hasNext())
        total += matches.next().captured(1).toLongLong();
    return total;
}

// Finds the clock near the picture's top-left corner, where a client without a window manager
// puts the remote screen.
bool findClock(const QImage &image, quint32 *value)
{
    for (int y = 0; y < 64 && y < image.height(); y += 2) {
        for (int x = 0; x < 64 && x < image.width(); x += 2) {
            if (ShadowClock::read(image, QPoint(x, y), value))
                return true;
        }
    }
    return false;
}

// The median age of the clock over a few samples; -1 when the picture never showed it.
qint64 sampleLag(const std::function<QImage()> &picture)
{
    QList<qint64> ages;
    for (int sample = 0; sample < 5; ++sample) {
        const quint32 now = ShadowClock::now();
        quint32 shown = 0;
        if (findClock(picture(), &shown))
            ages.append(ShadowClock::age(shown, now));
        QTest::qWait(200);
    }
    if (ages.isEmpty())
        return -1;
    std::sort(ages.begin(), ages.end());
    return ages.at(ages.size() / 2);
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
        m_port = freeLoopbackPort();
        QProcessEnvironment environment = m_screen.environment();
        environment.insert(QStringLiteral("HOME"), home);
        m_server.setProcessEnvironment(environment);
        m_server.setProcessChannelMode(QProcess::MergedChannels);
        m_server.setStandardOutputFile(QDir(home).filePath(QStringLiteral("shadow.log")));
        m_server.start(QStringLiteral("freerdp-shadow-cli3"),
                       {QStringLiteral("/port:%1").arg(m_port),
                        QStringLiteral("/bind-address:127.0.0.1"), QStringLiteral("-auth"),
                        QStringLiteral("/sec:tls")});
        if (m_server.waitForStarted(5000)
            && RdpBackendProbe::waitFor([this] { return accepting(m_port); }, 20000))
            return true;
        QFile log(QDir(home).filePath(QStringLiteral("shadow.log")));
        std::fprintf(stderr, "freerdp-shadow-cli3 is not listening: %s\n",
                     log.open(QIODevice::ReadOnly) ? log.readAll().right(2000).constData() : "");
        return false;
    }

    bool startClock()
    {
        const QString clock = QDir(QCoreApplication::applicationDirPath())
                                      .filePath(QStringLiteral("bench_rdp_clock"));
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

bool measureXfreerdp(const ShadowServer &server, const QString &home, int seconds, bool clock,
                     Figures *figures)
{
    XServer screen;
    if (!screen.start(kScreen + QSize(80, 80), 190)) {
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
    const bool connected = client.waitForStarted(5000)
            && RdpBackendProbe::waitFor([&] { return clientBytesReceived(server.port()) > 4096; },
                                        30000);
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
    } else {
        std::fprintf(stderr, "xfreerdp3 did not connect to the shadow server\n");
    }
    stopProcess(client);
    return connected;
}

void print(const char *name, double value, const char *unit)
{
    std::printf("%s: %.2f %s\n", name, value, unit);
    std::fflush(stdout);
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

} // namespace ShadowBench
