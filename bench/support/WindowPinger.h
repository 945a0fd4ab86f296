#pragma once

#include <QString>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

struct _XDisplay;

// Asks a window whether its program still answers, as a window manager does with _NET_WM_PING,
// from an X connection and a thread of its own, and keeps the longest wait for an answer. The
// next ping goes out shortly after each answer, so a stall is seen within that gap. The window
// must outlive the pinger.
class WindowPinger
{
public:
    explicit WindowPinger(int gapMs = 2);
    ~WindowPinger();
    WindowPinger(const WindowPinger &) = delete;
    WindowPinger &operator=(const WindowPinger &) = delete;

    // False, with the reason in error, when the display cannot be reached.
    bool start(const QString &display, unsigned long window, QString *error);
    void stop();

    // A ping still unanswered counts up to now.
    double longestMs() const;
    int answered() const { return m_answered.load(); }
    // Starts a new measurement; the count of answers goes on.
    void reset();

private:
    void run();

    int m_gapMs;
    _XDisplay *m_connection = nullptr;
    unsigned long m_window = 0;
    std::thread m_thread;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stopping = false;
    // Nanoseconds on the monotonic clock; 0 while no ping is out.
    std::atomic<qint64> m_sentAt {0};
    std::atomic<qint64> m_longest {0};
    std::atomic<int> m_answered {0};
};
