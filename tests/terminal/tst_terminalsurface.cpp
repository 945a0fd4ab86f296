/*
 * Feeds byte strings to a TerminalSurface and compares what comes out: cells, lines, history,
 * cursor, signals and the bytes sent back towards the program. Most tests come in pairs, where the
 * function ending in _data fills a table and Qt Test runs the function of the same name once per
 * row, which reads its columns with QFETCH. The tests build their own surfaces, so no state passes
 * between them. Within a test order matters: modes are written before the input that depends on
 * them, and a Sink or QSignalSpy sees only what is emitted after it was made. Rows and columns
 * count from 0 in the surface's calls but from 1 in escape sequences.
 */
#include "TerminalSurface.h"
#include "TextFilters.h"
#include "VTermVersion.h"

#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTest>

// The emulation fed directly, without a pseudo terminal.
class TestTerminalSurface : public QObject
{
    Q_OBJECT

private:
    // Collects everything the surface sends towards the program.
    struct Sink
    {
        // The lambda holds this and the connection has no context object, so it lasts as long as
        // the surface does. Declare a Sink after its surface in the same scope, never copy it, and
        // write nothing to the surface once the Sink is gone.
        explicit Sink(TerminalSurface &surface)
        {
            QObject::connect(&surface, &TerminalSurface::outputReady,
                             [this](const QByteArray &bytes) { data += bytes; });
        }
        // Replies are appended in the order they are emitted, so a test that looks at a second
        // reply has to clear this first.
        QByteArray data;
    };

private Q_SLOTS:
    // Each input leaves one X whose pen is checked. The flags column holds one letter for each
    // attribute expected: b bold, i italic, u underline, r reverse, s strike.
    void attributesLandInTheirCells_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QColor>("foreground");
        QTest::addColumn<QColor>("background");
        QTest::addColumn<QString>("flags");

        const TerminalTheme::ThemeInfo t = TerminalTheme::defaultTheme();
        QTest::newRow("plain") << QByteArray("X") << t.foreground << t.background << QString();
        QTest::newRow("red") << QByteArray("\e[31mX") << t.palette[1] << t.background << QString();
        // Bold moves one of the eight basic colours to its intense twin, eight entries further on:
        // 31 is entry 1, and with bold it is 1 + 8 = 9.
        QTest::newRow("bold red is intense")
                << QByteArray("\e[1;31mX") << t.palette[9] << t.background << QStringLiteral("b");
        QTest::newRow("bright green")
                << QByteArray("\e[92mX") << t.palette[10] << t.background << QString();
        QTest::newRow("blue background")
                << QByteArray("\e[44mX") << t.foreground << t.palette[4] << QString();
        // Entry 196 lies in the 6x6x6 cube that starts at 16: 196 - 16 = 180 = 5 * 36, so red is
        // at its highest step and green and blue are 0. Entry 232 is the first step of the grey
        // ramp, 8 in each channel.
        QTest::newRow("256 colours") << QByteArray("\e[38;5;196;48;5;232mX") << QColor(255, 0, 0)
                                     << QColor(8, 8, 8) << QString();
        QTest::newRow("true colour") << QByteArray("\e[38;2;1;2;3;48;2;200;100;50mX")
                                     << QColor(1, 2, 3) << QColor(200, 100, 50) << QString();
        QTest::newRow("italic underline")
                << QByteArray("\e[3;4mX") << t.foreground << t.background << QStringLiteral("iu");
        // The cell stores the colours unswapped and only sets the reverse flag, so whoever paints
        // the cell has to do the swap.
        QTest::newRow("reverse keeps colours")
                << QByteArray("\e[31;7mX") << t.palette[1] << t.background << QStringLiteral("r");
        QTest::newRow("strike") << QByteArray("\e[9mX") << t.foreground << t.background
                                << QStringLiteral("s");
        QTest::newRow("reset after colour")
                << QByteArray("\e[31;44m\e[0mX") << t.foreground << t.background << QString();
    }

    // Compares every attribute in both directions: a flag missing from the row's letters must be
    // false, so an attribute that leaks in from elsewhere fails too.
    void attributesLandInTheirCells()
    {
        QFETCH(QByteArray, input);
        QFETCH(QColor, foreground);
        QFETCH(QColor, background);
        QFETCH(QString, flags);

        TerminalSurface surface(5, 20);
        // The prefix puts X in row 1, column 2, behind two blanks written with the default pen.
        // The reset after it is followed by a blank in column 3 and the first letter of "after" in
        // column 4.
        surface.write("ab\r\n  " + input + "\e[0m after");
        const TerminalCell cell = surface.cell(1, 2);
        QCOMPARE(cell.text, QStringLiteral("X"));
        QCOMPARE(cell.foreground, foreground);
        QCOMPARE(cell.background, background);
        QCOMPARE(cell.bold, flags.contains(QLatin1Char('b')));
        QCOMPARE(cell.italic, flags.contains(QLatin1Char('i')));
        QCOMPARE(cell.underline, flags.contains(QLatin1Char('u')));
        QCOMPARE(cell.reverse, flags.contains(QLatin1Char('r')));
        QCOMPARE(cell.strike, flags.contains(QLatin1Char('s')));
        // Neighbours keep the default pen.
        QCOMPARE(surface.cell(1, 1).foreground, TerminalTheme::defaultTheme().foreground);
        QCOMPARE(surface.cell(1, 4).text, QStringLiteral("a"));
        QCOMPARE(surface.cell(1, 4).bold, false);
    }

    // The text is written before the new theme is set, so the cells can only show the new colours
    // if they remember a palette index or "default" and not a fixed colour. R covers the palette
    // case, D the default foreground.
    void themeChangeRecoloursExistingCells()
    {
        TerminalSurface surface(3, 10);
        surface.write("\e[31mR\e[0mD");
        TerminalTheme::ThemeInfo theme = TerminalTheme::defaultTheme();
        theme.palette[1] = QColor(1, 1, 1);
        theme.foreground = QColor(2, 2, 2);
        surface.setTheme(theme);
        QCOMPARE(surface.cell(0, 0).foreground, QColor(1, 1, 1));
        QCOMPARE(surface.cell(0, 1).foreground, QColor(2, 2, 2));
    }

    void wideAndCombiningCharacters()
    {
        TerminalSurface surface(3, 10);
        // The text fills the ten columns exactly: 日 in 0 and 1, 本 in 2 and 3, a bar in 4, e with
        // its accent in 5, a bar in 6, the emoji in 7 and 8, a bar in 9. The combining accent
        // takes no column of its own.
        surface.write(QStringLiteral("日本|e\u0301|😀|").toUtf8());
        QCOMPARE(surface.cell(0, 0).text, QStringLiteral("日"));
        QCOMPARE(surface.cell(0, 0).width, 2);
        // Width 0 marks the right half of a wide character; its text is held by the cell to the
        // left.
        QCOMPARE(surface.cell(0, 1).width, 0);
        QCOMPARE(surface.cell(0, 2).text, QStringLiteral("本"));
        QCOMPARE(surface.cell(0, 4).text, QStringLiteral("|"));
        QCOMPARE(surface.cell(0, 5).text, QStringLiteral("e\u0301"));
        QCOMPARE(surface.cell(0, 6).text, QStringLiteral("|"));
        QCOMPARE(surface.cell(0, 7).text, QStringLiteral("😀"));
        QCOMPARE(surface.cell(0, 7).width, 2);
        QCOMPARE(surface.lineText(0), QStringLiteral("日本|e\u0301|😀|"));

        // Overwriting the right half of a wide character must not leave its left half.
        surface.write("\e[1;2HX");
        // Column 2 of the sequence is cell 1, the right half of 日. The left half turns into an
        // empty cell of width 1, so the widths in the row still add up.
        QCOMPARE(surface.cell(0, 0).text, QString());
        QCOMPARE(surface.cell(0, 0).width, 1);
        QCOMPARE(surface.cell(0, 1).text, QStringLiteral("X"));

        // A wide character that does not fit wraps to the next line.
        surface.write(QStringLiteral("\e[2;10H日").toUtf8());
        // The cursor was put in the last column, cell 9 of row 1, where only one column is left.
        // The character moves whole to the start of row 2.
        QCOMPARE(surface.cell(2, 0).text, QStringLiteral("日"));
    }

    // Text written in one piece is stored a run of cells at a time; written byte by byte,
    // every glyph is a run of its own. Both must leave the same cells.
    void glyphRunsLeaveWhatSingleGlyphsLeave_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QString>("firstRow");
        // The three wide characters take columns 0 to 5. Writing abc from column 1 cuts 日, whose
        // left half becomes blank, and covers 本 completely, while 語 in 4 and 5 is untouched.
        QTest::newRow("right half of a wide character at the start")
                << QStringLiteral("日本語\e[1;2Habc").toUtf8() << QStringLiteral(" abc語");
        // Here the run ends on the left half of 本 in column 2, so its right half in column 3 has
        // to become blank as well.
        QTest::newRow("left half of a wide character at the end")
                << QStringLiteral("日本語\e[1;2Hab").toUtf8() << QStringLiteral(" ab 語");
        // The run replaces two accented letters and must take their marks away, while the third
        // letter beyond its end keeps its own.
        QTest::newRow("marks under a run")
                << QStringLiteral("e\u0301e\u0301e\u0301\e[1;1Hxy").toUtf8()
                << QStringLiteral("xye\u0301");
        QTest::newRow("link within a run")
                << QByteArray("ab\e]8;;https://example.org\e\\cd\e]8;;\e\\ef")
                << QStringLiteral("abcdef");
        QTest::newRow("colours within a run")
                << QByteArray("a\e[31mb\e[1;42mc\e[0md") << QStringLiteral("abcd");
        // The run starts in column 6, so abcd fills columns 6 to 9 and efg continues in the next
        // row. The first row therefore ends with d.
        QTest::newRow("up to the last column and on")
                << QByteArray("\e[1;7Habcdefg") << QStringLiteral("      abcd");
        // The repeat has to know the last glyph of a run, not only of a single write: b is printed
        // three more times, which gives four of them before c.
        QTest::newRow("repeat after a run") << QByteArray("ab\e[3bc") << QStringLiteral("abbbbc");
        // Leaving the alternate screen restores the cursor behind ab, so ef continues there and cd
        // is gone with the other screen.
        QTest::newRow("alternate screen within a run")
                << QByteArray("ab\e[?1049hcd\e[?1049lef") << QStringLiteral("abef");
        QTest::newRow("erase within a run")
                << QByteArray("abcdef\e[1;3H\e[Kxy") << QStringLiteral("abxy");
        // XY is inserted before b and pushes the rest to the right. After insert mode is off, Z
        // replaces the b that now stands in column 3.
        QTest::newRow("insert mode")
                << QByteArray("abcdef\e[1;2H\e[4hXY\e[4lZ") << QStringLiteral("aXYZcdef");
        // Five lines in four rows push "one" into the history, so this row also compares a line
        // that has left the screen.
        QTest::newRow("scrolling under a run")
                << QByteArray("one\r\ntwo\r\nthree\r\nfour\r\nfive") << QStringLiteral("two");
    }

    // Sends the same bytes to two surfaces, once whole and once cut everywhere. The expected first
    // row guards against both being wrong in the same way.
    void glyphRunsLeaveWhatSingleGlyphsLeave()
    {
        QFETCH(QByteArray, input);
        QFETCH(QString, firstRow);
        TerminalSurface whole(4, 10);
        TerminalSurface pieces(4, 10);
        whole.write(input);
        // This also cuts escape sequences and UTF-8 characters between their bytes, so the surface
        // has to carry unfinished ones over from write to write.
        for (const char byte : input)
            pieces.write(QByteArray(1, byte));
        QCOMPARE(whole.lineText(0), firstRow);
        QCOMPARE(whole.cursorPosition(), pieces.cursorPosition());
        QCOMPARE(whole.historySize(), pieces.historySize());
        // Negative rows are the history, -1 being the newest line and -historySize() the oldest.
        // The sizes were compared before, so both surfaces have each of these rows.
        for (int row = -whole.historySize(); row < whole.rows(); ++row) {
            const TerminalLine *a = whole.lineAt(row);
            const TerminalLine *b = pieces.lineAt(row);
            QVERIFY2(a->cells == b->cells, qPrintable(QString::number(row)));
            QCOMPARE(a->marks, b->marks);
            QCOMPARE(a->extent, b->extent);
        }
    }

    // Long runs of plain text bypass libvterm's glyph by glyph path; cut into short writes they
    // all take it. Random output from pieces that change how text lands must leave the same.
    // libvterm itself decodes text after UTF-8 differently when it comes in one piece, so
    // character sets and UTF-8 take turns; where a combining mark lands after a full row
    // depends on how libvterm's input was cut even without the bypass, so there is none.
    void plainTextLandsAsLibvtermPutsIt()
    {
        // The bar separates the entries, so no sequence in these lists may contain one. The
        // entries are chosen to move the cursor, change the pen, margins, line size or modes, or
        // shift cells between runs of text.
        const QList<QByteArray> common
                = QByteArray(
                          "\r\n|\r|\n|\b|\t|\e[31m|\e[1;44m|\e[0m|\e[38;5;200m|\e[3;7H|\e[H|"
                          "\e[25G|\e[5C|\e[3D|\e[A|\e[4h|\e[4l|\e#6|\e#3|\e#5|\e[?69h|\e[5;20s|"
                          "\e[?6h|\e[?6l|\e[?69l|\e[2;5r|\e[r|\e[?7l|\e[?7h|\e[3b|\e[K|\e[2J|\e7|"
                          "\e8|\e[?1049h|\e[?1049l|\ec|\e]8;;https://example.org\e\\|\e]8;;\e\\|"
                          "\e[2@|\e[3P|\e[1L|\e[1M")
                          .split('|');
        const QList<QByteArray> charsets
                = QByteArray("\e(0|\e(B|\e(A|\x0e|\x0f|\e)0|\eN|\eO|\en|\eo").split('|');
        const QList<QByteArray> utf8 = QStringLiteral("日本|é").toUtf8().split('|');
        const QByteArray text = "abcdefghijklmnopqrstuvwxyz0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
        // The fixed seed makes each run produce the same output, so a failing round can be
        // repeated. Adding an entry to a list or another draw changes all that follows.
        QRandomGenerator random(20270102);
        for (int round = 0; round < 300; ++round) {
            QByteArray output;
            for (int i = 0; i < 30; ++i) {
                if (random.bounded(2)) {
                    const int from = random.bounded(int(text.size()));
                    // The length is at least 1 and never runs past the end: from the last letter,
                    // index 61 of 62, bounded(1) is 0 and one letter is taken. Short and long runs
                    // both occur, up to the whole text.
                    output += text.mid(from, 1 + random.bounded(int(text.size()) - from));
                } else {
                    const QList<QByteArray> &extra = round % 2 ? charsets : utf8;
                    // One draw covers both lists as if they were joined: numbers below
                    // common.size() pick from common, the others are reduced by it to index the
                    // extra list.
                    const int pick = random.bounded(int(common.size() + extra.size()));
                    output += pick < common.size() ? common.at(pick)
                                                   : extra.at(pick - common.size());
                }
            }
            TerminalSurface whole(6, 30);
            TerminalSurface pieces(6, 30);
            whole.write(output);
            // Cut between two letters only, where libvterm does not mind the cut.
            const auto letter = [](char c) {
                // Despite its name this accepts all printable ASCII, so digits and brackets count
                // too and a cut may fall inside an escape sequence, for instance between the 3 and
                // the 1 of a colour.
                return c >= 0x20 && c < 0x7f;
            };
            qsizetype from = 0;
            for (qsizetype i = 1; i < output.size(); ++i) {
                // As soon as a piece has half of minTextRun bytes, it is cut at the next place
                // between two printable bytes. Its runs of text thus stay shorter than minTextRun,
                // which keeps this surface on libvterm's own path. Control and UTF-8 bytes may
                // make a piece longer but never a run.
                if (i - from >= OutputFilter::minTextRun / 2 && letter(output.at(i - 1))
                    && letter(output.at(i))) {
                    pieces.write(output.mid(from, i - from));
                    from = i;
                }
            }
            // The last piece is whatever follows the final cut, and the whole output if there was
            // none.
            pieces.write(output.mid(from));
            // Percent encoding keeps control bytes readable in the failure message, from which the
            // round can be fed in again.
            const QByteArray context = output.toPercentEncoding();
            QVERIFY2(whole.cursorPosition() == pieces.cursorPosition(), context.constData());
            QVERIFY2(whole.historySize() == pieces.historySize(), context.constData());
            // Relies on the equal history sizes checked above; otherwise lineAt would be asked for
            // rows that one of the two does not have.
            for (int row = -whole.historySize(); row < whole.rows(); ++row) {
                const TerminalLine *a = whole.lineAt(row);
                const TerminalLine *b = pieces.lineAt(row);
                QVERIFY2(a->cells == b->cells && a->marks == b->marks && a->extent == b->extent,
                         qPrintable(QStringLiteral("row %1: %2 | %3 in %4")
                                            .arg(row)
                                            .arg(whole.lineText(row), pieces.lineText(row),
                                                 QString::fromLatin1(context))));
            }
        }
    }

    // Switches to the alternate screen and back with text on both, to show that they do not share
    // rows, history or cursor.
    void alternateScreenKeepsPrimary()
    {
        TerminalSurface surface(4, 20);
        surface.write("shell line\r\n$ ");
        surface.write("\e[?1049h\e[Hfull screen");
        QVERIFY(surface.isAlternateScreen());
        QCOMPARE(surface.screenText(), QStringLiteral("full screen"));
        for (int i = 0; i < 10; ++i)
            surface.write("\r\nscrolling in alt");
        // Ten scrolled lines on a screen of four rows leave nothing behind: the history takes
        // lines from the primary screen only.
        QCOMPARE(surface.historySize(), 0);
        surface.write("\e[?1049l");
        QVERIFY(!surface.isAlternateScreen());
        // screenText drops the blank behind the prompt's dollar sign, so the cursor is checked as
        // well. Its column 2 shows that the blank was written and the position restored. The point
        // holds the column first, then the row.
        QCOMPARE(surface.screenText(), QStringLiteral("shell line\n$"));
        QCOMPARE(surface.cursorPosition(), QPoint(2, 1));
    }

    void scrollbackKeepsAtMostItsMaximum_data()
    {
        QTest::addColumn<int>("maximum");
        QTest::addColumn<int>("lines");
        QTest::newRow("below the maximum") << 100 << 50;
        QTest::newRow("far above the maximum") << 100 << 1000;
        // A maximum of 0 must switch the history off, not mean that it is unlimited.
        QTest::newRow("none kept") << 0 << 30;
    }

    void scrollbackKeepsAtMostItsMaximum()
    {
        QFETCH(int, maximum);
        QFETCH(int, lines);
        TerminalSurface surface(10, 20);
        surface.setMaxScrollback(maximum);
        QByteArray output;
        for (int i = 1; i <= lines; ++i)
            output += "line " + QByteArray::number(i) + "\r\n";
        surface.write(output);
        // The screen shows the last 9 lines and the empty cursor line.
        const int expected = std::min(maximum, std::max(0, lines - 9));
        QCOMPARE(surface.historySize(), expected);
        QCOMPARE(surface.lineText(0), QStringLiteral("line %1").arg(lines - 8));
        if (expected > 0) {
            QCOMPARE(surface.lineText(-1), QStringLiteral("line %1").arg(lines - 9));
            QCOMPARE(surface.lineText(-expected),
                     QStringLiteral("line %1").arg(lines - 9 - expected + 1));
        }
        // A row above the oldest line gives an empty string, so callers need not check the range
        // before they ask for text.
        QCOMPARE(surface.lineText(-expected - 1), QString());
        // Only the history goes. The screen has to start with the same line as before.
        surface.clearScrollback();
        QCOMPARE(surface.historySize(), 0);
        QCOMPARE(surface.lineText(0), QStringLiteral("line %1").arg(lines - 8));
    }

    // On two rows the 40 line ends leave l40 above an empty cursor line and l1 to l39 in the
    // history. Lowering the maximum to 5 has to drop lines at once, from the old end, which leaves
    // l35 to l39.
    void loweringTheMaximumKeepsNewestLines()
    {
        TerminalSurface surface(2, 20);
        surface.setMaxScrollback(50);
        for (int i = 1; i <= 40; ++i)
            surface.write("l" + QByteArray::number(i) + "\r\n");
        surface.setMaxScrollback(5);
        QCOMPARE(surface.historySize(), 5);
        QCOMPARE(surface.lineText(-1), QStringLiteral("l39"));
        QCOMPARE(surface.lineText(-5), QStringLiteral("l35"));
    }

    // Each input starts from known rows and the expected text is what screenText gives: blanks at
    // the end of a line and empty rows at the bottom are missing, while empty rows above text are
    // kept.
    void scrollRegionsAndEditing_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QString>("screen");
        const QByteArray four = "1111\r\n2222\r\n3333\r\n4444";
        // The line feed comes in the bottom row of the region, rows 2 to 3, so only these two
        // scroll: 2222 is lost, 3333 moves up, and 4444 below the region stays.
        QTest::newRow("region scroll up") << four + "\e[2;3r\e[3;1H\n"
                                          << QStringLiteral("1111\n3333\n\n4444");
        // Reverse index in the region's top row scrolls the other way: 3333 drops out of the
        // region instead of overwriting 4444.
        QTest::newRow("region scroll down")
                << four + "\e[2;3r\e[2;1H\eM" << QStringLiteral("1111\n\n2222\n4444");
        // Without a region the rest of the screen moves down by one, and 4444 falls off the
        // bottom.
        QTest::newRow("insert lines")
                << four + "\e[2;1H\e[L" << QStringLiteral("1111\n\n2222\n3333");
        QTest::newRow("delete lines") << four + "\e[1;1H\e[2M" << QStringLiteral("3333\n4444");
        QTest::newRow("insert characters")
                << QByteArray("abcdef\r\e[2C\e[2@") << QStringLiteral("ab  cdef");
        QTest::newRow("delete characters")
                << QByteArray("abcdef\r\e[1C\e[2P") << QStringLiteral("adef");
        QTest::newRow("erase line end") << QByteArray("abcdef\r\e[3C\e[K") << QStringLiteral("abc");
        QTest::newRow("erase screen") << four + "\e[2J" << QString();
        // The new row at the top is empty but has text below it, so the expected text starts with
        // a line end.
        QTest::newRow("reverse index at top")
                << four + "\e[1;1H\eM" << QStringLiteral("\n1111\n2222\n3333");
    }

    void scrollRegionsAndEditing()
    {
        QFETCH(QByteArray, input);
        QFETCH(QString, screen);
        TerminalSurface surface(4, 10);
        surface.write(input);
        QCOMPARE(surface.screenText(), screen);
    }

    void erasingUsesTheCurrentBackground()
    {
        TerminalSurface surface(3, 10);
        // The pen is reset only after the erase. The blue found in the far corner therefore comes
        // from the erase and not from the pen of the moment.
        surface.write("\e[44m\e[2J\e[0m");
        QCOMPARE(surface.cell(2, 9).background, TerminalTheme::defaultTheme().palette[4]);
        // A painter can treat default backgrounds differently, so an erased cell with a colour
        // must not claim to have the default one.
        QVERIFY(!surface.cell(2, 9).defaultBackground);
    }

    // Shrinking takes rows from the top, so that the prompt in the last row stays visible, and
    // growing brings them back from the history.
    void resizeKeepsTheCursorLine()
    {
        TerminalSurface surface(6, 20);
        surface.setMaxScrollback(100);
        surface.write("a\r\nb\r\nc\r\nd\r\ne\r\nprompt$ ");
        surface.resize(3, 20);
        QCOMPARE(surface.screenText(), QStringLiteral("d\ne\nprompt$"));
        QCOMPARE(surface.cursorPosition(), QPoint(8, 2));
        // Six rows became three, so a, b and c moved into the history. They return below when the
        // height is six again, and the history is empty once more.
        QCOMPARE(surface.historySize(), 3);
        // The width is halved in the same call. All the lines are shorter than ten columns, so the
        // text has to stay as it is.
        surface.resize(6, 10);
        QCOMPARE(surface.screenText(), QStringLiteral("a\nb\nc\nd\ne\nprompt$"));
        QCOMPARE(surface.cursorPosition(), QPoint(8, 5));
        QCOMPARE(surface.historySize(), 0);
        // One column is too narrow for a wide character; the emulation keeps two.
        surface.resize(1, 1);
        surface.write("xyz\r\n\e[31m日本\e[5;5H");
        QCOMPARE(surface.rows(), 1);
        // The surface reports the width it really uses, not the one asked for. Callers must read
        // columns() back after a resize to a single column.
        QCOMPARE(surface.columns(), 2);
    }

    // From 0.2 on libvterm leaves its per-line arrays to the surface's resize. Text that wraps
    // marks its rows in them, so the rows a resize adds must be there on both screens; a
    // sanitizer build reports the overrun where they are not.
    void rowsAddedByAResizeTakeWrappedText_data()
    {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QList<int>>("rows");
        QTest::addColumn<QString>("lastRows");
        // The 25 letters written by the test take ten, ten and five columns, which is two wraps on
        // the new rows.
        const QString wrapped = QStringLiteral("xxxxxxxxxx\nxxxxxxxxxx\nxxxxx");
        QTest::newRow("primary screen") << QByteArray() << QList<int> {12} << wrapped;
        QTest::newRow("alternate screen") << QByteArray("\e[?1049h") << QList<int> {12} << wrapped;
        // The cursor stands in the last row, so going to three rows has to remove rows above it.
        // Going to twelve then adds both rows that were there before and new ones.
        QTest::newRow("back out of the history")
                << QByteArray("\e[6;1H") << QList<int> {3, 12} << wrapped;
    }

    void rowsAddedByAResizeTakeWrappedText()
    {
        QFETCH(QByteArray, before);
        QFETCH(QList<int>, rows);
        QFETCH(QString, lastRows);
        TerminalSurface surface(6, 10);
        surface.setMaxScrollback(100);
        surface.write(before);
        for (const int count : rows)
            surface.resize(count, 10);
        // Row 10 did not exist in the six rows the surface began with. The text fills rows 10 to
        // 12 up to the last one, below nine empty rows that appear as nine line ends in the
        // expected text.
        surface.write("\e[10;1H" + QByteArray(25, 'x'));
        QCOMPARE(surface.screenText(), QString(9, QLatin1Char('\n')) + lastRows);
    }

    // The position report counts from 1 like the sequence that moved the cursor, so the numbers
    // come back unchanged.
    void statusRequestsAreAnswered()
    {
        TerminalSurface surface(10, 40);
        Sink sink(surface);
        surface.write("\e[3;7H\e[6n");
        QCOMPARE(sink.data, QByteArray("\e[3;7R"));
        sink.data.clear();
        surface.write("\e[c");
        // Only the beginning is compared, because the attributes listed after it are libvterm's
        // choice.
        QVERIFY(sink.data.startsWith("\e[?"));
    }

    // Each query would bring a reply of six bytes, 1.2 million in all for this one write. Some
    // must be answered, yet at most 64 KiB may pile up for the program.
    void floodOfStatusRequestsIsCapped()
    {
        TerminalSurface surface(10, 40);
        Sink sink(surface);
        QByteArray flood;
        for (int i = 0; i < 200000; ++i)
            flood += "\e[6n";
        surface.write(flood);
        QVERIFY(!sink.data.isEmpty());
        QVERIFY2(sink.data.size() <= 64 * 1024, QByteArray::number(sink.data.size()));
    }

    // A theme gives eight bits a channel and the reply has sixteen, made by doubling the byte:
    // 0x23 becomes 2323. The reply ends the way the query did, with BEL or with ESC and a
    // backslash. A bar in the query marks where it is cut into two writes.
    void colourQueriesAreAnsweredFromTheTheme_data()
    {
        QTest::addColumn<QString>("theme");
        QTest::addColumn<QByteArray>("query");
        QTest::addColumn<QByteArray>("reply");
        const QString dark = QStringLiteral(":/KodoTermThemes/konsole/Breeze.colorscheme");
        const QString light = QStringLiteral(":/KodoTermThemes/konsole/BlackOnWhite.colorscheme");
        const QString solarized = QStringLiteral(":/KodoTermThemes/konsole/Solarized.colorscheme");
        QTest::newRow("dark background, BEL")
                << dark << QByteArray("\e]11;?\a") << QByteArray("\e]11;rgb:2323/2626/2727\a");
        QTest::newRow("dark foreground, ST")
                << dark << QByteArray("\e]10;?\e\\") << QByteArray("\e]10;rgb:fcfc/fcfc/fcfc\e\\");
        QTest::newRow("light background")
                << light << QByteArray("\e]11;?\e\\") << QByteArray("\e]11;rgb:ffff/ffff/ffff\e\\");
        QTest::newRow("light cursor")
                << light << QByteArray("\e]12;?\a") << QByteArray("\e]12;rgb:0000/0000/0000\a");
        QTest::newRow("solarized background")
                << solarized << QByteArray("\e]11;?\a") << QByteArray("\e]11;rgb:0000/2b2b/3636\a");
        QTest::newRow("palette entry")
                << light << QByteArray("\e]4;1;?\a") << QByteArray("\e]4;1;rgb:b2b2/1818/1818\a");
        // Several indexes in one query get a complete reply each, in the order asked.
        QTest::newRow("two palette entries") << solarized << QByteArray("\e]4;1;?;12;?\e\\")
                                             << QByteArray("\e]4;1;rgb:dcdc/3232/2f2f\e\\"
                                                           "\e]4;12;rgb:8383/9494/9696\e\\");
        // Entries above the theme's own sixteen come from the fixed colour cube, so this reply
        // does not depend on the theme.
        QTest::newRow("cube entry") << dark << QByteArray("\e]4;196;?\a")
                                    << QByteArray("\e]4;196;rgb:ffff/0000/0000\a");
        // A second question mark asks for the next number, so a query to 10 is answered for 10 and
        // then for 11.
        QTest::newRow("foreground and background at once")
                << light << QByteArray("\e]10;?;?\a")
                << QByteArray("\e]10;rgb:0000/0000/0000\a\e]11;rgb:ffff/ffff/ffff\a");
        QTest::newRow("split over writes")
                << dark << QByteArray("\e]1|1;?\a") << QByteArray("\e]11;rgb:2323/2626/2727\a");
        // Only a question mark asks for a colour. A reply here would reach the program as input it
        // never requested.
        QTest::newRow("setting a colour is not answered")
                << dark << QByteArray("\e]11;#ffffff\a") << QByteArray();
        // The palette ends at 255, so 256 is the first index that has to be refused.
        QTest::newRow("index out of range") << dark << QByteArray("\e]4;256;?\a") << QByteArray();
    }

    void colourQueriesAreAnsweredFromTheTheme()
    {
        QFETCH(QString, theme);
        QFETCH(QByteArray, query);
        QFETCH(QByteArray, reply);
        TerminalSurface surface(5, 20);
        surface.setTheme(TerminalTheme::loadKonsoleTheme(theme));
        Sink sink(surface);
        // A query without a bar gives a list of one piece and goes out in a single write.
        for (const QByteArray &piece : query.split('|'))
            surface.write(piece);
        QCOMPARE(sink.data, reply);
        // No part of a query may show up as text, also when its first half came in an earlier
        // write.
        QCOMPARE(surface.screenText(), QString());
    }

    // The colour replies are bound by the same limit as the status replies. Unlimited, 50000
    // replies of 24 bytes would be 1.2 million bytes.
    void floodOfColourQueriesIsCapped()
    {
        TerminalSurface surface(5, 20);
        Sink sink(surface);
        surface.write(QByteArray("\e]11;?\a").repeated(50000));
        QVERIFY(!sink.data.isEmpty());
        QVERIFY2(sink.data.size() <= 64 * 1024, QByteArray::number(sink.data.size()));
    }

    void eraseSavedLinesClearsTheHistory_data()
    {
        QTest::addColumn<QList<QByteArray>>("pieces");
        QTest::addColumn<int>("history");
        const QByteArray clear = "\e[H\e[2J\e[3J";
        QTest::newRow("as clear sends it") << QList<QByteArray> {clear} << 0;
        // The sequence is cut after each of its bytes, so it has to be recognised from what
        // earlier writes left unfinished.
        QTest::newRow("split over writes") << QList<QByteArray> {"\e[H\e[2J\e", "[", "3", "J"} << 0;
        // Text behind the sequence in the same write counts as new. Five line ends on five rows
        // scroll once, so exactly one line, a, is in the history afterwards.
        QTest::newRow("output after it is kept")
                << QList<QByteArray> {clear + "a\r\nb\r\nc\r\nd\r\ne\r\n"} << 1;
        // 13 ends in 3 and must not be taken for it: the parameter has to be compared as a whole
        // number.
        QTest::newRow("other erase leaves history")
                << QList<QByteArray> {"\e[H\e[2J\e[13J\e[J"} << 20;
    }

    // The 24 line ends on five rows scroll 20 times, which gives the 20 lines the test starts
    // from.
    void eraseSavedLinesClearsTheHistory()
    {
        QFETCH(QList<QByteArray>, pieces);
        QFETCH(int, history);
        TerminalSurface surface(5, 20);
        for (int i = 0; i < 24; ++i)
            surface.write("old " + QByteArray::number(i) + "\r\n");
        QCOMPARE(surface.historySize(), 20);
        // Made after the old lines were written, so that it counts only what the pieces cause.
        QSignalSpy historyChanged(&surface, &TerminalSurface::historyChanged);
        for (const QByteArray &piece : pieces)
            surface.write(piece);
        QCOMPARE(surface.historySize(), history);
        // Holds both ways: a change of the history has to be signalled, and an erase that leaves
        // it alone must stay silent.
        QCOMPARE(historyChanged.isEmpty(), history == 20);
        // Growing the screen must not bring the old lines back.
        surface.resize(2, 20);
        surface.resize(12, 20);
        // In the row that keeps its history the old lines may well return when the screen grows,
        // so it is left out here.
        if (history == 0)
            QVERIFY(!surface.screenText().contains(QStringLiteral("old")));
    }

    void hyperlinksMarkTheirCells()
    {
        TerminalSurface surface(3, 40);
        // The first link contains a semicolon of its own: only the one after the parameters
        // separates, the rest belongs to the address. The two links end their sequences
        // differently, one with ESC and a backslash, the other with BEL.
        surface.write("see \e]8;id=1;https://example.org/a;b\e\\here\e]8;;\e\\ and "
                      "\e]8;;file:///etc/passwd\athere\e]8;;\a.");
        QCOMPARE(surface.lineText(0), QStringLiteral("see here and there."));
        const TerminalLine *line = surface.lineAt(0);
        // A cell stores a number and hyperlink() turns it into the address; 0 means no link.
        // "here" covers columns 4 to 7 and "there" 13 to 17, and the cells on either side are
        // checked for 0.
        QCOMPARE(line->cells[3].link, uint16_t(0));
        QCOMPARE(surface.hyperlink(line->cells[4].link), QStringLiteral("https://example.org/a;b"));
        QCOMPARE(line->cells[7].link, line->cells[4].link);
        QCOMPARE(line->cells[8].link, uint16_t(0));
        QCOMPARE(surface.hyperlink(line->cells[13].link), QStringLiteral("file:///etc/passwd"));
        QCOMPARE(line->cells[18].link, uint16_t(0));
        // Overwriting a linked cell outside a link drops its link.
        surface.write("\e[1;5HX");
        QCOMPARE(surface.lineAt(0)->cells[4].link, uint16_t(0));
        surface.reset();
        // Numbers handed out before a reset are void after it and give an empty string.
        QCOMPARE(surface.hyperlink(1), QString());
    }

    void resetPutsTheCursorHome()
    {
        TerminalSurface surface(10, 40);
        surface.write("\e[6;12Hsomething");
        QCOMPARE(surface.cursorPosition(), QPoint(20, 5));
        QSignalSpy damaged(&surface, &TerminalSurface::damaged);
        surface.reset();
        QCOMPARE(surface.cursorPosition(), QPoint(0, 0));
        QVERIFY(!damaged.isEmpty());
        // The second argument of the last signal is 9, the bottom row of ten, so the repaint
        // reaches down to the end of the screen and not just to the rows that had text.
        QCOMPARE(damaged.constLast().at(1).toInt(), 9);
    }

    // In the cursor style sequence odd numbers blink and even ones are steady. The shape column
    // holds the enum as a number: 0 block, 1 underline, 2 bar.
    void blinkingIsTracked_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<bool>("blinking");
        QTest::addColumn<int>("shape");
        QTest::newRow("blinking block") << QByteArray("\e[1 q") << true << 0;
        QTest::newRow("steady block") << QByteArray("\e[2 q") << false << 0;
        QTest::newRow("blinking underline") << QByteArray("\e[3 q") << true << 1;
        QTest::newRow("steady bar") << QByteArray("\e[6 q") << false << 2;
        // Mode 12 switches only the blinking. The shape set just before must survive it, in this
        // row and in the next.
        QTest::newRow("blink mode on") << QByteArray("\e[2 q\e[?12h") << true << 0;
        QTest::newRow("blink mode off") << QByteArray("\e[1 q\e[?12l") << false << 0;
    }

    void blinkingIsTracked()
    {
        QFETCH(QByteArray, input);
        QFETCH(bool, blinking);
        QFETCH(int, shape);
        TerminalSurface surface(3, 10);
        // A new surface starts with a steady cursor, so the rows that expect blinking really test
        // their input.
        QVERIFY(!surface.cursorBlinking());
        surface.write(input);
        QCOMPARE(surface.cursorBlinking(), blinking);
        QCOMPARE(int(surface.cursorShape()), shape);
    }

    // An empty cwd or title in a row means that no signal of that kind may come.
    void oscSequences_data()
    {
        QTest::addColumn<QList<QByteArray>>("pieces");
        QTest::addColumn<QString>("cwd");
        QTest::addColumn<QString>("title");
        // The host is dropped and %20 is decoded, so receivers get a plain local path.
        QTest::newRow("file url") << QList<QByteArray> {"\e]7;file://host/home/user/my%20dir\a"}
                                  << QStringLiteral("/home/user/my dir") << QString();
        // The cuts fall inside the introducer, the word file, the path and the two bytes of the
        // terminator. The x and y around it are ordinary text and must not end up in the path.
        QTest::newRow("split over writes, ST terminated")
                << QList<QByteArray> {"x\e]", "7;fi", "le:///tmp/a", "b\e", "\\y"}
                << QStringLiteral("/tmp/ab") << QString();
        // What does not start as a file address is passed on as it came.
        QTest::newRow("not a url") << QList<QByteArray> {"\e]7;remote:/srv\a"}
                                   << QStringLiteral("remote:/srv") << QString();
        QTest::newRow("title") << QList<QByteArray> {"\e]2;my title\a"} << QString()
                               << QStringLiteral("my title");
        // Removed are the control byte and the two invisible characters that change the direction
        // of text, with which a title could be shown in another order than it is stored.
        QTest::newRow("title without controls or overrides")
                << QList<QByteArray> {"\e]0;ev\u202eil\x01\u2066x\a"} << QString()
                << QStringLiteral("evilx");
        // Byte 0x18 cancels the sequence it stands in, so no title is set, and the next sequence
        // is read from its start.
        QTest::newRow("cancelled sequence") << QList<QByteArray> {"\e]2;abc\x18\e]7;file:///ok\a"}
                                            << QStringLiteral("/ok") << QString();
    }

    void oscSequences()
    {
        QFETCH(QList<QByteArray>, pieces);
        QFETCH(QString, cwd);
        QFETCH(QString, title);
        TerminalSurface surface(5, 40);
        QSignalSpy cwdSpy(&surface, &TerminalSurface::cwdChanged);
        QSignalSpy titleSpy(&surface, &TerminalSurface::titleChanged);
        for (const QByteArray &piece : pieces)
            surface.write(piece);
        QCOMPARE(cwdSpy.size(), cwd.isEmpty() ? 0 : 1);
        if (!cwd.isEmpty())
            QCOMPARE(cwdSpy.at(0).at(0).toString(), cwd);
        QCOMPARE(titleSpy.size(), title.isEmpty() ? 0 : 1);
        if (!title.isEmpty())
            QCOMPARE(surface.title(), title);
        // The same directory again is no change.
        surface.write(pieces.join());
        QCOMPARE(cwdSpy.size(), cwd.isEmpty() ? 0 : 1);
    }

    void hugeTitleIsCappedOrDropped()
    {
        TerminalSurface surface(5, 40);
        surface.write("\e]2;" + QByteArray(1024 * 1024, 'x') + "\a");
        // The limit leaves open whether a title of 1 MiB is cut or ignored; either is accepted
        // here.
        QVERIFY(surface.title().size() <= TextFilters::maxTitleLength);
        surface.write("\e]2;" + QByteArray(1000, 'y') + "\aok");
        // A title of moderate length is cut and not dropped. The comparison needs maxTitleLength
        // to be no more than the 1000 letters sent.
        QCOMPARE(surface.title(), QString(TextFilters::maxTitleLength, QLatin1Char('y')));
        // Nothing but ok on the screen shows that the long title did not spill over as text, and
        // that reading resumed right after the terminator.
        QCOMPARE(surface.screenText(), QStringLiteral("ok"));
    }

    void pasteIsCleanedAndBracketed_data()
    {
        QTest::addColumn<bool>("bracketed");
        QTest::addColumn<QString>("clipboard");
        QTest::addColumn<QByteArray>("sent");
        QTest::newRow("plain") << false << QStringLiteral("ls -l") << QByteArray("ls -l");
        // A line end becomes one return, as the key would send it. The pair of return and line
        // feed counts as one, so b is not followed by an empty line.
        QTest::newRow("newlines become returns")
                << false << QStringLiteral("a\nb\r\nc") << QByteArray("a\rb\rc");
        // U+009B is the single character form of ESC [ and is removed together with the ASCII
        // controls; the tab is the one control kept here.
        QTest::newRow("controls removed, tab kept")
                << false << QStringLiteral("a\tb\x03\x7f\u009b c") << QByteArray("a\tb c");
        QTest::newRow("bracketed") << true << QStringLiteral("x") << QByteArray("\e[200~x\e[201~");
        // The escape byte is taken out of the pasted text, so the end marker within it is reduced
        // to plain characters. The only real end marker is the one the surface appends.
        QTest::newRow("cannot end bracketed paste early")
                << true << QStringLiteral("x\e[201~rm -rf ~\n")
                << QByteArray("\e[200~x[201~rm -rf ~\r\e[201~");
    }

    // The program's mode decides on the brackets, so it is switched on through write() like a
    // program would do it.
    void pasteIsCleanedAndBracketed()
    {
        QFETCH(bool, bracketed);
        QFETCH(QString, clipboard);
        QFETCH(QByteArray, sent);
        TerminalSurface surface(5, 40);
        if (bracketed)
            surface.write("\e[?2004h");
        Sink sink(surface);
        surface.paste(clipboard);
        QCOMPARE(sink.data, sent);
    }

    // The text column is what a Qt key event would carry. Printable keys are sent by their text,
    // the others by key and modifiers. The mode column is written first and switches the cursor
    // keys or the keypad to their application form.
    void keyMapping_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("mode");
        QTest::addColumn<QByteArray>("sent");

        const int none = Qt::NoModifier;
        const int shift = Qt::ShiftModifier;
        const int ctrl = Qt::ControlModifier;
        const int alt = Qt::AltModifier;
        const int keypad = Qt::KeypadModifier;
        const QByteArray normal;
        const QByteArray appCursor = "\e[?1h";
        const QByteArray appKeypad = "\e=";

        QTest::newRow("letter") << int(Qt::Key_A) << none << "a" << normal << QByteArray("a");
        QTest::newRow("shifted letter")
                << int(Qt::Key_A) << shift << "A" << normal << QByteArray("A");
        // The key code is useless here, so the text alone has to decide, and it goes out as UTF-8.
        QTest::newRow("unicode") << int(Qt::Key_unknown) << none << "é" << normal
                                 << QByteArray("é");
        QTest::newRow("return") << int(Qt::Key_Return) << none << "\r" << normal
                                << QByteArray("\r");
        QTest::newRow("shift return")
                << int(Qt::Key_Return) << shift << "\r" << normal << QByteArray("\r");
        QTest::newRow("tab") << int(Qt::Key_Tab) << none << "\t" << normal << QByteArray("\t");
        QTest::newRow("backtab") << int(Qt::Key_Backtab) << shift << "" << normal
                                 << QByteArray("\e[Z");
        // Qt's text for this key is 0x08, yet 0x7f is sent. 0x08 is left for the same key with
        // Ctrl in the next row.
        QTest::newRow("backspace")
                << int(Qt::Key_Backspace) << none << "\b" << normal << QByteArray("\x7f");
        QTest::newRow("ctrl backspace")
                << int(Qt::Key_Backspace) << ctrl << "" << normal << QByteArray("\x08");
        QTest::newRow("alt backspace")
                << int(Qt::Key_Backspace) << alt << "" << normal << QByteArray("\e\x7f");
        QTest::newRow("escape") << int(Qt::Key_Escape) << none << "\e" << normal
                                << QByteArray("\e");
        QTest::newRow("up") << int(Qt::Key_Up) << none << "" << normal << QByteArray("\e[A");
        QTest::newRow("down app cursor")
                << int(Qt::Key_Down) << none << "" << appCursor << QByteArray("\eOB");
        QTest::newRow("right") << int(Qt::Key_Right) << none << "" << normal << QByteArray("\e[C");
        // The modifier number is 1 plus 1 for Shift, 2 for Alt and 4 for Ctrl, so Ctrl alone gives
        // 5 and Shift alone 2.
        QTest::newRow("ctrl left")
                << int(Qt::Key_Left) << ctrl << "" << normal << QByteArray("\e[1;5D");
        // A modifier has no place in the short application form, so the long form is used even in
        // that mode.
        QTest::newRow("shift up app cursor")
                << int(Qt::Key_Up) << shift << "" << appCursor << QByteArray("\e[1;2A");
        QTest::newRow("home") << int(Qt::Key_Home) << none << "" << normal << QByteArray("\e[H");
        QTest::newRow("end app cursor")
                << int(Qt::Key_End) << none << "" << appCursor << QByteArray("\eOF");
        QTest::newRow("insert") << int(Qt::Key_Insert) << none << "" << normal
                                << QByteArray("\e[2~");
        QTest::newRow("delete") << int(Qt::Key_Delete) << none << "" << normal
                                << QByteArray("\e[3~");
        QTest::newRow("page up") << int(Qt::Key_PageUp) << none << "" << normal
                                 << QByteArray("\e[5~");
        QTest::newRow("page down")
                << int(Qt::Key_PageDown) << none << "" << normal << QByteArray("\e[6~");
        QTest::newRow("F1") << int(Qt::Key_F1) << none << "" << normal << QByteArray("\eOP");
        QTest::newRow("F4") << int(Qt::Key_F4) << none << "" << normal << QByteArray("\eOS");
        QTest::newRow("F5") << int(Qt::Key_F5) << none << "" << normal << QByteArray("\e[15~");
        QTest::newRow("F12") << int(Qt::Key_F12) << none << "" << normal << QByteArray("\e[24~");
        QTest::newRow("shift F5") << int(Qt::Key_F5) << shift << "" << normal
                                  << QByteArray("\e[15;2~");
        QTest::newRow("ctrl c") << int(Qt::Key_C) << ctrl << "\x03" << normal << QByteArray("\x03");
        // Without text the control byte comes from the key itself: C is 0x43, and its lower five
        // bits are 0x03.
        QTest::newRow("ctrl c without text")
                << int(Qt::Key_C) << ctrl << "" << normal << QByteArray("\x03");
        // The length has to be given in the expected value, because QByteArray would otherwise end
        // at the NUL byte and be empty.
        QTest::newRow("ctrl space")
                << int(Qt::Key_Space) << ctrl << "" << normal << QByteArray("\x00", 1);
        QTest::newRow("ctrl [") << int(Qt::Key_BracketLeft) << ctrl << "" << normal
                                << QByteArray("\e");
        QTest::newRow("ctrl backslash")
                << int(Qt::Key_Backslash) << ctrl << "" << normal << QByteArray("\x1c");
        // Slash needs a rule of its own: its lower five bits would give 0x0f, while 0x1f is
        // expected.
        QTest::newRow("ctrl /") << int(Qt::Key_Slash) << ctrl << "" << normal << QByteArray("\x1f");
        QTest::newRow("alt x") << int(Qt::Key_X) << alt << "x" << normal << QByteArray("\ex");
        // Alt puts an escape in front of whatever the key sends without it, here the control byte
        // for A.
        QTest::newRow("ctrl alt a")
                << int(Qt::Key_A) << (ctrl | alt) << "" << normal << QByteArray("\e\x01");
        QTest::newRow("keypad 5") << int(Qt::Key_5) << keypad << "5" << normal << QByteArray("5");
        QTest::newRow("keypad 5 app keypad")
                << int(Qt::Key_5) << keypad << "5" << appKeypad << QByteArray("\eOu");
        QTest::newRow("keypad enter")
                << int(Qt::Key_Enter) << keypad << "\r" << normal << QByteArray("\r");
        QTest::newRow("keypad plus app keypad")
                << int(Qt::Key_Plus) << keypad << "+" << appKeypad << QByteArray("\eOk");
        QTest::newRow("keypad up")
                << int(Qt::Key_Up) << keypad << "" << normal << QByteArray("\e[A");
    }

    void keyMapping()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QString, text);
        QFETCH(QByteArray, mode);
        QFETCH(QByteArray, sent);
        TerminalSurface surface(5, 40);
        surface.write(mode);
        // Connected after the mode was written, so that only the bytes of the key are compared.
        Sink sink(surface);
        // The result tells the caller that the key was used up; keysWithoutMeaningSendNothing
        // covers the opposite case.
        QVERIFY(surface.sendKey(key, Qt::KeyboardModifiers(modifiers), text));
        QCOMPARE(sink.data, sent);
    }

    // A modifier pressed alone must return false, so that the caller can treat the event as not
    // handled.
    void keysWithoutMeaningSendNothing()
    {
        TerminalSurface surface(5, 40);
        Sink sink(surface);
        QVERIFY(!surface.sendKey(Qt::Key_Shift, Qt::ShiftModifier, QString()));
        QVERIFY(!surface.sendKey(Qt::Key_Control, Qt::ControlModifier, QString()));
        QVERIFY(sink.data.isEmpty());
    }

    void mouseReportingFollowsTheProgram()
    {
        TerminalSurface surface(10, 40);
        Sink sink(surface);
        // Until the program asks for mouse reports, moves and clicks change nothing it can see.
        surface.mouseMove(2, 3, Qt::NoModifier);
        surface.mouseButton(1, true, Qt::NoModifier);
        QVERIFY2(sink.data.isEmpty(), sink.data.toPercentEncoding().constData());
        // Mode 1000 asks for clicks and 1006 for the form of report that uses decimal numbers.
        surface.write("\e[?1000h\e[?1006h");
        QCOMPARE(surface.mouseMode(), TerminalSurface::MouseMode::Click);
        surface.mouseMove(2, 3, Qt::NoModifier);
        surface.mouseButton(1, true, Qt::NoModifier);
        surface.mouseButton(1, false, Qt::NoModifier);
        // The move itself sends nothing in click mode but sets the position for the button. Row 2,
        // column 3 is reported as column 4, row 3. Button 1 has the code 0; the final M stands for
        // press and m for release.
        QCOMPARE(sink.data, QByteArray("\e[<0;4;3M\e[<0;4;3m"));
    }

    // Were the long sequence carried out, its H would send the cursor home and b would replace a.
    // The expected "ab" shows that it was swallowed whole, up to its final letter, without leaving
    // digits on the screen.
    void overlongSequencesAreCancelled_data()
    {
        QTest::addColumn<QList<QByteArray>>("pieces");
        QTest::addColumn<QString>("screen");
        const QByteArray many = QByteArray("1;").repeated(40);
        QTest::newRow("one write")
                << QList<QByteArray> {"a\e[" + many + "Hb"} << QStringLiteral("ab");
        // Ten pairs take 20 characters, so the cut comes after the digit of the eleventh
        // parameter. The count has to go on in the next write.
        QTest::newRow("split inside the parameters")
                << QList<QByteArray> {"a\e[" + many.left(21), many.mid(21) + "Hb"}
                << QStringLiteral("ab");
        // Parts separated by colons count as well: 38 and 30 more are far beyond the limit in a
        // single parameter.
        QTest::newRow("sub-parameters")
                << QList<QByteArray> {"a\e[38" + QByteArray(":1").repeated(30) + "mb"}
                << QStringLiteral("ab");
        // Fifteen zeros and the 31 make sixteen parameters, which must not be cancelled.
        QTest::newRow("sixteen parameters still work")
                << QList<QByteArray> {"\e[" + QByteArray("0;").repeated(15) + "31mX"}
                << QStringLiteral("X");
        // An escape ends the cancelling at once, so the inner sequence is obeyed and c lands in
        // row 2, column 3.
        QTest::newRow("new sequence inside the cancelled one")
                << QList<QByteArray> {"\e[" + many + "\e[2;3Hc"} << QStringLiteral("\n  c");
    }

    void overlongSequencesAreCancelled()
    {
        QFETCH(QList<QByteArray>, pieces);
        QFETCH(QString, screen);
        TerminalSurface surface(5, 40);
        for (const QByteArray &piece : pieces)
            surface.write(piece);
        QCOMPARE(surface.screenText(), screen);
    }

    void repeatAndSavedCursor_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QSize>("resizeTo");
        QTest::addColumn<QByteArray>("after");
        QTest::addColumn<QString>("screen");
        // A default QSize is invalid, which the test takes to mean that no resize is wanted.
        const QSize none;
        QTest::newRow("repeat") << QByteArray("ab\e[3b") << none << QByteArray()
                                << QStringLiteral("abbbb");
        // With nothing printed before it the repeat has no character to use and must do nothing.
        QTest::newRow("repeat without a character")
                << QByteArray("\e[5bx") << none << QByteArray() << QStringLiteral("x");
        QTest::newRow("repeat a wide character") << QStringLiteral("日\e[2b").toUtf8() << none
                                                 << QByteArray() << QStringLiteral("日日日");
        // The expected screen fits one x and 40 repeats, as many as 4 rows of 10 have cells: the
        // 41st glyph scrolls the full screen by one row and stands alone in the last.
        QTest::newRow("repeat is capped to the screen")
                << QByteArray("\e[Hx\e[99999b") << none << QByteArray()
                << QStringLiteral("xxxxxxxxxx\nxxxxxxxxxx\nxxxxxxxxxx\nx");
        // The cursor was saved in row 4, column 10. On a screen of 2 rows and 5 columns it has to
        // be restored to the nearest cell, the bottom right corner, where X appears.
        QTest::newRow("saved cursor beyond a shrunken screen")
                << QByteArray("\e[4;10H\e7") << QSize(5, 2) << QByteArray("\e8X")
                << QStringLiteral("\n    X");
        // Leaving the alternate screen restores a saved cursor too and needs the same limit, here
        // column 3 of row 2.
        QTest::newRow("alternate screen left after shrinking")
                << QByteArray("\e[4;10H\e[?1049h") << QSize(3, 2) << QByteArray("\e[?1049lY")
                << QStringLiteral("\n  Y");
    }

    void repeatAndSavedCursor()
    {
        QFETCH(QByteArray, input);
        QFETCH(QSize, resizeTo);
        QFETCH(QByteArray, after);
        QFETCH(QString, screen);
        TerminalSurface surface(4, 10);
        surface.write(input);
        if (resizeTo.isValid())
            surface.resize(resizeTo.height(), resizeTo.width());
        surface.write(after);
        QCOMPARE(surface.screenText(), screen);
    }

    // Each row once crashed libvterm, froze the GUI thread in it or left its cursor off the
    // screen; the surface must come through and keep working.
    void hostileSequencesAreHarmless_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QSize>("resizeTo");
        QTest::addColumn<QByteArray>("after");
        QTest::addColumn<QString>("lastLine");
        const QSize none;
        const QSize vt100(80, 24);
        // The control byte stands between the escape and its bracket, so whatever counts
        // parameters has to recognise the sequence in spite of it.
        QTest::newRow("control inside escape, 120 parameters")
                << QSize(40, 5) << "\e\x05[" + QByteArray(120, ';') + "m" << none
                << QByteArray("ok") << QStringLiteral("ok");
        QTest::newRow("control inside escape, 36 parameters")
                << vt100 << "\e\x05[" + QByteArray(36, ';') + "m" << none << QByteArray("ok")
                << QStringLiteral("ok");
        QTest::newRow("high bytes inside escape, many parameters")
                << vt100 << "\e\xff\xfe[" + QByteArray("1;").repeated(60) + "H" << none
                << QByteArray("ok") << QStringLiteral("ok");
        QTest::newRow("control inside escape, huge count")
                << vt100 << "\e\x01[" + QByteArray(40, '9') + "L" << none << QByteArray("ok")
                << QStringLiteral("ok");
        QTest::newRow("repeat of a combining mark behind a control")
                << vt100 << QByteArray("hello\r\n\xcc\x81\e\x05[5b") << none << QByteArray("ok")
                << QStringLiteral("ok");
        // From 0.2 on the escape ends the string as ESC [ alone, and the rest is text.
        QTest::newRow("repeat inside a string escape")
                << vt100 << QByteArray("x\e]0;t\e\x05[99999999b") << none << QByteArray("ok")
                << (VTermVersion::atLeast02 ? QStringLiteral("x99999999bok")
                                            : QStringLiteral("xok"));
        QTest::newRow("C1 control as UTF-8 at the left edge")
                << vt100 << QByteArray("\xc2\x8e\e\xff\xfft") << none << QByteArray("ok")
                << QStringLiteral("ok");
        QTest::newRow("C1 control as UTF-8 around a control, inserting")
                << vt100 << QByteArray("\e[4h\xc2\n\x95\xc2\x06\x95\xff") << none
                << QByteArray("ok") << QStringLiteral(" \ufffd\ufffd\ufffd\ufffdok");
        // Both C1 characters are cut or encoded as UTF-8 and are dropped, so 1X is plain text and
        // not an erase. The literal of the second write is in two parts because the digit would
        // otherwise be read as part of the hex escape.
        QTest::newRow("C1 controls as UTF-8 split over writes")
                << vt100 << QByteArray("a\xc2") << none
                << QByteArray("\x85\xc2\x9b"
                              "1Xb\xc2\xa9")
                << QStringLiteral("a1Xb\u00a9");
        // The region's rows 5 to 20 lie outside the three rows that remain. The line feeds do not
        // return to the first column, so ok starts in column 2, behind where a was written.
        QTest::newRow("scroll region below a shrunken screen")
                << vt100 << QByteArray("\e[5;20r") << QSize(80, 3)
                << QByteArray("a\n\n\n\e[M\e[L\e[2M\e[3L\n\n\e[Sok") << QStringLiteral(" ok");
        QTest::newRow("left margin beyond a narrowed screen")
                << vt100 << QByteArray("\e[?69h\e[30;70s") << QSize(20, 24)
                << QByteArray("abc\e[2@\e[P\e[4;1Hok") << QStringLiteral("ok");
        // The cursor has to come back from column 80 to the last of ten. There o fills the column
        // and k wraps, so k is alone in the last line.
        QTest::newRow("cursor in the last column of a narrowed screen")
                << vt100 << QByteArray(80, 'x') << QSize(10, 24) << QByteArray("\e[6nok")
                << QStringLiteral("k");
        // The length is passed because the input contains a NUL byte, at which the plain
        // constructor would stop.
        QTest::newRow("insert mode after broken UTF-8")
                << QSize(40, 8) << QByteArray("\xc2\e[4h\x88\xc2\x00\x82\x82", 9) << none
                << QByteArray("\r\nok") << QStringLiteral("ok");
        QTest::newRow("DCS status request for nothing")
                << vt100 << QByteArray("\eP$q\xed\e\\\eP$q\a") << none << QByteArray("ok")
                << QStringLiteral("ok");
    }

    void hostileSequencesAreHarmless()
    {
        QFETCH(QSize, size);
        QFETCH(QByteArray, input);
        QFETCH(QSize, resizeTo);
        QFETCH(QByteArray, after);
        QFETCH(QString, lastLine);
        TerminalSurface surface(size.height(), size.width());
        surface.write(input);
        if (resizeTo.isValid())
            surface.resize(resizeTo.height(), resizeTo.width());
        // The rectangle uses the size the surface reports after the resize. contains() refuses a
        // column equal to columns(), so a cursor waiting to wrap must still be reported in the
        // last column.
        const QRect screen(0, 0, surface.columns(), surface.rows());
        QVERIFY(screen.contains(surface.cursorPosition()));
        surface.write(after);
        QVERIFY(screen.contains(surface.cursorPosition()));
        const QStringList lines = surface.screenText().split(QLatin1Char('\n'));
        // Empty rows at the bottom are not part of screenText, so the last line is the lowest one
        // with text.
        QCOMPARE(lines.constLast(), lastLine);
        // The emulation still answers.
        Sink sink(surface);
        surface.write("\e[1;1H\e[6n");
        QCOMPARE(sink.data, QByteArray("\e[1;1R"));
    }

    // Feeds one surface with extreme and then random input without resetting it in between, so
    // each write meets the state the one before left behind. The surface then has to take a reset,
    // show text and keep its limits.
    void hostileOutputEndsCleanly()
    {
        TerminalSurface surface(24, 80);
        surface.setMaxScrollback(200);
        Sink sink(surface);
        // Covers huge numbers and parameter lists, a string without an end, unbalanced screen
        // switches, a row of escapes, invalid UTF-8 and colours out of range.
        const QList<QByteArray> hostile = {
                "\e[" + QByteArray(100000, '9') + "m",
                "\e[" + QByteArray("1;").repeated(50000) + "H",
                "\e[999999999;999999999H\e[999999999@\e[999999999L\e[999999999S",
                "\e[999999999T\e[999999999X\e[999999999P\e[999999999M",
                "\e]" + QByteArray(2 * 1024 * 1024, 'A'),
                "\eP" + QByteArray(100000, 'q') + "\e\\",
                "\e[?1049h\e[?1049h\e[?1049l\e[?1049l\e[?1049l",
                QByteArray(100000, '\x1b'),
                "\xff\xfe\xc0\x80\xed\xa0\x80\xf4\x90\x80\x80",
                "\e[38;5;999999m\e[38;2;999;999;999m\e[48:5:300m",
        };
        for (const QByteArray &chunk : hostile)
            surface.write(chunk);

        QRandomGenerator random(1234);
        // The memory is left unset because each round writes every byte of it before use.
        QByteArray noise(1024 * 1024, Qt::Uninitialized);
        for (int round = 0; round < 8; ++round) {
            for (char &c : noise) {
                // Out of 100 draws 10 give an escape, 10 a character that can continue a sequence,
                // and the rest any byte at all. The number passed to bounded() must match the
                // length of the literal.
                const quint32 r = random.bounded(100u);
                // Plenty of escape introducers so that broken sequences are common.
                c = r < 10       ? '\e'
                        : r < 20 ? "[;?]0123456789"[random.bounded(14u)]
                                 : char(random.bounded(256u));
            }
            surface.write(noise);
            // Rounds 4 and 5 run on the smallest screen, the last two on a larger one, so the
            // noise meets both kinds of change.
            if (round == 3)
                surface.resize(1, 1);
            if (round == 5)
                surface.resize(30, 100);
        }
        // Small and odd sizes between rounds: this libvterm mishandles saved cursors, wide
        // characters and repeats in screens that shrank.
        const QSize sizes[] = {{1, 1}, {40, 5}, {80, 24}, {1, 30}, {200, 60}, {2, 2}};
        QByteArray round;
        for (int i = 0; i < 150; ++i) {
            round.resize(qsizetype(random.bounded(20000u)));
            for (char &c : round) {
                const quint32 r = random.bounded(100u);
                // Compared with the noise above, the literal also has final letters, so modes,
                // margins, cursor moves, erases, saved cursors and repeats are completed more
                // often. Its 26 characters must match the bound.
                c = r < 10       ? '\e'
                        : r < 25 ? "[;?]0123456789hlrHJKmsub78"[random.bounded(26u)]
                                 : char(random.bounded(256u));
            }
            surface.write(round);
            // Six entries in the array, so the bound is 6; width and height are swapped into the
            // order resize() expects.
            const QSize size = sizes[random.bounded(6u)];
            surface.resize(size.height(), size.width());
        }
        surface.resize(24, 80);
        // The noise may have left any mode, pen, screen or unfinished sequence. The leading escape
        // breaks off what is open, the reset clears the rest, and only then is the text written.
        surface.write("\ec\e[0m\e[?1049lalive");
        QVERIFY(surface.screenText().endsWith(QStringLiteral("alive")));
        QVERIFY(surface.historySize() <= 200);
        // The limit for all replies together is nine times 64 KiB, or 576 KiB, eight parts of it
        // matching the eight rounds of noise.
        QVERIFY(sink.data.size() <= 8 * 64 * 1024 + 64 * 1024);
    }
};

// Runs the tests with a QCoreApplication, so no display is needed. The moc file has to be included
// below because the class with Q_OBJECT is defined in a source file and not in a header.
QTEST_GUILESS_MAIN(TestTerminalSurface)
#include "tst_terminalsurface.moc"
