#pragma once

#include <QByteArray>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

// Reads the terminal's master side on a thread of its own into a bounded buffer. The kernel
// passes pseudo terminal output on in pieces of a few KiB; a reader that stops to parse and
// paint stalls the writing program, so reading continues while the GUI thread works.
// readyFd() becomes readable when data or the end arrives while none was waiting, so the GUI
// thread watches it with a socket notifier and takes its turn in the event loop like any
// other source.
class PtyReader
{
public:
    static constexpr qsizetype maxBuffered = 1024 * 1024;

    explicit PtyReader(int fd);
    ~PtyReader();
    PtyReader(const PtyReader &) = delete;
    PtyReader &operator=(const PtyReader &) = delete;

    [[nodiscard]] bool start();
    void stop();

    int readyFd() const { return m_readyFd; }
    // Clears readyFd(); rearm() sets it again for data left behind.
    void acknowledge();
    void rearm();

    // Takes up to max bytes. atEnd is set once the other side has gone and nothing is left;
    // when the result leaves the buffer empty, the next arrival notifies again.
    QByteArray take(qsizetype max, bool *atEnd);
    // Whether the buffer is empty and either the end came or nothing arrived for a while.
    bool isIdle(qint64 milliseconds);

private:
    void run();
    // Sets readyFd() unless it is set already or there is nothing to take.
    void notifyOnce();

    // Opened before the reader thread starts and closed after it was joined: the thread polls
    // m_fd and m_wakeFd, the GUI thread waits on m_readyFd.
    int m_fd;
    int m_wakeFd = -1;
    int m_readyFd = -1;
    std::thread m_thread;
    // Guards every member below: the reader thread fills the buffer, the GUI thread takes from it.
    std::mutex m_mutex;
    std::condition_variable m_drained;
    std::deque<QByteArray> m_chunks;
    qsizetype m_buffered = 0;
    std::chrono::steady_clock::time_point m_lastData;
    bool m_notified = false;
    bool m_atEnd = false;
    bool m_stopping = false;
};
