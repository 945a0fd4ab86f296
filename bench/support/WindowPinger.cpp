/*
 * Measures how long a window's program takes to react by sending it pings and timing their return.
 * start() opens the X connection and hands it to a thread in run(), which has one ping out at a
 * time; stop() joins that thread before closing the connection. The mutex guards the stop flag,
 * while the times and the count are atomics that other threads can read during a run.
 */
#include "WindowPinger.h"

#include <X11/Xlib.h>

#include <algorithm>
#include <chrono>
#include <poll.h>

namespace {

qint64 nowNs()
{
    using namespace std::chrono;
    return duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count();
}

} // namespace

WindowPinger::WindowPinger(int gapMs)
    : m_gapMs(gapMs)
{ }

WindowPinger::~WindowPinger()
{
    stop();
}

bool WindowPinger::start(const QString &display, unsigned long window, QString *error)
{
    // Ends an earlier run first. Its longest wait and its count carry over into the new one.
    stop();
    m_connection = XOpenDisplay(display.toLatin1().constData());
    if (!m_connection) {
        *error = QStringLiteral("cannot connect to %1").arg(display);
        return false;
    }
    // Answers come back to the root window with either mask: Qt sends them as changes of the
    // root itself, the window-manager convention as changes of its children.
    XSelectInput(m_connection, DefaultRootWindow(m_connection),
                 StructureNotifyMask | SubstructureNotifyMask);
    XSync(m_connection, False);
    m_window = window;
    m_stopping = false;
    // From here until the join in stop(), only the thread touches the connection.
    m_thread = std::thread([this] { run(); });
    return true;
}

void WindowPinger::stop()
{
    if (m_thread.joinable()) {
        {
            // Released before the join, because run() needs the mutex to see the flag and leave.
            std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_wake.notify_all();
        m_thread.join();
        // What was outstanding is kept, as longestMs() would have said it.
        if (const qint64 sent = m_sentAt.exchange(0))
            m_longest = std::max(m_longest.load(), nowNs() - sent);
    }
    if (m_connection) {
        XCloseDisplay(m_connection);
        m_connection = nullptr;
    }
}

double WindowPinger::longestMs() const
{
    // Loaded once, as the thread may set it to 0 between the test and the subtraction.
    const qint64 sent = m_sentAt.load();
    const qint64 outstanding = sent ? nowNs() - sent : 0;
    return double(std::max(m_longest.load(), outstanding)) / 1e6;
}

void WindowPinger::reset()
{
    // A ping that is out at this moment still counts with its whole wait, including the part
    // before the reset.
    m_longest = 0;
}

void WindowPinger::run()
{
    const Atom protocols = XInternAtom(m_connection, "WM_PROTOCOLS", False);
    const Atom ping = XInternAtom(m_connection, "_NET_WM_PING", False);
    const int fd = ConnectionNumber(m_connection);
    long serial = 0;
    std::unique_lock lock(m_mutex);
    while (!m_stopping) {
        XEvent event {};
        event.xclient.type = ClientMessage;
        event.xclient.window = m_window;
        event.xclient.message_type = protocols;
        event.xclient.format = 32;
        event.xclient.data.l[0] = long(ping);
        // Where a window manager puts a server time: the answer carries it back unchanged.
        event.xclient.data.l[1] = ++serial;
        event.xclient.data.l[2] = long(m_window);
        XSendEvent(m_connection, m_window, False, NoEventMask, &event);
        XFlush(m_connection);
        m_sentAt = nowNs();
        bool answered = false;
        while (!answered && !m_stopping) {
            while (!answered && XPending(m_connection)) {
                XEvent reply;
                XNextEvent(m_connection, &reply);
                // The root window's mask brings other events too; they are read and dropped here.
                // The serial ties the answer to this very ping.
                answered = reply.type == ClientMessage && reply.xclient.message_type == protocols
                        && reply.xclient.data.l[0] == long(ping)
                        && reply.xclient.data.l[1] == serial;
            }
            if (answered)
                break;
            lock.unlock();
            pollfd readable {fd, POLLIN, 0};
            // Returns as soon as data arrives, so the 5 ms don't coarsen the result; they bound
            // how long a stop goes unnoticed. The mutex is free meanwhile so that stop() can set
            // the flag.
            poll(&readable, 1, 5);
            lock.lock();
        }
        // Stopped with a ping still out: m_sentAt stays set, and stop() adds that wait.
        if (!answered)
            break;
        const qint64 sent = m_sentAt.exchange(0);
        m_longest = std::max(m_longest.load(), nowNs() - sent);
        ++m_answered;
        m_wake.wait_for(lock, std::chrono::milliseconds(m_gapMs), [this] { return m_stopping; });
    }
}
