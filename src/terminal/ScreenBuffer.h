#pragma once

#include "TerminalLine.h"

#include <functional>
#include <vector>

// The visible grid. Rows sit in a ring so that scrolling the whole screen, by far the most
// common operation under a flood of output, moves no cells.
class ScreenBuffer
{
public:
    using LineSink = std::function<void(const TerminalLine &)>;

    void resize(int rows, int columns, const StoredCell &blank);
    int rows() const { return m_rows; }
    int columns() const { return m_columns; }

    TerminalLine &line(int row) { return m_lines[index(row)]; }
    const TerminalLine &line(int row) const { return m_lines[index(row)]; }

    // Full-width scroll of rows [top, bottom): positive moves content up. Lines leaving the
    // top of the screen go to the sink first.
    void scrollRows(int top, int bottom, int count, const StoredCell &blank,
                    const LineSink &leaving);
    void clear(const StoredCell &blank);
    // Takes a line in at the top, pushing the others down and dropping the last row.
    void prependLine(TerminalLine line, const StoredCell &blank);
    // Removes the top line, moving the others up, and adds a blank one at the bottom.
    TerminalLine takeFirstLine(const StoredCell &blank);

private:
    // Called for every character written: a compare is much cheaper than a division.
    size_t index(int row) const
    {
        const int i = m_top + row;
        return size_t(i >= m_rows ? i - m_rows : i);
    }
    void linearize();

    std::vector<TerminalLine> m_lines;
    int m_rows = 0;
    int m_columns = 0;
    int m_top = 0;
};
