#pragma once

#include <string>

// Event lines on stdout, one call one line, safe from any thread (channel threads print too).
namespace EventLog {

void line(const std::string &text);
void error(const std::string &text);
std::string hex(unsigned value, int digits);

} // namespace EventLog
