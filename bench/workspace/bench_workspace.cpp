// Many sessions at once, as a user on an X desktop meets them: Kestrune's main window runs as a
// process of its own (bench_workspace_window) on an Xvfb of this run's own, its SSH sessions go
// through the real ssh to an sshd of this run's own on 127.0.0.1.
//
// terminal_move_window_stall_ms: a session streaming `base64 /dev/urandom` is moved to a window
// of its own and back, --moves times; the figure is the longest the program left a window
// manager's ping (_NET_WM_PING, sent from another X client every few milliseconds) unanswered
// meanwhile. terminal_busy_stream_stall_ms is the same for the stream alone, without moves.
// terminal_move_window_lost_lines: a second session streams `seq 1 inf` into a raw session log
// during as many moves; once the stream is ended (by a signal to seq, so that the remote
// terminal drops nothing) the log must hold 1, 2, 3, ... without a gap.
//
// broadcast_20_echo_worst_ms: 20 sessions running `cat` on the remote side, each in a window of
// its own side by side on the screen, input broadcast to all; a key pressed through XTest into
// one of them is echoed by all 20, each echo timed from the key to the change of the pixels of
// that terminal's row. Per key the slowest of the 20 counts, the figure is the median over
// --keys keys; _median_ms is the same for each key's middle terminal and _max_ms the slowest
// echo of all. broadcast_20_tabs_echo_*: the same with the 20 sessions in tabs of the main
// window, as most users keep them. Only the tab shown is on screen there; for the 19 others the
// window tells when the key is in their cells at the cursor, on the machine's monotonic clock
// that the key's time is taken on too. From OpenSSH 9.5 on, ssh sends typed keys on a clock of
// 20 ms to hide their timing (ObscureKeystrokeTiming); the figures include that, as users get it.
//
// Options: --moves N (5), --keys N (30), --only move|broadcast.

#include "SshServer.h"
#include "WindowPinger.h"
#include "XScreen.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <optional>
#include <signal.h>

namespace {

constexpr int kBroadcastSessions = 20;
// Time for a moved window to be mapped, painted and laid out before the next move.
constexpr int kMoveGapMs = 400;

void print(const QByteArray &name, double value, const char *unit)
{
    std::printf("%s: %.2f %s\n", name.constData(), value, unit);
    std::fflush(stdout);
}

void note(const QString &text)
{
    std::printf("# %s\n", qPrintable(text));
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

qint64 monotonicNs()
{
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// One run of bench_workspace_window, with a home of its own, talked to line by line.
class WindowHost
{
public:
    ~WindowHost() { stop(); }

    bool start(const XScreen &screen, const SshServer &ssh, const QString &home, QString *error)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DISPLAY"), screen.display());
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
        environment.insert(QStringLiteral("HOME"), home);
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
        environment.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/cache"));
        // The ssh wrapper keeps the client away from the user's own ~/.ssh.
        environment.insert(QStringLiteral("PATH"),
                           ssh.wrapperDirectory() + QLatin1Char(':')
                                   + environment.value(QStringLiteral("PATH")));
        m_process.setProcessEnvironment(environment);
        m_errors = home + QStringLiteral("/window.log");
        m_process.setStandardErrorFile(m_errors);
        m_process.start(QCoreApplication::applicationDirPath()
                                + QStringLiteral("/bench_workspace_window"),
                        {QString::number(ssh.port()), ssh.userKeyPath()});
        if (!m_process.waitForStarted(5000)) {
            *error = QStringLiteral("bench_workspace_window did not start: %1")
                             .arg(m_process.errorString());
            return false;
        }
        return true;
    }

    void stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        send("quit");
        if (!m_process.waitForFinished(10000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

    void send(const QByteArray &command)
    {
        m_process.write(command + '\n');
        m_process.waitForBytesWritten(1000);
    }

    // The next line of the window's, or nothing within the time.
    std::optional<QByteArray> line(int timeoutMs)
    {
        const QDeadlineTimer deadline(timeoutMs);
        while (!m_process.canReadLine()) {
            if (deadline.hasExpired() || m_process.state() == QProcess::NotRunning)
                return std::nullopt;
            m_process.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime())));
        }
        return m_process.readLine().trimmed();
    }

    // The first line starting with the word, after the lines before it.
    std::optional<QByteArray> expect(const QByteArray &word, int timeoutMs)
    {
        const QDeadlineTimer deadline(timeoutMs);
        while (const auto next = line(int(std::max<qint64>(1, deadline.remainingTime())))) {
            if (*next == word || next->startsWith(word + ' '))
                return next;
        }
        return std::nullopt;
    }

    QString errorLog() const { return m_errors; }

private:
    QProcess m_process;
    QString m_errors;
};

QList<QByteArray> words(const QByteArray &line)
{
    return line.split(' ');
}

bool fail(const QString &why, const WindowHost &host)
{
    std::fprintf(stderr, "%s (the window's messages: %s)\n", qPrintable(why),
                 qPrintable(host.errorLog()));
    return false;
}

// The session moved to a window of its own and back, with what the move calls took.
bool moveRoundTrips(WindowHost &host, int moves, QList<double> *callMs)
{
    for (int i = 0; i < moves; ++i) {
        for (const char *step : {"move", "back"}) {
            host.send(step);
            const auto done = host.expect(step == QByteArrayView("move") ? "moved" : "back", 10000);
            if (!done)
                return false;
            callMs->append(words(*done).value(1).toDouble());
            QThread::msleep(kMoveGapMs);
        }
    }
    return true;
}

bool openSessions(WindowHost &host, int count, bool raw, unsigned long *window)
{
    host.send("open " + QByteArray::number(count) + (raw ? " raw" : ""));
    const auto connected = host.expect("connected", 60000);
    if (!connected)
        return false;
    *window = words(*connected).value(1).toULong();
    return true;
}

bool measureMoveStall(const XScreen &screen, const SshServer &ssh, const QString &home, int moves)
{
    WindowHost host;
    QString error;
    unsigned long window = 0;
    if (!host.start(screen, ssh, home, &error))
        return fail(error, host);
    if (!openSessions(host, 1, false, &window))
        return fail(QStringLiteral("the session did not connect"), host);
    host.send("type 0 base64 /dev/urandom");
    host.expect("typed", 5000);
    WindowPinger pinger;
    if (!pinger.start(screen.display(), window, &error))
        return fail(error, host);
    // The stream gets going, then runs alone for as long as the moves will take.
    QThread::msleep(1000);
    pinger.reset();
    QThread::msleep(2 * moves * kMoveGapMs);
    const double streamOnly = pinger.longestMs();
    pinger.reset();
    QList<double> callMs;
    if (!moveRoundTrips(host, moves, &callMs))
        return fail(QStringLiteral("a move was not done"), host);
    pinger.stop();
    note(QStringLiteral("%1 moves each way, %2 pings answered; the move calls took %3 ms at "
                        "the median, %4 ms at most")
                 .arg(moves)
                 .arg(pinger.answered())
                 .arg(median(callMs), 0, 'f', 1)
                 .arg(*std::max_element(callMs.cbegin(), callMs.cend()), 0, 'f', 1));
    print("terminal_busy_stream_stall_ms", streamOnly, "ms");
    print("terminal_move_window_stall_ms", pinger.longestMs(), "ms");
    return true;
}

// Numbers 1, 2, 3, ... on lines of their own: how many are missing or out of place, and the
// last one.
struct Count
{
    qint64 last = 0;
    qint64 lost = 0;
};

Count countLines(const QByteArray &log)
{
    Count count;
    for (QByteArray line : log.split('\n')) {
        // What is left standing after a carriage return: the shell ends its line editing with
        // one, right before the first number.
        line = line.trimmed();
        line = line.mid(line.lastIndexOf('\r') + 1);
        if (line.isEmpty() || !std::all_of(line.cbegin(), line.cend(), [](char c) {
                return c >= '0' && c <= '9';
            }))
            continue;
        const qint64 n = line.toLongLong();
        if (n != count.last + 1)
            count.lost += n > count.last ? n - count.last - 1 : 1;
        count.last = std::max(count.last, n);
    }
    return count;
}

bool measureMoveLoss(const XScreen &screen, const SshServer &ssh, const QString &home, int moves)
{
    WindowHost host;
    QString error;
    unsigned long window = 0;
    if (!host.start(screen, ssh, home, &error))
        return fail(error, host);
    if (!openSessions(host, 1, true, &window))
        return fail(QStringLiteral("the session did not connect"), host);
    host.send("log 0");
    const auto logLine = host.expect("log", 5000);
    const QString path = logLine ? QString::fromUtf8(logLine->mid(4)) : QString();
    if (path.isEmpty())
        return fail(QStringLiteral("the session has no log"), host);
    // Ended by a signal from here rather than Ctrl+C, which makes the remote terminal drop what
    // it still holds.
    const QString pidFile = home + QStringLiteral("/seq.pid");
    host.send(QStringLiteral("type 0 sh -c 'echo $$ > %1; exec seq 1 inf'").arg(pidFile).toUtf8());
    QFile log(path);
    const QDeadlineTimer flowing(20000);
    while (QFileInfo(path).size() < (1 << 20) && !flowing.hasExpired())
        QThread::msleep(20);
    const qint64 before = QFileInfo(path).size();
    QList<double> callMs;
    if (!moveRoundTrips(host, moves, &callMs))
        return fail(QStringLiteral("a move was not done"), host);
    const qint64 during = QFileInfo(path).size() - before;
    QFile pid(pidFile);
    const qint64 seqPid = pid.open(QIODevice::ReadOnly) ? pid.readAll().trimmed().toLongLong() : 0;
    if (seqPid <= 0 || ::kill(pid_t(seqPid), SIGTERM) != 0)
        return fail(QStringLiteral("the stream's process is not there to end"), host);
    host.send("type 0 echo stream-$((6*7))-ended");
    const QDeadlineTimer ended(60000);
    QByteArray content;
    while (!ended.hasExpired()) {
        if (log.open(QIODevice::ReadOnly)) {
            content = log.readAll();
            log.close();
        }
        if (content.contains("stream-42-ended"))
            break;
        QThread::msleep(50);
    }
    if (!content.contains("stream-42-ended"))
        return fail(QStringLiteral("the stream did not end in the log"), host);
    const Count count = countLines(content);
    note(QStringLiteral("%1 MB of numbers went through the terminal during %2 moves each way, "
                        "%3 lines in all")
                 .arg(double(during) / 1e6, 0, 'f', 1)
                 .arg(moves)
                 .arg(count.last));
    std::printf("terminal_move_window_lost_lines: %lld lines\n",
                static_cast<long long>(count.lost));
    std::fflush(stdout);
    return true;
}

// A terminal's place on the screen, and the rows of it a key's echo changes.
struct Watched
{
    unsigned long window = 0;
    QRect area;
    QRect band;
};

// Keys typed through XTest into one of 20 broadcasting terminals; the times until each
// terminal showed the echo, read off the screen where it is on screen and from the window's
// process for the others. In tabs, the terminal typed into is the only one on screen; spread,
// each has a window of its own beside the others.
bool measureBroadcast(const XScreen &screen, const SshServer &ssh, const QString &home, int keys,
                      bool spread)
{
    WindowHost host;
    QString error;
    unsigned long window = 0;
    if (!host.start(screen, ssh, home, &error))
        return fail(error, host);
    if (!openSessions(host, kBroadcastSessions, false, &window))
        return fail(QStringLiteral("not all %1 sessions connected").arg(kBroadcastSessions), host);
    const QString ready = home + QStringLiteral("/ready-");
    for (int i = 0; i < kBroadcastSessions; ++i) {
        host.send(QStringLiteral("type %1 touch %2%1; exec cat")
                          .arg(QString::number(i), ready)
                          .toUtf8());
        host.expect("typed", 5000);
    }
    const QDeadlineTimer started(30000);
    const auto allReady = [&] {
        for (int i = 0; i < kBroadcastSessions; ++i)
            if (!QFileInfo::exists(ready + QString::number(i)))
                return false;
        return true;
    };
    while (!allReady() && !started.hasExpired())
        QThread::msleep(20);
    if (!allReady()) {
        for (int i = 0; i < kBroadcastSessions; ++i) {
            if (QFileInfo::exists(ready + QString::number(i)))
                continue;
            host.send("screen " + QByteArray::number(i));
            host.expect("screen", 5000);
            std::fprintf(stderr, "session %d shows:\n", i);
            while (const auto shownLine = host.line(5000)) {
                if (*shownLine == "end")
                    break;
                std::fprintf(stderr, "  %s\n", shownLine->constData());
            }
            break;
        }
        return fail(QStringLiteral("cat did not start in every session"), host);
    }
    host.send("broadcast");
    const auto members = host.expect("broadcasting", 5000);
    if (!members || words(*members).value(1).toInt() != kBroadcastSessions)
        return fail(QStringLiteral("the broadcast does not reach all %1 terminals")
                            .arg(kBroadcastSessions),
                    host);
    if (spread) {
        host.send("spread");
        if (!host.expect("spread", 30000))
            return fail(QStringLiteral("the sessions did not go to windows of their own"), host);
    }
    // The last one opened is the tab on screen in the main window.
    const int typedInto = kBroadcastSessions - 1;
    QMap<int, Watched> watched;
    for (int i = spread ? 0 : typedInto; i < kBroadcastSessions; ++i) {
        host.send("terminal " + QByteArray::number(i));
        const auto where = host.expect("terminal", 5000);
        const QList<QByteArray> place = where ? words(*where) : QList<QByteArray>();
        if (place.size() != 6)
            return fail(QStringLiteral("terminal %1 is not on screen").arg(i), host);
        watched[i].window = place.at(1).toULong();
        watched[i].area = QRect(place.at(2).toInt(), place.at(3).toInt(), place.at(4).toInt(),
                                place.at(5).toInt());
    }
    screen.focus(watched.value(typedInto).window);
    host.send("focus " + QByteArray::number(typedInto));
    host.expect("focused", 5000);
    QThread::msleep(300);

    // The first key shows which rows of each terminal its echo changes; later keys are watched
    // there.
    QMap<int, QByteArray> before;
    for (auto it = watched.cbegin(); it != watched.cend(); ++it)
        before[it.key()] = screen.grab(it->window, it->area);
    host.send("watch x");
    host.expect("watching", 5000);
    screen.typeCharacter('x');
    if (!host.expect("echoed", 5000))
        return fail(QStringLiteral("the first key was not echoed"), host);
    QThread::msleep(300);
    for (auto it = watched.begin(); it != watched.end(); ++it) {
        const QByteArray echoed = screen.grab(it->window, it->area);
        const QByteArray &earlier = before.value(it.key());
        const qsizetype stride = echoed.size() / std::max(1, it->area.height());
        int firstRow = -1;
        int lastRow = -1;
        for (int y = 0; y < it->area.height() && stride > 0; ++y) {
            if (earlier.mid(y * stride, stride) != echoed.mid(y * stride, stride)) {
                firstRow = firstRow < 0 ? y : firstRow;
                lastRow = y;
            }
        }
        if (firstRow < 0)
            return fail(QStringLiteral("no echo found on screen in terminal %1").arg(it.key()),
                        host);
        it->band = QRect(it->area.x(), it->area.y() + firstRow, it->area.width(),
                         lastRow - firstRow + 1);
    }
    host.send("erased");
    screen.typeCharacter('\b');
    host.expect("erased", 5000);
    QThread::msleep(300);

    QList<double> worst;
    QList<double> middle;
    QList<double> sweeps;
    double slowest = 0;
    QRandomGenerator random(7);
    for (int k = 0; k < keys; ++k) {
        // The gaps of a quick typist.
        QThread::msleep(60 + random.bounded(60));
        const char key = char('a' + k % 26);
        host.send(QByteArray("watch ") + key);
        if (!host.expect("watching", 5000))
            return fail(QStringLiteral("the window did not watch key %1").arg(k + 1), host);
        for (auto it = watched.cbegin(); it != watched.cend(); ++it)
            before[it.key()] = screen.grab(it->window, it->band);
        const qint64 pressed = monotonicNs();
        if (!screen.typeCharacter(key))
            return fail(QStringLiteral("XTest cannot type %1").arg(key), host);
        QMap<int, double> onScreen;
        const QDeadlineTimer seen(3000);
        int sweepCount = 0;
        while (onScreen.size() < watched.size() && !seen.hasExpired()) {
            for (auto it = watched.cbegin(); it != watched.cend(); ++it) {
                if (!onScreen.contains(it.key())
                    && screen.grab(it->window, it->band) != before.value(it.key()))
                    onScreen[it.key()] = double(monotonicNs() - pressed) / 1e6;
            }
            ++sweepCount;
        }
        if (onScreen.size() < watched.size())
            return fail(QStringLiteral("key %1 was not echoed on screen").arg(k + 1), host);
        sweeps << double(monotonicNs() - pressed) / 1e6 / sweepCount;
        QList<double> times(kBroadcastSessions, -1);
        while (const auto next = host.line(5000)) {
            const QList<QByteArray> parts = words(*next);
            if (parts.value(0) == "echo" && parts.size() == 3)
                times[parts.at(1).toInt() % kBroadcastSessions]
                        = double(parts.at(2).toLongLong() - pressed) / 1e6;
            else if (parts.value(0) == "echoed")
                break;
        }
        for (auto it = onScreen.cbegin(); it != onScreen.cend(); ++it)
            times[it.key()] = it.value();
        if (std::any_of(times.cbegin(), times.cend(), [](double t) { return t < 0; }))
            return fail(QStringLiteral("key %1 was not echoed everywhere").arg(k + 1), host);
        const double keyWorst = *std::max_element(times.cbegin(), times.cend());
        worst << keyWorst;
        middle << median(times);
        slowest = std::max(slowest, keyWorst);
        host.send("erased");
        if (!screen.typeCharacter('\b') || !host.expect("erased", 5000))
            return fail(QStringLiteral("key %1 was not erased").arg(k + 1), host);
    }
    const QByteArray prefix = spread ? "broadcast_20" : "broadcast_20_tabs";
    if (spread)
        note(QStringLiteral("%1 keys into one of %2 terminals in windows side by side, every "
                            "echo read off the screen (one look at all of them every %3 ms)")
                     .arg(keys)
                     .arg(kBroadcastSessions)
                     .arg(median(sweeps), 0, 'f', 2));
    else
        note(QStringLiteral("%1 keys into one of %2 terminals in tabs: the shown one's echo read "
                            "off the screen, the %3 others' from their cells in the window's "
                            "process, as they are not on screen")
                     .arg(keys)
                     .arg(kBroadcastSessions)
                     .arg(kBroadcastSessions - 1));
    print(prefix + "_echo_worst_ms", median(worst), "ms");
    print(prefix + "_echo_median_ms", median(middle), "ms");
    print(prefix + "_echo_max_ms", slowest, "ms");
    return true;
}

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
    const int moves = intOption(arguments, QStringLiteral("--moves"), 5);
    const int keys = intOption(arguments, QStringLiteral("--keys"), 30);
    const qsizetype onlyAt = arguments.indexOf(QStringLiteral("--only"));
    const QString only = onlyAt > 0 ? arguments.value(onlyAt + 1) : QString();

    QTemporaryDir directory;
    XScreen screen;
    SshServer ssh;
    QString error;
    // Twenty clients log in at once; sshd's default refuses some of them.
    ssh.setServerOptions({QStringLiteral("MaxStartups=100")});
    if (!directory.isValid() || !screen.start(&error) || !ssh.start(&error)) {
        std::fprintf(stderr, "set-up failed: %s\n", qPrintable(error));
        return 1;
    }
    ssh.trustHostKey();
    QProcess version;
    version.start(QStringLiteral("/usr/bin/ssh"), {QStringLiteral("-V")});
    version.waitForFinished(5000);
    note(QStringLiteral("display %1, sshd on 127.0.0.1:%2, %3")
                 .arg(screen.display())
                 .arg(ssh.port())
                 .arg(QString::fromLocal8Bit(version.readAllStandardError()).trimmed()));

    const auto home = [&directory](const char *name) {
        const QString path = directory.filePath(QLatin1String(name));
        QDir().mkpath(path);
        return path;
    };
    bool ok = true;
    if (only.isEmpty() || only == QLatin1String("move")) {
        ok = measureMoveStall(screen, ssh, home("stall"), moves) && ok;
        ok = measureMoveLoss(screen, ssh, home("loss"), moves) && ok;
    }
    if (only.isEmpty() || only == QLatin1String("broadcast")) {
        ok = measureBroadcast(screen, ssh, home("broadcast-windows"), keys, true) && ok;
        ok = measureBroadcast(screen, ssh, home("broadcast-tabs"), keys, false) && ok;
    }
    ssh.stop();
    screen.stop();
    return ok ? 0 : 1;
}
