#pragma once

#include <string>

// Feeds the same bytes to the output filter's sequence tracker and to libvterm's own parser and
// compares what each says happened, byte by byte: printed bytes, controls, escapes, control
// sequences and string ends.
namespace ParserComparison {

// Empty when both agree.
std::string firstDisagreement(const std::string &bytes);

} // namespace ParserComparison
