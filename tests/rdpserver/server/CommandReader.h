#pragma once

#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

// Reads stdin lines on a thread of its own so that the protocol loop never blocks on it.
class CommandReader
{
public:
    CommandReader();

    std::optional<std::string> next();
    bool atEnd() const;

private:
    // Shared with the reading thread, which may outlive the reader while it blocks in read().
    struct Lines
    {
        std::mutex mutex;
        std::deque<std::string> queue;
        bool end = false;
    };

    static void run(const std::shared_ptr<Lines> &lines);

    std::shared_ptr<Lines> m_lines = std::make_shared<Lines>();
};
