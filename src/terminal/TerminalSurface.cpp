/*
 * Turns a program's byte stream into a screen of cells plus scrollback, and turns keys, mouse and
 * pasted text into bytes for the program. write() passes bytes through an output filter;
 * libvterm's state layer parses what the filter hands on and calls back into Callbacks, which
 * edits the active screen buffer. Plain characters are gathered in an open glyph run, whose
 * bookkeeping is settled by endGlyphRun(); that has to happen before lines move or are read.
 * Damage, replies and the bell are collected meanwhile and signalled at the end of the public
 * call, while title and directory changes are signalled at once. Rows from 0 up are the screen and
 * negative rows the history.
 */
#include "TerminalSurface.h"

#include "ColorQuery.h"
#include "KeyMapping.h"
#include "Scrollback.h"
#include "TextFilters.h"
#include "VTermVersion.h"

#include <QList>
#include <QUrl>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace {

// Replies to status requests pile up when the program does not read; beyond this they go.
constexpr qsizetype kMaxQueuedOutput = 64 * 1024;
// Distinct hyperlink targets kept for one session of the emulation; later ones are not linked.
constexpr int kMaxLinks = 0xffff;

// Packs the kind of colour into the top byte and its value into the lower 24 bits: palette index 9
// becomes 0x01000009, and RGB 255, 128, 0 becomes 0x02ff8000.
uint32_t encodeColor(const VTermColor &color, bool foreground)
{
    // Default has to be asked first: libvterm marks it with a flag on a colour that is otherwise
    // an ordinary indexed or RGB one, so the later tests would fix it to that value and a theme
    // change would no longer reach it.
    if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&color) : VTERM_COLOR_IS_DEFAULT_BG(&color))
        return StoredCell::DefaultColor;
    if (VTERM_COLOR_IS_INDEXED(&color))
        return StoredCell::IndexedColor | color.indexed.idx;
    return StoredCell::RgbColor | (uint32_t(color.rgb.red) << 16) | (uint32_t(color.rgb.green) << 8)
            | color.rgb.blue;
}

// Sizes are clamped to this.
constexpr int kMaxSize = 1000;
// With a single column libvterm loops for ever on a wide character that cannot fit.
constexpr int kMinColumns = 2;

// libvterm allocates through these, so that the per-line arrays it leaves to the resize
// callback are allocated and freed alike.
#ifdef KODOTERM_PLAIN_ALLOCATOR
// Sanitizer builds: out-of-bounds accesses of libvterm must reach AddressSanitizer.
void *vtermAlloc(size_t size, void *)
{
    // libvterm relies on its memory arriving zeroed, so malloc would not do.
    return std::calloc(1, size);
}

void vtermFree(void *pointer, void *)
{
    std::free(pointer);
}
#else
// libvterm 0.1.4 indexes its line and tab-stop arrays with cursor positions it does not
// always keep inside the screen (a shrunken screen, tiny sizes). Every block it allocates gets
// zeroed guard space on both sides, more than any position up to kMaxSize can reach, so such
// accesses land in the guard instead of in other memory.
constexpr size_t kGuardBytes = 16 * 1024;

void *vtermAlloc(size_t size, void *)
{
    // A request for 100 bytes allocates 32868 and returns the address 16384 bytes in. That offset
    // is a multiple of any usual alignment, so the block stays as well aligned as calloc made it.
    auto *block = static_cast<char *>(std::calloc(1, size + 2 * kGuardBytes));
    return block ? block + kGuardBytes : nullptr;
}

void vtermFree(void *pointer, void *)
{
    // The address handed out is not the one calloc returned, so the front guard is subtracted
    // first. Null has no guard in front of it and must not be shifted.
    if (pointer)
        std::free(static_cast<char *>(pointer) - kGuardBytes);
}
#endif

// libvterm keeps a pointer to this table and frees through it later, so it needs static storage.
VTermAllocatorFunctions vtermAllocator = {vtermAlloc, vtermFree};

VTerm *newVTerm(int rows, int columns)
{
    return vterm_new_with_allocator(rows, columns, &vtermAllocator, nullptr);
}

#if KODOTERM_VTERM_0_2
// Positions in the lineinfos array of libvterm's VTermStateFields.
constexpr int kPrimaryLines = 0;
constexpr int kAlternateLines = 1;

// Row r of the new array describes what was row r - shift; new rows start zeroed, as libvterm
// expects. The old array may be missing, and then stays so.
VTermLineInfo *resizedLineInfo(VTermLineInfo *old, int oldRows, int rows, int shift)
{
    if (!old)
        return nullptr;
    auto *lines = static_cast<VTermLineInfo *>(
            vtermAlloc(sizeof(VTermLineInfo) * size_t(rows), nullptr));
    // No exception may cross libvterm, which checks none of its own allocations either.
    if (!lines)
        std::abort();
    // Shrinking from 24 to 20 rows with shift -3 fills row 0 from old row 3 and row 19 from old
    // row 22. Growing from 20 to 24 with shift 4 starts at row 4 with old row 0 and leaves rows 0
    // to 3 zeroed.
    for (int row = std::max(0, shift); row < rows && row - shift < oldRows; ++row)
        lines[row] = old[row - shift];
    // Ownership passes here: the old array is gone, and the caller must store the returned one in
    // its place.
    vtermFree(old, nullptr);
    return lines;
}
#endif

// CSI count final into buffer, returning its length; without printf, which showed in profiles
// of plain text.
int csiWithCount(char (&buffer)[16], int count, char final)
{
    // Ten digits hold the largest int, so the sequence takes at most 13 of the buffer's 16 bytes.
    // The count must not be negative, and the result has no terminating zero: callers go by the
    // returned length.
    char digits[10];
    int n = 0;
    // Digits come out lowest first and are reversed below: 78 with 'C' is stored as 8, 7 and
    // yields ESC [ 7 8 C, length 5. Testing at the end of the loop lets a count of 0 still produce
    // a digit.
    do {
        digits[n++] = char('0' + count % 10);
        count /= 10;
    } while (count > 0 && n < int(sizeof digits));
    int length = 0;
    buffer[length++] = '\x1b';
    buffer[length++] = '[';
    while (n > 0)
        buffer[length++] = digits[--n];
    buffer[length++] = final;
    return length;
}

void setFlag(uint16_t &attrs, uint16_t flag, bool on)
{
    attrs = on ? uint16_t(attrs | flag) : uint16_t(attrs & ~flag);
}

} // namespace

// The functions libvterm calls while it parses. Each gets the surface back through the user
// pointer. Returning 1 tells libvterm that the event was handled; 0 from scrollrect makes it break
// the scroll into moves and erases.
struct TerminalSurface::Callbacks
{
    static TerminalSurface *self(void *user) { return static_cast<TerminalSurface *>(user); }

    // Stores one character. If it is a single-width one without combining marks and lands exactly
    // where the open run ends, only the cell is written; extent, marks, damage and the last
    // character are left for endGlyphRun() to settle once for the whole run.
    static int putglyph(VTermGlyphInfo *info, VTermPos pos, void *user)
    {
        TerminalSurface *s = self(user);
        GlyphRun &run = s->m_run;
        const bool plain = info->width == 1 && !info->chars[1];
        if (plain && pos.row == run.row && pos.col == run.end && run.end < run.columns) [[likely]] {
            StoredCell &cell = run.line->cells[size_t(pos.col)];
            // Kept before the cell is overwritten: if the run ends here and this was the left half
            // of a wide character, endGlyphRun() has to blank the right half.
            run.lastAttrs = cell.attrs;
            cell = s->penCell(info->chars[0]);
            ++run.end;
            return 1;
        }
        return putglyphStartingRun(info, pos, s);
    }

    // Out of line, so that the common case above needs no stack frame.
    [[gnu::noinline]] static int putglyphStartingRun(VTermGlyphInfo *info, VTermPos pos,
                                                     TerminalSurface *s)
    {
        GlyphRun &run = s->m_run;
        const bool plain = info->width == 1 && !info->chars[1];
        // The previous run must be settled before this glyph touches cells, since both may lie in
        // the same line and the run's record is about to be replaced.
        s->endGlyphRun();
        ScreenBuffer &screen = *s->m_active;
        const int columns = screen.columns();
        // As unsigned, a negative position becomes a huge number, so one comparison covers both
        // ends. A glyph outside the screen is dropped but reported as handled.
        if (unsigned(pos.row) >= unsigned(screen.rows()) || unsigned(pos.col) >= unsigned(columns))
            return 1;
        TerminalLine &line = screen.line(pos.row);
        StoredCell *cells = line.cells.data();
        const int col = pos.col;
        if (plain) {
            // Overwriting the right half of a wide character leaves its left half blank.
            if ((cells[col].attrs & StoredCell::WideRight) && col > 0) {
                // The left half loses its character and its wide flag but keeps its colours, so
                // the background does not change under it.
                cells[col - 1].ch = 0;
                cells[col - 1].attrs &= ~StoredCell::WideLeft;
            }
            // Opens a run of one cell. Extent and damage are not recorded yet, which is why each
            // path that leaves the run must go through endGlyphRun().
            run = {&line, pos.row, col, col + 1, columns, cells[col].attrs};
            cells[col] = s->penCell(info->chars[0]);
            return 1;
        }
        // A wide character in the last column has no room for its right half and is stored as a
        // single cell: with 80 columns and col 79, end is 80 and no wide flags are set.
        const bool wide = info->width == 2 && col + 1 < columns;
        const int end = wide ? col + 2 : col + 1;

        constexpr uint16_t wideHalves = StoredCell::WideLeft | StoredCell::WideRight;
        // Only the first and last cell written can cut a wide character in two. Writing a wide
        // glyph at column 5 over one that occupies 4 and 5 leaves column 4 orphaned, which the
        // first branch clears; the second does the same beyond the right end.
        if ((cells[col].attrs | cells[end - 1].attrs) & wideHalves) [[unlikely]] {
            // Overwriting half of a wide character leaves the other half blank.
            if ((cells[col].attrs & StoredCell::WideRight) && col > 0) {
                cells[col - 1].ch = 0;
                cells[col - 1].attrs &= ~StoredCell::WideLeft;
            }
            if ((cells[end - 1].attrs & StoredCell::WideLeft) && end < columns) {
                cells[end].ch = 0;
                cells[end].attrs &= ~StoredCell::WideRight;
            }
        }

        // Remembered for repeatLastCharacter(); for plain runs endGlyphRun() does this instead.
        s->m_lastCharacter = info->chars[0];
        s->m_lastWidth = info->width;
        const StoredCell &pen = s->m_pen;
        if (wide) {
            // The link is not among these values and starts as 0; it is set for both halves below.
            cells[col] = StoredCell {info->chars[0], pen.fg, pen.bg,
                                     uint16_t(pen.attrs | StoredCell::WideLeft)};
            cells[col + 1]
                    = StoredCell {0, pen.fg, pen.bg, uint16_t(pen.attrs | StoredCell::WideRight)};
        } else {
            cells[col] = StoredCell {info->chars[0], pen.fg, pen.bg, pen.attrs};
        }
        if (s->m_link || cells[col].link) [[unlikely]] {
            for (int c = col; c < end; ++c)
                cells[c].link = s->m_link;
        }
        // TerminalLine takes cells from extent on to be default blanks and skips them when
        // clearing, so a written cell beyond it would survive a clear.
        if (end > line.extent)
            line.extent = end;

        // Marks left from the overwritten characters would otherwise attach to the new one. The
        // new marks are the codes after the first: an e followed by U+0301 keeps e in the cell and
        // U+0301 in marks under its column.
        if (!line.marks.isEmpty() || (info->chars[0] && info->chars[1])) [[unlikely]] {
            for (int c = col; c < end; ++c)
                line.marks.remove(c);
            if (info->chars[0] && info->chars[1]) {
                QString marks;
                for (int i = 1; i < VTERM_MAX_CHARS_PER_CELL && info->chars[i]; ++i)
                    marks.append(QString::fromUcs4(
                            reinterpret_cast<const char32_t *>(&info->chars[i]), 1));
                line.marks.insert(col, marks);
            }
        }
        s->markDirty(pos.row, pos.row);
        return 1;
    }

    // Follows libvterm's cursor. The glyph run stays open and m_edits unchanged, because libvterm
    // also reports the cursor after plain text, and writeText() needs the run to outlive a cursor
    // movement.
    static int movecursor(VTermPos pos, VTermPos oldpos, int, void *user)
    {
        TerminalSurface *s = self(user);
        // The row the cursor was last drawn in, which libvterm's oldpos need not be.
        s->markDirty(s->m_cursor.y(), s->m_cursor.y());
        s->m_cursor = QPoint(pos.col, pos.row);
        s->markDirty(std::min(pos.row, oldpos.row), std::max(pos.row, oldpos.row));
        return 1;
    }

    static int scrollrect(VTermRect rect, int downward, int rightward, void *user)
    {
        TerminalSurface *s = self(user);
        // Lines are about to change places, and the run holds a pointer to one of them.
        s->endGlyphRun();
        // Tells writeText() that something other than a plain character was handled while it was
        // feeding its first byte.
        ++s->m_edits;
        ScreenBuffer &screen = *s->m_active;
        // Sideways or partial-width scrolls fall back to moverect and erase.
        if (rightward != 0 || rect.start_col != 0 || rect.end_col != screen.columns())
            return 0;
        // Lines leaving the alternate screen get this empty sink, so full-screen programs do not
        // fill the history; those of the primary screen go to m_toHistory.
        static const ScreenBuffer::LineSink none;
        screen.scrollRows(rect.start_row, rect.end_row, downward, s->blankCell(),
                          s->m_active == &s->m_primary ? s->m_toHistory : none);
        s->markDirty(rect.start_row, rect.end_row - 1);
        return 1;
    }

    static int moverect(VTermRect dest, VTermRect src, void *user)
    {
        TerminalSurface *s = self(user);
        s->endGlyphRun();
        ++s->m_edits;
        ScreenBuffer &screen = *s->m_active;
        const int height = src.end_row - src.start_row;
        const int width = src.end_col - src.start_col;
        // When the block moves down, rows are copied from the bottom up so that none is
        // overwritten before it is read: rows 2 to 4 moving to 3 to 5 go 4 to 5, 3 to 4, then 2 to
        // 3.
        const bool downwards = dest.start_row > src.start_row;
        for (int i = 0; i < height; ++i) {
            const int r = downwards ? height - 1 - i : i;
            const int from = src.start_row + r;
            const int to = dest.start_row + r;
            if (from < 0 || to < 0 || from >= screen.rows() || to >= screen.rows())
                continue;
            // A copy, not a reference: a sideways move has source and target in the same line, and
            // the cells and marks still to be read would be overwritten.
            const TerminalLine source = screen.line(from);
            TerminalLine &target = screen.line(to);
            for (int c = 0; c < width; ++c) {
                const int fc = src.start_col + c;
                const int tc = dest.start_col + c;
                if (fc < 0 || tc < 0 || fc >= screen.columns() || tc >= screen.columns())
                    continue;
                target.cells[size_t(tc)] = source.cells[size_t(fc)];
                target.touch(tc + 1);
                // The target's old mark has to go even if the source cell has none.
                target.marks.remove(tc);
                const auto mark = source.marks.constFind(fc);
                if (mark != source.marks.constEnd())
                    target.marks.insert(tc, *mark);
            }
        }
        s->markDirty(std::min(dest.start_row, src.start_row),
                     std::max(dest.end_row, src.end_row) - 1);
        return 1;
    }

    // Blanks a rectangle, with its end row and end column exclusive, after clipping it to the
    // screen. The unnamed argument is libvterm's selective-erase flag, which makes no difference
    // here.
    static int erase(VTermRect rect, int, void *user)
    {
        TerminalSurface *s = self(user);
        s->endGlyphRun();
        ++s->m_edits;
        ScreenBuffer &screen = *s->m_active;
        const StoredCell blank = s->blankCell();
        const int top = std::max(0, rect.start_row);
        const int bottom = std::min(screen.rows(), rect.end_row);
        const int left = std::max(0, rect.start_col);
        const int right = std::min(screen.columns(), rect.end_col);
        // libvterm can hand over a rectangle that ends left of the first column, when it let the
        // cursor get there.
        if (left >= right)
            return 1;
        for (int r = top; r < bottom; ++r) {
            TerminalLine &line = screen.line(r);
            line.fill(left, right, blank);
            // A wide character straddling the edge of the rectangle loses its outer half too.
            // Erasing from column 5 where one occupies 4 and 5 also blanks column 4; the right
            // edge is handled likewise.
            if (left > 0 && (line.cells[size_t(left - 1)].attrs & StoredCell::WideLeft))
                line.cells[size_t(left - 1)] = blank;
            if (right < screen.columns()
                && (line.cells[size_t(right)].attrs & StoredCell::WideRight))
                line.cells[size_t(right)] = blank;
        }
        if (top < bottom)
            s->markDirty(top, bottom - 1);
        return 1;
    }

    static int initpen(void *user)
    {
        self(user)->m_pen = StoredCell();
        return 1;
    }

    // Changes the pen for characters still to come. An open glyph run may go on, as each cell
    // takes its pen values when it is written.
    static int setpenattr(VTermAttr attr, VTermValue *val, void *user)
    {
        StoredCell &pen = self(user)->m_pen;
        switch (attr) {
        case VTERM_ATTR_BOLD:
            setFlag(pen.attrs, StoredCell::Bold, val->boolean);
            break;
        case VTERM_ATTR_UNDERLINE:
            // libvterm numbers the underline styles; double and curly ones are stored as the same
            // single flag.
            setFlag(pen.attrs, StoredCell::Underline, val->number != 0);
            break;
        case VTERM_ATTR_ITALIC:
            setFlag(pen.attrs, StoredCell::Italic, val->boolean);
            break;
        case VTERM_ATTR_BLINK:
            setFlag(pen.attrs, StoredCell::Blink, val->boolean);
            break;
        case VTERM_ATTR_REVERSE:
            setFlag(pen.attrs, StoredCell::Reverse, val->boolean);
            break;
        case VTERM_ATTR_STRIKE:
            setFlag(pen.attrs, StoredCell::Strike, val->boolean);
            break;
        case VTERM_ATTR_FOREGROUND:
            pen.fg = encodeColor(val->color, true);
            break;
        case VTERM_ATTR_BACKGROUND:
            pen.bg = encodeColor(val->color, false);
            break;
        default:
            break;
        }
        return 1;
    }

    static int settermprop(VTermProp prop, VTermValue *val, void *user)
    {
        TerminalSurface *s = self(user);
        // Settled first because switching the screen below changes m_active while the run still
        // points into the old buffer.
        s->endGlyphRun();
        ++s->m_edits;
        switch (prop) {
        case VTERM_PROP_CURSORVISIBLE:
            s->m_cursorVisible = val->boolean;
            s->markDirty(s->m_cursor.y(), s->m_cursor.y());
            break;
        case VTERM_PROP_CURSORBLINK:
            s->m_cursorBlink = val->boolean;
            s->markDirty(s->m_cursor.y(), s->m_cursor.y());
            break;
        case VTERM_PROP_ALTSCREEN:
            s->m_altScreen = val->boolean;
            // The two buffers keep their own contents, so leaving the alternate screen brings the
            // primary one back as it was. The flag and the pointer must change together.
            s->m_active = val->boolean ? &s->m_alternate : &s->m_primary;
            s->markDirty(0, s->m_rows - 1);
            break;
        case VTERM_PROP_REVERSE:
            // The cells stay as they are; the whole screen is marked because each of them looks
            // different when painted.
            s->m_reverseVideo = val->boolean;
            s->markDirty(0, s->m_rows - 1);
            break;
        case VTERM_PROP_CURSORSHAPE:
            s->m_cursorShape = val->number == VTERM_PROP_CURSORSHAPE_UNDERLINE
                    ? CursorShape::Underline
                    : val->number == VTERM_PROP_CURSORSHAPE_BAR_LEFT ? CursorShape::Bar
                                                                     : CursorShape::Block;
            s->markDirty(s->m_cursor.y(), s->m_cursor.y());
            break;
        case VTERM_PROP_MOUSE:
            // libvterm counts from 0 for no reports to 3 for reporting all movement; the clamp
            // keeps the cast within those values.
            s->m_mouseMode = MouseMode(std::clamp(val->number, 0, 3));
            break;
        default:
            // Titles are taken from the byte stream: this libvterm loses OSC strings that
            // arrive split over two writes.
            break;
        }
        return 1;
    }

    static int bell(void *user)
    {
        // Several bells within one write end up as a single signal from emitDamage().
        self(user)->m_bellPending = true;
        return 1;
    }

#if KODOTERM_VTERM_0_2
    // From 0.2 on the callback resizes libvterm's per-line arrays. As in libvterm's own screen
    // layer, those of the primary screen move with its lines.
    static int resize(int rows, int columns, VTermStateFields *fields, void *user)
    {
        TerminalSurface *s = self(user);
        // Read before resizeBuffers() replaces m_rows; the old array still has this many entries.
        const int oldRows = s->m_rows;
        const int shift = s->resizeBuffers(rows, columns);
        fields->pos.row += shift;
        fields->lineinfos[kPrimaryLines]
                = resizedLineInfo(fields->lineinfos[kPrimaryLines], oldRows, rows, shift);
        // Shift 0, since resizeBuffers() moves lines between screen and history for the primary
        // screen only.
        fields->lineinfos[kAlternateLines]
                = resizedLineInfo(fields->lineinfos[kAlternateLines], oldRows, rows, 0);
        return 1;
    }
#else
    static int resize(int rows, int columns, VTermPos *delta, void *user)
    {
        // This libvterm adds the delta to its cursor row, so the cursor stays on its text when
        // lines move to or from the history.
        delta->row += self(user)->resizeBuffers(rows, columns);
        return 1;
    }
#endif

    static void output(const char *bytes, size_t length, void *user)
    {
        // Nothing is signalled from inside libvterm; the bytes wait for flushOutput() at the end
        // of the public call.
        self(user)->queueOutput(bytes, qsizetype(length));
    }
};

// The order in the body matters: the hard reset at the end already calls back into this object, so
// the buffers must have their size and the callbacks must be set before it. The filter's handlers
// run no earlier than the first write.
TerminalSurface::TerminalSurface(int rows, int columns, QObject *parent)
    : QObject(parent)
    , m_scrollback(std::make_unique<Scrollback>(1000))
    , m_filter([this](const char *bytes, qsizetype length) { feedEmulation(bytes, length); },
               [this](const QByteArray &payload, const QByteArray &terminator) {
                   handleOsc(payload, terminator);
               },
               [this](OutputFilter::CursorEvent event) { onCursorEvent(event); },
               [this](int count) { repeatLastCharacter(count); })
    , m_theme(TerminalTheme::defaultTheme())
    , m_rows(std::clamp(rows, 1, kMaxSize))
    , m_columns(std::clamp(columns, kMinColumns, kMaxSize))
{
    // Static because libvterm keeps the pointer. The entries follow the field order of
    // VTermStateCallbacks; the null one is setlineinfo, for which there is no handler.
    static const VTermStateCallbacks callbacks = {
            Callbacks::putglyph,
            Callbacks::movecursor,
            Callbacks::scrollrect,
            Callbacks::moverect,
            Callbacks::erase,
            Callbacks::initpen,
            Callbacks::setpenattr,
            Callbacks::settermprop,
            Callbacks::bell,
            Callbacks::resize,
            nullptr,
    };
    // Counting the line keeps stable line numbers on their text: what was row 1 becomes row 0
    // while the count rises by one.
    m_toHistory = [this](const TerminalLine &line) {
        m_scrollback->push(line);
        ++m_linesScrolledOff;
        m_historyDirty = true;
    };
    m_filter.setTextHandler(
            [this](const char *bytes, qsizetype length) { writeText(bytes, length); });
    m_primary.resize(m_rows, m_columns, StoredCell());
    m_alternate.resize(m_rows, m_columns, StoredCell());
    m_vterm = newVTerm(m_rows, m_columns);
    vterm_set_utf8(m_vterm, 1);
    vterm_output_set_callback(m_vterm, Callbacks::output, this);
    m_state = vterm_obtain_state(m_vterm);
    vterm_state_set_callbacks(m_state, &callbacks, this);
    vterm_state_reset(m_state, 1);
    // libvterm starts blinking; the cursor blinks only once a program asks for it.
    m_cursorBlink = false;
}

TerminalSurface::~TerminalSurface()
{
    // The state in m_state belongs to m_vterm and is freed with it.
    vterm_free(m_vterm);
}

// Entry point for the program's output. The filter splits the bytes among feedEmulation(),
// writeText(), handleOsc() and the cursor and repeat handlers; replies and damage are signalled
// once, after the last byte is in.
void TerminalSurface::write(const QByteArray &bytes)
{
    // A slot connected to one of our signals may write again; keep the byte order.
    if (m_writeDepth > 0) {
        m_pendingInput.append(bytes);
        return;
    }
    ++m_writeDepth;
    m_filter.write(bytes.constData(), bytes.size());
    while (!m_pendingInput.isEmpty()) {
        // The buffer is emptied before it is processed, so bytes a slot adds meanwhile land in a
        // new one and are taken by the next round of the loop.
        const QByteArray pending = std::exchange(m_pendingInput, QByteArray());
        m_filter.write(pending.constData(), pending.size());
    }
    // Lowered before the signals below, so that a slot calling write() from there is served at
    // once instead of leaving its bytes waiting in m_pendingInput.
    --m_writeDepth;
    // Has to come before emitDamage(), as moving the cursor marks rows.
    keepCursorInside();
    flushOutput();
    emitDamage();
}

void TerminalSurface::onCursorEvent(OutputFilter::CursorEvent event)
{
    VTermPos pos;
    vterm_state_get_cursorpos(m_state, &pos);
    if (event == OutputFilter::CursorEvent::Saved) {
        // Mirrors the position libvterm saves, since its state offers no call to read it back;
        // keepSavedCursorInside() needs it after a resize.
        m_savedCursor = QPoint(pos.col, pos.row);
        return;
    }
    if (pos.row >= 0 && pos.row < m_rows && pos.col >= 0 && pos.col < m_columns)
        return;
    // Corrected in the middle of a write, before libvterm uses the stray position for the bytes
    // that follow.
    moveCursorTo(QPoint(std::clamp(pos.col, 0, m_columns - 1), std::clamp(pos.row, 0, m_rows - 1)));
}

// Repeats the last character by feeding it to libvterm again, so wrapping, scrolling and the
// current pen apply as for typed text. Combining marks are not repeated. Nothing happens before a
// first character has been printed.
void TerminalSurface::repeatLastCharacter(int count)
{
    if (m_lastCharacter < 0x20 || m_lastWidth < 1)
        return;
    const QByteArray utf8 = QString::fromUcs4(&m_lastCharacter, 1).toUtf8();
    // One screenful is the limit, 1920 for 24 rows of 80, so a huge count from the program cannot
    // allocate or print without bounds.
    count = std::min(count, m_rows * m_columns);
    const QByteArray repeated = utf8.repeated(count);
    // A chunk may end inside a multi-byte character; libvterm's UTF-8 decoder carries the state
    // over to the next.
    for (qsizetype offset = 0; offset < repeated.size(); offset += OutputFilter::maxChunk)
        inputToEmulation(repeated.constData() + offset,
                         size_t(std::min(OutputFilter::maxChunk, repeated.size() - offset)));
}

void TerminalSurface::moveCursorTo(QPoint position)
{
    // The sequence counts from 1 and names the row first, while QPoint holds the column in x:
    // QPoint(4, 2) becomes ESC [ 3 ; 5 H.
    const QByteArray move = "\x1b[" + QByteArray::number(position.y() + 1) + ';'
            + QByteArray::number(position.x() + 1) + 'H';
    // Goes straight to libvterm, past the filter, so it causes no cursor event and cannot recurse
    // into onCursorEvent().
    inputToEmulation(move.constData(), size_t(move.size()));
}

// Final check after a write or a resize; later code may index by the cursor position.
void TerminalSurface::keepCursorInside()
{
    VTermPos pos;
    vterm_state_get_cursorpos(m_state, &pos);
    if (pos.row >= 0 && pos.row < m_rows && pos.col >= 0 && pos.col < m_columns)
        return;
    moveCursorTo(QPoint(std::clamp(pos.col, 0, m_columns - 1), std::clamp(pos.row, 0, m_rows - 1)));
}

// Used after the screen shrinks, when margins set for the old size could lie outside the new one.
void TerminalSurface::resetMargins()
{
    // Setting the margins homes the cursor; put it back where it was.
    VTermPos pos;
    vterm_state_get_cursorpos(m_state, &pos);
    // Without parameters the first sequence restores the top and bottom margins, and the second,
    // which libvterm reads as left and right margins, restores those.
    inputToEmulation("\x1b[r\x1b[s", 6);
    moveCursorTo(QPoint(std::clamp(pos.col, 0, m_columns - 1), std::clamp(pos.row, 0, m_rows - 1)));
}

void TerminalSurface::keepSavedCursorInside()
{
    // Nothing to do if no cursor was saved or it still fits. A cursor saved at column 100, row 30
    // becomes column 79, row 23 on a screen of 80 by 24.
    if (!m_savedCursor || (m_savedCursor->y() < m_rows && m_savedCursor->x() < m_columns))
        return;
    // Save a clamped position in its place, then go back to where the cursor is.
    VTermPos pos;
    vterm_state_get_cursorpos(m_state, &pos);
    const QPoint clamped(std::min(m_savedCursor->x(), m_columns - 1),
                         std::min(m_savedCursor->y(), m_rows - 1));
    moveCursorTo(clamped);
    // Two literals, because the 7 would otherwise be read as a further digit of the hexadecimal
    // escape.
    inputToEmulation("\x1b"
                     "7",
                     2);
    moveCursorTo(QPoint(pos.col, pos.row));
    // Set by hand, as the save above did not pass through the filter and raised no event.
    m_savedCursor = clamped;
}

// After this returns no glyph run is open, so cells, extents and damage can be relied on.
// writeText() calls vterm_input_write() directly where it needs the run to stay open.
void TerminalSurface::inputToEmulation(const char *bytes, size_t length)
{
    vterm_input_write(m_vterm, bytes, length);
    endGlyphRun();
}

// Shortcut for long plain text, one byte per cell. libvterm handles the first and the last
// character itself; those between are written straight into the cells while its cursor is moved
// past them. From column 10 of 80, 50 bytes put 48 in columns 11 to 58 and the last in 59.
// Whenever the situation is not that simple, the text goes the ordinary way.
void TerminalSurface::writeText(const char *bytes, qsizetype length)
{
    VTermPos start;
    vterm_state_get_cursorpos(m_state, &start);
    // The first character lands at start.col, those between after it, and the last one still
    // inside the row.
    const qsizetype between = std::min<qsizetype>(length - 2, m_columns - 2 - start.col);
    // The row is checked before libvterm is asked for its line data. Double-width and
    // double-height lines hold fewer columns, which would upset the count above.
    const VTermLineInfo *info = start.row >= 0 && start.row < m_rows && start.col >= 0
            ? vterm_state_get_lineinfo(m_state, start.row)
            : nullptr;
    // Short runs are not worth the extra cursor sequence, and close to the right margin between
    // can even be negative.
    if (between < OutputFilter::minTextRun / 2 || !info || info->doublewidth
        || info->doubleheight) {
        feedEmulation(bytes, length);
        return;
    }
    // libvterm must put the first character where the cursor is, without a pending wrap or an
    // insertion moving cells along, for the others to follow it there.
    const unsigned edits = m_edits;
    // libvterm is called directly here, so the scanner that feedEmulation() would have run is
    // given this byte by hand.
    m_clearScanner.scan(bytes, 1);
    vterm_input_write(m_vterm, bytes, 1);
    const int first = start.col + 1;
    VTermPos pos;
    vterm_state_get_cursorpos(m_state, &pos);
    // Continue only if the character opened or extended a run at the expected place and nothing
    // scrolled, erased or changed a mode. After a pending wrap, for example, it lands in the next
    // row and the test fails; the remaining bytes then go to libvterm.
    if (edits != m_edits || m_run.row != start.row || m_run.end != first || pos.row != start.row
        || pos.col != first) {
        inputToEmulation(bytes + 1, size_t(length - 1));
        return;
    }
    char move[16];
    // Moves libvterm's cursor over the cells about to be filled. The run opened by the first
    // character remains open.
    vterm_input_write(m_vterm, move, size_t(csiWithCount(move, int(between), 'C')));
    vterm_state_get_cursorpos(m_state, &pos);
    if (pos.row != start.row || pos.col != first + between) {
        // Should the filter have missed a mode that holds the cursor back, it goes back and
        // libvterm takes the text itself.
        if (pos.col > first)
            vterm_input_write(m_vterm, move, size_t(csiWithCount(move, pos.col - first, 'D')));
        inputToEmulation(bytes + 1, size_t(length - 1));
        return;
    }
    StoredCell *cells = m_run.line->cells.data() + first;
    // Read before the loop overwrites it, for the same reason as in putglyph(): the last cell
    // covered may be half of a wide character.
    m_run.lastAttrs = cells[between - 1].attrs;
    for (qsizetype i = 0; i < between; ++i)
        cells[i] = penCell(char32_t(static_cast<unsigned char>(bytes[1 + i])));
    // With the run ending at the cursor, the last character simply extends it in putglyph(), and
    // inputToEmulation() then settles the whole stretch at once. That character also lets libvterm
    // do its own wrapping at the margin.
    m_run.end = first + int(between);
    inputToEmulation(bytes + 1 + between, size_t(length - 1 - between));
}

// Catches up on what putglyph() and writeText() put off for the open run: the extent, stale marks,
// a severed wide character, the last character and the damage. Row -1 means no run is open, so
// extra calls cost nothing.
void TerminalSurface::endGlyphRun()
{
    if (m_run.row < 0)
        return;
    TerminalLine &line = *m_run.line;
    StoredCell *cells = line.cells.data();
    // Overwriting the left half of a wide character leaves its right half blank.
    if ((m_run.lastAttrs & StoredCell::WideLeft) && m_run.end < m_run.columns) {
        // Writing abc to columns 0 to 2, where 2 held the left half of a wide character, leaves
        // its right half in column 3, which is blanked here. Wide characters wholly inside the run
        // were overwritten completely.
        cells[m_run.end].ch = 0;
        cells[m_run.end].attrs &= ~StoredCell::WideRight;
    }
    line.touch(m_run.end);
    if (!line.marks.isEmpty()) {
        for (int c = m_run.start; c < m_run.end; ++c)
            line.marks.remove(c);
    }
    // A run holds at least one cell, so end - 1 is within it.
    m_lastCharacter = cells[m_run.end - 1].ch;
    m_lastWidth = 1;
    markDirty(m_run.row, m_run.row);
    m_run.row = -1;
}

// Feeds bytes to libvterm in pieces, cut after each sequence by which the program clears the
// history. Clearing exactly there drops lines that scrolled off before the sequence and keeps
// those that scroll off after it in the same write.
void TerminalSurface::feedEmulation(const char *bytes, qsizetype length)
{
    while (length > 0) {
        // Negative when no such sequence ends in these bytes; otherwise the number of bytes up to
        // and including its end.
        const qsizetype end = m_clearScanner.scan(bytes, length);
        if (end < 0) {
            inputToEmulation(bytes, size_t(length));
            return;
        }
        inputToEmulation(bytes, size_t(end));
        // Damage goes out once the whole write is in.
        m_scrollback->clear();
        m_historyDirty = true;
        bytes += end;
        length -= end;
    }
}

void TerminalSurface::queueOutput(const char *bytes, qsizetype length)
{
    // What does not fit is dropped whole, not cut: with 65530 bytes queued, 6 more are taken and
    // 10 are not.
    if (m_output.size() + length <= kMaxQueuedOutput)
        m_output.append(bytes, length);
}

// Makes the target the current link for the characters that follow, reusing the id of one seen
// before. An empty target, or one with nothing left after cleaning, ends the link.
void TerminalSurface::setHyperlink(const QByteArray &target)
{
    // Targets end up in tooltips and the desktop's URL handler: no controls.
    QString clean;
    // Goes by whole code points, so characters outside the basic plane are not split into
    // surrogates.
    for (const char32_t c : QString::fromUtf8(target).toUcs4()) {
        // Drops spaces along with the C0 controls, DEL and the C1 range 0x80 to 0x9f.
        if (c > 0x20 && c != 0x7f && (c < 0x80 || c > 0x9f))
            clean.append(QString::fromUcs4(&c, 1));
    }
    if (clean.isEmpty()) {
        m_link = 0;
        return;
    }
    const auto known = m_linkIds.constFind(clean);
    if (known != m_linkIds.constEnd()) {
        m_link = *known;
        return;
    }
    // Ids are 16 bits wide and 0 means no link, so 65535 targets are the most that can be told
    // apart. Known targets are still found above once the table is full.
    if (m_links.size() >= kMaxLinks) {
        m_link = 0;
        return;
    }
    m_links.append(clean);
    // The size after appending is the id, so the first target gets 1 and sits at index 0.
    m_link = uint16_t(m_links.size());
    m_linkIds.insert(clean, m_link);
}

QString TerminalSurface::hyperlink(uint16_t id) const
{
    return id > 0 && id <= m_links.size() ? m_links.at(id - 1) : QString();
}

// Acts on one complete OSC string, such as "0;title". Codes it does not know, and strings without
// a semicolon, are ignored.
void TerminalSurface::handleOsc(const QByteArray &payload, const QByteArray &terminator)
{
    const qsizetype semicolon = payload.indexOf(';');
    if (semicolon < 0)
        return;
    const QByteArray code = payload.left(semicolon);
    if (code == "4" || code == "10" || code == "11" || code == "12") {
        // The reply closes with the terminator the request used, and joins the same queue as
        // libvterm's replies, so answers keep the order of the questions.
        const QByteArray reply = ColorQuery::reply(payload, m_theme, terminator);
        queueOutput(reply.constData(), reply.size());
        return;
    }
    if (code == "8") {
        // "8;params;target": the target may hold semicolons of its own.
        const qsizetype targetStart = payload.indexOf(';', semicolon + 1);
        // "8;id=1;target" yields target. With the second semicolon missing the link is ended.
        setHyperlink(targetStart < 0 ? QByteArray() : payload.mid(targetStart + 1));
        return;
    }
    const QString value = QString::fromUtf8(payload.mid(semicolon + 1));
    if (code == "0" || code == "2") {
        const QString title = TextFilters::sanitizeTitle(value);
        // Signalled only on change, as programs often set the same title at each prompt. This
        // happens in the middle of a write, which is why write() has to cope with being called
        // again.
        if (title != m_title) {
            m_title = title;
            Q_EMIT titleChanged(m_title);
        }
    } else if (code == "7") {
        // A file URL is reduced to its decoded path, so a%20b becomes "a b", and its host is
        // ignored. Anything else is taken as a path as it stands.
        const QUrl url(value);
        QString cwd = url.isValid() && url.scheme() == QLatin1String("file")
                ? url.path(QUrl::FullyDecoded)
                : value;
        cwd = TextFilters::sanitizeTitle(cwd);
        if (!cwd.isEmpty() && cwd != m_cwd) {
            m_cwd = cwd;
            Q_EMIT cwdChanged(m_cwd);
        }
    }
}

void TerminalSurface::flushOutput()
{
    if (m_output.isEmpty())
        return;
    // The queue is emptied before the signal, so a slot that causes new output neither repeats nor
    // loses bytes.
    Q_EMIT outputReady(std::exchange(m_output, QByteArray()));
}

// Keeps a single span of rows, clipped to the screen: marking 2 and then 20 makes 2 to 20 dirty.
void TerminalSurface::markDirtyRange(int first, int last)
{
    first = std::max(0, first);
    last = std::min(m_rows - 1, last);
    if (first > last)
        return;
    m_dirtyFirst = std::min(m_dirtyFirst, first);
    m_dirtyLast = std::max(m_dirtyLast, last);
}

// Sends what has piled up. Each record is reset before its signal, so a slot that writes again
// starts from a clean one and its damage is not lost.
void TerminalSurface::emitDamage()
{
    if (m_historyDirty) {
        m_historyDirty = false;
        Q_EMIT historyChanged();
    }
    if (m_dirtyFirst <= m_dirtyLast) {
        // INT_MAX and -1 stand for no damage: the first row marked replaces both through min and
        // max.
        const int first = std::exchange(m_dirtyFirst, INT_MAX);
        const int last = std::exchange(m_dirtyLast, -1);
        Q_EMIT damaged(first, last);
    }
    if (m_bellPending) {
        m_bellPending = false;
        Q_EMIT bell();
    }
}

StoredCell TerminalSurface::blankCell() const
{
    // Erased cells take the current background, as xterm does.
    StoredCell blank;
    // Only the background is taken over, no attributes or link. With a default background the
    // result equals StoredCell(), which lets TerminalLine clear by its short way.
    blank.bg = m_pen.bg;
    return blank;
}

// Fits both buffers to the new size and trades lines between primary screen and history. Returns
// how many rows the primary content moved down, negative for up, for the caller to apply to
// libvterm's cursor.
int TerminalSurface::resizeBuffers(int rows, int columns)
{
    // The buffers are about to move or reallocate the line the run points to.
    endGlyphRun();
    int cursorShift = 0;
    const StoredCell blank;
    const int oldRows = m_primary.rows();
    if (m_active == &m_primary && rows < oldRows) {
        // Keep the cursor line on screen by moving top lines into the history.
        const int moveUp = std::max(0, m_cursor.y() - (rows - 1));
        // From 24 to 20 rows with the cursor in row 23, four lines go to the history and the
        // cursor ends in row 19. With the cursor in row 5 none do. This must precede the resize,
        // while those lines still exist.
        for (int i = 0; i < moveUp; ++i) {
            m_scrollback->push(m_primary.takeFirstLine(blank));
            ++m_linesScrolledOff;
        }
        cursorShift -= moveUp;
        m_historyDirty = m_historyDirty || moveUp > 0;
    }
    m_primary.resize(rows, columns, blank);
    m_alternate.resize(rows, columns, blank);
    if (m_active == &m_primary && rows > oldRows) {
        int pulled = 0;
        TerminalLine line;
        // Growing takes the newest history lines back on top, until the new rows are filled or the
        // history runs out. From 20 to 24 rows with two lines of history, both return and the
        // shift is 2.
        while (pulled < rows - oldRows && m_scrollback->pop(&line)) {
            m_primary.prependLine(std::move(line), blank);
            ++pulled;
        }
        // Keeps stable numbers true: with 100 lines scrolled off and 4 pulled back, old row 0 is
        // now row 4, and 96 + 4 is still 100.
        m_linesScrolledOff -= pulled;
        cursorShift += pulled;
        m_historyDirty = m_historyDirty || pulled > 0;
    }
    m_rows = rows;
    m_columns = columns;
    markDirty(0, m_rows - 1);
    return cursorShift;
}

// libvterm is resized first and calls back into resizeBuffers(); margins, saved cursor and cursor
// are then brought inside the new screen in that order, since each step moves the cursor and puts
// it back.
void TerminalSurface::resize(int rows, int columns)
{
    rows = std::clamp(rows, 1, kMaxSize);
    columns = std::clamp(columns, kMinColumns, kMaxSize);
    if (rows == m_rows && columns == m_columns)
        return;
    // Worked out now because m_rows and m_columns change during the next call.
    const bool shrinks = rows < m_rows || columns < m_columns;
    vterm_set_size(m_vterm, rows, columns);
    // libvterm skips the callback when its size already matched.
    if (m_rows != rows || m_columns != columns)
        resizeBuffers(rows, columns);
    if (shrinks)
        resetMargins();
    keepSavedCursorInside();
    keepCursorInside();
    syncCursor();
    flushOutput();
    emitDamage();
}

// Takes the cursor from libvterm where it may have moved without a callback, and marks both the
// row it left and the one it entered.
void TerminalSurface::syncCursor()
{
    VTermPos pos;
    vterm_state_get_cursorpos(m_state, &pos);
    const QPoint cursor(std::clamp(pos.col, 0, m_columns - 1), std::clamp(pos.row, 0, m_rows - 1));
    if (cursor == m_cursor)
        return;
    markDirty(m_cursor.y(), m_cursor.y());
    m_cursor = cursor;
    markDirty(m_cursor.y(), m_cursor.y());
}

// Returns to the state of a new terminal, keeping size, theme and settings. libvterm is reset
// first, as its callbacks still write to the buffers and the pen that are cleared after it.
void TerminalSurface::reset()
{
    vterm_state_reset(m_state, 1);
    m_cursorBlink = false;
    // A hard reset moves libvterm's cursor home without telling.
    syncCursor();
    m_clearScanner.reset();
    m_link = 0;
    // Cells refer to links by position in this table, so it may only be emptied together with both
    // screens and the history, as happens here before anything is signalled.
    m_links.clear();
    m_linkIds.clear();
    m_primary.clear(StoredCell());
    m_alternate.clear(StoredCell());
    m_active = &m_primary;
    m_altScreen = false;
    m_scrollback->clear();
    // Stable line numbers start again from 0; those taken before the reset no longer match any
    // text.
    m_linesScrolledOff = 0;
    m_pen = StoredCell();
    // Cleared without a signal. Setting the same title again afterwards counts as a change and is
    // announced.
    m_title.clear();
    m_cwd.clear();
    m_filter.reset();
    m_savedCursor.reset();
    m_lastCharacter = 0;
    m_lastWidth = 0;
    m_output.clear();
    m_historyDirty = true;
    markDirty(0, m_rows - 1);
    emitDamage();
}

// Stored colours are symbolic, so nothing in the buffers changes; marking screen and history for
// repainting is enough.
void TerminalSurface::setTheme(const TerminalTheme::ThemeInfo &theme)
{
    m_theme = theme;
    // Missing entries come from the same position of the default palette: a theme with 8 colours
    // gets 8 to 15 from there. The default palette must therefore have at least 16.
    while (m_theme.palette.size() < 16)
        m_theme.palette.append(TerminalTheme::defaultTheme().palette.at(m_theme.palette.size()));
    if (!m_theme.foreground.isValid())
        m_theme.foreground = TerminalTheme::defaultTheme().foreground;
    if (!m_theme.background.isValid())
        m_theme.background = TerminalTheme::defaultTheme().background;
    m_historyDirty = true;
    markDirty(0, m_rows - 1);
    emitDamage();
}

void TerminalSurface::setBoldIsBright(bool on)
{
    if (m_boldIsBright == on)
        return;
    m_boldIsBright = on;
    // The setting is applied when a cell is resolved, so text already on screen changes as well.
    markDirty(0, m_rows - 1);
    emitDamage();
}

void TerminalSurface::setMaxScrollback(int lines)
{
    m_scrollback->setMaxLines(lines);
    m_historyDirty = true;
    emitDamage();
}

int TerminalSurface::maxScrollback() const
{
    return m_scrollback->maxLines();
}

int TerminalSurface::historySize() const
{
    return m_scrollback->size();
}

void TerminalSurface::clearScrollback()
{
    // m_linesScrolledOff stays, so stable numbers of lines still on the screen remain valid.
    m_scrollback->clear();
    m_historyDirty = true;
    emitDamage();
}

// Maps a row to its line: 0 and up on the active screen, -1 the newest history line. With 100
// lines of history, -1 is index 99, -100 is index 0 and -101 gives null. The pointer holds only
// until the lines change again.
const TerminalLine *TerminalSurface::lineAt(int row) const
{
    if (row >= 0)
        return row < m_rows ? &m_active->line(row) : nullptr;
    const int index = m_scrollback->size() + row;
    return index >= 0 ? &m_scrollback->line(index) : nullptr;
}

QColor TerminalSurface::resolveColor(uint32_t color, bool foreground, bool bold) const
{
    switch (color & StoredCell::ColorKindMask) {
    case StoredCell::IndexedColor: {
        int index = int(color & 0xff);
        // Bold raises the eight base colours to their bright partners, 1 to 9 for instance.
        // Backgrounds and indexes from 8 up are left alone.
        if (foreground && bold && m_boldIsBright && index < 8)
            index += 8;
        return TerminalTheme::indexedColor(m_theme, index);
    }
    case StoredCell::RgbColor:
        // Undoes the packing of encodeColor(): 0x02ff8000 gives 255, 128, 0.
        return QColor((color >> 16) & 0xff, (color >> 8) & 0xff, color & 0xff);
    default:
        return foreground ? m_theme.foreground : m_theme.background;
    }
}

TerminalCell TerminalSurface::resolve(const StoredCell &stored, const QString &marks) const
{
    TerminalCell cell;
    // Code 0 marks a blank cell or the right half of a wide character, and both must give empty
    // text.
    if (stored.ch)
        cell.text = QString::fromUcs4(&stored.ch, 1) + marks;
    cell.bold = stored.attrs & StoredCell::Bold;
    cell.italic = stored.attrs & StoredCell::Italic;
    cell.underline = stored.attrs & StoredCell::Underline;
    cell.blink = stored.attrs & StoredCell::Blink;
    cell.reverse = stored.attrs & StoredCell::Reverse;
    cell.strike = stored.attrs & StoredCell::Strike;
    cell.width = (stored.attrs & StoredCell::WideLeft) ? 2
            : (stored.attrs & StoredCell::WideRight)   ? 0
                                                       : 1;
    cell.foreground = resolveColor(stored.fg, true, cell.bold);
    cell.background = resolveColor(stored.bg, false, false);
    // Goes by the stored kind, not the resulting colour: a background set explicitly to the
    // theme's own colour does not count as default.
    cell.defaultBackground = (stored.bg & StoredCell::ColorKindMask) == StoredCell::DefaultColor;
    return cell;
}

// Positions outside the screen, the history or a line's stored width give a blank default cell, so
// callers need not check.
TerminalCell TerminalSurface::cell(int row, int column) const
{
    const TerminalLine *line = lineAt(row);
    if (!line || column < 0)
        return resolve(StoredCell(), QString());
    if (size_t(column) >= line->cells.size())
        return resolve(StoredCell(), QString());
    return resolve(line->cells[size_t(column)], line->marks.value(column));
}

// Gives the row's text with one entry in columns for each UTF-16 unit, naming the cell it came
// from, so that a position in the string can be traced back. Trailing blanks are kept, unlike in
// lineText(). columns must not be null.
QString TerminalSurface::rowText(int row, std::vector<int> *columns) const
{
    QString text;
    columns->clear();
    const TerminalLine *line = lineAt(row);
    if (!line)
        return text;
    for (size_t c = 0; c < line->cells.size(); ++c) {
        const StoredCell &cell = line->cells[c];
        if (cell.attrs & StoredCell::WideRight)
            continue;
        if (cell.ch) {
            text.append(QString::fromUcs4(&cell.ch, 1));
            if (!line->marks.isEmpty())
                text.append(line->marks.value(int(c)));
        } else {
            text.append(QLatin1Char(' '));
        }
        // New entries are filled with this column. An a, a wide emoji of two units in column 1 and
        // a b in column 3 give 0, 1, 1, 3.
        columns->resize(size_t(text.size()), int(c));
    }
    return text;
}

QString TerminalSurface::lineText(int row) const
{
    const TerminalLine *line = lineAt(row);
    if (!line)
        return {};
    QString text;
    for (size_t c = 0; c < line->cells.size(); ++c) {
        const StoredCell &cell = line->cells[c];
        if (cell.attrs & StoredCell::WideRight)
            continue;
        if (cell.ch) {
            text.append(QString::fromUcs4(&cell.ch, 1));
            if (!line->marks.isEmpty())
                text.append(line->marks.value(int(c)));
        } else {
            text.append(QLatin1Char(' '));
        }
    }
    // Written spaces at the end go as well as blank cells; the two cannot be told apart in the
    // string.
    while (text.endsWith(QLatin1Char(' ')))
        text.chop(1);
    return text;
}

// Text between two cells, both included and given in either order, with the column in x and the
// row in y. Negative rows reach into the history, and a row that does not exist adds an empty
// line.
QString TerminalSurface::text(QPoint from, QPoint to) const
{
    if (from.y() > to.y() || (from.y() == to.y() && from.x() > to.x()))
        std::swap(from, to);
    QStringList lines;
    for (int row = from.y(); row <= to.y(); ++row) {
        const TerminalLine *line = lineAt(row);
        QString text;
        if (line) {
            const int first = row == from.y() ? from.x() : 0;
            // Limited by the width of this particular line, which need not be that of the screen.
            const int last = row == to.y() ? std::min(to.x(), int(line->cells.size()) - 1)
                                           : int(line->cells.size()) - 1;
            for (int c = std::max(0, first); c <= last; ++c) {
                const StoredCell &cell = line->cells[size_t(c)];
                // A range that starts on the right half of a wide character leaves that character
                // out, as its code is stored in the left half.
                if (cell.attrs & StoredCell::WideRight)
                    continue;
                if (cell.ch)
                    text.append(QString::fromUcs4(&cell.ch, 1) + line->marks.value(c));
                else
                    text.append(QLatin1Char(' '));
            }
        }
        while (text.endsWith(QLatin1Char(' ')))
            text.chop(1);
        lines.append(text);
    }
    return lines.join(QLatin1Char('\n'));
}

QString TerminalSurface::screenText() const
{
    QStringList lines;
    for (int row = 0; row < m_rows; ++row)
        lines.append(lineText(row));
    // Only the empty rows at the bottom are dropped; those between text stay as empty lines.
    while (!lines.isEmpty() && lines.constLast().isEmpty())
        lines.removeLast();
    return lines.join(QLatin1Char('\n'));
}

QPoint TerminalSurface::cursorPosition() const
{
    return m_cursor;
}

// Returns false when the key means nothing to the terminal, so that the caller can pass it on.
bool TerminalSurface::sendKey(int key, Qt::KeyboardModifiers modifiers, const QString &text)
{
    const KeyAction action = KeyMapping::translate(key, modifiers, text);
    switch (action.kind) {
    case KeyAction::Kind::None:
        return false;
    case KeyAction::Kind::Key:
        // Left to libvterm because the bytes depend on modes the program has set, such as
        // application cursor keys. They come back through Callbacks::output.
        vterm_keyboard_key(m_vterm, action.key, action.modifiers);
        break;
    case KeyAction::Kind::Bytes:
        m_output.append(action.bytes);
        break;
    }
    flushOutput();
    return true;
}

void TerminalSurface::sendText(const QString &text)
{
    // Appended directly, so the limit in queueOutput() does not apply to what the user types.
    m_output.append(text.toUtf8());
    flushOutput();
}

void TerminalSurface::paste(const QString &text)
{
    const QString clean = TextFilters::sanitizePaste(text);
    if (clean.isEmpty())
        return;
    // libvterm sends the markers around the text only if the program has turned on bracketed
    // paste. Both arrive through the output callback in the same buffer, so the order of these
    // three steps is the order of the bytes.
    vterm_keyboard_start_paste(m_vterm);
    m_output.append(clean.toUtf8());
    vterm_keyboard_end_paste(m_vterm);
    flushOutput();
}

void TerminalSurface::mouseMove(int row, int column, Qt::KeyboardModifiers modifiers)
{
    // This libvterm reports clicks even to programs that never asked for them.
    if (m_mouseMode == MouseMode::None)
        return;
    // A drag beyond the edge is reported at the nearest cell inside the screen.
    vterm_mouse_move(m_vterm, std::clamp(row, 0, m_rows - 1), std::clamp(column, 0, m_columns - 1),
                     KeyMapping::vtermModifiers(modifiers));
    flushOutput();
}

void TerminalSurface::mouseButton(int button, bool pressed, Qt::KeyboardModifiers modifiers)
{
    if (m_mouseMode == MouseMode::None)
        return;
    // Carries no position: libvterm uses the one from the last mouseMove(), so the caller has to
    // send that first.
    vterm_mouse_button(m_vterm, button, pressed, KeyMapping::vtermModifiers(modifiers));
    flushOutput();
}

// libvterm produces a report only if the program has asked for focus events; otherwise nothing is
// queued and flushOutput() has nothing to send.
void TerminalSurface::focusChanged(bool focused)
{
    if (focused)
        vterm_state_focus_in(m_state);
    else
        vterm_state_focus_out(m_state);
    flushOutput();
}
