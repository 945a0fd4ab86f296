// Throughput of the terminal widget against the terminals users would pick instead.
// Prints "name: value unit" lines.

#include "KodoTerm.h"
#include "TerminalSurface.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <optional>

namespace {

constexpr int kColumns = 120;
constexpr int kRows = 40;
constexpr int kTimeoutMs = 120000;
constexpr int kRepeats = 3;
// Numbering lines up to 2,500,000 makes a file of 18,888,896 bytes, newlines included, or about
// 18.9 MB.
constexpr int kPlainLines = 2500000;
constexpr double kImplausibleSeconds = 0.1;

void print(const char *name, double value, const char *unit)
{
    std::printf("%s: %.3f %s\n", name, value, unit);
    std::fflush(stdout);
}

// Writes the numbers from 1 to lines, one per line. They are gathered into blocks of about 1 MiB
// to avoid a write per line, and the write after the loop stores the last, partly filled block.
bool writePlain(const QString &path, int lines)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QByteArray block;
    for (int i = 1; i <= lines; ++i) {
        block += QByteArray::number(i);
        block += '\n';
        if (block.size() > 1 << 20) {
            file.write(block);
            block.clear();
        }
    }
    file.write(block);
    return true;
}

// Writes lines of ten words, each in its own palette colour, until at least the given number of
// bytes is stored. The total grows only when a block is written, so the file can end up larger
// than asked by up to about a block.
bool writeColored(const QString &path, qint64 bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // A fixed seed gives the same bytes in each run, so figures from different runs describe the
    // same work.
    QRandomGenerator random(42);
    QByteArray block;
    qint64 total = 0;
    while (total < bytes) {
        for (int word = 0; word < 10; ++word) {
            block += "\x1b[38;5;" + QByteArray::number(random.bounded(256)) + 'm';
            // One character repeated one to eight times. bounded(90) ends at 89, so the characters
            // run from '!' (33) to 'z' (122) and never include a space or a control character.
            block += QByteArray(1 + random.bounded(8), char('!' + random.bounded(90)));
            block += ' ';
        }
        block += "\x1b[0m\n";
        // For a short run the threshold drops to the requested size. With 200,000 bytes asked for,
        // the block is written just past 200,000 instead of growing to 1 MiB first.
        if (block.size() > std::min<qint64>(1 << 20, bytes)) {
            total += file.write(block);
            block.clear();
        }
    }
    file.write(block);
    return true;
}

struct Run
{
    double seconds = 0;
    double maxStallMs = 0;
};

// Runs cat on the file inside the widget and waits for the program to end and the last
// frame to be painted; a 1 ms timer measures the longest time the GUI thread was busy.
std::optional<Run> runOurs(KodoTerm &term, const QString &file)
{
    term.setProgram(QStringLiteral("cat"));
    term.setArguments({file});
    bool done = false;
    // The lambda holds a reference to a local variable while term lives on, so each way out of
    // this function has to disconnect it first.
    const auto connection = QObject::connect(&term, &KodoTerm::finished, [&done] { done = true; });

    QElapsedTimer tick;
    double maxStall = 0;
    QTimer probe;
    probe.setInterval(1);
    // Each timeout records the time since the one before. If painting holds the thread for 12 ms,
    // the next timeout comes late and records about 12 ms; an idle thread records about 1 ms, the
    // interval itself.
    QObject::connect(&probe, &QTimer::timeout, [&] {
        maxStall = std::max(maxStall, double(tick.nsecsElapsed()) / 1e6);
        tick.restart();
    });

    // The clock starts before the program does, so the widget's time includes launching cat,
    // whereas the other terminals have their start-up subtracted.
    QElapsedTimer clock;
    clock.start();
    if (!term.start()) {
        QObject::disconnect(connection);
        return std::nullopt;
    }
    tick.start();
    probe.start();
    // The probe's timer keeps waking this wait, so the time limit is checked even when the widget
    // has gone silent.
    while (!done && clock.elapsed() < kTimeoutMs)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    // Let the last coalesced frame reach the screen.
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 40)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    // repaint() paints at once instead of queueing an update, so the cost of the final frame falls
    // inside the measured time.
    term.repaint();
    Run run;
    // Takes back the fixed 40 ms spent settling; the time of the repaint stays in.
    run.seconds = double(clock.nsecsElapsed()) / 1e9 - 0.040;
    probe.stop();
    run.maxStallMs = maxStall;
    QObject::disconnect(connection);
    // Checked only after the probe is stopped and the signal disconnected, so a timeout leaves
    // nothing attached to the widget, which is used again for the next file.
    if (!done)
        return std::nullopt;
    return run;
}

// Owns a virtual X server for as long as the object lives. In main it is declared before the
// QApplication and so destroyed after it, which keeps the display there until the last widget is
// gone.
class Xvfb
{
public:
    bool start()
    {
        for (int n = 77; n < 140; ++n) {
            // A socket or lock file means that the display number is taken, possibly by a server
            // of another user, so the next number is tried.
            if (QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n))
                || QFileInfo::exists(QStringLiteral("/tmp/.X%1-lock").arg(n)))
                continue;
            m_display = QStringLiteral(":%1").arg(n);
            m_process.setProgram(QStringLiteral("Xvfb"));
            m_process.setArguments({m_display, QStringLiteral("-screen"), QStringLiteral("0"),
                                    QStringLiteral("1920x1200x24"), QStringLiteral("-nolisten"),
                                    QStringLiteral("tcp")});
            m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            m_process.start();
            // Failing to launch at all, for example because Xvfb is not installed, would repeat
            // with every other number, so the search ends here.
            if (!m_process.waitForStarted(5000))
                return false;
            // Clients can connect once the socket exists. It is polled for up to 100 * 50 ms, or
            // five seconds; if the server exits sooner, as when another one took the number first,
            // the search goes on to the next number.
            for (int i = 0; i < 100; ++i) {
                if (QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n)))
                    return true;
                if (m_process.state() != QProcess::Running)
                    break;
                QThread::msleep(50);
            }
            // The same QProcess is started again for the next number, so it must not be running by
            // then.
            stop();
        }
        return false;
    }
    void stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        // A polite end comes first because it lets Xvfb remove its socket and lock file; a killed
        // server leaves them behind, and start() would then skip that number.
        m_process.terminate();
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
    ~Xvfb() { stop(); }
    QString display() const { return m_display; }

private:
    QProcess m_process;
    QString m_display;
};

// Wall time of a terminal running the command to its end, in seconds, or nothing.
std::optional<double> timeTerminal(const QString &display, const QString &program,
                                   const QStringList &arguments, const QStringList &extraEnv)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), display);
    // Qt terminals draw on the display like the others, whatever platform this process uses.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    // Splits at the first '=' only, so "A=b=c" sets A to "b=c". These entries go in last and can
    // therefore override the ones above.
    for (const QString &entry : extraEnv)
        environment.insert(entry.section(QLatin1Char('='), 0, 0),
                           entry.section(QLatin1Char('='), 1));
    process.setProcessEnvironment(environment);
    process.setProgram(program);
    process.setArguments(arguments);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    QElapsedTimer clock;
    clock.start();
    process.start();
    if (!process.waitForStarted(5000))
        return std::nullopt;
    if (!process.waitForFinished(kTimeoutMs)) {
        process.kill();
        process.waitForFinished(5000);
        return std::nullopt;
    }
    // Only a crash is rejected here. A terminal that exits with an error code still returns a
    // time, and timeCompetitor drops it if it is implausibly short.
    if (process.exitStatus() != QProcess::NormalExit)
        return std::nullopt;
    return double(clock.nsecsElapsed()) / 1e9;
}

// One terminal to compare with. The prefix ends with the option after which the terminal expects
// its command, so appending "sh -c ..." gives a full command line, as in "xterm -geometry 120x40
// -e sh -c true".
struct Competitor
{
    const char *name;
    QString program;
    QStringList prefix;
    QStringList env;
    int repeats;
    // The terminal itself, when program only prepares its way.
    QString needs = {};
};

// Time to show the file, less the terminal's own start-up and shutdown.
std::optional<double> timeCompetitor(const QString &display, const Competitor &c,
                                     const QString &file)
{
    if (QStandardPaths::findExecutable(c.program).isEmpty()
        || (!c.needs.isEmpty() && QStandardPaths::findExecutable(c.needs).isEmpty()))
        return std::nullopt;
    const QString command = QStringLiteral("cat '%1'").arg(file);
    const QStringList emptyArgs = c.prefix
            + QStringList {QStringLiteral("sh"), QStringLiteral("-c"), QStringLiteral("true")};
    const QStringList fullArgs
            = c.prefix + QStringList {QStringLiteral("sh"), QStringLiteral("-c"), command};
    std::optional<double> best;
    // Each round runs the terminal with an empty command and then with the file, close together so
    // that both meet a similar machine load. An empty run of 0.4 s and a full one of 2.3 s count
    // as 1.9 s. If either fails in any round, the terminal gets no result at all.
    for (int i = 0; i < c.repeats; ++i) {
        const auto empty = timeTerminal(display, c.program, emptyArgs, c.env);
        const auto full = timeTerminal(display, c.program, fullArgs, c.env);
        if (!empty || !full)
            return std::nullopt;
        // A terminal that shows 19 MB in a tenth of a second did not run the command.
        const double seconds = *full - *empty;
        // This also drops a negative difference, which arises when the empty run happens to be the
        // slower one. If no round passes, best stays empty and the terminal is reported as not
        // measured.
        if (seconds < kImplausibleSeconds)
            continue;
        best = best ? std::min(*best, seconds) : seconds;
    }
    return best;
}

} // namespace

int main(int argc, char **argv)
{
    // Our widget draws on the same kind of display as the terminals it is compared with; an
    // offscreen surface would spare it the trip through the X server.
    Xvfb xvfb;
    const bool onXvfb = xvfb.start();
    // Qt reads these variables when the application object is built, so they have to be set before
    // that.
    if (onXvfb) {
        qputenv("DISPLAY", xvfb.display().toLocal8Bit());
        qputenv("QT_QPA_PLATFORM", "xcb");
    } else {
        std::fprintf(stderr, "Xvfb did not start; the widget draws offscreen, no comparison\n");
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    const bool compare = onXvfb && !arguments.contains(QStringLiteral("--no-compare"));
    // "--lines N --runs N" make a short run of the widget alone, small enough for callgrind.
    const qsizetype linesAt = arguments.indexOf(QStringLiteral("--lines"));
    // Index 0 is the program's own name and -1 means the option is absent, hence the test for more
    // than 0. Text that is not a number converts to 0 and is raised to 1.
    const int plainLines = linesAt > 0 && linesAt + 1 < arguments.size()
            ? std::max(1, arguments.at(linesAt + 1).toInt())
            : kPlainLines;
    const qsizetype runsAt = arguments.indexOf(QStringLiteral("--runs"));
    const int repeats = runsAt > 0 && runsAt + 1 < arguments.size()
            ? std::max(1, arguments.at(runsAt + 1).toInt())
            : kRepeats;

    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    const QString plain = dir.filePath(QStringLiteral("plain.txt"));
    const QString colored = dir.filePath(QStringLiteral("colored.txt"));
    // The coloured file shrinks with the line count: 25,000 lines instead of 2,500,000 give
    // 200,000 bytes instead of 20 MB. Starting with 20LL keeps the product, 5 * 10^13 at full
    // size, in 64 bits.
    if (!writePlain(plain, plainLines)
        || !writeColored(colored, 20LL * 1000 * 1000 * plainLines / kPlainLines)) {
        std::fprintf(stderr, "cannot write the test files\n");
        return 1;
    }
    const double plainMb = double(QFileInfo(plain).size()) / 1e6;
    const double coloredMb = double(QFileInfo(colored).size()) / 1e6;

    KodoTerm term;
    KodoTermConfig config = term.configuration();
    config.maxScrollback = 12000;
    term.setConfiguration(config);
    term.show();
    // Size the widget to 120x40 cells.
    term.resize(640, 480);
    QCoreApplication::processEvents();
    // The cell size is estimated from the current grid. If 640 pixels hold 80 columns, a cell is 8
    // wide, and 120 columns ask for 640 + 40 * 8 + 4 = 964 pixels; the extra half cell absorbs
    // rounding.
    const QSize cell(term.width() / std::max(1, term.columns()),
                     term.height() / std::max(1, term.rows()));
    term.resize(term.width() + (kColumns - term.columns()) * cell.width() + cell.width() / 2,
                term.height() + (kRows - term.rows()) * cell.height());
    // Corrects what the estimate missed by one pixel per missing or surplus cell, at most five
    // times. The grid actually reached is printed below, so a remaining difference shows in the
    // results.
    for (int i = 0; i < 5 && (term.columns() != kColumns || term.rows() != kRows); ++i) {
        term.resize(term.width() + (kColumns - term.columns()),
                    term.height() + (kRows - term.rows()));
        QCoreApplication::processEvents();
    }
    print("terminal_columns", term.columns(), "cells");
    print("terminal_rows", term.rows(), "cells");

    // Best of a few runs: the machine is shared, and the best run is the least disturbed one.
    std::optional<Run> ourPlain;
    std::optional<Run> ourColored;
    for (int i = 0; i < repeats; ++i) {
        const auto p = runOurs(term, plain);
        const auto c = runOurs(term, colored);
        if (!p || !c) {
            std::fprintf(stderr, "the widget did not finish the flood\n");
            return 1;
        }
        // Keeps the shortest time but the longest stall of all runs, so a fast run cannot hide a
        // stall seen in another. Runs of 2.0 s with 30 ms and 1.8 s with 12 ms leave 1.8 s and 30
        // ms.
        if (!ourPlain || p->seconds < ourPlain->seconds)
            ourPlain = Run {p->seconds,
                            std::max(p->maxStallMs, ourPlain ? ourPlain->maxStallMs : 0)};
        else
            ourPlain->maxStallMs = std::max(ourPlain->maxStallMs, p->maxStallMs);
        if (!ourColored || c->seconds < ourColored->seconds)
            ourColored = Run {c->seconds,
                              std::max(c->maxStallMs, ourColored ? ourColored->maxStallMs : 0)};
        else
            ourColored->maxStallMs = std::max(ourColored->maxStallMs, c->maxStallMs);
    }
    const double plainMbps = plainMb / ourPlain->seconds;
    print("terminal_plain_mbps", plainMbps, "MB/s");
    print("terminal_color_mbps", coloredMb / ourColored->seconds, "MB/s");
    print("terminal_max_stall_ms", std::max(ourPlain->maxStallMs, ourColored->maxStallMs), "ms");

    if (!compare)
        return 0;
    // The competitors get the display to themselves.
    term.hide();
    QCoreApplication::processEvents();
    const QString geometry = QStringLiteral("%1x%2").arg(kColumns).arg(kRows);
    // Every entry asks for the same 120x40 grid as the widget, each in its terminal's own syntax,
    // so that all of them lay out the same number of cells.
    const QList<Competitor> competitors = {
            {"alacritty",
             QStringLiteral("alacritty"),
             {QStringLiteral("-o"), QStringLiteral("window.dimensions.columns=%1").arg(kColumns),
              QStringLiteral("-o"), QStringLiteral("window.dimensions.lines=%1").arg(kRows),
              QStringLiteral("-e")},
             {QStringLiteral("LIBGL_ALWAYS_SOFTWARE=1")},
             kRepeats},
            {"stterm",
             QStringLiteral("stterm"),
             {QStringLiteral("-g"), geometry, QStringLiteral("-e")},
             {},
             kRepeats},
            // xterm takes some twenty seconds a run; once is enough to compare.
            {"xterm",
             QStringLiteral("xterm"),
             {QStringLiteral("-geometry"), geometry, QStringLiteral("-e")},
             {},
             1},
            // VTE, the engine of GNOME's terminal, here in its lightest Debian host.
            {"vte",
             QStringLiteral("xfce4-terminal"),
             {QStringLiteral("--disable-server"), QStringLiteral("--geometry"), geometry,
              QStringLiteral("-x")},
             {QStringLiteral("NO_AT_BRIDGE=1")},
             kRepeats},
            // Konsole wants a session bus; a private one ends with it.
            {"konsole",
             QStringLiteral("dbus-run-session"),
             {QStringLiteral("--"), QStringLiteral("konsole"), QStringLiteral("--nofork"),
              QStringLiteral("--separate"), QStringLiteral("-p"),
              QStringLiteral("TerminalColumns=%1").arg(kColumns), QStringLiteral("-p"),
              QStringLiteral("TerminalRows=%1").arg(kRows), QStringLiteral("-e")},
             {},
             kRepeats,
             QStringLiteral("konsole")},
    };
    for (const Competitor &c : competitors) {
        const auto seconds = timeCompetitor(xvfb.display(), c, plain);
        // A terminal that is absent or fails is skipped without failing the benchmark, since the
        // widget's own figures are already printed.
        if (!seconds) {
            std::fprintf(stderr, "%s: not measured\n", c.name);
            continue;
        }
        const QByteArray name(c.name);
        print(("competitor_" + name + "_plain_mbps").constData(), plainMb / *seconds, "MB/s");
        // Above 1 the widget is faster: 50 MB/s against 10 MB/s gives 5. The joined name is a
        // temporary that lives until print returns, so its constData() stays valid during the
        // call.
        print(("terminal_vs_" + name + "_ratio").constData(), plainMbps / (plainMb / *seconds),
              "x");
    }
    return 0;
}
