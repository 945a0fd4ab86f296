#pragma once

#include "TerminalLine.h"

#include <vector>

// History above the screen as a ring of lines, so that a full history costs no allocation per
// line pushed.
class Scrollback
{
public:
    explicit Scrollback(int maxLines = 1000);

    void setMaxLines(int maxLines);
    int maxLines() const { return m_maxLines; }
    int size() const { return m_count; }
    void clear();

    // Copies the line in, dropping trailing blank cells.
    void push(const TerminalLine &line);
    // Moves the newest line out; false when empty.
    [[nodiscard]] bool pop(TerminalLine *line);
    // 0 is the oldest line.
    const TerminalLine &line(int index) const;

private:
    std::vector<TerminalLine> m_lines;
    int m_maxLines = 0;
    int m_start = 0;
    int m_count = 0;
};
