/*
 * Holds the newest lines in a ring that starts at m_start and counts m_count. The vector grows as
 * lines come in; at the limit, push() overwrites the oldest slot and advances m_start. pop() takes
 * from the newest end, and line() counts from the oldest.
 */
#include "Scrollback.h"

#include <algorithm>

Scrollback::Scrollback(int maxLines)
{
    setMaxLines(maxLines);
}

void Scrollback::setMaxLines(int maxLines)
{
    maxLines = std::max(0, maxLines);
    if (maxLines == m_maxLines)
        return;
    std::vector<TerminalLine> kept;
    const int keep = std::min(m_count, maxLines);
    kept.reserve(size_t(keep));
    // Moves the newest lines out in order: with a limit of 3, m_start 1 and a new limit of 2,
    // slots 2 and 0 become 0 and 1. With an old limit of 0 nothing is kept, so the modulo is not
    // reached.
    for (int i = m_count - keep; i < m_count; ++i)
        kept.push_back(std::move(m_lines[size_t((m_start + i) % m_maxLines)]));
    m_lines = std::move(kept);
    m_maxLines = maxLines;
    m_start = 0;
    m_count = keep;
}

void Scrollback::clear()
{
    m_lines.clear();
    m_start = 0;
    m_count = 0;
}

void Scrollback::push(const TerminalLine &line)
{
    if (m_maxLines == 0)
        return;
    TerminalLine *slot;
    if (m_count < m_maxLines) {
        const size_t index = size_t((m_start + m_count) % m_maxLines);
        if (index >= m_lines.size())
            m_lines.resize(index + 1);
        slot = &m_lines[index];
        ++m_count;
    } else {
        slot = &m_lines[size_t(m_start)];
        m_start = (m_start + 1) % m_maxLines;
    }
    // Only default blanks are dropped; a trailing blank with a background colour differs from
    // StoredCell() and stays.
    size_t used = std::min(line.cells.size(), size_t(line.extent));
    while (used > 0 && line.cells[used - 1] == StoredCell())
        --used;
    slot->cells.assign(line.cells.begin(), line.cells.begin() + qsizetype(used));
    slot->marks = line.marks;
    slot->extent = int(used);
}

bool Scrollback::pop(TerminalLine *line)
{
    if (m_count == 0)
        return false;
    --m_count;
    *line = std::move(m_lines[size_t((m_start + m_count) % m_maxLines)]);
    return true;
}

// The index must be below size(); it is not checked here.
const TerminalLine &Scrollback::line(int index) const
{
    return m_lines[size_t((m_start + index) % m_maxLines)];
}
