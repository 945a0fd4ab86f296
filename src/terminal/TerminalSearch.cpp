/*
 * Searches the history and the screen as one text, oldest row first. Rows that run on into the
 * next are joined into a logical line, so a match can span a row break; collect() then searches
 * each joined line and uses its cell list to turn text offsets back into positions. Text and cell
 * list must therefore stay equally long.
 */
#include "TerminalSearch.h"

#include "TerminalSurface.h"

#include <vector>

namespace {

// One logical line: its text and, for each UTF-16 unit, the cell it came from.
struct LogicalLine
{
    QString text;
    std::vector<TerminalSelection::Point> cells;
};

// The needle must not be empty, or the search would never advance; findAll() sees to that.
void collect(const LogicalLine &logical, const QString &needle, Qt::CaseSensitivity sensitivity,
             QList<TerminalSearch::Match> &matches)
{
    qsizetype from = 0;
    while (true) {
        const qsizetype at = logical.text.indexOf(needle, from, sensitivity);
        if (at < 0)
            return;
        // A match holds its first and last cell, both inclusive. The search resumes behind it, so
        // "aa" in "aaaa" gives two matches, not three.
        matches.append({logical.cells[size_t(at)], logical.cells[size_t(at + needle.size() - 1)]});
        from = at + needle.size();
    }
}

// Judges by the last column alone, so a line that exactly fills its row is joined to the next one
// too. The right half of a wide character counts as occupied.
bool runsOn(const TerminalLine &line, int columns)
{
    if (line.cells.size() < size_t(columns))
        return false;
    const StoredCell &last = line.cells[size_t(columns) - 1];
    return last.ch != 0 || (last.attrs & StoredCell::WideRight);
}

} // namespace

QList<TerminalSearch::Match> TerminalSearch::findAll(const TerminalSurface &surface,
                                                     const QString &needle,
                                                     Qt::CaseSensitivity sensitivity)
{
    QList<Match> matches;
    if (needle.isEmpty())
        return matches;
    const int columns = surface.columns();
    const qint64 base = surface.linesScrolledOff();
    LogicalLine logical;
    std::vector<int> rowColumns;
    for (int row = -surface.historySize(); row < surface.rows(); ++row) {
        const TerminalLine *line = surface.lineAt(row);
        if (!line)
            continue;
        QString text = surface.rowText(row, &rowColumns);
        // The bottom row never continues, so a line still open there is searched at that point.
        const bool continues = row + 1 < surface.rows() && runsOn(*line, columns);
        if (!continues) {
            // Blanks at the end of a line are padding, not text.
            while (text.endsWith(u' '))
                text.chop(1);
        }
        logical.text += text;
        // Adding base turns the row into a number that can be negative only if the history exceeds
        // base: with base 500, row -100 is stored as 400.
        for (qsizetype i = 0; i < text.size(); ++i)
            logical.cells.push_back({base + row, rowColumns[size_t(i)]});
        if (!continues) {
            collect(logical, needle, sensitivity, matches);
            logical.text.clear();
            logical.cells.clear();
        }
    }
    return matches;
}
