/*
 * Runs a program on a pseudo terminal and moves bytes between it and the GUI thread. start() forks
 * and waits until the child has either begun the program or sent back an errno, and then sets up
 * the reader, the notifiers and the poll timer. Output goes from PtyReader through drain() to
 * dataReceived; input goes from write() through m_pendingWrite and onWritable() to the master. Two
 * paths lead to finish(): drain() at the end of output, and pollChild() once the child is gone and
 * the terminal quiet. Both call reap() first, because it records the exit code that finish()
 * emits.
 */
#include "PtyProcess.h"

#include "ChildDescriptors.h"
#include "PtyReader.h"
#include "TerminalLogging.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QTimer>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

namespace {

// Output reaches the emulation in pieces of at most this size, and for at most the time
// budget per turn of the event loop, so a flood never keeps the GUI from painting.
constexpr qsizetype kDeliverChunk = 64 * 1024;
// Checked only after a chunk was delivered, so a turn can overrun by the time receivers spend on
// one chunk.
constexpr qint64 kDrainBudgetMs = 8;
// Input the program does not read is kept up to this size, then dropped.
constexpr qsizetype kMaxPendingWrite = 4 * 1024 * 1024;
constexpr int kChildPollMs = 50;
// With a grandchild holding the terminal open, finished comes at the first poll that finds 200 ms
// without output.
constexpr qint64 kQuietMs = 200;
constexpr int kKillGraceMs = 1000;

// A name with a slash is a path and is tested as it stands. A bare name is looked up in the PATH
// the child will get; this process's own counts only when that environment has none. An empty
// result means not found.
QString resolveProgram(const QString &program, const QProcessEnvironment &environment)
{
    if (program.contains(QLatin1Char('/'))) {
        const QFileInfo info(program);
        return info.isFile() && info.isExecutable() ? program : QString();
    }
    const QString path = environment.contains(QStringLiteral("PATH"))
            ? environment.value(QStringLiteral("PATH"))
            : QProcessEnvironment::systemEnvironment().value(QStringLiteral("PATH"));
    return QStandardPaths::findExecutable(program,
                                          path.split(QLatin1Char(':'), Qt::SkipEmptyParts));
}

void setWindowSize(int fd, int rows, int columns)
{
    struct winsize size = {};
    // Clamped because a size of 0 tells programs that the dimension is unknown.
    size.ws_row = static_cast<unsigned short>(std::max(1, rows));
    size.ws_col = static_cast<unsigned short>(std::max(1, columns));
    ::ioctl(fd, TIOCSWINSZ, &size);
}

} // namespace

PtyProcess::PtyProcess(QObject *parent)
    : QObject(parent)
{ }

PtyProcess::~PtyProcess()
{
    // Once reaped, the pid may already belong to another process.
    if (m_pid > 0 && !m_reaped) {
        ::kill(pid_t(m_pid), SIGKILL);
        // Without this wait the killed child would stay behind as a zombie. No finished is emitted
        // on this path.
        int status = 0;
        ::waitpid(pid_t(m_pid), &status, 0);
    }
    closeMaster();
}

void PtyProcess::setProgram(const QString &program)
{
    m_program = program;
}

void PtyProcess::setArguments(const QStringList &arguments)
{
    m_arguments = arguments;
}

void PtyProcess::setProcessEnvironment(const QProcessEnvironment &environment)
{
    m_environment = environment;
}

void PtyProcess::setWorkingDirectory(const QString &directory)
{
    m_workingDirectory = directory;
}

bool PtyProcess::start(int rows, int columns)
{
    if (startProgram(rows, columns)) {
        qCDebug(lcTerminal) << "started" << m_program << "as pid" << m_pid;
        return true;
    }
    qCWarning(lcTerminal).noquote() << m_errorString;
    return false;
}

bool PtyProcess::startProgram(int rows, int columns)
{
    m_errorString.clear();
    // m_pid stays set until finish() has run, so a child that was reaped while its output is still
    // being delivered counts as running.
    if (m_pid > 0) {
        m_errorString = QStringLiteral("A program is already running");
        return false;
    }
    QProcessEnvironment environment
            = m_environment.isEmpty() ? QProcessEnvironment::systemEnvironment() : m_environment;
    if (!environment.contains(QStringLiteral("TERM")))
        environment.insert(QStringLiteral("TERM"), QStringLiteral("xterm-256color"));

    const QString executable = resolveProgram(m_program, environment);
    if (m_program.isEmpty() || executable.isEmpty()) {
        m_errorString = QStringLiteral("Program not found: %1").arg(m_program);
        return false;
    }

    // Everything the child needs is built before fork: after it only async-signal-safe calls.
    std::vector<QByteArray> argStorage;
    // The program sees its name as the caller gave it, not the resolved path: for "ls", argv[0] is
    // "ls" even if the file run is /usr/bin/ls.
    argStorage.push_back(QFile::encodeName(m_program));
    for (const QString &argument : std::as_const(m_arguments))
        argStorage.push_back(argument.toLocal8Bit());
    // These pointers lead into argStorage, which must stay alive and unchanged until the exec. The
    // null pointer at the end is how execve finds the length.
    std::vector<char *> argv;
    for (QByteArray &a : argStorage)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<QByteArray> envStorage;
    for (const QString &entry : environment.toStringList())
        envStorage.push_back(entry.toLocal8Bit());
    std::vector<char *> envp;
    for (QByteArray &e : envStorage)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    const QByteArray path = QFile::encodeName(executable);
    const QByteArray directory = QFile::encodeName(m_workingDirectory);

    // Tells a failed start from a good one. Both ends are close-on-exec, so a successful exec
    // gives the parent end of file without a byte, while a failed chdir or execve sends its errno
    // as one int.
    int errorPipe[2];
    if (::pipe2(errorPipe, O_CLOEXEC) != 0) {
        m_errorString
                = QStringLiteral("pipe failed: %1").arg(QString::fromLocal8Bit(strerror(errno)));
        return false;
    }

    // Passed to forkpty so that the size is right before the program first asks for it.
    struct winsize size = {};
    size.ws_row = static_cast<unsigned short>(std::max(1, rows));
    size.ws_col = static_cast<unsigned short>(std::max(1, columns));
    int master = -1;
    const pid_t pid = ::forkpty(&master, nullptr, nullptr, &size);
    if (pid < 0) {
        m_errorString
                = QStringLiteral("forkpty failed: %1").arg(QString::fromLocal8Bit(strerror(errno)));
        ::close(errorPipe[0]);
        ::close(errorPipe[1]);
        return false;
    }
    if (pid == 0) {
        ::close(errorPipe[0]);
        // Blocked and ignored signals survive an exec. Without this reset, a SIGPIPE or SIGINT
        // ignored here would be ignored by the program as well.
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        for (int sig : {SIGPIPE, SIGINT, SIGQUIT, SIGTERM, SIGCHLD, SIGHUP})
            ::signal(sig, SIG_DFL);
        // The error pipe closes with the others, on a successful exec.
        ChildDescriptors::closeAtExec();
        int error = 0;
        // A missing directory fails the start instead of running the program somewhere else.
        if (!directory.isEmpty() && ::chdir(directory.constData()) != 0)
            error = errno;
        if (error == 0) {
            ::execve(path.constData(), argv.data(), envp.data());
            // Reached only when execve failed, as it does not return otherwise.
            error = errno;
        }
        [[maybe_unused]] const ssize_t written = ::write(errorPipe[1], &error, sizeof error);
        ::_exit(127);
    }

    ::close(errorPipe[1]);
    // Our write end had to be closed first, or this read would never see end of file. It holds
    // start() up until the child has run its exec or failed.
    int childError = 0;
    ssize_t got;
    do {
        got = ::read(errorPipe[0], &childError, sizeof childError);
    } while (got < 0 && errno == EINTR);
    ::close(errorPipe[0]);
    // The child is about to exit, so the wait is short. No member but the error text has changed
    // yet, and start() can be called again.
    if (got == ssize_t(sizeof childError)) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        ::close(master);
        m_errorString = QStringLiteral("Cannot run %1: %2")
                                .arg(m_program, QString::fromLocal8Bit(strerror(childError)));
        return false;
    }

    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
    ::fcntl(master, F_SETFD, FD_CLOEXEC);
    // The master is non-blocking by now: a full terminal ends onWritable() with EAGAIN instead of
    // freezing the GUI, and the reads in pollChild() stop when nothing is left.
    m_masterFd = master;
    m_pid = pid;
    m_reaped = false;
    m_pendingWrite.clear();

    m_reader = std::make_unique<PtyReader>(m_masterFd);
    if (!m_reader->start()) {
        // The program is already running here, so it has to be killed and collected by hand. The
        // caller learns of it from the return value, not from finished.
        m_errorString = QStringLiteral("Cannot start reading the terminal");
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
        m_pid = -1;
        closeMaster();
        return false;
    }
    m_readyNotifier = new QSocketNotifier(m_reader->readyFd(), QSocketNotifier::Read, this);
    connect(m_readyNotifier, &QSocketNotifier::activated, this, &PtyProcess::drain);
    m_writeNotifier = new QSocketNotifier(m_masterFd, QSocketNotifier::Write, this);
    // A terminal is writable nearly all the time, so an enabled notifier would fire on every turn
    // of the event loop. onWritable() turns it on only while bytes wait.
    m_writeNotifier->setEnabled(false);
    connect(m_writeNotifier, &QSocketNotifier::activated, this, &PtyProcess::onWritable);
    // A child can exit while a grandchild keeps the terminal open, so EIO alone is not enough.
    m_childTimer = new QTimer(this);
    m_childTimer->setInterval(kChildPollMs);
    connect(m_childTimer, &QTimer::timeout, this, &PtyProcess::pollChild);
    m_childTimer->start();
    return true;
}

void PtyProcess::drain()
{
    QElapsedTimer budget;
    budget.start();
    // Must come before take(). Once take() empties the buffer, the reader may signal again;
    // clearing readyFd() after that would erase the signal while m_notified stays set, and no
    // further one would come.
    if (m_reader)
        m_reader->acknowledge();
    while (m_reader) {
        bool atEnd = false;
        const QByteArray chunk = m_reader->take(kDeliverChunk, &atEnd);
        if (!chunk.isEmpty())
            Q_EMIT dataReceived(chunk);
        // A receiver may have spun an event loop in which the process finished.
        if (!m_reader)
            return;
        if (atEnd) {
            // The end of output can come just before the child can be reaped. The poll timer then
            // finishes, since isIdle() holds at the end.
            if (reap(false))
                finish();
            return;
        }
        if (chunk.isEmpty())
            return;
        // While bytes are left m_notified stays set and the reader does not signal, so drain() has
        // to wake itself.
        if (budget.elapsed() >= kDrainBudgetMs) {
            // More is waiting: let painting and input in first.
            m_reader->rearm();
            return;
        }
    }
}

void PtyProcess::pollChild()
{
    // Once the child is collected, reap() answers from m_reaped, so later ticks go straight on to
    // the quiet test.
    if (!reap(false))
        return;
    // The end of output normally follows the child's exit at once. A grandchild holding the
    // terminal open must not keep finished from coming, so a quiet terminal is enough.
    if (m_reader && !m_reader->isIdle(kQuietMs))
        return;
    if (m_reader) {
        // Joins the reader thread, which leaves this function as the only one reading the master.
        // Buffered bytes go out before those still in the kernel, which keeps the order.
        m_reader->stop();
        bool atEnd = false;
        for (QByteArray chunk = m_reader->take(kDeliverChunk, &atEnd); !chunk.isEmpty();
             chunk = m_reader->take(kDeliverChunk, &atEnd))
            Q_EMIT dataReceived(chunk);
    }
    QByteArray buffer;
    // The limit of 64 reads, at most 4 MiB, keeps a grandchild that writes on from holding the
    // loop forever. The descriptor is tested each time because a receiver may have led to
    // closeMaster().
    for (int i = 0; i < 64 && m_masterFd >= 0; ++i) {
        buffer.resize(kDeliverChunk);
        const ssize_t n = ::read(m_masterFd, buffer.data(), size_t(buffer.size()));
        if (n <= 0)
            break;
        buffer.resize(n);
        Q_EMIT dataReceived(buffer);
    }
    finish();
}

bool PtyProcess::reap(bool block)
{
    if (m_reaped)
        return true;
    if (m_pid <= 0)
        return false;
    int status = 0;
    pid_t result;
    do {
        result = ::waitpid(pid_t(m_pid), &status, block ? 0 : WNOHANG);
    } while (result < 0 && errno == EINTR);
    if (result == 0)
        return false;
    // Nothing is left to wait for, so the exit code is unknown. It still counts as reaped, or
    // finished would never come.
    if (result < 0) {
        m_exitCode = -1;
        m_exitStatus = 1;
    } else if (WIFEXITED(status)) {
        m_exitCode = WEXITSTATUS(status);
        m_exitStatus = 0;
    } else {
        // An exit with code 3 gives 3 and status 0; death by SIGKILL gives the signal number 9 and
        // status 1.
        m_exitCode = WIFSIGNALED(status) ? WTERMSIG(status) : -1;
        m_exitStatus = 1;
    }
    m_reaped = true;
    return true;
}

void PtyProcess::finish()
{
    if (m_pid <= 0)
        return;
    // Cleared before the signal, so a second call stops at the test above and a receiver can start
    // the next program from its slot.
    m_pid = -1;
    closeMaster();
    Q_EMIT finished(m_exitCode, m_exitStatus);
}

void PtyProcess::closeMaster()
{
    // Each notifier goes before the descriptor it watches is closed. Resetting the reader joins
    // its thread, which must happen before the master is closed, as the thread polls it.
    delete m_readyNotifier;
    m_readyNotifier = nullptr;
    m_reader.reset();
    delete m_writeNotifier;
    m_writeNotifier = nullptr;
    delete m_childTimer;
    m_childTimer = nullptr;
    // A pending kill timer must not outlive its program: it tests only m_pid and m_reaped and
    // would hit the next one started.
    delete m_killTimer;
    m_killTimer = nullptr;
    if (m_masterFd >= 0) {
        ::close(m_masterFd);
        m_masterFd = -1;
    }
    m_pendingWrite.clear();
}

qint64 PtyProcess::write(const QByteArray &bytes)
{
    if (m_masterFd < 0)
        return -1;
    // All or nothing: with 10 bytes of room left, a write of 20 is refused whole, so no half of a
    // key sequence is sent.
    if (m_pendingWrite.size() + bytes.size() > kMaxPendingWrite)
        return -1;
    // Queued even when the terminal could take it at once, so new bytes never overtake waiting
    // ones. The result counts bytes accepted, not bytes sent.
    m_pendingWrite.append(bytes);
    onWritable();
    return bytes.size();
}

void PtyProcess::onWritable()
{
    while (!m_pendingWrite.isEmpty() && m_masterFd >= 0) {
        const ssize_t n
                = ::write(m_masterFd, m_pendingWrite.constData(), size_t(m_pendingWrite.size()));
        if (n > 0) {
            m_pendingWrite.remove(0, n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;
        // Any other failure means the terminal takes no more input. Dropping the queue also turns
        // the notifier off below; the end itself is noticed by drain() or pollChild().
        m_pendingWrite.clear();
        break;
    }
    if (m_writeNotifier)
        m_writeNotifier->setEnabled(!m_pendingWrite.isEmpty());
}

void PtyProcess::resize(int rows, int columns)
{
    if (m_masterFd >= 0)
        setWindowSize(m_masterFd, rows, columns);
}

void PtyProcess::kill()
{
    if (m_pid <= 0 || m_reaped)
        return;
    ::kill(pid_t(m_pid), SIGHUP);
    ::kill(pid_t(m_pid), SIGTERM);
    if (!m_killTimer) {
        m_killTimer = new QTimer(this);
        m_killTimer->setSingleShot(true);
        connect(m_killTimer, &QTimer::timeout, this, [this] {
            // Tested again because the child may have been collected during the grace period.
            if (m_pid > 0 && !m_reaped) {
                qCDebug(lcTerminal) << "pid" << m_pid << "outlived its hangup; killing it";
                ::kill(pid_t(m_pid), SIGKILL);
            }
        });
    }
    // Starting a running timer sets it back, so SIGKILL is due 1000 ms after the latest call.
    m_killTimer->start(kKillGraceMs);
}
