/*
 * Turns a stream of terminal output into formatted text in a QTextEdit, and key presses into input
 * for a backend. Output passes through appendOutput(), which splits it into plain runs and escape
 * sequences; graphics sequences change the attribute members, rebuildFormat() condenses these into
 * m_format, and insertRun() writes each run with it. An incomplete sequence waits in
 * m_pendingOutput for the next call. Keys are not inserted here: they leave through
 * inputGenerated, and text appears when it comes back as output. Changes of size or font are
 * reported as columns and rows.
 */
#include "TerminalView.h"

#include <QApplication>
#include <QClipboard>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTimer>

#include <algorithm>
#include <optional>

namespace {

// The colour order matters: entries 0 to 7 are the normal colours and 8 to 15 the bright ones, as
// applyGraphicsAttributes() indexes them.
TerminalView::Palette makePalette(const char *name, const char *background, const char *foreground,
                                  const std::array<const char *, 16> &ansi)
{
    TerminalView::Palette palette;
    palette.name = QString::fromLatin1(name);
    palette.background = QColor(QLatin1String(background));
    palette.foreground = QColor(QLatin1String(foreground));
    for (size_t i = 0; i < ansi.size(); ++i)
        palette.ansi[i] = QColor(QLatin1String(ansi[i]));
    return palette;
}

const TerminalView::Palette &darkPalette()
{
    // Built once on first use; callers get a reference that stays valid until the program ends.
    static const TerminalView::Palette palette
            = makePalette("Dark", "#1e1e1e", "#d4d4d4",
                          {"#000000", "#cd3131", "#0dbc79", "#e5e510", "#2472c8", "#bc3fbc",
                           "#11a8cd", "#e5e5e5", "#666666", "#f14c4c", "#23d18b", "#f5f543",
                           "#3b8eea", "#d670d6", "#29b8db", "#ffffff"});
    return palette;
}

const TerminalView::Palette &lightPalette()
{
    static const TerminalView::Palette palette
            = makePalette("Light", "#ececec", "#000000",
                          {"#000000", "#aa0000", "#008000", "#7a5f00", "#0033cc", "#8a00a8",
                           "#005f87", "#333333", "#5c5c5c", "#d30000", "#00a000", "#9a7700",
                           "#0055ff", "#b300db", "#007ea7", "#111111"});
    return palette;
}

const TerminalView::Palette &solarizedDarkPalette()
{
    static const TerminalView::Palette palette
            = makePalette("Solarized Dark", "#002b36", "#839496",
                          {"#073642", "#dc322f", "#859900", "#b58900", "#268bd2", "#d33682",
                           "#2aa198", "#eee8d5", "#586e75", "#cb4b16", "#586e75", "#657b83",
                           "#839496", "#6c71c4", "#93a1a1", "#fdf6e3"});
    return palette;
}

constexpr QChar Escape(0x1b);
// Once the document holds more blocks than this, Qt removes them from the top, which bounds the
// memory of a long session.
constexpr int MaximumBlocks = 4000;

// Reads one number of a graphics sequence. An empty part counts as 0, so ";31" means 0 and then
// 31; text that is no number gives nullopt and is skipped by the caller. The index must lie within
// the list.
std::optional<int> parseCode(const QStringList &parts, qsizetype index)
{
    const QString part = parts.at(index).trimmed();
    if (part.isEmpty())
        return 0;
    bool ok = false;
    const int value = part.toInt(&ok, 10);
    if (!ok)
        return std::nullopt;
    return value;
}

} // namespace

TerminalView::TerminalView(QWidget *parent)
    : QTextEdit(parent)
{
    setReadOnly(false);
    // Output is appended continually, and an undo history would keep growing with it.
    setUndoRedoEnabled(false);
    setAcceptRichText(false);
    setLineWrapMode(QTextEdit::NoWrap);
    setContextMenuPolicy(Qt::NoContextMenu);
    setCursorWidth(2);
    document()->setMaximumBlockCount(MaximumBlocks);
    // The palette has to be set before resetAttributes(), which copies its colours into the
    // current ones.
    applyPalette(darkPalette());
    resetAttributes();
    // Runs from the event loop after construction, so the creator has time to connect to
    // terminalSizeChanged before the first report. With this as context, the call is dropped if
    // the view is destroyed first.
    QTimer::singleShot(0, this, [this] {
        moveCursorToEnd();
        reportGridSize();
    });
}

QStringList TerminalView::availableThemes()
{
    return {QStringLiteral("Dark"), QStringLiteral("Light"), QStringLiteral("Solarized Dark")};
}

TerminalView::Palette TerminalView::paletteForTheme(const QString &name)
{
    const QString key = name.trimmed().toLower();
    if (key == QLatin1String("light"))
        return lightPalette();
    if (key == QLatin1String("solarized dark"))
        return solarizedDarkPalette();
    return darkPalette();
}

// Maps a 256-colour index to a colour: 0 to 15 come from the table, 16 to 231 from a 6x6x6 cube
// and 232 to 255 from a grey ramp. Values outside the range are clamped.
QColor TerminalView::colorFor256(int index)
{
    static const std::array<const char *, 16> basic = {
            "#000000", "#800000", "#008000", "#808000", "#000080", "#800080", "#008080", "#c0c0c0",
            "#808080", "#ff0000", "#00ff00", "#ffff00", "#0000ff", "#ff00ff", "#00ffff", "#ffffff"};
    const int n = std::clamp(index, 0, 255);
    if (n < 16)
        return QColor(QLatin1String(basic[size_t(n)]));
    if (n < 232) {
        // The offset into the cube is read as three base-6 digits for red, green and blue. Index
        // 208 gives m = 192 and the digits 5, 2 and 0, so the levels are 255, 135 and 0.
        const int m = n - 16;
        const auto level = [](int k) {
            return k == 0 ? 0 : 55 + 40 * k;
        };
        return QColor(level(m / 36), level((m / 6) % 6), level(m % 6));
    }
    // Index 232 gives grey 8 and index 255 gives 238, so black and white are not part of the ramp.
    const int grey = 8 + 10 * (n - 232);
    return QColor(grey, grey, grey);
}

QSize TerminalView::gridSizeFor(const QSize &viewport, int lineSpacing, int charAdvance)
{
    // The inner limit prevents a division by zero when the metrics are 0, the outer one a grid
    // without cells. A width of 800 with an advance of 9 gives 88 columns; the partial one is
    // dropped.
    const int columns = std::max(1, viewport.width() / std::max(charAdvance, 1));
    const int rows = std::max(1, viewport.height() / std::max(lineSpacing, 1));
    return {columns, rows};
}

void TerminalView::applyTheme(const QString &name)
{
    applyPalette(paletteForTheme(name));
}

void TerminalView::applyPalette(const Palette &palette)
{
    m_palette = palette;
    setStyleSheet(QStringLiteral("QTextEdit { background: %1; color: %2; }")
                          .arg(palette.background.name(), palette.foreground.name()));
    // Colours chosen by an escape sequence survive a theme change; only defaults follow the new
    // palette. Text already inserted keeps the format it was written with.
    if (!m_customForeground)
        m_currentForeground = palette.foreground;
    if (!m_customBackground)
        m_currentBackground = palette.background;
    rebuildFormat();
}

void TerminalView::setFontPointSize(int points)
{
    // A font has no size below one point; shrinking past it keeps the smallest.
    if (points < 1)
        return;
    QFont font = this->font();
    font.setPointSize(points);
    setFont(font);
    // The viewport has not changed, but a different number of characters now fits into it.
    reportGridSize();
}

// Output may be cut at any point, also inside a sequence. If "ab", ESC and "[3" arrive first and
// "1mc" next, the first call inserts "ab" and keeps ESC "[3"; the second joins this to ESC "[31m"
// and writes "c" in red.
void TerminalView::appendOutput(const QString &text)
{
    if (text.isEmpty())
        return;
    const QString data = m_pendingOutput + text;
    m_pendingOutput.clear();
    QString run;
    const qsizetype length = data.size();
    qsizetype i = 0;
    while (i < length) {
        const QChar c = data.at(i);
        if (c == Escape) {
            // Text before the escape must be written now, while m_format still holds the
            // attributes that apply to it.
            insertRun(run);
            if (i + 1 >= length) {
                m_pendingOutput = data.mid(i);
                return;
            }
            if (data.at(i + 1) != QLatin1Char('[')) {
                i += 2;
                continue;
            }
            // A sequence ends at the first character from 0x40 to 0x7e. Digits and semicolons lie
            // below that range, so they are passed over as parameters.
            qsizetype final = i + 2;
            while (final < length
                   && (data.at(final).unicode() < 0x40 || data.at(final).unicode() > 0x7e))
                ++final;
            if (final >= length) {
                m_pendingOutput = data.mid(i);
                return;
            }
            const QString parameters = data.mid(i + 2, final - i - 2);
            const QChar command = data.at(final);
            if (command == QLatin1Char('m')) {
                applyGraphicsAttributes(parameters);
            } else if (command == QLatin1Char('J')
                       && (parameters.isEmpty() || parameters == QLatin1String("2"))) {
                clear();
            }
            // Continues after the final character whether or not the command was handled, so
            // unknown commands do not show up as text.
            i = final + 1;
            continue;
        }
        if (c == QLatin1Char('\r')) {
            if (i + 1 >= length) {
                // The LF of a CR LF pair may come with the next output.
                m_pendingOutput = QString(c);
                // Leaves the loop instead of returning, because the text collected before the CR
                // still has to be inserted.
                break;
            }
            // A CR before an LF is dropped and the LF ends the line; a lone CR becomes a line
            // break itself. Both "a\r\nb" and "a\rb" therefore give two lines.
            if (data.at(i + 1) != QLatin1Char('\n'))
                run.append(QLatin1Char('\n'));
        } else {
            run.append(c);
        }
        ++i;
    }
    insertRun(run);
}

void TerminalView::keyPressEvent(QKeyEvent *event)
{
    // selectedText() would give paragraph separators where the lines break.
    const QString selection = textCursor().selection().toPlainText();
    // The selection has to be read before this call, since moving the cursor drops it.
    moveCursorToEnd();
    event->accept();

    // The keypad flag is removed so that the exact comparisons below also match keys from the
    // numeric keypad.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    const int key = event->key();
    if (modifiers == (Qt::ControlModifier | Qt::ShiftModifier) && key == Qt::Key_C) {
        // The shortcut is used up even without a selection; otherwise it could go on to the
        // backend as input.
        if (!selection.isEmpty())
            QApplication::clipboard()->setText(selection);
        return;
    }

    QString input;
    // These shortcuts are compared by key, not by text, and give the control codes 0x03, 0x04 and
    // 0x0c. Ctrl+V sends the clipboard text as if it had been typed.
    if (modifiers == Qt::ControlModifier && key == Qt::Key_C) {
        input = QString(QChar(0x03));
    } else if (modifiers == Qt::ControlModifier && key == Qt::Key_D) {
        input = QString(QChar(0x04));
    } else if (modifiers == Qt::ControlModifier && key == Qt::Key_L) {
        input = QString(QChar(0x0c));
    } else if (modifiers == Qt::ControlModifier && key == Qt::Key_V) {
        input = QApplication::clipboard()->text();
    } else {
        switch (key) {
        case Qt::Key_Tab:
            input = QString(QChar(0x09));
            break;
        case Qt::Key_Backspace:
            // Backspace is sent as DEL, 0x7f, and not as 0x08.
            input = QString(QChar(0x7f));
            break;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            input = QString(QChar(0x0a));
            break;
        case Qt::Key_Left:
            input = QString(Escape) + QLatin1String("[D");
            break;
        case Qt::Key_Up:
            input = QString(Escape) + QLatin1String("[A");
            break;
        case Qt::Key_Right:
            input = QString(Escape) + QLatin1String("[C");
            break;
        case Qt::Key_Down:
            input = QString(Escape) + QLatin1String("[B");
            break;
        default:
            input = event->text();
            break;
        }
    }
    // Pressing a modifier key alone gives empty text and sends nothing.
    if (!input.isEmpty())
        Q_EMIT inputGenerated(input);
}

bool TerminalView::focusNextPrevChild(bool)
{
    // Read-only text edits give Tab to the focus chain; here it is input for the backend.
    return false;
}

void TerminalView::resizeEvent(QResizeEvent *event)
{
    // The base class goes first so that the viewport is up to date when the grid is measured.
    QTextEdit::resizeEvent(event);
    reportGridSize();
}

void TerminalView::focusInEvent(QFocusEvent *event)
{
    QTextEdit::focusInEvent(event);
    moveCursorToEnd();
}

void TerminalView::resetAttributes()
{
    m_bold = false;
    m_customForeground = false;
    m_customBackground = false;
    m_currentForeground = m_palette.foreground;
    m_currentBackground = m_palette.background;
    rebuildFormat();
}

void TerminalView::rebuildFormat()
{
    QTextCharFormat format;
    format.setForeground(m_customForeground ? m_currentForeground : m_palette.foreground);
    // Without a colour of its own, text gets no background, so the widget's background shows
    // through and follows the theme.
    if (m_customBackground)
        format.setBackground(m_currentBackground);
    // Only the weight: family and size follow the widget's font, also when it changes later.
    format.setFontWeight(m_bold ? QFont::Bold : QFont::Normal);
    m_format = format;
}

// Applies the codes from left to right on top of the current attributes: "0;1;31" resets, then
// sets bold, then red. Unknown codes are ignored. The format is rebuilt once at the end, so every
// branch may change just the members.
void TerminalView::applyGraphicsAttributes(const QString &parameters)
{
    // Empty parts must be kept: ESC "[m" has no parameters, and its single empty part is what
    // parseCode() turns into the reset code 0.
    const QStringList parts = parameters.split(QLatin1Char(';'), Qt::KeepEmptyParts);
    const qsizetype count = parts.size();
    for (qsizetype i = 0; i < count; ++i) {
        const std::optional<int> code = parseCode(parts, i);
        if (!code)
            continue;
        const int value = *code;
        if (value == 0) {
            resetAttributes();
        } else if (value == 1) {
            m_bold = true;
        } else if (value == 22) {
            m_bold = false;
        } else if (value >= 30 && value <= 37) {
            m_currentForeground = m_palette.ansi[size_t(value - 30)];
            m_customForeground = true;
        } else if (value == 39) {
            m_customForeground = false;
        } else if (value >= 40 && value <= 47) {
            m_currentBackground = m_palette.ansi[size_t(value - 40)];
            m_customBackground = true;
        } else if (value == 49) {
            m_customBackground = false;
        } else if (value >= 90 && value <= 97) {
            // Bright colours start at entry 8, so code 91 selects ansi[9], while 31 selects
            // ansi[1].
            m_currentForeground = m_palette.ansi[size_t(8 + value - 90)];
            m_customForeground = true;
        } else if (value >= 100 && value <= 107) {
            m_currentBackground = m_palette.ansi[size_t(8 + value - 100)];
            m_customBackground = true;
        } else if ((value == 38 || value == 48) && i + 1 < count) {
            const bool foreground = value == 38;
            // Extended colours take several parts: "38;5;208" names an index and "38;2;255;135;0"
            // gives red, green and blue.
            const std::optional<int> mode = parseCode(parts, i + 1);
            QColor color;
            if (mode == 5 && i + 2 < count) {
                if (const std::optional<int> n = parseCode(parts, i + 2))
                    color = colorFor256(*n);
                // Skips the mode and the index, with the loop's own step moving past the last
                // part. Otherwise an index such as 31 would be taken for a colour code of its own.
                i += 2;
            } else if (mode == 2 && i + 4 < count) {
                const std::optional<int> r = parseCode(parts, i + 2);
                const std::optional<int> g = parseCode(parts, i + 3);
                const std::optional<int> b = parseCode(parts, i + 4);
                if (r && g && b)
                    color = QColor(std::clamp(*r, 0, 255), std::clamp(*g, 0, 255),
                                   std::clamp(*b, 0, 255));
                i += 4;
            }
            // A default-constructed QColor is invalid, so an unreadable number or an unknown mode
            // leaves the current colour as it was.
            if (color.isValid()) {
                if (foreground) {
                    m_currentForeground = color;
                    m_customForeground = true;
                } else {
                    m_currentBackground = color;
                    m_customBackground = true;
                }
            }
        }
    }
    rebuildFormat();
}

// Writes at the end of the document wherever the user's cursor stands, then scrolls there. The run
// is emptied so that the caller can go on filling it.
void TerminalView::insertRun(QString &run)
{
    if (run.isEmpty())
        return;
    QTextCursor cursor = textCursor();
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(run, m_format);
    setTextCursor(cursor);
    ensureCursorVisible();
    run.clear();
}

void TerminalView::moveCursorToEnd()
{
    QTextCursor cursor = textCursor();
    cursor.movePosition(QTextCursor::End);
    setTextCursor(cursor);
}

void TerminalView::reportGridSize()
{
    const QFontMetrics metrics(font());
    // One letter is enough to measure the column width because the grid assumes a fixed-width
    // font.
    const QSize grid = gridSizeFor(viewport()->size(), metrics.lineSpacing(),
                                   metrics.horizontalAdvance(QLatin1Char('M')));
    Q_EMIT terminalSizeChanged(grid.width(), grid.height());
}
