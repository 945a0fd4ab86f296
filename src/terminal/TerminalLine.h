#pragma once

#include <QHash>
#include <QString>

#include <algorithm>
#include <cstdint>
#include <vector>

// Compact storage of one cell: colours stay symbolic (default, palette index or RGB) so that a
// theme change repaints history too.
struct StoredCell
{
    enum Attribute : uint16_t {
        Bold = 1 << 0,
        Italic = 1 << 1,
        Underline = 1 << 2,
        Blink = 1 << 3,
        Reverse = 1 << 4,
        Strike = 1 << 5,
        WideLeft = 1 << 6,
        WideRight = 1 << 7,
    };
    static constexpr uint32_t DefaultColor = 0;
    static constexpr uint32_t IndexedColor = 1u << 24;
    static constexpr uint32_t RgbColor = 2u << 24;
    static constexpr uint32_t ColorKindMask = 0xffu << 24;

    char32_t ch = 0;
    uint32_t fg = DefaultColor;
    uint32_t bg = DefaultColor;
    uint16_t attrs = 0;
    // Hyperlink announced by the program (OSC 8), an index into the surface's link table;
    // 0 for none. Fits the padding after attrs.
    uint16_t link = 0;

    bool operator==(const StoredCell &) const = default;
};

// One row of cells; combining marks are rare, so they live beside the cells keyed by column.
// Cells from `extent` on are known to be default blanks, so that clearing or copying a short
// line costs only its written part.
struct TerminalLine
{
    std::vector<StoredCell> cells;
    QHash<int, QString> marks;
    int extent = 0;

    void reset(int columns, const StoredCell &blank)
    {
        if (blank == StoredCell() && cells.size() == size_t(columns)) {
            std::fill(cells.begin(), cells.begin() + extent, blank);
            extent = 0;
        } else {
            cells.assign(size_t(columns), blank);
            extent = blank == StoredCell() ? 0 : columns;
        }
        if (!marks.isEmpty())
            marks.clear();
    }
    void fill(int from, int to, const StoredCell &blank)
    {
        if (blank == StoredCell()) {
            const int last = std::min(to, extent);
            for (int c = from; c < last; ++c)
                cells[size_t(c)] = blank;
            if (to >= extent && from < extent)
                extent = from;
        } else {
            for (int c = from; c < to; ++c)
                cells[size_t(c)] = blank;
            extent = std::max(extent, to);
        }
        if (!marks.isEmpty()) {
            for (int c = from; c < to; ++c)
                marks.remove(c);
        }
    }
    void touch(int end) { extent = std::max(extent, end); }
};
