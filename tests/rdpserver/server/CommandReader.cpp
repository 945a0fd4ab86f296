#include "CommandReader.h"

#include <cerrno>
#include <thread>
#include <unistd.h>

CommandReader::CommandReader()
{
    // A blocking read cannot be interrupted portably, so the thread is left to end with the
    // process. It reads the descriptor, not std::cin: a stdio read holds the stream's lock while
    // it blocks, and exit() takes every stream's lock to flush it, so the server would never exit.
    std::thread([lines = m_lines] { run(lines); }).detach();
}

void CommandReader::run(const std::shared_ptr<Lines> &lines)
{
    std::string pending;
    char buffer[4096];
    for (;;) {
        const ssize_t count = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            break;
        pending.append(buffer, size_t(count));
        size_t start = 0;
        const std::lock_guard lock(lines->mutex);
        for (size_t end; (end = pending.find('\n', start)) != std::string::npos; start = end + 1)
            lines->queue.push_back(pending.substr(start, end - start));
        pending.erase(0, start);
    }
    const std::lock_guard lock(lines->mutex);
    // Like std::getline, a last line without a newline still counts.
    if (!pending.empty())
        lines->queue.push_back(pending);
    lines->end = true;
}

std::optional<std::string> CommandReader::next()
{
    const std::lock_guard lock(m_lines->mutex);
    if (m_lines->queue.empty())
        return std::nullopt;
    std::string line = std::move(m_lines->queue.front());
    m_lines->queue.pop_front();
    return line;
}

bool CommandReader::atEnd() const
{
    const std::lock_guard lock(m_lines->mutex);
    return m_lines->end && m_lines->queue.empty();
}
