/*
 * Starts a program through a double fork: the child forks a grandchild and exits at once, and the
 * grandchild becomes the program. The path and arguments are prepared before the first fork, and
 * the caller then waits only for the short-lived child. That child's exit status tells whether the
 * second fork worked, not how the exec went.
 */
#include "DetachedProgram.h"

#include "ChildDescriptors.h"

#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

bool DetachedProgram::start(const QString &program, const QStringList &arguments, QString *error)
{
    const QString executable = program.contains(QLatin1Char('/'))
            ? (QFileInfo(program).isExecutable() ? program : QString())
            : QStandardPaths::findExecutable(program);
    if (executable.isEmpty()) {
        if (error)
            *error = QStringLiteral("Program not found: %1").arg(program);
        return false;
    }
    // Everything the child needs is built before fork: after it only async-signal-safe calls.
    const QByteArray path = QFile::encodeName(executable);
    std::vector<QByteArray> storage {QFile::encodeName(program)};
    for (const QString &argument : arguments)
        storage.push_back(argument.toLocal8Bit());
    std::vector<char *> argv;
    // argv points into the byte arrays of storage, so storage must neither change nor go away
    // before the exec.
    for (QByteArray &argument : storage)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    const pid_t child = ::fork();
    if (child < 0) {
        if (error)
            *error = QStringLiteral("fork failed: %1").arg(QString::fromLocal8Bit(strerror(errno)));
        return false;
    }
    if (child == 0) {
        // The grandchild is nobody's child of ours: init reaps it.
        ::setsid();
        const pid_t grandchild = ::fork();
        if (grandchild != 0)
            ::_exit(grandchild < 0 ? 1 : 0);
        const int null = ::open("/dev/null", O_RDONLY);
        // When standard input was closed, open() may return 0 itself; the descriptor is then
        // already in place and must not be closed.
        if (null > STDIN_FILENO) {
            ::dup2(null, STDIN_FILENO);
            ::close(null);
        }
        // The signal mask and ignored signals survive an exec, so without this the program would
        // start with ours.
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        for (int sig : {SIGPIPE, SIGINT, SIGQUIT, SIGTERM, SIGCHLD, SIGHUP})
            ::signal(sig, SIG_DFL);
        ChildDescriptors::closeAtExec();
        ::execv(path.constData(), argv.data());
        ::_exit(127);
    }
    int status = 0;
    // A signal may interrupt the wait; stopping there would leave the child unreaped and its
    // status unread.
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) { }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
        return true;
    if (error)
        *error = QStringLiteral("Cannot start %1").arg(program);
    return false;
}
