/*
 * Turns mouse positions into a selected range and answers which cells lie inside it. start() fixes
 * the anchor and extend() moves the other end; both pass through bounds(), which widens a point to
 * its word or row according to the mode. The header's begin() and end() then span anchor and
 * extent, so dragging backwards from a word at columns 4-8 to one at 0-2 selects 0-8.
 */
#include "TerminalSelection.h"

#include "TerminalSurface.h"

namespace {

bool isWordCharacter(const TerminalLine *line, int column)
{
    if (!line || column < 0 || size_t(column) >= line->cells.size())
        return false;
    const StoredCell &cell = line->cells[size_t(column)];
    // The right half of a wide character holds no text of its own, so its left half decides.
    if (cell.attrs & StoredCell::WideRight)
        return column > 0 && isWordCharacter(line, column - 1);
    const char32_t c = cell.ch;
    if (c == 0)
        return false;
    if (QChar::isLetterOrNumber(c))
        return true;
    // Paths, URLs and e-mail addresses select as one word.
    static constexpr char32_t extra[] = U"-_./~:@%+=?&#";
    for (char32_t e : extra) {
        if (e && e == c)
            return true;
    }
    return false;
}

} // namespace

void TerminalSelection::bounds(const TerminalSurface &surface, Point point, Point *begin,
                               Point *end) const
{
    *begin = point;
    *end = point;
    switch (m_mode) {
    case Mode::Character:
        break;
    case Mode::Word: {
        // Stable line numbers become rows again here; a line that no longer exists gives null and
        // leaves the single point.
        const TerminalLine *line = surface.lineAt(int(point.line - surface.linesScrolledOff()));
        if (!isWordCharacter(line, point.column))
            break;
        while (begin->column > 0 && isWordCharacter(line, begin->column - 1))
            --begin->column;
        while (end->column + 1 < surface.columns() && isWordCharacter(line, end->column + 1))
            ++end->column;
        break;
    }
    case Mode::Line:
        begin->column = 0;
        end->column = surface.columns() - 1;
        break;
    }
}

void TerminalSelection::start(const TerminalSurface &surface, Point point, Mode mode)
{
    m_mode = mode;
    bounds(surface, point, &m_anchorBegin, &m_anchorEnd);
    m_extentBegin = m_anchorBegin;
    m_extentEnd = m_anchorEnd;
    // A plain click selects nothing until the mouse moves.
    m_active = mode != Mode::Character;
}

void TerminalSelection::extend(const TerminalSurface &surface, Point point)
{
    bounds(surface, point, &m_extentBegin, &m_extentEnd);
    // Returning to the starting cell deselects again; word and line selections stay active.
    if (m_mode == Mode::Character)
        m_active = point != m_anchorBegin;
}

bool TerminalSelection::contains(qint64 line, int column) const
{
    const Point p {line, column};
    return m_active && !(p < begin()) && !(end() < p);
}
