#pragma once

#include <string>

// Feeds the same bytes to the output filter's sequence tracker and to libvterm's own parser and
// compares what each says happened, byte by byte: printed bytes, controls, escapes, control
// sequences and string ends.
namespace ParserComparison {

// Empty when both agree.
std::string firstDisagreement(const std::string &bytes);

// Runs the bytes through the output filter in pieces of the given size and reads what libvterm
// would get with the tracker: no string, no control sequence beyond the filter's limits, no C1
// control encoded as UTF-8. Empty when that holds.
std::string filteredOutputProblem(const std::string &bytes, size_t pieceSize);

} // namespace ParserComparison
