/*
 * Joins a terminal emulation (the surface) to a child process behind a pseudo-terminal, and shows
 * the result as a widget. Process output is written into the surface; keys, mouse reports and
 * pasted text go through the surface, whose output is written back to the process. Surface signals
 * collect dirty rows, a frame limiter turns them into paint requests, and painting reads the cells
 * back. Rows are counted in three ways: view rows start at the widget's top, surface rows are the
 * view row minus the scroll offset (negative in the history), and absolute lines add the count of
 * lines scrolled off. Selection, matches and links keep absolute lines, so they stay on their text
 * while output arrives.
 */
#include "KodoTerm.h"

#include "LinkDetector.h"
#include "PtyProcess.h"
#include "TerminalFindBar.h"
#include "TerminalSearch.h"
#include "TerminalSelection.h"
#include "TerminalSurface.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDesktopServices>
#include <QElapsedTimer>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>
#include <QToolTip>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

// A change this long after the last frame starts a frame of its own at once, so that the echo
// of a key shows without waiting; sooner, output is streaming in and joins the next frame.
constexpr int kStreamingGapMs = 40;
// While output streams in, frame after frame is a full repaint; at half the display's rate
// the time goes to the output instead.
constexpr int kStreamingFrameIntervalMs = 33;

// These numbers go unchanged to TerminalSurface::mouseButton(). None of them is 0, which
// vtermButton() returns for a button that has no number here.
enum MouseButton { LeftButton = 1, MiddleButton = 2, RightButton = 3, WheelUp = 4, WheelDown = 5 };

// One notch of a wheel, in QWheelEvent::angleDelta() units.
constexpr int kNotch = 120;

// The match colours do not come from the theme. The one dark text colour is used on both
// backgrounds, and paintRow() replaces a cell's own colours with these.
const QColor kMatchBackground(0xf0, 0xd0, 0x40);
const QColor kCurrentMatchBackground(0xff, 0x8c, 0x1a);
const QColor kMatchForeground(0x10, 0x10, 0x10);

// Wheel and touchpad deltas add up until they make a whole step; turning back starts afresh.
template<typename T>
T accumulate(T sum, T delta)
{
    // With 90 units pending, a delta of -120 gives -120 and so a whole step down at once; without
    // the reset it would give -30 and the turn would seem to be ignored.
    if ((sum > 0 && delta < 0) || (sum < 0 && delta > 0))
        sum = 0;
    return sum + delta;
}

// Both keys must be down, but further modifiers such as Alt or the keypad flag do not matter.
bool isCtrlShift(Qt::KeyboardModifiers modifiers)
{
    return (modifiers & (Qt::ControlModifier | Qt::ShiftModifier))
            == (Qt::ControlModifier | Qt::ShiftModifier);
}

// Callers use the 0 for other buttons as a condition and send nothing for them.
int vtermButton(Qt::MouseButton button)
{
    switch (button) {
    case Qt::LeftButton:
        return LeftButton;
    case Qt::MiddleButton:
        return MiddleButton;
    case Qt::RightButton:
        return RightButton;
    default:
        return 0;
    }
}

} // namespace

// State and helpers of the widget. The surface, process, scroll bar and find bar start out null
// and are created in KodoTerm's constructor; the methods here use them unchecked and so must not
// run earlier.
struct KodoTerm::Private
{
    explicit Private(KodoTerm *q)
        : q(q)
    { }

    void applyFont();
    void updateGeometry();
    void scheduleRepaint();
    void repaintNow();
    void updateScrollBar();
    void onHistoryChanged();
    QPoint cellAt(QPointF position) const;
    TerminalSelection::Point selectionPoint(QPointF position) const;
    bool forwardsMouse(Qt::KeyboardModifiers modifiers) const;
    void paintRow(QPainter &painter, int viewRow);
    void paintCursor(QPainter &painter);
    QRect cursorRect() const;
    void updateBlinking();
    void restartBlinking();
    void layoutFindBar();
    void find(const QString &text, Qt::CaseSensitivity sensitivity,
              TerminalFindBar::Direction direction);
    void clearMatches();
    // 0 outside every match, 1 in a match, 2 in the current one.
    int matchStateAt(qint64 line, int column) const;
    void revealLine(qint64 line);

    // A stretch of cells on one absolute line, with first and last both included. The default
    // value means no link; callers recognise it by its empty target.
    struct Link
    {
        qint64 line = -1;
        int first = 0;
        int last = -1;
        QString target;
        // Announced by the program (OSC 8) rather than found in the text.
        bool announced = false;
        // Lets hover() notice that the mouse is still on the same link and do nothing.
        bool operator==(const Link &) const = default;
    };
    Link linkAt(QPointF position) const;
    void hover(const Link &link);

    KodoTerm *q;
    KodoTermConfig config;
    TerminalSurface *surface = nullptr;
    PtyProcess *process = nullptr;
    // Asked by paste() with the clipboard text; returning false stops the paste. An empty function
    // lets the text through.
    std::function<bool(const QString &)> pasteGuard;
    QScrollBar *scrollBar = nullptr;
    // Single shot. While it is active a frame is already due, and further changes just join it.
    QTimer frameTimer;
    // Invalid until the first frame, which scheduleRepaint() takes as a long pause.
    QElapsedTimer lastFrame;
    // Indexed by style bits: 1 is bold, 2 is italic, so 3 is both.
    QFont fonts[4];
    // The width stays fractional so that text drawn as one string keeps in step with the grid; the
    // height is whole, so rows start on whole pixels.
    qreal cellWidth = 8;
    int cellHeight = 16;
    int ascent = 12;
    // How many lines the view is scrolled back, from 0 (newest output) to the history size. View
    // row = surface row + scrollOffset.
    int scrollOffset = 0;
    // The surface's count when the history last changed; the difference to the new count tells how
    // many lines have left the screen since.
    qint64 lastLinesScrolledOff = 0;
    // First and last changed surface rows since the last frame, both included; -1 when there are
    // none.
    int dirtyFirst = -1;
    int dirtyLast = -1;
    bool fullRepaint = true;
    bool focused = false;
    // The screen in use when damage was last reported, kept to notice a switch between the two.
    bool alternateScreen = false;

    TerminalFindBar *findBar = nullptr;
    QList<TerminalSearch::Match> matches;
    // Index into matches, or -1 when there is no current match.
    qsizetype currentMatch = -1;
    Link hoveredLink;
    QTimer blinkTimer;
    bool blinkOn = true;
    // Wheel deltas not yet turned into steps: scrolled lines (in notch units times lines per
    // notch), notches for programs, pixels, and zoom.
    int wheelLines = 0;
    int wheelNotches = 0;
    qreal wheelPixels = 0;
    int wheelZoom = 0;

    TerminalSelection selection;
    // True from the left press that starts a selection until the release, so that moves without
    // such a press extend nothing.
    bool selecting = false;
    // Together with the cell below it lets the next press be recognised as the third click.
    QElapsedTimer lastDoubleClick;
    QPoint lastDoubleClickCell;
};

// Derives the four font styles and the cell size from the configured font. The grid is measured on
// the regular face and used for all four styles. A new cell size changes how many rows and columns
// fit, so the geometry follows.
void KodoTerm::Private::applyFont()
{
    QFont base = config.font;
    // Kerning would move letters within a run off their columns.
    base.setKerning(false);
    base.setStyleStrategy(config.textAntialiasing ? QFont::PreferAntialias : QFont::NoAntialias);
    for (int i = 0; i < 4; ++i) {
        fonts[i] = base;
        fonts[i].setBold(i & 1);
        fonts[i].setItalic(i & 2);
    }
    const QFontMetricsF metrics(base);
    // The cell sizes are divisors in updateGeometry() and cellAt(), so they must not reach 0.
    cellWidth = std::max<qreal>(1.0, metrics.horizontalAdvance(QLatin1Char('M')));
    cellHeight = std::max(1, int(std::ceil(metrics.height())));
    ascent = int(std::ceil(metrics.ascent()));
    updateGeometry();
    fullRepaint = true;
    q->update();
}

// Places the scroll bar and fits the grid into what is left. With a width of 822, a bar of 17 and
// cells 10 wide, 805 pixels give 80 columns; the 5 left over show just the background.
void KodoTerm::Private::updateGeometry()
{
    const int barWidth = scrollBar->sizeHint().width();
    scrollBar->setGeometry(q->width() - barWidth, 0, barWidth, q->height());
    // Before the widget is shown its size means nothing yet; the terminal keeps 80x24.
    if (!q->isVisible())
        return;
    // Even a tiny widget keeps one row and one column, which the clamping in cellAt() relies on.
    const int columns = std::max(1, int((q->width() - barWidth) / cellWidth));
    const int rows = std::max(1, q->height() / cellHeight);
    // Comes before the early return, since the width in pixels can change while the number of
    // columns stays the same.
    layoutFindBar();
    // A resize by a few pixels must not reach the program as a change of size.
    if (rows == surface->rows() && columns == surface->columns())
        return;
    surface->resize(rows, columns);
    // The emulation may keep a minimum size; the program must see the size it has.
    process->resize(surface->rows(), surface->columns());
    updateScrollBar();
}

// Draws at once after a pause and limits the rate while output streams. A change 50 ms after the
// last frame is drawn now; one after 10 ms waits 23 ms more; one after 37 ms gets a timer of 0 and
// is drawn when control returns to the event loop.
void KodoTerm::Private::scheduleRepaint()
{
    if (frameTimer.isActive())
        return;
    const qint64 sinceFrame = lastFrame.isValid() ? lastFrame.elapsed() : kStreamingGapMs;
    if (sinceFrame >= kStreamingGapMs) {
        repaintNow();
        return;
    }
    frameTimer.start(int(std::max<qint64>(0, kStreamingFrameIntervalMs - sinceFrame)));
}

// Turns the collected damage into one paint request and starts a new collection. The painting
// itself happens later in paintEvent(); the flags can be cleared here because Qt remembers the
// requested region.
void KodoTerm::Private::repaintNow()
{
    lastFrame.start();
    updateScrollBar();
    // The scroll bar repaints itself when its range or value changes; a repaint of the whole
    // widget would redraw it with every frame.
    const int textWidth = q->width() - scrollBar->width();
    // Dirty rows are surface rows and match view rows only when the view is not scrolled back;
    // otherwise the whole text area is redrawn.
    if (fullRepaint || scrollOffset != 0) {
        q->update(QRect(0, 0, textWidth, q->height()));
    } else if (dirtyFirst >= 0) {
        // Rows 3 to 5 with 16-pixel cells give a strip that starts at 48 and is 48 high.
        q->update(QRect(0, dirtyFirst * cellHeight, textWidth,
                        (dirtyLast - dirtyFirst + 1) * cellHeight));
    }
    fullRepaint = false;
    dirtyFirst = dirtyLast = -1;
}

// The bar counts from the oldest line and the scroll offset from the newest: with 500 lines of
// history and an offset of 20 the value is 480.
void KodoTerm::Private::updateScrollBar()
{
    // Without the blocker, valueChanged would call setScrollOffset() in the middle of an update,
    // while range and value do not fit together yet.
    const QSignalBlocker blocker(scrollBar);
    const int history = surface->historySize();
    scrollBar->setRange(0, history);
    scrollBar->setPageStep(surface->rows());
    // Set after the range, because the bar cuts its value to the range it has at that moment.
    scrollBar->setValue(history - scrollOffset);
}

// Keeps the scroll offset in step with a growing or shrinking history. At an offset of 10, three
// new lines make it 13, so the same text stays in view; at 0 the view follows the output.
void KodoTerm::Private::onHistoryChanged()
{
    const qint64 scrolled = surface->linesScrolledOff();
    // A reader scrolled back keeps looking at the same lines while output arrives.
    if (scrollOffset > 0)
        scrollOffset += int(std::clamp<qint64>(scrolled - lastLinesScrolledOff, -1000000, 1000000));
    // Recorded at offset 0 as well, or the first change after scrolling back would add lines that
    // had gone by long before.
    lastLinesScrolledOff = scrolled;
    // The history may have been cut or cleared; an offset beyond it then falls back to the oldest
    // line.
    scrollOffset = std::clamp(scrollOffset, 0, surface->historySize());
    fullRepaint = true;
    scheduleRepaint();
}

// Returns column and row of the view as x and y. Positions outside the grid, as in a drag past the
// edge or over the leftover pixels, count as the nearest edge cell.
QPoint KodoTerm::Private::cellAt(QPointF position) const
{
    const int column = std::clamp(int(position.x() / cellWidth), 0, surface->columns() - 1);
    const int row = std::clamp(int(position.y() / cellHeight), 0, surface->rows() - 1);
    return {column, row};
}

TerminalSelection::Point KodoTerm::Private::selectionPoint(QPointF position) const
{
    const QPoint cell = cellAt(position);
    return {surface->linesScrolledOff() + cell.y() - scrollOffset, cell.x()};
}

bool KodoTerm::Private::forwardsMouse(Qt::KeyboardModifiers modifiers) const
{
    // Shift always selects, as in xterm.
    return surface->mouseMode() != TerminalSurface::MouseMode::None
            && !(modifiers & Qt::ShiftModifier);
}

// Draws one view row from left to right. Each pass settles the colours of a cell, widens it to a
// span that can be drawn in one go, paints background, text and lines, and moves on by the span. A
// row the surface has no line for is drawn as blanks.
void KodoTerm::Private::paintRow(QPainter &painter, int viewRow)
{
    const int row = viewRow - scrollOffset;
    const TerminalLine *line = surface->lineAt(row);
    const qint64 lineId = surface->linesScrolledOff() + row;
    const int columns = surface->columns();
    const int top = viewRow * cellHeight;
    const bool screenReverse = surface->isReverseVideo();
    const bool hasSelection = !selection.isEmpty();
    const bool hasMatches = !matches.isEmpty();
    // Stands in for columns past the stored end of a line, which may be shorter than the screen is
    // wide.
    const StoredCell blank;

    QString run;
    int column = 0;
    while (column < columns) {
        const StoredCell &cell
                = line && size_t(column) < line->cells.size() ? line->cells[size_t(column)] : blank;
        const bool selected = hasSelection && selection.contains(lineId, column);
        const int found = hasMatches ? matchStateAt(lineId, column) : 0;
        const bool bold = cell.attrs & StoredCell::Bold;
        QColor fg = surface->resolveColor(cell.fg, true, bold);
        QColor bg = surface->resolveColor(cell.bg, false, false);
        // A reversed cell on a reversed screen looks normal again: the two cancel out.
        if (bool(cell.attrs & StoredCell::Reverse) != screenReverse)
            std::swap(fg, bg);
        // The selection comes before matches, and swaps whatever the reverse attributes left, so
        // reversed text still stands out when selected.
        if (selected) {
            std::swap(fg, bg);
        } else if (found) {
            fg = kMatchForeground;
            bg = found == 2 ? kCurrentMatchBackground : kMatchBackground;
        }

        // Plain ASCII cells of one style are drawn as one string; anything else on its own so
        // that wide and combined characters stay on the grid.
        auto simple = [line](const StoredCell &c, int col) {
            // A character of 0 is an empty cell and counts as simple; the callers draw it as a
            // space. A cell with combining marks is not simple, as its text is longer than its one
            // column.
            return c.ch < 0x7f && !(c.attrs & (StoredCell::WideLeft | StoredCell::WideRight))
                    && (!line || line->marks.isEmpty() || !line->marks.contains(col));
        };
        // Starts at 1 so that the loop moves on whatever the cell holds.
        int span = 1;
        run.clear();
        if (simple(cell, column)) {
            run.append(QChar(cell.ch ? char16_t(cell.ch) : u' '));
            while (column + span < columns && line && size_t(column + span) < line->cells.size()) {
                const StoredCell &next = line->cells[size_t(column + span)];
                // A run ends where anything visible changes, including the edge of the selection
                // or of a match, because a run has one pair of colours and one font.
                if (next.fg != cell.fg || next.bg != cell.bg || next.attrs != cell.attrs
                    || !simple(next, column + span)
                    || (hasSelection && selection.contains(lineId, column + span) != selected)
                    || (hasMatches && matchStateAt(lineId, column + span) != found))
                    break;
                run.append(QChar(next.ch ? char16_t(next.ch) : u' '));
                ++span;
            }
        } else if (cell.attrs & StoredCell::WideLeft) {
            // The left half of a wide character takes its right half along, unless it stands in
            // the last column. A right half met on its own leaves the run empty and gets just its
            // background.
            span = column + 1 < columns ? 2 : 1;
            run = QString::fromUcs4(&cell.ch, 1);
        } else if (!(cell.attrs & StoredCell::WideRight) && cell.ch) {
            run = QString::fromUcs4(&cell.ch, 1);
            if (line)
                run += line->marks.value(column);
        }

        // The position is computed from the column rather than added up span by span, so rounding
        // does not pile up along the row.
        const QRectF rect(column * cellWidth, top, span * cellWidth, cellHeight);
        // paintEvent() has already laid down the background, so cells in the theme's background
        // colour need no fill. On a reversed screen that colour is not the one underneath, hence
        // the fill for all cells there.
        if (bg != surface->theme().background || screenReverse || selected || found)
            painter.fillRect(rect, bg);
        // Blanks after the text cost shaping time and draw nothing.
        qsizetype visible = run.size();
        while (visible > 0 && run.at(visible - 1) == u' ')
            --visible;
        run.truncate(visible);
        if (!run.isEmpty()) {
            painter.setPen(fg);
            painter.setFont(fonts[(bold ? 1 : 0) | ((cell.attrs & StoredCell::Italic) ? 2 : 0)]);
            painter.drawText(QPointF(rect.left(), top + ascent), run);
        }
        // The lines follow the cells, not the text, so underlined blanks get theirs although no
        // text is drawn.
        if (cell.attrs & (StoredCell::Underline | StoredCell::Strike)) {
            painter.setPen(fg);
            if (cell.attrs & StoredCell::Underline)
                painter.drawLine(QPointF(rect.left(), top + ascent + 1.5),
                                 QPointF(rect.right(), top + ascent + 1.5));
            if (cell.attrs & StoredCell::Strike)
                painter.drawLine(QPointF(rect.left(), top + cellHeight / 2.0),
                                 QPointF(rect.right(), top + cellHeight / 2.0));
        }
        column += span;
    }
    // Drawn after the cells, whose backgrounds would otherwise cover it. As last is included, the
    // line ends one pixel before the following cell.
    if (hoveredLink.line == lineId) {
        const qreal y = top + ascent + 1.5;
        painter.setPen(screenReverse ? surface->theme().background : surface->theme().foreground);
        painter.drawLine(QPointF(hoveredLink.first * cellWidth, y),
                         QPointF((hoveredLink.last + 1) * cellWidth - 1, y));
    }
}

// Paints the cursor over the finished rows. Its position is a surface row, so scrolling back moves
// it down: on row 20 with an offset of 10 it would be on view row 30, which a 24-row screen does
// not show.
void KodoTerm::Private::paintCursor(QPainter &painter)
{
    if (!surface->cursorVisible())
        return;
    const QPoint cursor = surface->cursorPosition();
    const int viewRow = cursor.y() + scrollOffset;
    if (viewRow < 0 || viewRow >= surface->rows())
        return;
    const TerminalCell cell = surface->cell(cursor.y(), cursor.x());
    const int span = cell.width == 2 ? 2 : 1;
    const QRectF rect(cursor.x() * cellWidth, viewRow * cellHeight, span * cellWidth, cellHeight);
    const QColor color = surface->theme().foreground;
    // Without focus the blink phase is ignored and the outline below is shown steadily.
    if (focused && !blinkOn)
        return;
    // Only the cursor's row is repainted when it moves: nothing may spill into the next.
    painter.setClipRect(QRectF(0, rect.top(), q->width(), cellHeight));
    if (!focused) {
        painter.setPen(color);
        painter.setBrush(Qt::NoBrush);
        // Moved in by half a pixel so that the one-pixel outline falls inside the cell.
        painter.drawRect(rect.adjusted(0.5, 0.5, -0.5, -0.5));
        return;
    }
    switch (surface->cursorShape()) {
    case TerminalSurface::CursorShape::Block:
        painter.fillRect(rect, color);
        // The filled block hides the character, so it is drawn again in the background colour.
        if (!cell.text.isEmpty()) {
            painter.setPen(surface->theme().background);
            painter.setFont(fonts[(cell.bold ? 1 : 0) | (cell.italic ? 2 : 0)]);
            painter.drawText(QPointF(rect.left(), rect.top() + ascent), cell.text);
        }
        break;
    case TerminalSurface::CursorShape::Underline:
        painter.fillRect(QRectF(rect.left(), rect.bottom() - 2, rect.width(), 2), color);
        break;
    case TerminalSurface::CursorShape::Bar:
        painter.fillRect(QRectF(rect.left(), rect.top(), 2, rect.height()), color);
        break;
    }
}

// The area to repaint when the cursor blinks. It is two cells wide whatever the cursor is on, to
// cover a wide character, and the extra pixel makes up for the left edge being rounded down.
QRect KodoTerm::Private::cursorRect() const
{
    const QPoint cursor = surface->cursorPosition();
    return QRect(int(cursor.x() * cellWidth), (cursor.y() + scrollOffset) * cellHeight,
                 int(std::ceil(2 * cellWidth)) + 1, cellHeight);
}

// Starts or stops blinking to suit focus, configuration, what the program asked for and the
// desktop's setting. It runs on every damage signal, so it must leave a timer that is already
// right alone, or steady output would keep restarting the phase.
void KodoTerm::Private::updateBlinking()
{
    const bool wanted = focused && config.cursorBlinking && surface->cursorBlinking()
            && surface->cursorVisible() && QApplication::cursorFlashTime() > 0;
    if (wanted == blinkTimer.isActive())
        return;
    // Lit before either change, so that stopping in the dark phase cannot leave the cursor hidden.
    blinkOn = true;
    // The flash time covers one dark and one lit phase: 1000 ms means a switch every 500 ms.
    if (wanted)
        blinkTimer.start(QApplication::cursorFlashTime() / 2);
    else
        blinkTimer.stop();
    q->update(cursorRect());
}

void KodoTerm::Private::restartBlinking()
{
    // The cursor stays lit while the user types.
    if (!blinkTimer.isActive())
        return;
    // Starting a running timer begins its interval again, so the next dark phase is a full
    // interval away.
    blinkTimer.start();
    if (!blinkOn) {
        blinkOn = true;
        q->update(cursorRect());
    }
}

// Half the text width, but at least 420 pixels as long as there is room: 1000 available gives 500,
// 700 gives 420, 300 gives 300. The bar sits at the right, next to the scroll bar.
void KodoTerm::Private::layoutFindBar()
{
    const int available = q->width() - scrollBar->width();
    const int width = std::min(available, std::max(420, available / 2));
    findBar->setGeometry(available - width, 0, width, findBar->sizeHint().height());
}

void KodoTerm::Private::find(const QString &text, Qt::CaseSensitivity sensitivity,
                             TerminalFindBar::Direction direction)
{
    using Direction = TerminalFindBar::Direction;
    // Read before matches is replaced, because currentMatch is an index into the old list. The
    // position itself outlasts the new search.
    const std::optional<TerminalSelection::Point> anchor
            = currentMatch >= 0 ? std::optional(matches.at(currentMatch).begin) : std::nullopt;
    matches = TerminalSearch::findAll(*surface, text, sensitivity);
    currentMatch = -1;
    if (!matches.isEmpty()) {
        const auto lastBefore = [this](TerminalSelection::Point point, bool inclusive) {
            // Searches from the back, and the result is turned into a forward index: of three
            // matches, one step from the end gives 3 - 1 - 1 = 1.
            const auto it = std::find_if(matches.crbegin(), matches.crend(), [&](const auto &m) {
                return inclusive ? m.begin <= point : m.begin < point;
            });
            return it == matches.crend() ? qsizetype(-1)
                                         : matches.size() - 1 - (it - matches.crbegin());
        };
        if (!anchor) {
            // The newest output is what a user most likely looks for.
            currentMatch = direction == Direction::Next ? 0 : matches.size() - 1;
        } else if (direction == Direction::Next) {
            // Strictly after the anchor, or Next would find the current match again and never
            // move.
            const auto it = std::find_if(matches.cbegin(), matches.cend(),
                                         [&](const auto &m) { return m.begin > *anchor; });
            currentMatch = it == matches.cend() ? 0 : it - matches.cbegin();
        } else {
            // Typing on keeps the match in place, or the nearest one above it.
            currentMatch = lastBefore(*anchor, direction == Direction::Incremental);
            // Nothing lies above the anchor: typing settles on the first match, while Previous
            // wraps round to the last.
            if (currentMatch < 0)
                currentMatch = direction == Direction::Incremental ? 0 : matches.size() - 1;
        }
        revealLine(matches.at(currentMatch).begin.line);
    }
    // Counted from 1 for display. Without matches currentMatch is -1, which gives 0 of 0.
    findBar->setResult(int(currentMatch + 1), int(matches.size()));
    fullRepaint = true;
    q->update();
}

void KodoTerm::Private::clearMatches()
{
    if (matches.isEmpty())
        return;
    matches.clear();
    // This also drops the anchor, so the next search does not start from a match of the finished
    // one.
    currentMatch = -1;
    fullRepaint = true;
    q->update();
}

// Called for cell after cell while painting, hence the binary search. With matches starting in
// columns 4 and 20 of a line, column 10 is tested against the first alone.
int KodoTerm::Private::matchStateAt(qint64 line, int column) const
{
    const TerminalSelection::Point point {line, column};
    // Matches are sorted and never overlap: only the last one starting before can hold it.
    const auto it = std::upper_bound(matches.cbegin(), matches.cend(), point,
                                     [](const auto &p, const auto &m) { return p < m.begin; });
    if (it == matches.cbegin())
        return 0;
    const auto candidate = std::prev(it);
    if (!candidate->contains(line, column))
        return 0;
    return candidate - matches.cbegin() == currentMatch ? 2 : 1;
}

// Scrolls just when the line is out of view or hidden, so stepping through matches on one screen
// does not make it jump.
void KodoTerm::Private::revealLine(qint64 line)
{
    const int row = int(line - surface->linesScrolledOff());
    const int viewRow = row + scrollOffset;
    // The find bar covers the top row.
    if (viewRow >= 1 && viewRow < surface->rows())
        return;
    // Puts the line in the middle: row -100 on a 24-row screen needs an offset of 112 and lands on
    // view row 12. Near either end of the history the offset is cut, and the line then shows
    // higher or lower.
    q->setScrollOffset(surface->rows() / 2 - row);
}

// Finds the link under a position, or returns an empty one. A link announced by the program takes
// precedence over one recognised in the row's text.
KodoTerm::Private::Link KodoTerm::Private::linkAt(QPointF position) const
{
    const QPoint cell = cellAt(position);
    const int row = cell.y() - scrollOffset;
    const TerminalLine *line = surface->lineAt(row);
    if (!line)
        return {};
    const qint64 lineId = surface->linesScrolledOff() + row;
    const int columns = int(line->cells.size());
    // An id of 0 means the cell carries no announced link. Neighbouring cells with the same id
    // form the stretch, within this row only.
    if (cell.x() < columns && line->cells[size_t(cell.x())].link) {
        const uint16_t id = line->cells[size_t(cell.x())].link;
        int first = cell.x();
        int last = cell.x();
        while (first > 0 && line->cells[size_t(first - 1)].link == id)
            --first;
        while (last + 1 < columns && line->cells[size_t(last + 1)].link == id)
            ++last;
        return {lineId, first, last, surface->hyperlink(id), true};
    }
    // Maps each index in the text to its screen column. The two differ once a wide or combined
    // character comes before, so the detector's positions cannot be used as columns.
    std::vector<int> textColumns;
    const QString text = surface->rowText(row, &textColumns);
    for (const LinkDetector::Link &link : LinkDetector::find(text)) {
        const int first = textColumns[size_t(link.start)];
        const int last = textColumns[size_t(link.start + link.length - 1)];
        if (cell.x() >= first && cell.x() <= last)
            return {lineId, first, last, link.url.toString(), false};
    }
    return {};
}

// Makes a link the hovered one, or clears it when given an empty link: cursor shape, tooltip and
// underline change together. Mouse moves call it constantly, so an unchanged link must cost
// nothing.
void KodoTerm::Private::hover(const Link &link)
{
    if (link == hoveredLink)
        return;
    hoveredLink = link;
    q->setCursor(link.target.isEmpty() ? Qt::IBeamCursor : Qt::PointingHandCursor);
    // Escaped, so that a target cannot pass itself off as rich text. The toolkit shows it on
    // hover, after the usual delay, with how to open it.
    const QString how = LinkDetector::isOpenable(QUrl(link.target))
            ? QStringLiteral("Ctrl+click to open")
            : QStringLiteral("Links of this kind are not opened from the terminal");
    q->setToolTip(link.target.isEmpty()
                          ? QString()
                          : QStringLiteral("<p style='white-space:pre'>%1<br><i>%2</i></p>")
                                    .arg(link.target.toHtmlEscaped(), how));
    // Clearing the tooltip text does not take down a tip that is already on screen.
    if (link.target.isEmpty())
        QToolTip::hideText();
    // The old and the new underline may lie on different rows, and neither is in the dirty range.
    fullRepaint = true;
    q->update();
}

// Creates the parts, connects them, and measures the font last, because that lays out the scroll
// bar and may lay out the find bar, which must exist by then.
KodoTerm::KodoTerm(QWidget *parent)
    : QWidget(parent)
    , d(std::make_unique<Private>(this))
{
    setFocusPolicy(Qt::StrongFocus);
    // paintEvent() fills the whole exposed area itself, so Qt need not clear it first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_InputMethodEnabled);
    // Moves without a pressed button are needed for hovering over links and for programs that
    // follow the mouse.
    setMouseTracking(true);
    setCursor(Qt::IBeamCursor);

    d->surface = new TerminalSurface(24, 80, this);
    d->surface->setMaxScrollback(d->config.maxScrollback);
    d->process = new PtyProcess(this);
    d->scrollBar = new QScrollBar(Qt::Vertical, this);
    d->scrollBar->setCursor(Qt::ArrowCursor);
    d->scrollBar->setFocusPolicy(Qt::NoFocus);
    d->frameTimer.setSingleShot(true);
    d->findBar = new TerminalFindBar(this);
    connect(d->findBar, &TerminalFindBar::findRequested, this,
            [this](const QString &text, Qt::CaseSensitivity sensitivity,
                   TerminalFindBar::Direction direction) {
                d->find(text, sensitivity, direction);
            });
    // Closing the bar ends the highlighting, and typing goes to the terminal again.
    connect(d->findBar, &TerminalFindBar::closed, this, [this] {
        d->clearMatches();
        setFocus(Qt::OtherFocusReason);
    });
    connect(&d->blinkTimer, &QTimer::timeout, this, [this] {
        d->blinkOn = !d->blinkOn;
        update(d->cursorRect());
    });

    connect(&d->frameTimer, &QTimer::timeout, this, [this] { d->repaintNow(); });
    connect(d->surface, &TerminalSurface::damaged, this, [this](int first, int last) {
        // A selection belongs to the screen it was made on.
        if (d->surface->isAlternateScreen() != d->alternateScreen) {
            d->alternateScreen = d->surface->isAlternateScreen();
            d->selection.clear();
            d->fullRepaint = true;
        }
        // Joins the new rows with those still waiting: 3 to 5 and then 10 to 10 become 3 to 10, so
        // one strip covers both.
        d->dirtyFirst = d->dirtyFirst < 0 ? first : std::min(d->dirtyFirst, first);
        d->dirtyLast = std::max(d->dirtyLast, last);
        // The same output may have shown, hidden or restyled the cursor.
        d->updateBlinking();
        d->scheduleRepaint();
    });
    connect(d->surface, &TerminalSurface::historyChanged, this, [this] { d->onHistoryChanged(); });
    connect(d->surface, &TerminalSurface::outputReady, d->process, &PtyProcess::write);
    connect(d->surface, &TerminalSurface::cwdChanged, this, &KodoTerm::cwdChanged);
    connect(d->surface, &TerminalSurface::titleChanged, this, &KodoTerm::titleChanged);
    // Connected before outputReceived: Qt calls receivers in the order of connection, so the
    // surface is handed the data before listeners outside hear of it.
    connect(d->process, &PtyProcess::dataReceived, d->surface, &TerminalSurface::write);
    connect(d->process, &PtyProcess::dataReceived, this, &KodoTerm::outputReceived);
    connect(d->process, &PtyProcess::finished, this, &KodoTerm::finished);
    // Undoes the conversion in updateScrollBar(): value 480 with 500 lines of history is an offset
    // of 20.
    connect(d->scrollBar, &QScrollBar::valueChanged, this,
            [this](int value) { setScrollOffset(d->surface->historySize() - value); });

    d->applyFont();
}

KodoTerm::~KodoTerm()
{
    // The children's signals reach lambdas that use d; end them while d still exists.
    delete d->process;
    delete d->surface;
}

KodoTermConfig KodoTerm::configuration() const
{
    return d->config;
}

// Applies all settings at once. The font goes through applyFont(), so a new size can change the
// rows and columns the program sees.
void KodoTerm::setConfiguration(const KodoTermConfig &config)
{
    d->config = config;
    // QFont reports -1 for the unit it was not given a size in, so the default applies only when
    // neither points nor pixels are set.
    if (d->config.font.pointSizeF() <= 0 && d->config.font.pixelSize() <= 0)
        d->config.font.setPointSize(KodoTermConfig::defaultPointSize);
    d->surface->setMaxScrollback(config.maxScrollback);
    d->surface->setBoldIsBright(config.boldIsBright);
    d->applyFont();
    d->updateBlinking();
}

// Colours are resolved while painting, so a repaint is enough to recolour text already on the
// screen and in the history.
void KodoTerm::setTheme(const TerminalTheme::ThemeInfo &theme)
{
    d->surface->setTheme(theme);
    d->fullRepaint = true;
    update();
}

TerminalTheme::ThemeInfo KodoTerm::theme() const
{
    return d->surface->theme();
}

void KodoTerm::setProgram(const QString &program)
{
    d->process->setProgram(program);
}

void KodoTerm::setArguments(const QStringList &arguments)
{
    d->process->setArguments(arguments);
}

void KodoTerm::setProcessEnvironment(const QProcessEnvironment &environment)
{
    d->process->setProcessEnvironment(environment);
}

void KodoTerm::setWorkingDirectory(const QString &directory)
{
    d->process->setWorkingDirectory(directory);
}

// Starts the program in a terminal of the current size. With reset, everything that refers to
// lines of the old session is dropped too; without it, the new output follows the old. Returns
// whether the process started.
bool KodoTerm::start(bool reset)
{
    if (reset) {
        d->surface->reset();
        d->selection.clear();
        d->matches.clear();
        d->currentMatch = -1;
        d->hoveredLink = {};
        d->scrollOffset = 0;
        d->lastLinesScrolledOff = 0;
    }
    // Must come before the start, so that the program gets its real size from the beginning
    // instead of a resize right afterwards.
    d->updateGeometry();
    return d->process->start(d->surface->rows(), d->surface->columns());
}

bool KodoTerm::isRunning() const
{
    return d->process->isRunning();
}

QString KodoTerm::errorString() const
{
    return d->process->errorString();
}

void KodoTerm::kill()
{
    d->process->kill();
}

void KodoTerm::clearScrollback()
{
    d->surface->clearScrollback();
    d->scrollOffset = 0;
    d->fullRepaint = true;
    // Called directly rather than update(), since it also gives the scroll bar its new range.
    d->repaintNow();
}

void KodoTerm::selectAll()
{
    const qint64 base = d->surface->linesScrolledOff();
    d->selection.start(*d->surface, {base - d->surface->historySize(), 0},
                       TerminalSelection::Mode::Character);
    d->selection.extend(*d->surface, {base + d->surface->rows() - 1, d->surface->columns() - 1});
    d->fullRepaint = true;
    update();
}

void KodoTerm::openFindBar()
{
    d->layoutFindBar();
    d->findBar->open();
}

// Goes to the next whole size: 10.5 becomes 11, and 11 becomes 12. The signal carries the new
// size.
void KodoTerm::zoomIn()
{
    d->config.font.setPointSizeF(std::floor(d->config.font.pointSizeF()) + 1);
    d->applyFont();
    Q_EMIT zoomed(d->config.font.pointSizeF());
}

void KodoTerm::zoomOut()
{
    const qreal size = d->config.font.pointSizeF();
    if (size <= 1)
        return;
    // Goes to the whole size below, and not under 1: 10.5 becomes 10, 10 becomes 9, 1.5 becomes 1.
    d->config.font.setPointSizeF(std::max<qreal>(1, std::ceil(size) - 1));
    d->applyFont();
    Q_EMIT zoomed(d->config.font.pointSizeF());
}

// Returns to the built-in default size, not to the one last given to setConfiguration().
void KodoTerm::resetZoom()
{
    d->config.font.setPointSize(KodoTermConfig::defaultPointSize);
    d->applyFont();
    Q_EMIT zoomed(d->config.font.pointSizeF());
}

int KodoTerm::rows() const
{
    return d->surface->rows();
}

int KodoTerm::columns() const
{
    return d->surface->columns();
}

QString KodoTerm::screenText() const
{
    return d->surface->screenText();
}

TerminalCell KodoTerm::cellAt(int row, int column) const
{
    return d->surface->cell(row, column);
}

TerminalSurface *KodoTerm::surface() const
{
    return d->surface;
}

int KodoTerm::scrollOffset() const
{
    return d->scrollOffset;
}

// Callers may pass a value out of range, such as the offset plus a page; it is cut to the history.
// An unchanged offset costs no repaint.
void KodoTerm::setScrollOffset(int lines)
{
    lines = std::clamp(lines, 0, d->surface->historySize());
    if (lines == d->scrollOffset)
        return;
    d->scrollOffset = lines;
    d->updateScrollBar();
    d->fullRepaint = true;
    update();
}

// Turns the selection's absolute lines into surface rows and cuts off what the history no longer
// holds. If nothing is left, the text is empty.
QString KodoTerm::selectedText() const
{
    if (d->selection.isEmpty())
        return {};
    const qint64 base = d->surface->linesScrolledOff();
    const TerminalSelection::Point begin = d->selection.begin();
    const TerminalSelection::Point end = d->selection.end();
    const int first = int(std::max<qint64>(begin.line - base, -d->surface->historySize()));
    const int last = int(std::min<qint64>(end.line - base, d->surface->rows() - 1));
    if (first > last)
        return {};
    // The column of an end counts only if that end is still there. When the first selected line
    // has been dropped, the text starts at column 0 of the oldest line left.
    const int firstColumn = begin.line - base == first ? begin.column : 0;
    const int lastColumn = end.line - base == last ? end.column : d->surface->columns() - 1;
    return d->surface->text(QPoint(firstColumn, first), QPoint(lastColumn, last));
}

// With nothing selected the clipboard keeps what it has.
void KodoTerm::copy()
{
    const QString text = selectedText();
    if (!text.isEmpty())
        QApplication::clipboard()->setText(text);
}

// The guard is asked before anything is sent, and textPasted is emitted only after the text has
// gone to the surface.
void KodoTerm::paste()
{
    const QString text = QApplication::clipboard()->text();
    if (text.isEmpty() || (d->pasteGuard && !d->pasteGuard(text)))
        return;
    pasteText(text);
    Q_EMIT textPasted(text);
}

// Also brings the view back to the newest output, where the pasted text will appear. It neither
// asks the guard nor emits textPasted.
void KodoTerm::pasteText(const QString &text)
{
    setScrollOffset(0);
    d->surface->paste(text);
}

// Tries the key first and falls back to its plain text. Unlike keyPressEvent() it knows no
// shortcuts and emits no keyTyped. If neither key nor text can be sent, the view stays where it
// is.
void KodoTerm::typeKey(int key, Qt::KeyboardModifiers modifiers, const QString &text)
{
    if (!d->surface->sendKey(key, modifiers, text)) {
        if (text.isEmpty())
            return;
        d->surface->sendText(text);
    }
    setScrollOffset(0);
}

void KodoTerm::setPasteGuard(std::function<bool(const QString &text)> guard)
{
    d->pasteGuard = std::move(guard);
}

QSize KodoTerm::sizeHint() const
{
    return QSize(int(80 * d->cellWidth) + d->scrollBar->sizeHint().width(), 24 * d->cellHeight);
}

// Draws only the rows the exposed area touches: with 16-pixel cells, pixels 40 to 79 are rows 2 to
// 4. The background goes first and also covers the strips beside and below the grid; the cursor
// goes last, on top of the text.
void KodoTerm::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    const QColor background = d->surface->isReverseVideo() ? d->surface->theme().foreground
                                                           : d->surface->theme().background;
    painter.fillRect(event->rect(), background);
    const int first = std::max(0, event->rect().top() / d->cellHeight);
    const int last = std::min(d->surface->rows() - 1, event->rect().bottom() / d->cellHeight);
    for (int viewRow = first; viewRow <= last; ++viewRow)
        d->paintRow(painter, viewRow);
    d->paintCursor(painter);
}

void KodoTerm::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The first point at which the widget's size counts; earlier calls to updateGeometry() return
    // before touching the grid.
    d->updateGeometry();
}

void KodoTerm::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    d->updateGeometry();
    d->fullRepaint = true;
}

bool KodoTerm::event(QEvent *event)
{
    if (event->type() == QEvent::ShortcutOverride) {
        // Copy and paste belong to the terminal even when the window has such shortcuts.
        auto *key = static_cast<QKeyEvent *>(event);
        if (isCtrlShift(key->modifiers())
            && (key->key() == Qt::Key_C || key->key() == Qt::Key_V || key->key() == Qt::Key_F)) {
            // Accepting this event tells Qt to deliver the keys as an ordinary key press, which
            // keyPressEvent() then handles.
            event->accept();
            return true;
        }
    }
    return QWidget::event(event);
}

// The terminal's own shortcuts come first, then scrolling by page, and the rest is offered to the
// program. A key the surface does not take goes to QWidget, so the parent can still have it.
void KodoTerm::keyPressEvent(QKeyEvent *event)
{
    const Qt::KeyboardModifiers mods = event->modifiers();
    const bool ctrlShift = isCtrlShift(mods);
    d->restartBlinking();
    if (ctrlShift && event->key() == Qt::Key_F) {
        openFindBar();
        return;
    }
    if (ctrlShift && event->key() == Qt::Key_C) {
        copy();
        return;
    }
    if (ctrlShift && event->key() == Qt::Key_V) {
        paste();
        return;
    }
    if ((mods & Qt::ShiftModifier) && !(mods & Qt::ControlModifier)) {
        switch (event->key()) {
        case Qt::Key_PageUp:
            // One row less than a page: on 24 rows it moves 23, so a line of the old view stays
            // visible.
            setScrollOffset(d->scrollOffset + std::max(1, rows() - 1));
            return;
        case Qt::Key_PageDown:
            setScrollOffset(d->scrollOffset - std::max(1, rows() - 1));
            return;
        case Qt::Key_Insert:
            paste();
            return;
        default:
            break;
        }
    }
    if (d->surface->sendKey(event->key(), mods, event->text())) {
        // Typing returns to the newest output. This happens only for keys that were sent, so
        // pressing a key with no effect does not lose the reader's place.
        setScrollOffset(0);
        event->accept();
        Q_EMIT keyTyped(event->key(), mods, event->text());
        return;
    }
    QWidget::keyPressEvent(event);
}

// Decides in turn: a program that asked for the mouse gets the click, the middle button pastes,
// Ctrl on a link opens it, and otherwise the left button starts a selection.
void KodoTerm::mousePressEvent(QMouseEvent *event)
{
    const QPoint cell = d->cellAt(event->position());
    if (d->forwardsMouse(event->modifiers())) {
        if (const int button = vtermButton(event->button())) {
            // The button call carries no position, so the position has to be reported first.
            d->surface->mouseMove(cell.y(), cell.x(), event->modifiers());
            d->surface->mouseButton(button, true, event->modifiers());
        }
        return;
    }
    if (event->button() == Qt::MiddleButton) {
        // The middle button pastes the mouse selection on platforms that have one, and the
        // clipboard elsewhere.
        QClipboard *clipboard = QApplication::clipboard();
        const QString text = clipboard->supportsSelection() ? clipboard->text(QClipboard::Selection)
                                                            : clipboard->text();
        if (!text.isEmpty()) {
            setScrollOffset(0);
            d->surface->paste(text);
        }
        return;
    }
    if (event->button() != Qt::LeftButton)
        return;
    if (event->modifiers() & Qt::ControlModifier) {
        const Private::Link link = d->linkAt(event->position());
        if (!link.target.isEmpty()) {
            const QUrl url(link.target);
            if (LinkDetector::isOpenable(url))
                QDesktopServices::openUrl(url);
            // Also reached when this kind of link is not opened, so that the click does not start
            // a selection instead. Ctrl+click beside a link falls through and selects.
            return;
        }
    }
    // Qt has no triple click: the third press arrives as an ordinary one. It selects the line if
    // it follows the double click quickly enough and on the same cell.
    const bool tripleClick = d->lastDoubleClick.isValid()
            && d->lastDoubleClick.elapsed() < QApplication::doubleClickInterval()
            && d->lastDoubleClickCell == cell;
    // Used up by this press, so a fourth click starts a plain selection.
    d->lastDoubleClick.invalidate();
    d->selection.start(*d->surface, d->selectionPoint(event->position()),
                       tripleClick ? TerminalSelection::Mode::Line
                                   : TerminalSelection::Mode::Character);
    d->selecting = true;
    d->fullRepaint = true;
    update();
}

void KodoTerm::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (d->forwardsMouse(event->modifiers()) || event->button() != Qt::LeftButton) {
        // Qt sends a double click in place of the second press. Without passing it on, a program
        // would miss every second of several quick clicks.
        mousePressEvent(event);
        return;
    }
    d->selection.start(*d->surface, d->selectionPoint(event->position()),
                       TerminalSelection::Mode::Word);
    d->selecting = true;
    d->lastDoubleClick.start();
    d->lastDoubleClickCell = d->cellAt(event->position());
    update();
}

// Updates the hovered link first, except while the left button is down, and then serves either the
// program or a running selection.
void KodoTerm::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint cell = d->cellAt(event->position());
    if (!(event->buttons() & Qt::LeftButton))
        d->hover(d->linkAt(event->position()));
    if (d->forwardsMouse(event->modifiers())) {
        d->surface->mouseMove(cell.y(), cell.x(), event->modifiers());
        return;
    }
    if (!d->selecting || !(event->buttons() & Qt::LeftButton))
        return;
    // Dragging past the top or bottom edge scrolls the history along.
    if (event->position().y() < 0)
        setScrollOffset(d->scrollOffset + 1);
    else if (event->position().y() >= height())
        setScrollOffset(d->scrollOffset - 1);
    // Comes after the scrolling, because the position is converted with the new offset and so
    // takes in the line just revealed.
    d->selection.extend(*d->surface, d->selectionPoint(event->position()));
    update();
}

void KodoTerm::mouseReleaseEvent(QMouseEvent *event)
{
    if (d->forwardsMouse(event->modifiers())) {
        if (const int button = vtermButton(event->button()))
            d->surface->mouseButton(button, false, event->modifiers());
        return;
    }
    if (event->button() != Qt::LeftButton || !d->selecting)
        return;
    d->selecting = false;
    QClipboard *clipboard = QApplication::clipboard();
    const QString text = selectedText();
    // Finishing a selection fills the mouse selection that the middle button pastes; the ordinary
    // clipboard is left for copy().
    if (!text.isEmpty() && clipboard->supportsSelection())
        clipboard->setText(text, QClipboard::Selection);
}

// The wheel zooms with Ctrl, scrolls the history on the normal screen, and otherwise goes to the
// program. Each use has its own remainder, so leftovers of one do not trigger another.
void KodoTerm::wheelEvent(QWheelEvent *event)
{
    event->accept();
    const int angle = event->angleDelta().y();
    if (event->modifiers() & Qt::ControlModifier) {
        d->wheelZoom = accumulate(d->wheelZoom, angle);
        // A delta of 300 makes two steps and leaves 60 for the next event.
        for (; d->wheelZoom >= kNotch; d->wheelZoom -= kNotch)
            zoomIn();
        for (; d->wheelZoom <= -kNotch; d->wheelZoom += kNotch)
            zoomOut();
        return;
    }
    // The alternate screen does not scroll the history; the wheel goes to the program there.
    if (!d->forwardsMouse(event->modifiers()) && !d->surface->isAlternateScreen()) {
        int lines = 0;
        if (!event->pixelDelta().isNull()) {
            // Touchpads report pixels: 25 pixels with 16-pixel cells scroll one line and leave 9.
            d->wheelPixels = accumulate<qreal>(d->wheelPixels, event->pixelDelta().y());
            lines = int(d->wheelPixels / d->cellHeight);
            d->wheelPixels -= lines * d->cellHeight;
        } else {
            // Multiplied before dividing, so fine wheels scroll by single lines: at 3 lines per
            // notch, a third of a notch (40) gives 120, which is one line.
            d->wheelLines = accumulate(d->wheelLines, angle * d->config.scrollWheelLines);
            lines = d->wheelLines / kNotch;
            d->wheelLines -= lines * kNotch;
        }
        setScrollOffset(d->scrollOffset + lines);
        return;
    }
    // Programs hear whole notches only.
    d->wheelNotches = accumulate(d->wheelNotches, angle);
    // The division rounds toward zero, so the remainder keeps its direction: -150 is one step down
    // with -30 left.
    const int steps = d->wheelNotches / kNotch;
    d->wheelNotches -= steps * kNotch;
    if (steps == 0)
        return;
    if (d->forwardsMouse(event->modifiers())) {
        const QPoint cell = d->cellAt(event->position());
        d->surface->mouseMove(cell.y(), cell.x(), event->modifiers());
        // To a program, a wheel step is a button pressed and released at once.
        for (int i = 0; i < std::abs(steps); ++i) {
            d->surface->mouseButton(steps > 0 ? WheelUp : WheelDown, true, event->modifiers());
            d->surface->mouseButton(steps > 0 ? WheelUp : WheelDown, false, event->modifiers());
        }
        return;
    }
    // Full-screen programs without mouse reporting scroll by cursor keys, as in xterm.
    const int lines = steps * d->config.scrollWheelLines;
    // Two notches at 3 lines each send six cursor keys.
    for (int i = 0; i < std::abs(lines); ++i)
        d->surface->sendKey(lines > 0 ? Qt::Key_Up : Qt::Key_Down, Qt::NoModifier, QString());
}

void KodoTerm::contextMenuEvent(QContextMenuEvent *event)
{
    // A program that asked for the mouse got the right click; Shift still opens the menu.
    if (event->reason() == QContextMenuEvent::Mouse && d->forwardsMouse(event->modifiers()))
        return;
    QMenu menu(this);
    QAction *copyAction = menu.addAction(tr("&Copy"), this, &KodoTerm::copy);
    // The menu exists only while it is open; at other times keyPressEvent() handles these keys.
    copyAction->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C));
    copyAction->setEnabled(!d->selection.isEmpty());
    QAction *pasteAction = menu.addAction(tr("&Paste"), this, &KodoTerm::paste);
    pasteAction->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_V));
    pasteAction->setEnabled(!QApplication::clipboard()->text().isEmpty());
    menu.addAction(tr("Select &All"), this, &KodoTerm::selectAll);
    menu.addSeparator();
    menu.addAction(tr("&Find…"), this, &KodoTerm::openFindBar)
            ->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F));
    menu.addAction(tr("Clear Scroll&back"), this, &KodoTerm::clearScrollback);
    menu.addSeparator();
    menu.addAction(tr("Zoom &In"), this, &KodoTerm::zoomIn)->setShortcut(QKeySequence::ZoomIn);
    menu.addAction(tr("Zoom &Out"), this, &KodoTerm::zoomOut)->setShortcut(QKeySequence::ZoomOut);
    menu.addAction(tr("&Reset Zoom"), this, &KodoTerm::resetZoom)
            ->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_0));
    // Returns only once the menu is closed, so the menu can live on the stack.
    menu.exec(event->globalPos());
}

void KodoTerm::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    // No further move arrives once the mouse is outside, so the underline and the tooltip are
    // cleared here.
    d->hover({});
}

void KodoTerm::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    // Set before updateBlinking(), which reads it. The full update below also turns the outline
    // cursor into the real one.
    d->focused = true;
    d->surface->focusChanged(true);
    d->updateBlinking();
    update();
}

void KodoTerm::focusOutEvent(QFocusEvent *event)
{
    QWidget::focusOutEvent(event);
    // Blinking stops now, and the repaint shows the cursor as an outline.
    d->focused = false;
    d->surface->focusChanged(false);
    d->updateBlinking();
    update();
}

bool KodoTerm::focusNextPrevChild(bool next)
{
    // Tab and Shift+Tab belong to the program in the terminal, but move within the find bar.
    if (d->findBar->isAncestorOf(QApplication::focusWidget()))
        return QWidget::focusNextPrevChild(next);
    // Returning false makes Qt deliver Tab as a key press instead of moving the focus.
    return false;
}

// Sends finished text only; text still being composed is not passed on. No single key stands
// behind it, so keyTyped reports Key_unknown.
void KodoTerm::inputMethodEvent(QInputMethodEvent *event)
{
    if (!event->commitString().isEmpty()) {
        setScrollOffset(0);
        d->surface->sendText(event->commitString());
        Q_EMIT keyTyped(Qt::Key_unknown, Qt::NoModifier, event->commitString());
    }
    event->accept();
}

QVariant KodoTerm::inputMethodQuery(Qt::InputMethodQuery query) const
{
    // Tells the input method where to place its window. The scroll offset counts here too, as the
    // cursor moves down with the text when the view is scrolled back.
    if (query == Qt::ImCursorRectangle) {
        const QPoint cursor = d->surface->cursorPosition();
        return QRect(int(cursor.x() * d->cellWidth), (cursor.y() + d->scrollOffset) * d->cellHeight,
                     int(d->cellWidth), d->cellHeight);
    }
    return QWidget::inputMethodQuery(query);
}
