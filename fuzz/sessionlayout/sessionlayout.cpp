// The layout of the session tabs as it comes back at start, from a settings file anyone may
// have edited: junk reads as nothing or as a layout within the limits of one the program writes
// (splits nested at most 8 deep, at most 256 sessions, every split of two or more, shares in
// range), and a layout written back reads back the same, in the same text. The same bytes also
// describe the tabs and splits of a window, sessions of no stored profile among them, as the
// window hands them over: the layout made of them is within the limits and reads back the same.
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

// The fuzzer's bytes one by one, and zeros after the last.
struct Bytes
{
    const uint8_t *data;
    size_t size;
    size_t at = 0;

    int next() { return at < size ? data[at++] : 0; }
};

// Sessions past this many are all tabs or panes of their own, so that the splits still open
// above them stay within the limit.
constexpr int kSplitSessions = kMostSessions - 3 * kDeepest;

SessionLayoutNode windowNode(Bytes &bytes, int depth, int &sessions)
{
    const int kind = bytes.next();
    SessionLayoutNode node;
    // Past the last byte, only tabs and panes of their own.
    if (kind % 3 != 1 || depth >= kDeepest || sessions >= kSplitSessions) {
        ++sessions;
        // Negative: a quick connect, not stored.
        node.profileId = qint64(static_cast<int8_t>(bytes.next()));
        return node;
    }
    node.orientation = kind & 8 ? Qt::Vertical : Qt::Horizontal;
    const int count = 2 + bytes.next() % 3;
    for (int i = 0; i < count; ++i)
        node.children << windowNode(bytes, depth + 1, sessions);
    // A splitter's sizes, or fewer of them than parts.
    if (kind & 16)
        for (int i = (kind & 32) ? 1 : 0; i < count; ++i)
            node.sizes << 1 + bytes.next() * 257;
    return node;
}

void checkWindowLayout(const uint8_t *data, size_t size)
{
    Bytes bytes {data, size};
    SessionLayout layout;
    int sessions = 0;
    const int tabs = 1 + bytes.next() % 8;
    for (int i = 0; i < tabs; ++i)
        layout.addTab(windowNode(bytes, 0, sessions));
    layout.currentTab = bytes.next() % (layout.tabs.size() + 1) - 1;
    int kept = 0;
    for (const SessionLayoutNode &tab : layout.tabs)
        if (!withinLimits(tab, 0, kept))
            __builtin_trap();
    const std::optional<SessionLayout> read = SessionLayout::fromJson(layout.toJson());
    if (!read || *read != layout)
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray json(reinterpret_cast<const char *>(data), qsizetype(size));
    checkWindowLayout(data, size);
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
