#include "SshLogFollower.h"

#include "SshLog.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Room for a burst of ssh's log while the GUI is busy; ssh waits when the pipe is full.
constexpr int pipeBytes = 1024 * 1024;
// A runaway log is not read in one go; the rest comes with the next turn of the event loop.
constexpr qsizetype maxReadBytes = 256 * 1024;
// What is read at the end of a run that ssh, still alive, keeps writing to.
constexpr qsizetype maxRestBytes = 4 * 1024 * 1024;

} // namespace

SshLogFollower::SshLogFollower(QObject *parent)
    : QObject(parent)
{ }

SshLogFollower::~SshLogFollower()
{
    closePipe();
}

// ssh closes every descriptor it inherits beyond standard error before it reads its options,
// so it opens our end of the pipe by name instead, through this process's descriptor table.
QString SshLogFollower::path() const
{
    if (m_writeFd < 0)
        return {};
    return QStringLiteral("/proc/%1/fd/%2").arg(QCoreApplication::applicationPid()).arg(m_writeFd);
}

bool SshLogFollower::start()
{
    closePipe();
    m_sequence = SshLogSequence();
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        qCWarning(lcSsh) << "no pipe for ssh's log:" << strerror(errno);
        return false;
    }
    m_readFd = fds[0];
    m_writeFd = fds[1];
    ::fcntl(m_readFd, F_SETFL, ::fcntl(m_readFd, F_GETFL) | O_NONBLOCK);
    // Only a larger buffer than the default; a smaller one still works.
    ::fcntl(m_readFd, F_SETPIPE_SZ, pipeBytes);
    m_notifier = new QSocketNotifier(m_readFd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &SshLogFollower::readAvailable);
    return true;
}

void SshLogFollower::finish()
{
    if (m_readFd < 0)
        return;
    // ssh, gone or not, has left all it wrote in the pipe. Our writing end stays open until the
    // next run: an ssh told to go may not have opened its log yet, and must not find another
    // file under the number.
    QByteArray rest;
    char buffer[16 * 1024];
    while (rest.size() < maxRestBytes) {
        const ssize_t n = ::read(m_readFd, buffer, sizeof buffer);
        if (n > 0)
            rest.append(buffer, n);
        else if (n == 0 || errno != EINTR)
            break;
    }
    closeReader();
    QList<SshLogLine> lines = m_sequence.read(rest);
    lines += m_sequence.finish();
    emitLines(lines);
}

void SshLogFollower::readAvailable()
{
    QByteArray bytes;
    char buffer[16 * 1024];
    while (m_readFd >= 0 && bytes.size() < maxReadBytes) {
        const ssize_t n = ::read(m_readFd, buffer, sizeof buffer);
        if (n > 0)
            bytes.append(buffer, n);
        else if (n == 0 || errno != EINTR)
            break;
    }
    if (!bytes.isEmpty())
        emitLines(m_sequence.read(bytes));
}

void SshLogFollower::emitLines(const QList<SshLogLine> &lines)
{
    for (const SshLogLine &line : lines)
        Q_EMIT lineRead(line);
}

void SshLogFollower::closeReader()
{
    delete m_notifier;
    m_notifier = nullptr;
    if (m_readFd >= 0)
        ::close(m_readFd);
    m_readFd = -1;
}

void SshLogFollower::closePipe()
{
    closeReader();
    if (m_writeFd >= 0)
        ::close(m_writeFd);
    m_writeFd = -1;
}
