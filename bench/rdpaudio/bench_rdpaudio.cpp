// Audio latency from the server's first sample to the speaker, and the CPU a silent session
// with sound on costs, for Kestrune's tab and for xfreerdp3 measured the same way: the time from
// the server's "sound tone" command to the first loud bytes out of the null sink's monitor.
#include "RdpDeviceOptions.h"
#include "RdpTabHarness.h"
#include "RdpTestServer.h"
#include "SoundServer.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

namespace {

// With all seven tones heard, median() takes index 3 of the sorted times, so one or two slow runs
// don't move the figure.
constexpr int kTones = 7;
constexpr int kIdleSeconds = 10;
// Amplitude of a signed 16-bit sample, whose range ends at 32767. The comparison in loud() is
// strict, so a sample of exactly 2000 still counts as quiet.
constexpr int kLoud = 2000;

// Asks the process to end and kills it if it is still there after three seconds, so a hung child
// holds the bench up for about six seconds at most. One that never started, or has already ended,
// returns at once.
void stopProcess(QProcess &process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(3000)) {
        process.kill();
        process.waitForFinished(3000);
    }
}

// An Xvfb of the bench's own; its display name, empty when it did not start. Waits without an
// event loop, as the tab's X server comes before the application that opens it.
QString startXvfb(QProcess &xvfb)
{
    // With -displayfd 1, Xvfb picks a free display number itself and writes it to its standard
    // output, so the bench can't collide with a display already in use.
    xvfb.start(QStringLiteral("Xvfb"),
               {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                QStringLiteral("0"), QStringLiteral("1280x800x24"), QStringLiteral("-nolisten"),
                QStringLiteral("tcp")});
    QByteArray output;
    // Up to 100 waits of 100 ms, about ten seconds. The newline marks the number as complete: a
    // read could deliver only the "1" of "12\n". An Xvfb that exits ends the wait early.
    for (int i = 0; i < 100 && !output.contains('\n') && xvfb.state() != QProcess::NotRunning;
         ++i) {
        xvfb.waitForReadyRead(100);
        output += xvfb.readAllStandardOutput();
    }
    bool ok = false;
    const int number = output.trimmed().toInt(&ok);
    // "42\n" becomes ":42". No output at all fails the conversion and gives the empty name.
    return ok ? QStringLiteral(":%1").arg(number) : QString();
}

void print(const char *name, double value, const char *unit)
{
    std::printf("%s: %.2f %s\n", name, value, unit);
    std::fflush(stdout);
}

// User plus system time of all threads of this process. Running children such as Xvfb are not in
// it.
double ownCpuSeconds()
{
    rusage usage = {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec
            + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The same sum for another process, from its /proc entry; 0 when that can't be read. The program
// name in parentheses may itself hold spaces, so the split starts after the last ")" and the blank
// behind it. Index 0 is then the state, and 11 and 12 are user and system time in clock ticks: 250
// ticks at 100 per second are 2.5 seconds.
double processCpuSeconds(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QString text = QString::fromLatin1(stat.readAll());
    const QStringList fields = text.mid(text.lastIndexOf(QLatin1Char(')')) + 2).split(' ');
    return (fields.value(11).toLongLong() + fields.value(12).toLongLong())
            / double(sysconf(_SC_CLK_TCK));
}

bool loud(const QByteArray &samples, qsizetype from)
{
    // Rounds down to an even offset, so 4411 starts at 4410 and the two bytes of a sample are
    // never taken from different samples. A lone last byte is left for the next call, when its
    // other half may have come.
    for (qsizetype i = from & ~1; i + 1 < samples.size(); i += 2) {
        qint16 value = 0;
        std::memcpy(&value, samples.constData() + i, 2);
        // Widened to int first, as -32768 has no positive counterpart in 16 bits.
        if (std::abs(int(value)) > kLoud)
            return true;
    }
    return false;
}

// Sorts its own copy. An even count gives the upper of the two middle values, so 1, 2, 3, 4 gives
// 3. Empty input gives -1, the same value Figures uses for "not measured".
double median(std::vector<double> values)
{
    if (values.empty())
        return -1;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Milliseconds from each tone's command to its first loud bytes at the speaker, median.
double toneLatency(RdpTestServer &server, SoundServer &sound)
{
    // A tone not heard within five seconds adds no value, so the median rests on the tones that
    // were heard and is -1 when none was.
    std::vector<double> latencies;
    for (int i = 0; i < kTones; ++i) {
        QString error;
        if (!sound.startRecording(&error))
            return -1;
        // Whatever the sink held before is silence; only what comes after the command counts.
        const qsizetype before = sound.recording().size();
        // Started before the command is sent, so the command's own way to the server is part of
        // the latency.
        QElapsedTimer timer;
        timer.start();
        if (!server.sendCommand(QStringLiteral("sound tone 440 300")))
            return -1;
        const bool heard
                = RdpBackendProbe::waitFor([&] { return loud(sound.recording(), before); }, 5000);
        const double elapsed = timer.nsecsElapsed() / 1e6;
        sound.stopRecording();
        if (heard)
            latencies.push_back(elapsed);
        // Lets this tone finish, and then 300 ms more, before the next recording starts; a
        // leftover of it would otherwise pass for the next tone's first loud bytes. A missing
        // event only costs the wait, as the result is not looked at.
        server.waitForEvent(QRegularExpression(QStringLiteral("^SOUND_DONE ")), 5000);
        QTest::qWait(300);
    }
    return median(latencies);
}

// Used for the tab and for xfreerdp3 alike, so both meet a server with the same settings.
QStringList serverArguments(const QString &certificate, const QString &key)
{
    // No frames while idle, so that only sound is left to cost anything.
    return {QStringLiteral("--security"), QStringLiteral("tls"),
            QStringLiteral("--cert"),     certificate,
            QStringLiteral("--key"),      key,
            QStringLiteral("--fps"),      QStringLiteral("0")};
}

// One client's results; -1 stands for a figure that was not measured.
struct Figures
{
    double latencyMs = -1;
    double idleCpuPercent = -1;
};

bool measureTab(const QString &certificate, const QString &key, bool soundOn, Figures *figures)
{
    SoundServer sound;
    RdpTestServer server;
    QString error;
    if (!sound.start(&error) || !server.start(serverArguments(certificate, key))) {
        std::fprintf(stderr, "bench_rdpaudio: %s\n", qPrintable(error + server.errorString()));
        return false;
    }
    // Set before the tab connects, so that its sound goes to this run's own server and not to the
    // desktop's.
    qputenv("PULSE_SERVER", sound.address().toUtf8());
    RdpDeviceOptions devices;
    devices.sound = soundOn ? RdpDeviceOptions::Sound::PlayHere : RdpDeviceOptions::Sound::Off;
    RdpTabHarness harness(RdpTabHarness::rdpProfile(server.port(), QStringLiteral("TLS")),
                          SessionPreferences(), devices);
    if (!harness.connectWithPassword(QStringLiteral("pw"))) {
        std::fprintf(stderr, "bench_rdpaudio: the tab did not connect\n");
        return false;
    }
    // With sound on, nothing is measured until the server reports the channel open with pcm=1.
    // With sound off no such event is awaited.
    if (soundOn
        && !server.waitForEvent(QRegularExpression(QStringLiteral("^SOUND_OPENED .* pcm=1$")))) {
        std::fprintf(stderr, "bench_rdpaudio: the tab opened no sound channel\n");
        return false;
    }
    // One second to settle, so that the work of connecting does not count as idle cost.
    QTest::qWait(1000);
    const double cpuBefore = ownCpuSeconds();
    QElapsedTimer timer;
    timer.start();
    QTest::qWait(kIdleSeconds * 1000);
    // CPU seconds over the time that really passed, not the nominal ten: 0.25 s in 10 s is 2.5 %.
    // Several busy threads can bring it above 100.
    figures->idleCpuPercent = (ownCpuSeconds() - cpuBefore) * 100.0 / (timer.elapsed() / 1000.0);
    // The tones come after the idle window, as playing them would raise its CPU figure.
    if (soundOn)
        figures->latencyMs = toneLatency(server, sound);
    harness.closeTab();
    qunsetenv("PULSE_SERVER");
    return true;
}

// Takes the same steps as measureTab() for a separate process, so the CPU time comes from /proc
// and the client gets an X server of its own. True only when the sound channel opened.
bool measureXfreerdp(const QString &certificate, const QString &key, const QString &home,
                     Figures *figures)
{
    SoundServer sound;
    RdpTestServer server;
    QProcess xvfb;
    QString error;
    const QString display = startXvfb(xvfb);
    if (!sound.start(&error) || !server.start(serverArguments(certificate, key))
        || display.isEmpty()) {
        std::fprintf(stderr, "bench_rdpaudio: %s\n", qPrintable(error + server.errorString()));
        // Xvfb was started before the other two, so it may be running even when one of them is
        // what failed.
        stopProcess(xvfb);
        return false;
    }
    QProcess client;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), display);
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    environment.insert(QStringLiteral("PULSE_SERVER"), sound.address());
    // Both folders point into the bench's temporary directory, so the user's own client settings
    // don't affect the result.
    environment.insert(QStringLiteral("HOME"), home);
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home);
    client.setProcessEnvironment(environment);
    client.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    client.setStandardOutputFile(QProcess::nullDevice());
    client.start(QStringLiteral("xfreerdp3"),
                 {QStringLiteral("/v:127.0.0.1:%1").arg(server.port()), QStringLiteral("/u:tester"),
                  QStringLiteral("/p:pw"), QStringLiteral("/sec:tls"),
                  QStringLiteral("/cert:ignore"), QStringLiteral("/sound:sys:pulse"),
                  QStringLiteral("/size:1024x768"), QStringLiteral("-clipboard")});
    // When the program can't be started, the 20-second wait for the server's event is skipped.
    const bool opened = client.waitForStarted()
            && server.waitForEvent(QRegularExpression(QStringLiteral("^SOUND_OPENED .* pcm=1$")),
                                   20000);
    if (opened) {
        QTest::qWait(1000);
        const double cpuBefore = processCpuSeconds(client.processId());
        QElapsedTimer timer;
        timer.start();
        QTest::qWait(kIdleSeconds * 1000);
        figures->idleCpuPercent = (processCpuSeconds(client.processId()) - cpuBefore) * 100.0
                / (timer.elapsed() / 1000.0);
        figures->latencyMs = toneLatency(server, sound);
    } else {
        std::fprintf(stderr, "bench_rdpaudio: xfreerdp3 opened no sound channel\n");
    }
    // The client goes before the X server it is connected to.
    stopProcess(client);
    stopProcess(xvfb);
    return opened;
}

} // namespace

int main(int argc, char **argv)
{
    QProcess xvfb;
    const QString display = startXvfb(xvfb);
    if (display.isEmpty()) {
        std::fprintf(stderr, "bench_rdpaudio: Xvfb did not start\n");
        stopProcess(xvfb);
        return 1;
    }
    qputenv("DISPLAY", display.toUtf8());
    qputenv("QT_QPA_PLATFORM", "xcb");
    QTemporaryDir home;
    // Keeps settings out of the user's own configuration folder. It has to be set before anything
    // looks that folder up.
    qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toUtf8());
    int result = 0;
    {
        // Lives in a block of its own, so that on the normal way out its X connection is closed
        // before Xvfb is stopped.
        QApplication app(argc, argv);
        QCoreApplication::setOrganizationName(QStringLiteral("Tessaline"));
        QCoreApplication::setApplicationName(QStringLiteral("Kestrune"));
        QString certificate, key, error;
        if (!RdpTestServer::makeCertificate(home.path(), QStringLiteral("server"), &certificate,
                                            &key, &error)) {
            std::fprintf(stderr, "bench_rdpaudio: %s\n", qPrintable(error));
            stopProcess(xvfb);
            return 1;
        }
        Figures silent, withSound, reference;
        if (!measureTab(certificate, key, false, &silent)
            || !measureTab(certificate, key, true, &withSound)) {
            result = 1;
        } else {
            print("rdp_idle_no_sound_cpu_percent", silent.idleCpuPercent, "%");
            print("rdp_idle_sound_cpu_percent", withSound.idleCpuPercent, "%");
            print("rdp_audio_latency_ms", withSound.latencyMs, "ms");
        }
        // The comparison is optional: without a working xfreerdp3 its lines are missing, but the
        // exit code stays as the tab's runs left it.
        if (measureXfreerdp(certificate, key, home.filePath(QStringLiteral("xfreerdp")),
                            &reference)) {
            print("xfreerdp_idle_sound_cpu_percent", reference.idleCpuPercent, "%");
            print("xfreerdp_audio_latency_ms", reference.latencyMs, "ms");
            // Leaves out the -1 of a latency that was not measured. 60 ms against 40 ms prints
            // 1.50, so above 1 the tab is the slower one.
            if (withSound.latencyMs > 0 && reference.latencyMs > 0)
                print("rdp_audio_latency_vs_xfreerdp_ratio",
                      withSound.latencyMs / reference.latencyMs, "x");
        }
    }
    stopProcess(xvfb);
    return result;
}
