#pragma once

#include <QHash>
#include <QString>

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

    bool operator==(const StoredCell &) const = default;
};

// One row of cells; combining marks are rare, so they live beside the cells keyed by column.
struct TerminalLine
{
    std::vector<StoredCell> cells;
    QHash<int, QString> marks;

    void reset(int columns, const StoredCell &blank)
    {
        cells.assign(size_t(columns), blank);
        marks.clear();
    }
    void fill(int from, int to, const StoredCell &blank)
    {
        for (int c = from; c < to; ++c) {
            cells[size_t(c)] = blank;
            marks.remove(c);
        }
    }
};
