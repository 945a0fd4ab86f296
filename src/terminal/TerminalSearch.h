#pragma once

#include "TerminalSelection.h"

#include <QList>
#include <QString>

class TerminalSurface;

// Finds text in the history and on the screen. A row written up to its last column runs on
// into the next one, so text the terminal wrapped is found as one line.
namespace TerminalSearch {

// Inclusive cell range in stable line numbers, as TerminalSelection counts them.
struct Match
{
    TerminalSelection::Point begin;
    TerminalSelection::Point end;
    bool contains(qint64 line, int column) const
    {
        const TerminalSelection::Point point {line, column};
        return begin <= point && point <= end;
    }
};

// Every match from the oldest history line down, not overlapping one another.
QList<Match> findAll(const TerminalSurface &surface, const QString &needle,
                     Qt::CaseSensitivity sensitivity);

} // namespace TerminalSearch
