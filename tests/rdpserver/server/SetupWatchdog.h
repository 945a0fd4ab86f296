#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

// The library's TLS and NLA handshakes block the session loop. A client that falls silent in
// the middle would hold the server, and its commands, for ever; this shuts such a socket down.
class SetupWatchdog
{
public:
    SetupWatchdog(int socket, std::chrono::milliseconds timeout);
    ~SetupWatchdog();
    SetupWatchdog(const SetupWatchdog &) = delete;
    SetupWatchdog &operator=(const SetupWatchdog &) = delete;

    void disarm();

private:
    void run(int socket, std::chrono::milliseconds timeout);

    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_disarmed = false;
    std::thread m_thread;
};
