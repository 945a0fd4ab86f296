/*
 * Keeps the rows as a ring: m_top is the slot that holds row 0, and line() turns a row number into
 * its slot. Whole-screen scrolls, prependLine() and takeFirstLine() step m_top and reuse the slot
 * that changes ends, while partial scrolls swap rows inside their region. resize() has to run
 * before prependLine() and takeFirstLine(), because it creates the rows and the non-zero m_rows
 * that their arithmetic divides by.
 */
#include "ScreenBuffer.h"

#include <algorithm>

void ScreenBuffer::linearize()
{
    if (m_top == 0 || m_lines.empty())
        return;
    std::rotate(m_lines.begin(), m_lines.begin() + m_top, m_lines.end());
    m_top = 0;
}

void ScreenBuffer::resize(int rows, int columns, const StoredCell &blank)
{
    rows = std::max(1, rows);
    columns = std::max(1, columns);
    // The vector grows and shrinks at its end, so row 0 must be in slot 0 first; otherwise rows
    // would be added or lost in the middle of the screen.
    linearize();
    m_lines.resize(size_t(rows));
    for (TerminalLine &line : m_lines) {
        const int old = int(line.cells.size());
        line.cells.resize(size_t(columns), blank);
        line.extent = std::min(line.extent, columns);
        if (columns < old) {
            for (auto it = line.marks.begin(); it != line.marks.end();)
                it = it.key() >= columns ? line.marks.erase(it) : std::next(it);
        }
        // Half a wide character at the new edge would draw garbage.
        StoredCell &last = line.cells[size_t(columns - 1)];
        if (last.attrs & StoredCell::WideLeft) {
            last.ch = 0;
            last.attrs &= ~StoredCell::WideLeft;
        }
    }
    m_rows = rows;
    m_columns = columns;
}

void ScreenBuffer::scrollRows(int top, int bottom, int count, const StoredCell &blank,
                              const LineSink &leaving)
{
    top = std::clamp(top, 0, m_rows);
    bottom = std::clamp(bottom, top, m_rows);
    const int height = bottom - top;
    if (height == 0 || count == 0)
        return;
    if (count > 0) {
        count = std::min(count, height);
        // The sink sees the lines before anything is reset. A region that starts lower down drops
        // its lines without a call.
        if (top == 0 && leaving) {
            for (int r = 0; r < count; ++r)
                leaving(line(r));
        }
        if (height == m_rows) {
            for (int r = 0; r < count; ++r) {
                // The blanked top row becomes the bottom one once m_top moves: with 24 rows and
                // m_top 0, m_top turns 1 and row 23 maps to slot 0.
                line(0).reset(m_columns, blank);
                m_top = (m_top + 1) % m_rows;
            }
            return;
        }
        // For rows 2 to 5 and a count of 1, the swaps 2/3, 3/4 and 4/5 carry the old row 2 down to
        // row 5, where it is blanked.
        for (int r = top; r < bottom - count; ++r)
            std::swap(line(r), line(r + count));
        for (int r = bottom - count; r < bottom; ++r)
            line(r).reset(m_columns, blank);
        return;
    }
    count = std::min(-count, height);
    if (height == m_rows) {
        for (int r = 0; r < count; ++r) {
            // Adding m_rows - 1 steps back by one without a negative operand for the modulo.
            m_top = (m_top + m_rows - 1) % m_rows;
            line(0).reset(m_columns, blank);
        }
        return;
    }
    // Runs from the bottom up, the mirror image of the upward case, so that no row is displaced
    // before it has been moved.
    for (int r = bottom - 1; r >= top + count; --r)
        std::swap(line(r), line(r - count));
    for (int r = top; r < top + count; ++r)
        line(r).reset(m_columns, blank);
}

void ScreenBuffer::clear(const StoredCell &blank)
{
    for (TerminalLine &line : m_lines)
        line.reset(m_columns, blank);
}

void ScreenBuffer::prependLine(TerminalLine incoming, const StoredCell &blank)
{
    // Stepping back makes the slot of the last row the new row 0, which is then overwritten.
    m_top = (m_top + m_rows - 1) % m_rows;
    TerminalLine &first = line(0);
    first = std::move(incoming);
    first.extent = std::min(int(first.cells.size()), m_columns);
    first.cells.resize(size_t(m_columns), blank);
}

TerminalLine ScreenBuffer::takeFirstLine(const StoredCell &blank)
{
    // The move leaves the slot without cells, so reset() builds a full row again before the slot
    // becomes the bottom one.
    TerminalLine taken = std::move(line(0));
    line(0).reset(m_columns, blank);
    m_top = (m_top + 1) % m_rows;
    return taken;
}
