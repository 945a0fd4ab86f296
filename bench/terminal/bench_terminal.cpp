// The terminal as a user meets it, side by side with the terminals users would pick instead:
// each one launched as a process into a real window on an Xvfb of this run's own, with ssh to
// a local sshd of its own inside. Echo is the time from an XTest key press to the first change of
// the window's pixels in the row being typed in; throughput is the time from launch until the
// terminal has shown a file through ssh and ended. The rounds interleave the terminals, so
// that the load of a shared machine falls on all of them alike.
//
// Options: --rounds N (5), --keys N (40 per run), --megabytes N (50), --only echo|flow,
// --all-peers (xterm and VTE in xfce4-terminal too).
// Prints "name: value unit" lines; a missing peer is said on standard output as a comment
// and on standard error. bench/terminal/setup.sh installs the peers.
//
// terminal_echo_ms: median over the runs of each run's median key to glyph time, ours;
// terminal_echo_spread_ms the range of those run medians; peer_<name>_echo_ms the same for
// a peer and terminal_echo_vs_<name>_ratio ours over theirs (below 1 is faster), the median
// of the rounds' ratios, as are the others.
// terminal_ssh_flow_s: median seconds from launch to the end for a file of one in ten
// coloured lines at 120x40; peer_<name>_ssh_flow_s and limit_ssh_flow_s likewise, the limit
// being the same ssh with a remote pseudo terminal into /dev/null; terminal_vs_<name>_ratio
// is their time over ours (above 1 is faster) and terminal_vs_limit_ratio ours over the
// limit's.

#include "SshServer.h"
#include "XScreen.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <pwd.h>
#include <unistd.h>

namespace {

constexpr int kColumns = 120;
constexpr int kRows = 40;
constexpr int kFlowTimeoutMs = 180000;
// The gaps of a quick typist: every key comes after the terminal has gone quiet.
constexpr int kMinKeyGapMs = 60;
constexpr int kMaxKeyGapMs = 120;

void print(const QByteArray &name, double value, const char *unit)
{
    std::printf("%s: %.3f %s\n", name.constData(), value, unit);
    std::fflush(stdout);
}

double median(QList<double> values)
{
    if (values.isEmpty())
        return 0;
    std::sort(values.begin(), values.end());
    const qsizetype middle = values.size() / 2;
    return values.size() % 2 ? values.at(middle) : (values.at(middle - 1) + values.at(middle)) / 2;
}

// One figure per round, keyed by the round.
using Rounds = QMap<int, double>;

// The median of the rounds' ratios: the load of a shared machine drifts from round to round,
// and both runs of a round share it.
std::optional<double> pairedRatio(const Rounds &numerator, const Rounds &denominator)
{
    QList<double> ratios;
    for (auto it = numerator.cbegin(); it != numerator.cend(); ++it) {
        if (denominator.contains(it.key()) && denominator.value(it.key()) > 0)
            ratios << it.value() / denominator.value(it.key());
    }
    return ratios.isEmpty() ? std::nullopt : std::optional(median(ratios));
}

double loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    return file.open(QIODevice::ReadOnly) ? file.readAll().split(' ').value(0).toDouble() : -1;
}

// Lines of words as a build or a log prints them, one in ten in colour word by word.
bool writeFlowFile(const QString &path, qint64 bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QRandomGenerator random(42);
    QByteArray block;
    qint64 total = 0;
    for (qint64 line = 0; total + block.size() < bytes; ++line) {
        const bool coloured = line % 10 == 0;
        const int words = 6 + random.bounded(10);
        for (int word = 0; word < words; ++word) {
            if (coloured)
                block += "\x1b[38;5;" + QByteArray::number(random.bounded(256)) + 'm';
            block += QByteArray(1 + random.bounded(9), char('a' + random.bounded(26)));
            block += ' ';
        }
        block += coloured ? "\x1b[0m\n" : "\n";
        if (block.size() > 1 << 20) {
            total += file.write(block);
            block.clear();
        }
    }
    total += file.write(block);
    return total > 0;
}

struct Terminal
{
    QByteArray name;
    QString program;
    // What comes before the command the terminal runs.
    QStringList arguments;
    QStringList environment;
    // The Debian package to install when the program is missing.
    QString package;
    // Measured with --all-peers only: slow, or far behind.
    bool extra = false;
};

class Bench
{
public:
    Bench(XScreen &screen, const QString &directory)
        : m_screen(screen)
        , m_directory(directory)
    { }

    // Every terminal, and the limit, gets an sshd of its own.
    bool startServer(const QByteArray &name, QString *error)
    {
        auto server = std::make_unique<SshServer>();
        if (!server->start(error))
            return false;
        server->trustHostKey();
        m_servers[name] = std::move(server);
        return true;
    }

    QStringList sshCommand(const QByteArray &name, const QString &remote, bool forcePty) const
    {
        const SshServer &ssh = *m_servers.at(name);
        const passwd *user = getpwuid(getuid());
        return {QStringLiteral("/usr/bin/ssh"),
                QStringLiteral("-F"),
                ssh.directory() + QStringLiteral("/ssh_config"),
                QStringLiteral("-i"),
                ssh.userKeyPath(),
                QStringLiteral("-p"),
                QString::number(ssh.port()),
                QStringLiteral("-o"),
                QStringLiteral("BatchMode=yes"),
                forcePty ? QStringLiteral("-tt") : QStringLiteral("-t"),
                QStringLiteral("%1@127.0.0.1")
                        .arg(QString::fromLocal8Bit(user ? user->pw_name : "root")),
                remote};
    }

    void prepare(QProcess &process, const Terminal &terminal, const QStringList &command) const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DISPLAY"), m_screen.display());
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
        for (const QString &entry : terminal.environment)
            environment.insert(entry.section(QLatin1Char('='), 0, 0),
                               entry.section(QLatin1Char('='), 1));
        process.setProcessEnvironment(environment);
        process.setProgram(terminal.program);
        process.setArguments(terminal.arguments + command);
        process.setStandardInputFile(QProcess::nullDevice());
        process.setStandardOutputFile(QProcess::nullDevice());
        process.setStandardErrorFile(m_directory + QStringLiteral("/") + terminal.name
                                     + QStringLiteral(".log"));
    }

    static void end(QProcess &process)
    {
        if (process.state() == QProcess::NotRunning)
            return;
        process.terminate();
        if (!process.waitForFinished(5000)) {
            process.kill();
            process.waitForFinished(5000);
        }
    }

    // The remote command that shows the file and leaves a mark once all of it went out, so
    // that a terminal which ended early does not pass for a fast one.
    QString showFile(const QString &file, QString *mark)
    {
        *mark = m_directory + QStringLiteral("/shown-%1").arg(++m_launches);
        return QStringLiteral("cat '%1' && touch '%2'").arg(file, *mark);
    }

    // Seconds from launch until the terminal has shown the file and ended.
    std::optional<double> flow(const Terminal &terminal, const QString &file)
    {
        QString mark;
        QProcess process;
        prepare(process, terminal, sshCommand(terminal.name, showFile(file, &mark), false));
        QElapsedTimer clock;
        clock.start();
        process.start();
        if (!process.waitForFinished(kFlowTimeoutMs)) {
            end(process);
            return std::nullopt;
        }
        const double seconds = double(clock.nsecsElapsed()) / 1e9;
        return QFileInfo::exists(mark) ? std::optional(seconds) : std::nullopt;
    }

    // The same ssh with a remote pseudo terminal, its output thrown away.
    std::optional<double> flowLimit(const QString &file)
    {
        QString mark;
        const QStringList command = sshCommand("limit", showFile(file, &mark), true);
        QProcess process;
        process.setProgram(command.first());
        process.setArguments(command.mid(1));
        process.setStandardInputFile(QProcess::nullDevice());
        process.setStandardOutputFile(QProcess::nullDevice());
        process.setStandardErrorFile(QProcess::nullDevice());
        QElapsedTimer clock;
        clock.start();
        process.start();
        if (!process.waitForFinished(kFlowTimeoutMs) || process.exitCode() != 0) {
            end(process);
            return std::nullopt;
        }
        const double seconds = double(clock.nsecsElapsed()) / 1e9;
        return QFileInfo::exists(mark) ? std::optional(seconds) : std::nullopt;
    }

    // Waits until the pixels have not changed for quietMs; false when they never settle.
    bool settle(unsigned long window, const QRect &rect, int quietMs, int timeoutMs) const
    {
        const QDeadlineTimer deadline(timeoutMs);
        QByteArray last = m_screen.grab(window, rect);
        QElapsedTimer quiet;
        quiet.start();
        while (!deadline.hasExpired()) {
            QThread::usleep(500);
            const QByteArray now = m_screen.grab(window, rect);
            if (now.isEmpty())
                return false;
            if (now != last) {
                last = now;
                quiet.restart();
            } else if (quiet.elapsed() >= quietMs) {
                return true;
            }
        }
        return false;
    }

    // Milliseconds from the key until the pixels differ, or nothing within timeoutMs.
    std::optional<double> keyToPixels(unsigned long window, const QRect &rect, char key,
                                      QByteArray *before, int timeoutMs = 2000) const
    {
        *before = m_screen.grab(window, rect);
        QElapsedTimer clock;
        clock.start();
        if (!m_screen.typeCharacter(key))
            return std::nullopt;
        while (clock.elapsed() < timeoutMs) {
            const QByteArray now = m_screen.grab(window, rect);
            if (now.isEmpty())
                return std::nullopt;
            if (now != *before)
                return double(clock.nsecsElapsed()) / 1e6;
            QThread::usleep(100);
        }
        return std::nullopt;
    }

    // Echo times of one launch of the terminal, keys typed into cat on the remote side.
    std::optional<QList<double>> echo(const Terminal &terminal, int keys, QString *error)
    {
        const QString ready = m_directory + QStringLiteral("/ready-%1").arg(++m_launches);
        QProcess process;
        prepare(process, terminal,
                sshCommand(terminal.name, QStringLiteral("touch '%1'; exec cat").arg(ready),
                           false));
        process.start();
        const auto result = typeInto(process, ready, keys, error);
        end(process);
        return result;
    }

private:
    std::optional<QList<double>> typeInto(QProcess &process, const QString &ready, int keys,
                                          QString *error)
    {
        if (!process.waitForStarted(5000)) {
            *error = QStringLiteral("did not start");
            return std::nullopt;
        }
        const QDeadlineTimer connected(20000);
        while (!QFileInfo::exists(ready) && !connected.hasExpired()
               && process.state() == QProcess::Running)
            QThread::msleep(5);
        const std::optional<unsigned long> window = m_screen.waitForWindow(10000);
        if (!QFileInfo::exists(ready) || !window) {
            *error = QStringLiteral("no window with a connected ssh");
            return std::nullopt;
        }
        const QRect whole = m_screen.geometry(*window);
        m_screen.focus(*window);
        if (!settle(*window, whole, 300, 10000)) {
            *error = QStringLiteral("the window did not settle");
            return std::nullopt;
        }
        // The first key shows which rows the echo lands in; later keys are watched there.
        QByteArray before;
        if (!keyToPixels(*window, whole, 'x', &before) || !settle(*window, whole, 100, 5000)) {
            *error = QStringLiteral("the first key was not echoed");
            return std::nullopt;
        }
        const QByteArray after = m_screen.grab(*window, whole);
        const qsizetype stride = after.size() / std::max(1, whole.height());
        int top = -1;
        int bottom = -1;
        for (int y = 0; y < whole.height() && stride > 0; ++y) {
            if (before.mid(y * stride, stride) != after.mid(y * stride, stride)) {
                top = top < 0 ? y : top;
                bottom = y;
            }
        }
        if (top < 0) {
            *error = QStringLiteral("no echo found");
            return std::nullopt;
        }
        const QRect band(0, top, whole.width(), bottom - top + 1);
        QList<double> times;
        QRandomGenerator random(7);
        for (int i = 0; i < keys; ++i) {
            QThread::msleep(kMinKeyGapMs + random.bounded(kMaxKeyGapMs - kMinKeyGapMs));
            const auto ms = keyToPixels(*window, band, char('a' + i % 26), &before);
            if (!ms) {
                *error = QStringLiteral("key %1 was not echoed").arg(i + 1);
                return std::nullopt;
            }
            times << *ms;
            settle(*window, band, 30, 2000);
        }
        return times;
    }

    XScreen &m_screen;
    std::map<QByteArray, std::unique_ptr<SshServer>> m_servers;
    QString m_directory;
    int m_launches = 0;
};

int intOption(const QStringList &arguments, const QString &name, int fallback)
{
    const qsizetype at = arguments.indexOf(name);
    return at > 0 && at + 1 < arguments.size() ? std::max(1, arguments.at(at + 1).toInt())
                                               : fallback;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    const int rounds = intOption(arguments, QStringLiteral("--rounds"), 5);
    const int keys = intOption(arguments, QStringLiteral("--keys"), 40);
    const int megabytes = intOption(arguments, QStringLiteral("--megabytes"), 50);
    const qsizetype onlyAt = arguments.indexOf(QStringLiteral("--only"));
    const QString only = onlyAt > 0 ? arguments.value(onlyAt + 1) : QString();
    const bool allPeers = arguments.contains(QStringLiteral("--all-peers"));

    QTemporaryDir directory;
    XScreen screen;
    QString error;
    if (!directory.isValid() || !screen.start(&error)) {
        std::fprintf(stderr, "set-up failed: %s\n", qPrintable(error));
        return 1;
    }
    std::printf("# display %s, %d rounds\n", qPrintable(screen.display()), rounds);
    print("load_average_start", loadAverage(), "load");

    const QString geometry = QStringLiteral("%1x%2").arg(kColumns).arg(kRows);
    const QList<Terminal> all = {
            {"kestrune",
             QCoreApplication::applicationDirPath() + QStringLiteral("/bench_terminal_window"),
             {QString::number(kColumns), QString::number(kRows)},
             {},
             {}},
            {"alacritty",
             QStringLiteral("alacritty"),
             {QStringLiteral("-o"), QStringLiteral("window.dimensions.columns=%1").arg(kColumns),
              QStringLiteral("-o"), QStringLiteral("window.dimensions.lines=%1").arg(kRows),
              QStringLiteral("-e")},
             {QStringLiteral("LIBGL_ALWAYS_SOFTWARE=1")},
             QStringLiteral("alacritty")},
            {"st",
             QStringLiteral("stterm"),
             {QStringLiteral("-g"), geometry, QStringLiteral("-e")},
             {},
             QStringLiteral("stterm")},
            {"xterm",
             QStringLiteral("xterm"),
             {QStringLiteral("-geometry"), geometry, QStringLiteral("-e")},
             {},
             QStringLiteral("xterm"),
             true},
            {"vte",
             QStringLiteral("xfce4-terminal"),
             {QStringLiteral("--disable-server"), QStringLiteral("--geometry"), geometry,
              QStringLiteral("-x")},
             {QStringLiteral("NO_AT_BRIDGE=1")},
             QStringLiteral("xfce4-terminal"),
             true},
    };
    QList<Terminal> terminals;
    for (const Terminal &terminal : all) {
        if (terminal.extra && !allPeers)
            continue;
        if (QStandardPaths::findExecutable(terminal.program).isEmpty()
            && !QFileInfo(terminal.program).isExecutable()) {
            std::printf("# peer %s is missing: its figures are not measured (apt-get install "
                        "%s, or run bench/terminal/setup.sh)\n",
                        terminal.name.constData(), qPrintable(terminal.package));
            std::fprintf(stderr, "peer %s is missing\n", terminal.name.constData());
            std::fflush(stdout);
            continue;
        }
        terminals << terminal;
    }
    Bench bench(screen, directory.path());
    QList<QByteArray> names {"limit"};
    for (const Terminal &terminal : terminals)
        names << terminal.name;
    for (const QByteArray &name : names) {
        if (!bench.startServer(name, &error)) {
            std::fprintf(stderr, "sshd for %s did not start: %s\n", name.constData(),
                         qPrintable(error));
            return 1;
        }
    }
    const auto ours = [](const Terminal &t) {
        return t.name == "kestrune";
    };
    if (std::none_of(terminals.cbegin(), terminals.cend(), ours)) {
        std::fprintf(stderr, "bench_terminal_window is missing beside the benchmark\n");
        return 1;
    }

    QHash<QByteArray, Rounds> echoRuns;
    if (only.isEmpty() || only == QLatin1String("echo")) {
        for (int round = 0; round < rounds; ++round) {
            for (qsizetype i = 0; i < terminals.size(); ++i) {
                const Terminal &terminal = terminals.at((i + round) % terminals.size());
                QString why;
                const auto times = bench.echo(terminal, keys, &why);
                if (!times) {
                    std::fprintf(stderr, "%s echo run %d: %s\n", terminal.name.constData(),
                                 round + 1, qPrintable(why));
                    continue;
                }
                echoRuns[terminal.name][round] = median(*times);
                std::printf("# %s echo run %d: median %.2f ms, worst %.2f ms\n",
                            terminal.name.constData(), round + 1, median(*times),
                            *std::max_element(times->cbegin(), times->cend()));
                std::fflush(stdout);
            }
        }
        const Rounds ourEcho = echoRuns.value("kestrune");
        const QList<double> runs = ourEcho.values();
        if (!runs.isEmpty()) {
            print("terminal_echo_ms", median(runs), "ms");
            print("terminal_echo_spread_ms",
                  *std::max_element(runs.cbegin(), runs.cend())
                          - *std::min_element(runs.cbegin(), runs.cend()),
                  "ms");
        }
        for (const Terminal &terminal : terminals) {
            const Rounds theirs = echoRuns.value(terminal.name);
            const auto ratio = pairedRatio(ourEcho, theirs);
            if (ours(terminal) || !ratio)
                continue;
            print("peer_" + terminal.name + "_echo_ms", median(theirs.values()), "ms");
            print("terminal_echo_vs_" + terminal.name + "_ratio", *ratio, "x");
        }
    }

    if (only.isEmpty() || only == QLatin1String("flow")) {
        const QString file = directory.filePath(QStringLiteral("flow.txt"));
        if (!writeFlowFile(file, qint64(megabytes) * 1000 * 1000)) {
            std::fprintf(stderr, "cannot write the file to show\n");
            return 1;
        }
        QHash<QByteArray, Rounds> flowRuns;
        for (int round = 0; round < rounds; ++round) {
            for (qsizetype i = 0; i <= terminals.size(); ++i) {
                const qsizetype which = (i + round) % (terminals.size() + 1);
                const QByteArray name = which == terminals.size() ? QByteArray("limit")
                                                                  : terminals.at(which).name;
                const auto seconds = which == terminals.size()
                        ? bench.flowLimit(file)
                        : bench.flow(terminals.at(which), file);
                if (!seconds) {
                    std::fprintf(stderr, "%s flow run %d failed\n", name.constData(), round + 1);
                    continue;
                }
                flowRuns[name][round] = *seconds;
                std::printf("# %s flow run %d: %.3f s\n", name.constData(), round + 1, *seconds);
                std::fflush(stdout);
            }
        }
        const Rounds ourFlow = flowRuns.value("kestrune");
        if (!ourFlow.isEmpty()) {
            const double seconds = median(ourFlow.values());
            print("terminal_ssh_flow_s", seconds, "s");
            print("terminal_ssh_flow_mbps", megabytes / seconds, "MB/s");
            for (const Terminal &terminal : terminals) {
                const Rounds theirs = flowRuns.value(terminal.name);
                const auto ratio = pairedRatio(theirs, ourFlow);
                if (ours(terminal) || !ratio)
                    continue;
                print("peer_" + terminal.name + "_ssh_flow_s", median(theirs.values()), "s");
                print("terminal_vs_" + terminal.name + "_ratio", *ratio, "x");
            }
            const Rounds limit = flowRuns.value("limit");
            if (const auto ratio = pairedRatio(ourFlow, limit)) {
                print("limit_ssh_flow_s", median(limit.values()), "s");
                print("terminal_vs_limit_ratio", *ratio, "x");
            }
        }
    }
    print("load_average_end", loadAverage(), "load");
    return 0;
}
