/*
 * Matches one fixed four-byte sequence over successive blocks, with m_matched carrying the number
 * of bytes already seen from one call to the next. Outside a match, memchr() skips straight to the
 * next escape.
 */
#include "ScrollbackClearScanner.h"

#include <cstring>

namespace {

constexpr char kSequence[] = "\x1b[3J";
constexpr int kLength = 4;

} // namespace

qsizetype ScrollbackClearScanner::scan(const char *bytes, qsizetype length)
{
    qsizetype i = 0;
    while (i < length) {
        if (m_matched == 0) {
            const void *escape = std::memchr(bytes + i, 0x1b, size_t(length - i));
            if (!escape)
                return -1;
            i = static_cast<const char *>(escape) - bytes + 1;
            m_matched = 1;
            continue;
        }
        const char c = bytes[i];
        if (c == kSequence[m_matched]) {
            ++i;
            // The start may lie in an earlier block: after a block ending in ESC [, a block
            // starting with 3J returns 2.
            if (++m_matched == kLength) {
                m_matched = 0;
                return i;
            }
        } else {
            // The mismatching byte may itself start the sequence again.
            m_matched = 0;
        }
    }
    return -1;
}
