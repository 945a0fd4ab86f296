/*
 * Moves lines from standard input into a locked queue, so that another thread can take them
 * without waiting for input.
 */
#include "CommandReader.h"

#include <iostream>

// The thread member is declared last, so the mutex, queue and flag it uses already exist when it
// starts.
CommandReader::CommandReader()
    : m_thread([this] { run(); })
{ }

CommandReader::~CommandReader()
{
    // A blocking read cannot be interrupted portably; the process is about to exit anyway.
    m_thread.detach();
}

void CommandReader::run()
{
    std::string line;
    while (std::getline(std::cin, line)) {
        const std::lock_guard lock(m_mutex);
        m_lines.push_back(line);
    }
    const std::lock_guard lock(m_mutex);
    m_end = true;
}

std::optional<std::string> CommandReader::next()
{
    const std::lock_guard lock(m_mutex);
    if (m_lines.empty())
        return std::nullopt;
    std::string line = std::move(m_lines.front());
    m_lines.pop_front();
    return line;
}

// True only once input has ended and the queue is drained, so lines read before the end still get
// handled.
bool CommandReader::atEnd() const
{
    const std::lock_guard lock(m_mutex);
    return m_end && m_lines.empty();
}
