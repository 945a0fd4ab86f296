/*
 * Runs two remote desktop clients against a shadow server that shows a clock, and prints how they
 * compare. For each round, mode and client, run has measure bring up a fresh server, X display and
 * client, wait out the warm-up, start the watcher on that same display and read process and socket
 * counters around the watcher's run. Every Sample is appended to the Series of its client and
 * mode, and printFigures turns the finished Series into medians and ratios. Metrics go to standard
 * output, progress and failures to standard error.
 */
#include "PictureBench.h"

#include "ProcessFigures.h"
#include "RdpBackendProbe.h"
#include "ShadowServer.h"
#include "XServer.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QList>
#include <QRegularExpression>
#include <QTest>

#include <algorithm>
#include <cstdio>

namespace PictureBench {

namespace {

// Room around the remote screen for Kestrune's tab bars; xfreerdp3 gets the same screen.
constexpr QSize kClientScreen(2000, 1240);

enum class Client { Kestrune, Xfreerdp };

// One way for the server to send its picture. Only xfreerdp3 takes client options from here; the
// Kestrune program is given nothing but the port.
struct Mode
{
    // Goes into the home directory's name and the progress lines, not into the metric names.
    const char *name;
    // Figure names: "<client prefix>_<figure prefix>picture_age_ms" and so on.
    const char *figurePrefix;
    QStringList serverOptions;
    QStringList xfreerdpOptions;
};

// What one client showed and cost in one round. A failed measure may leave it partly filled, and
// run then drops it.
struct Sample
{
    // Can be negative, since the pattern that reads the watcher's figure accepts a minus sign.
    double ageMs = 0;
    double fps = 0;
    double rssMb = 0;
    // Relative to one core, so a client with several busy threads can go above 100.
    double cpuPercent = 0;
    double kbytesPerSecond = 0;
};

// One client's samples in one mode. The lists run in parallel, index 0 of each being the first
// round, and pairedRatio depends on that.
struct Series
{
    QList<double> age, fps, rss, cpu, kbytes;

    void add(const Sample &sample)
    {
        age.append(sample.ageMs);
        fps.append(sample.fps);
        rss.append(sample.rssMb);
        cpu.append(sample.cpuPercent);
        kbytes.append(sample.kbytesPerSecond);
    }
};

// Takes its list by value, so sorting leaves the caller's list in round order for the later
// pairing. With an even count it averages the middle two: 1, 2, 3, 4 gives middle 2 and (2 + 3) /
// 2 = 2.5. An empty list gives 0.
double median(QList<double> values)
{
    if (values.isEmpty())
        return 0;
    std::sort(values.begin(), values.end());
    const qsizetype middle = values.size() / 2;
    return values.size() % 2 ? values.at(middle) : (values.at(middle - 1) + values.at(middle)) / 2;
}

QString siblingProgram(const char *name)
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(QString::fromLatin1(name));
}

// Reads up to and including the wanted line and adds what it read to seen. Later output stays in
// the process's buffer, which measure needs for the watcher's figures.
bool waitForLine(QProcess &process, const QByteArray &wanted, int timeoutMs, QByteArray *seen)
{
    return RdpBackendProbe::waitFor(
                   [&] {
                       while (process.canReadLine()) {
                           const QByteArray line = process.readLine();
                           seen->append(line);
                           if (line.trimmed() == wanted)
                               return true;
                       }
                       // An exited process ends the wait early instead of using up the timeout;
                       // the state check after the wait then turns that into a failure.
                       return process.state() == QProcess::NotRunning;
                   },
                   timeoutMs)
            && process.state() == QProcess::Running;
}

// Returns once the client is connected, each kind being judged by its own sign: a line on standard
// output for Kestrune, bytes received for xfreerdp3. The home directory must exist already,
// because the client's log file is opened in it.
bool startClient(Client client, const Mode &mode, const ShadowServer &server, const XServer &screen,
                 const QString &home, QProcess *process, QByteArray *output)
{
    QProcessEnvironment environment = screen.environment();
    // Settings and data are kept under a home of the run's own, so the user's configuration
    // neither affects the figures nor gets changed.
    environment.insert(QStringLiteral("HOME"), home);
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home);
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home);
    environment.insert(QStringLiteral("WLOG_LEVEL"), QStringLiteral("ERROR"));
    process->setProcessEnvironment(environment);
    process->setStandardErrorFile(QDir(home).filePath(QStringLiteral("client.log")));
    if (client == Client::Kestrune) {
        process->start(siblingProgram("bench_rdp_client"), {QString::number(server.port())});
        return process->waitForStarted(5000) && waitForLine(*process, "connected", 60000, output);
    }
    // Nothing reads this client's output, so output stays empty for it.
    process->setStandardOutputFile(QProcess::nullDevice());
    // No clipboard: its file-transfer helper would mount a FUSE directory under /tmp.
    process->start(QStringLiteral("xfreerdp3"),
                   QStringList {QStringLiteral("/v:127.0.0.1:%1").arg(server.port()),
                                QStringLiteral("/sec:tls"), QStringLiteral("/cert:ignore"),
                                QStringLiteral("/u:tester"), QStringLiteral("/p:unused"),
                                QStringLiteral("-clipboard")}
                           + mode.xfreerdpOptions);
    // With no line to wait for, more than 4096 bytes received on the server's port counts as
    // connected. An exit also ends the wait, and the last check rejects it.
    return process->waitForStarted(5000)
            && RdpBackendProbe::waitFor(
                    [&] {
                        return ProcessFigures::bytesOf(ProcessFigures::clientSockets(server.port()))
                                > 4096
                                || process->state() == QProcess::NotRunning;
                    },
                    60000)
            && process->state() == QProcess::Running;
}

// Failures after the start of the client don't return at once: ok skips the remaining steps, so
// that both processes are still stopped and the client's graphics lines still printed.
bool measure(Client client, const Mode &mode, const QString &home, const Options &options,
             Sample *sample)
{
    const char *who = client == Client::Kestrune ? "Kestrune" : "xfreerdp3";
    ShadowServer server;
    if (!server.start(QDir(home).filePath(QStringLiteral("server")), mode.serverOptions)
        || !server.startClock()) {
        std::fprintf(stderr, "the shadow server or its clock did not start\n");
        return false;
    }
    XServer screen;
    if (!screen.start(kClientScreen)) {
        std::fprintf(stderr, "no X display for %s\n", who);
        return false;
    }
    QProcess process;
    QByteArray output;
    bool ok = startClient(client, mode, server, screen, home, &process, &output);
    if (!ok)
        std::fprintf(stderr, "%s did not connect\n", who);
    QProcess watcher;
    QByteArray watched;
    if (ok) {
        // The warm-up comes before the watcher starts, so none of it falls into the measured time.
        QTest::qWait(options.warmupSeconds * 1000);
        watcher.setProcessEnvironment(screen.environment());
        watcher.setStandardErrorFile(QProcess::nullDevice());
        watcher.start(clockProgram(),
                      {QStringLiteral("--watch"), QString::number(options.measureSeconds)});
        // The watcher prints this line before its figures, so the counters below are first read
        // when its watching has begun.
        ok = watcher.waitForStarted(5000) && waitForLine(watcher, "watching", 40000, &watched);
        if (!ok)
            std::fprintf(stderr, "the clock was not seen on %s's screen\n", who);
    }
    if (ok) {
        // CPU time and bytes are running totals, so each is read before and after, and the
        // difference is divided by the time that really passed.
        const qint64 pid = process.processId();
        const double cpuBefore = ProcessFigures::cpuSeconds(pid);
        const qint64 bytesBefore
                = ProcessFigures::bytesOf(ProcessFigures::clientSockets(server.port()));
        QElapsedTimer timer;
        timer.start();
        // The watcher sets the length of the measurement by exiting; the 20 seconds on top are the
        // allowance before it counts as hung.
        ok = RdpBackendProbe::waitFor([&] { return watcher.state() == QProcess::NotRunning; },
                                      (options.measureSeconds + 20) * 1000)
                && watcher.exitStatus() == QProcess::NormalExit && watcher.exitCode() == 0;
        const double elapsed = timer.elapsed() / 1000.0;
        // For example, 2 CPU seconds used over 5 seconds elapsed give 40 percent.
        sample->cpuPercent = (ProcessFigures::cpuSeconds(pid) - cpuBefore) * 100.0 / elapsed;
        sample->kbytesPerSecond
                = (ProcessFigures::bytesOf(ProcessFigures::clientSockets(server.port()))
                   - bytesBefore)
                / 1024.0 / elapsed;
        // Has to be read while the client is still running, as the kernel reports no resident size
        // for a process that has ended.
        sample->rssMb = ProcessFigures::residentMegabytes(pid);
        static const QRegularExpression figures(
                QStringLiteral("changes=(\\d+) seconds=([\\d.]+) samples=(\\d+) "
                               "median_age=(-?\\d+)"));
        // Only what follows the "watching" line is left to read here.
        const QRegularExpressionMatch match
                = figures.match(QString::fromLatin1(watcher.readAllStandardOutput()));
        ok = ok && match.hasMatch();
        if (ok) {
            // Changes seen divided by the watcher's own seconds: changes=150 seconds=5.0 gives 30
            // fps.
            sample->fps = match.captured(1).toDouble() / match.captured(2).toDouble();
            sample->ageMs = match.captured(4).toDouble();
        } else {
            std::fprintf(stderr, "the watcher on %s's screen gave no figures\n", who);
        }
    }
    stopProcess(watcher);
    // Picks up what the client wrote after "connected", to go with the lines startClient already
    // collected.
    if (client == Client::Kestrune)
        output += process.readAllStandardOutput();
    stopProcess(process);
    // Shows which graphics path the Kestrune client reported, so that a figure can be matched to
    // the codec in use.
    for (const QByteArray &line : output.split('\n')) {
        if (line.contains("RDP graphics"))
            std::fprintf(stderr, "  %s: %s\n", who, line.trimmed().constData());
    }
    return ok;
}

void print(const QByteArray &name, double value, const char *unit)
{
    std::printf("%s: %.2f %s\n", name.constData(), value, unit);
    std::fflush(stdout);
}

// A divisor of zero or less gives 0 rather than infinity or a flipped sign.
double ratio(double ours, double theirs)
{
    return theirs > 0 ? ours / theirs : 0;
}

// The median of each round's ratio: the two clients of a round ran minutes apart at most, under
// much the same load, which drifts over the rounds.
double pairedRatio(const QList<double> &ours, const QList<double> &theirs)
{
    // Ratios 0.5, 1.5 and 1.0 from three rounds give 1.0. If the lists differ in length, the
    // surplus rounds are left out.
    QList<double> ratios;
    for (qsizetype round = 0; round < std::min(ours.size(), theirs.size()); ++round)
        ratios.append(ratio(ours.at(round), theirs.at(round)));
    return median(ratios);
}

// Lets a reader judge whether other work on the machine disturbed the run. Without /proc/loadavg
// it prints nothing, and the benchmark goes on.
void printLoad(const char *when)
{
    QFile load(QStringLiteral("/proc/loadavg"));
    if (!load.open(QIODevice::ReadOnly))
        return;
    const QList<QByteArray> fields = load.readAll().split(' ');
    print(QByteArray("rdp_bench_load_") + when, fields.value(0).toDouble(), "load");
    std::fprintf(stderr, "load average %s: %s %s %s\n", when, fields.value(0).constData(),
                 fields.value(1).constData(), fields.value(2).constData());
}

// Names are put together from client, mode prefix and figure: "rdp", "gfx_" and "fps_shown" become
// rdp_gfx_fps_shown, while the bitmap mode's empty prefix gives rdp_fps_shown.
void printFigures(const Mode &mode, const Series &ours, const Series &theirs)
{
    const QByteArray prefix(mode.figurePrefix);
    const auto name = [&](const char *client, const char *figure) {
        return QByteArray(client) + '_' + prefix + figure;
    };
    print(name("rdp", "picture_age_ms"), median(ours.age), "ms");
    print(name("xfreerdp", "picture_age_ms"), median(theirs.age), "ms");
    print(name("rdp", "picture_age_vs_xfreerdp_ratio"), pairedRatio(ours.age, theirs.age), "ratio");
    print(name("rdp", "fps_shown"), median(ours.fps), "fps");
    print(name("xfreerdp", "fps_shown"), median(theirs.fps), "fps");
    print(name("rdp", "fps_shown_vs_xfreerdp_ratio"), pairedRatio(ours.fps, theirs.fps), "ratio");
    print(name("rdp", "rss_mb"), median(ours.rss), "MB");
    print(name("xfreerdp", "rss_mb"), median(theirs.rss), "MB");
    print(name("rdp", "rss_vs_xfreerdp_ratio"), pairedRatio(ours.rss, theirs.rss), "ratio");
    print(name("rdp", "cpu_percent"), median(ours.cpu), "%");
    print(name("xfreerdp", "cpu_percent"), median(theirs.cpu), "%");
    // Per frame shown: a client that shows more frames may well use more CPU for them.
    QList<double> ourCpuPerFrame, theirCpuPerFrame;
    // Divided round by round before pairing: 40 percent CPU at 20 fps is 2 per frame. A round with
    // no frames shown counts as 0.
    for (qsizetype round = 0; round < ours.cpu.size(); ++round)
        ourCpuPerFrame.append(ratio(ours.cpu.at(round), ours.fps.at(round)));
    for (qsizetype round = 0; round < theirs.cpu.size(); ++round)
        theirCpuPerFrame.append(ratio(theirs.cpu.at(round), theirs.fps.at(round)));
    print(name("rdp", "cpu_per_frame_vs_xfreerdp_ratio"),
          pairedRatio(ourCpuPerFrame, theirCpuPerFrame), "ratio");
    print(name("rdp", "kbytes_per_s"), median(ours.kbytes), "KB/s");
    print(name("xfreerdp", "kbytes_per_s"), median(theirs.kbytes), "KB/s");
}

} // namespace

// Stops at the first failed measurement and returns false. No medians are printed then, since they
// are worked out only after the last round.
bool run(const QString &workDirectory, const Options &options)
{
    const QList<Mode> modes = {
            // Bitmap updates only: planar bitmaps, as a server without the pipeline sends them.
            {"bitmap",
             "",
             {QStringLiteral("-gfx"), QStringLiteral("-rfx"), QStringLiteral("-nsc")},
             {}},
            // The pipeline with the codec Kestrune offers first.
            {"gfx", "gfx_", {}, {QStringLiteral("/gfx:AVC444")}},
    };
    printLoad("before");
    // One default Series per mode, so the index of a mode is valid in both lists from the start.
    QList<Series> ours(modes.size()), theirs(modes.size());
    for (int round = 0; round < options.rounds; ++round) {
        for (qsizetype index = 0; index < modes.size(); ++index) {
            const Mode &mode = modes.at(index);
            // Rounds 0, 2 and 4 start with Kestrune, rounds 1 and 3 with xfreerdp3, so neither
            // client always gets the earlier slot.
            const QList<Client> order = round % 2 == 0
                    ? QList<Client> {Client::Kestrune, Client::Xfreerdp}
                    : QList<Client> {Client::Xfreerdp, Client::Kestrune};
            for (Client client : order) {
                const bool kestrune = client == Client::Kestrune;
                const QString home
                        = QDir(workDirectory)
                                  .filePath(QStringLiteral("picture-%1-%2-%3")
                                                    .arg(QLatin1String(mode.name))
                                                    .arg(round)
                                                    .arg(kestrune ? "kestrune" : "xfreerdp"));
                // A new directory for each mode, round and client, such as picture-gfx-0-kestrune,
                // keeps one run's saved state out of the next.
                QDir().mkpath(home);
                Sample sample;
                if (!measure(client, mode, home, options, &sample))
                    return false;
                std::fprintf(stderr,
                             "round %d %s %s: age %.0f ms, %.1f fps shown, %.0f MB, %.0f %% CPU, "
                             "%.0f KB/s\n",
                             round + 1, mode.name, kestrune ? "Kestrune" : "xfreerdp3",
                             sample.ageMs, sample.fps, sample.rssMb, sample.cpuPercent,
                             sample.kbytesPerSecond);
                (kestrune ? ours : theirs)[index].add(sample);
            }
        }
    }
    for (qsizetype index = 0; index < modes.size(); ++index)
        printFigures(modes.at(index), ours.at(index), theirs.at(index));
    printLoad("after");
    return true;
}

} // namespace PictureBench
