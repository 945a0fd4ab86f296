/*
 * Waits on a thread of its own until it is disarmed or the time is up, and only in the second case
 * shuts the socket down.
 */
#include "SetupWatchdog.h"

#include "EventLog.h"

#include <sys/socket.h>

SetupWatchdog::SetupWatchdog(int socket, std::chrono::milliseconds timeout)
    : m_thread([this, socket, timeout] { run(socket, timeout); })
{ }

SetupWatchdog::~SetupWatchdog()
{
    // Wakes the thread first; the join would otherwise last until the timeout.
    disarm();
    m_thread.join();
}

void SetupWatchdog::disarm()
{
    const std::lock_guard lock(m_mutex);
    m_disarmed = true;
    m_changed.notify_all();
}

void SetupWatchdog::run(int socket, std::chrono::milliseconds timeout)
{
    std::unique_lock lock(m_mutex);
    if (m_changed.wait_for(lock, timeout, [this] { return m_disarmed; }))
        return;
    // Shutting down, not closing: the descriptor still belongs to the session.
    ::shutdown(socket, SHUT_RDWR);
    EventLog::error("connection setup timed out");
}
