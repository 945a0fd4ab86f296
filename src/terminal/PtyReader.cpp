#include "PtyReader.h"

#include <cerrno>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <optional>
#include <vector>

namespace {

constexpr size_t kReadSize = 64 * 1024;
// While output streams, a wake-up of the GUI thread for every piece the kernel passes on
// costs more than the piece: the notification waits until a batch has gathered or the
// stream has paused for a moment. Output after a pause, such as the echo of a key, goes
// out at once.
constexpr qsizetype kBatchSize = 32 * 1024;
constexpr auto kStreamingGap = std::chrono::milliseconds(2);
constexpr auto kMaxHold = std::chrono::milliseconds(1);

} // namespace

PtyReader::PtyReader(int fd)
    : m_fd(fd)
{ }

PtyReader::~PtyReader()
{
    stop();
    if (m_wakeFd >= 0)
        ::close(m_wakeFd);
    if (m_readyFd >= 0)
        ::close(m_readyFd);
}

void PtyReader::acknowledge()
{
    uint64_t count = 0;
    [[maybe_unused]] const ssize_t got = ::read(m_readyFd, &count, sizeof count);
}

void PtyReader::rearm()
{
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(m_readyFd, &one, sizeof one);
}

void PtyReader::notifyOnce()
{
    bool notify = false;
    {
        const std::lock_guard lock(m_mutex);
        notify = !m_notified && (!m_chunks.empty() || m_atEnd);
        m_notified = m_notified || notify;
    }
    if (notify)
        rearm();
}

bool PtyReader::start()
{
    m_wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    m_readyFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (m_wakeFd < 0 || m_readyFd < 0)
        return false;
    m_thread = std::thread([this] { run(); });
    return true;
}

void PtyReader::stop()
{
    if (!m_thread.joinable())
        return;
    {
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_drained.notify_all();
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(m_wakeFd, &one, sizeof one);
    m_thread.join();
}

QByteArray PtyReader::take(qsizetype max, bool *atEnd)
{
    QByteArray result;
    bool wake = false;
    {
        const std::lock_guard lock(m_mutex);
        while (!m_chunks.empty() && result.size() < max) {
            QByteArray &front = m_chunks.front();
            const qsizetype wanted = max - result.size();
            if (front.size() <= wanted) {
                result += front;
                m_chunks.pop_front();
            } else {
                result += front.left(wanted);
                front.remove(0, wanted);
            }
        }
        wake = m_buffered >= maxBuffered;
        m_buffered -= result.size();
        if (m_chunks.empty())
            m_notified = false;
        *atEnd = m_atEnd && m_chunks.empty();
    }
    if (wake)
        m_drained.notify_one();
    return result;
}

bool PtyReader::isIdle(qint64 milliseconds)
{
    const std::lock_guard lock(m_mutex);
    return m_chunks.empty()
            && (m_atEnd
                || std::chrono::steady_clock::now() - m_lastData
                        >= std::chrono::milliseconds(milliseconds));
}

void PtyReader::run()
{
    std::vector<char> buffer(kReadSize);
    // Set while a notification is held back, until this moment.
    std::optional<std::chrono::steady_clock::time_point> holdUntil;
    for (;;) {
        {
            std::unique_lock lock(m_mutex);
            // Past the limit the program waits for us, as it would for a slow terminal.
            m_drained.wait(lock, [this] { return m_stopping || m_buffered < maxBuffered; });
            if (m_stopping)
                return;
        }
        int timeout = -1;
        if (holdUntil) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(
                    *holdUntil - std::chrono::steady_clock::now());
            timeout = int(std::max<std::chrono::milliseconds::rep>(0, left.count()));
        }
        pollfd fds[2] = {{m_fd, POLLIN, 0}, {m_wakeFd, POLLIN, 0}};
        const int ready = ::poll(fds, 2, timeout);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready == 0) {
            holdUntil.reset();
            notifyOnce();
            continue;
        }
        if (ready > 0 && fds[1].revents)
            return;
        ssize_t n = -1;
        if (ready > 0) {
            n = ::read(m_fd, buffer.data(), buffer.size());
            if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK))
                continue;
        }
        bool hold = false;
        {
            const std::lock_guard lock(m_mutex);
            if (n > 0) {
                // Small reads are the rule under a flood; keep them in few chunks.
                if (!m_chunks.empty() && m_chunks.back().size() < qsizetype(kReadSize))
                    m_chunks.back().append(buffer.data(), n);
                else
                    m_chunks.emplace_back(buffer.data(), n);
                m_buffered += n;
                const auto now = std::chrono::steady_clock::now();
                const bool streaming = now - m_lastData < kStreamingGap;
                m_lastData = now;
                if (!m_notified && streaming && m_buffered < kBatchSize) {
                    if (!holdUntil)
                        holdUntil = now + kMaxHold;
                    hold = now < *holdUntil;
                }
            } else {
                // EIO or end of file: every holder of the other side has gone.
                m_atEnd = true;
            }
        }
        if (hold)
            continue;
        holdUntil.reset();
        notifyOnce();
        if (n <= 0)
            return;
    }
}
