// Differential target: the output filter's state machine and libvterm's own parser read the same
// bytes; any disagreement about where a sequence starts or ends, or what it is, aborts, and so
// does filter output that would carry a string or an over-long sequence to libvterm.
#include "ParserComparison.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string input(reinterpret_cast<const char *>(data), size);
    std::string problem = ParserComparison::firstDisagreement(input);
    // The first byte picks the piece size, so that sequences split over writes are covered.
    if (problem.empty() && size > 0)
        problem = ParserComparison::filteredOutputProblem(input, size_t(data[0] % 64) + 1);
    if (!problem.empty()) {
        std::fprintf(stderr, "%s\n", problem.c_str());
        std::abort();
    }
    return 0;
}
