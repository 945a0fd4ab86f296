// The layout of the session tabs as it comes back at start, from a settings file anyone may
// have edited: junk reads as nothing or as a layout within the limits of one the program writes
// (splits nested at most 8 deep, at most 256 sessions, every split of two or more, shares in
// range), and a layout written back reads back the same, in the same text.
#include "SessionLayout.h"

#include <cstddef>
#include <cstdint>

namespace {

constexpr int kDeepest = 8;
constexpr int kMostSessions = 256;

// False when the node or one below it is beyond the limits; sessions counts the leaves.
bool withinLimits(const SessionLayoutNode &node, int depth, int &sessions)
{
    if (depth > kDeepest)
        return false;
    if (!node.isSplit())
        return node.profileId >= 0 && node.sizes.isEmpty() && ++sessions <= kMostSessions;
    if (node.profileId >= 0 || node.children.size() < 2
        || (!node.sizes.isEmpty() && node.sizes.size() != node.children.size()))
        return false;
    for (const int size : node.sizes)
        if (size < 1 || size > 1 << 16)
            return false;
    for (const SessionLayoutNode &child : node.children)
        if (!withinLimits(child, depth + 1, sessions))
            return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray json(reinterpret_cast<const char *>(data), qsizetype(size));
    const std::optional<SessionLayout> read = SessionLayout::fromJson(json);
    if (!read)
        return 0;
    int sessions = 0;
    for (const SessionLayoutNode &tab : read->tabs)
        if (!withinLimits(tab, 0, sessions))
            __builtin_trap();
    if (read->currentTab < -1 || read->currentTab >= read->tabs.size())
        __builtin_trap();
    const QByteArray written = read->toJson();
    const std::optional<SessionLayout> again = SessionLayout::fromJson(written);
    if (!again || *again != *read || again->toJson() != written)
        __builtin_trap();
    return 0;
}
