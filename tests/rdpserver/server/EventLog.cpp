/*
 * Writes one event per line to standard output, holding a mutex across text, newline and flush so
 * that lines from different threads do not mix.
 */
#include "EventLog.h"

#include <cstdio>
#include <mutex>

namespace {

std::mutex &outputMutex()
{
    static std::mutex mutex;
    return mutex;
}

} // namespace

namespace EventLog {

void line(const std::string &text)
{
    const std::lock_guard lock(outputMutex());
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void error(const std::string &text)
{
    line("ERROR " + text);
}

// The digits are a minimum width: hex(1, 4) gives 0x0001.
std::string hex(unsigned value, int digits)
{
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "0x%0*x", digits, value);
    return buffer;
}

} // namespace EventLog
