#pragma once

#include "OutputFilter.h"
#include "ScreenBuffer.h"
#include "ScrollbackClearScanner.h"
#include "TerminalCell.h"
#include "TerminalTheme.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QPoint>
#include <QString>
#include <QStringList>

#include <climits>
#include <memory>
#include <optional>
#include <vector>

class Scrollback;
struct VTerm;
struct VTermState;

// The emulation without any pixels: owns the VTerm, the history above the screen and the
// theme. Program output goes in through write(); what the terminal answers or the user types
// comes out through outputReady(). Rows are 0..rows()-1 on screen and -1..-historySize() in
// the history, -1 being the newest history line.
class TerminalSurface : public QObject
{
    Q_OBJECT

public:
    enum class CursorShape { Block, Underline, Bar };
    enum class MouseMode { None, Click, Drag, Move };

    explicit TerminalSurface(int rows = 24, int columns = 80, QObject *parent = nullptr);
    ~TerminalSurface() override;

    void write(const QByteArray &bytes);
    void resize(int rows, int columns);
    void reset();

    int rows() const { return m_rows; }
    int columns() const { return m_columns; }

    void setTheme(const TerminalTheme::ThemeInfo &theme);
    const TerminalTheme::ThemeInfo &theme() const { return m_theme; }
    void setBoldIsBright(bool on);

    void setMaxScrollback(int lines);
    int maxScrollback() const;
    int historySize() const;
    void clearScrollback();

    TerminalCell cell(int row, int column) const;
    // A row's text with trailing blanks removed.
    QString lineText(int row) const;
    // A row's full text and, for each UTF-16 unit of it, the column it came from.
    QString rowText(int row, std::vector<int> *columns) const;
    // Text between two positions in reading order, rows joined by "\n".
    QString text(QPoint from, QPoint to) const;
    // Visible rows joined by "\n", trailing blanks and trailing empty rows removed.
    QString screenText() const;

    // Raw rows for painting; null outside the screen and history.
    const TerminalLine *lineAt(int row) const;
    QColor resolveColor(uint32_t color, bool foreground, bool bold) const;
    // Target of a cell's hyperlink (StoredCell::link); empty for 0 or an unknown id.
    QString hyperlink(uint16_t id) const;

    QPoint cursorPosition() const;
    bool cursorVisible() const { return m_cursorVisible; }
    bool cursorBlinking() const { return m_cursorBlink; }
    CursorShape cursorShape() const { return m_cursorShape; }
    bool isAlternateScreen() const { return m_altScreen; }
    bool isReverseVideo() const { return m_reverseVideo; }
    MouseMode mouseMode() const { return m_mouseMode; }
    QString title() const { return m_title; }
    // Counts every line that ever scrolled off the top, so that a screen row has the stable
    // number linesScrolledOff() + row while the content moves up.
    qint64 linesScrolledOff() const { return m_linesScrolledOff; }

    // Keys as a Qt key event gives them; false when the key means nothing to a terminal.
    bool sendKey(int key, Qt::KeyboardModifiers modifiers, const QString &text);
    void sendText(const QString &text);
    // Strips control characters first; wrapped in bracketed-paste markers when the program
    // asked for them.
    void paste(const QString &text);
    // button 1-3, 4/5 for the wheel; positions in screen cells.
    void mouseMove(int row, int column, Qt::KeyboardModifiers modifiers);
    void mouseButton(int button, bool pressed, Qt::KeyboardModifiers modifiers);
    void focusChanged(bool focused);

Q_SIGNALS:
    void outputReady(const QByteArray &bytes);
    // Rows [firstRow, lastRow] of the screen changed; a scroll reports the whole screen.
    void damaged(int firstRow, int lastRow);
    void historyChanged();
    void titleChanged(const QString &title);
    void cwdChanged(const QString &cwd);
    void bell();

private:
    struct Callbacks;
    friend struct Callbacks;

    // Glyphs that libvterm hands over one by one into consecutive cells of a row: each is
    // stored at once, the bookkeeping of the cells they cover is done once per run.
    struct GlyphRun
    {
        TerminalLine *line = nullptr;
        int row = -1;
        int start = 0;
        int end = 0;
        int columns = 0;
        // What the last cell of the run held before, for half of a wide character.
        uint16_t lastAttrs = 0;
    };

    void handleOsc(const QByteArray &payload, const QByteArray &terminator);
    // Every change of the cells other than a glyph ends the run first, and so does the end of
    // each write to libvterm, before anyone looks at the cells.
    void endGlyphRun();
    void inputToEmulation(const char *bytes, size_t length);
    // Plain text from the filter. libvterm is given its first and last characters and learns
    // of those between by a cursor movement, so that it wraps, combines and repeats as if it
    // had seen them all; they go straight into the cells.
    void writeText(const char *bytes, qsizetype length);
    StoredCell penCell(char32_t ch) const
    {
        return StoredCell {ch, m_pen.fg, m_pen.bg, m_pen.attrs, m_link};
    }
    void feedEmulation(const char *bytes, qsizetype length);
    // Replies pile up when the program does not read; the queue is capped.
    void queueOutput(const char *bytes, qsizetype length);
    void setHyperlink(const QByteArray &target);
    // Takes the cursor position from libvterm where it moves the cursor without telling.
    void syncCursor();
    void onCursorEvent(OutputFilter::CursorEvent event);
    void moveCursorTo(QPoint position);
    void repeatLastCharacter(int count);
    // This libvterm neither clamps a saved cursor when the screen shrinks nor checks it when
    // restoring; outside the screen it writes past its own arrays.
    void keepSavedCursorInside();
    // Neither does it keep the cursor itself inside after every resize, nor the top and left
    // margins when the screen shrinks below them; later scrolls then move negative sizes.
    void keepCursorInside();
    void resetMargins();
    void flushOutput();
    void markDirty(int first, int last)
    {
        // Runs for every character; most of them land in rows already marked.
        if (first < m_dirtyFirst || last > m_dirtyLast)
            markDirtyRange(first, last);
    }
    void markDirtyRange(int first, int last);
    // Returns how many rows the cursor moved down with the content.
    int resizeBuffers(int rows, int columns);
    void emitDamage();
    TerminalCell resolve(const StoredCell &cell, const QString &marks) const;
    StoredCell blankCell() const;

    VTerm *m_vterm = nullptr;
    VTermState *m_state = nullptr;
    ScreenBuffer m_primary;
    ScreenBuffer m_alternate;
    ScreenBuffer *m_active = &m_primary;
    std::unique_ptr<Scrollback> m_scrollback;
    OutputFilter m_filter;
    ScrollbackClearScanner m_clearScanner;
    QStringList m_links;
    QHash<QString, uint16_t> m_linkIds;
    uint16_t m_link = 0;
    ScreenBuffer::LineSink m_toHistory;
    StoredCell m_pen;
    GlyphRun m_run;
    // Counts the changes libvterm makes to cells other than by glyphs.
    unsigned m_edits = 0;
    QPoint m_cursor;
    std::optional<QPoint> m_savedCursor;
    char32_t m_lastCharacter = 0;
    int m_lastWidth = 0;
    qint64 m_linesScrolledOff = 0;
    int m_dirtyFirst = INT_MAX;
    int m_dirtyLast = -1;
    bool m_historyDirty = false;
    TerminalTheme::ThemeInfo m_theme;
    int m_rows = 0;
    int m_columns = 0;
    bool m_boldIsBright = true;
    bool m_cursorVisible = true;
    bool m_cursorBlink = false;
    CursorShape m_cursorShape = CursorShape::Block;
    bool m_altScreen = false;
    bool m_reverseVideo = false;
    MouseMode m_mouseMode = MouseMode::None;
    QString m_title;
    QString m_cwd;
    QByteArray m_output;
    QByteArray m_pendingInput;
    int m_writeDepth = 0;
    bool m_bellPending = false;
};
