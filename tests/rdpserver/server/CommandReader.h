#pragma once

#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

// Reads stdin lines on a thread of its own so that the protocol loop never blocks on it.
class CommandReader
{
public:
    CommandReader();
    ~CommandReader();

    std::optional<std::string> next();
    bool atEnd() const;

private:
    void run();

    mutable std::mutex m_mutex;
    std::deque<std::string> m_lines;
    bool m_end = false;
    std::thread m_thread;
};
