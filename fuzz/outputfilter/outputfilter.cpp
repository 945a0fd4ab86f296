// Differential target: the output filter's state machine and libvterm's own parser read the same
// bytes; any disagreement about where a sequence starts or ends, or what it is, aborts.
#include "ParserComparison.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string disagreement = ParserComparison::firstDisagreement(
            std::string(reinterpret_cast<const char *>(data), size));
    if (!disagreement.empty()) {
        std::fprintf(stderr, "%s\n", disagreement.c_str());
        std::abort();
    }
    return 0;
}
