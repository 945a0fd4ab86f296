#pragma once

#include <QtGlobal>

class TerminalSurface;

// A selection in stable line numbers (TerminalSurface::linesScrolledOff() + row), so that it
// stays on its text while output scrolls the screen.
class TerminalSelection
{
public:
    enum class Mode { Character, Word, Line };
    struct Point
    {
        qint64 line = 0;
        int column = 0;
        auto operator<=>(const Point &) const = default;
    };

    void start(const TerminalSurface &surface, Point point, Mode mode);
    void extend(const TerminalSurface &surface, Point point);
    void clear() { m_active = false; }

    bool isEmpty() const { return !m_active; }
    Point begin() const { return std::min(m_anchorBegin, m_extentBegin); }
    Point end() const { return std::max(m_anchorEnd, m_extentEnd); }
    bool contains(qint64 line, int column) const;

private:
    void bounds(const TerminalSurface &surface, Point point, Point *begin, Point *end) const;

    Mode m_mode = Mode::Character;
    Point m_anchorBegin;
    Point m_anchorEnd;
    Point m_extentBegin;
    Point m_extentEnd;
    bool m_active = false;
};
