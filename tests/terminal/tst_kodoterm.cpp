/*
 * Drives a terminal widget and checks the outcome through its accessors, its signals and its
 * painted pixels. Some tests run sh scripts through run() and wait for finished; others write
 * bytes straight to term.surface(), which plays the program's output without any process. Input
 * goes in as synthesised Qt events aimed at cells, so cellCentre, cellHeight and cellRect must
 * agree with the grid the widget draws. Replies meant for a program are collected from the
 * surface's outputReady signal. Each test builds its own KodoTerm, but the clipboard, the URL
 * handlers and the cursor flash time are shared by the whole process.
 */
#include "KodoTerm.h"
#include "TerminalFindBar.h"
#include "TerminalSurface.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDesktopServices>
#include <QElapsedTimer>
#include <QFontMetricsF>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cmath>
#include <csignal>

// Stands in for the desktop's handler of one URL scheme.
class UrlCatcher : public QObject
{
    Q_OBJECT

public:
    // URLs in the order they arrived, so a test can compare both the targets and their sequence.
    QList<QUrl> opened;

public Q_SLOTS:
    // Called by name through the meta-object, since setUrlHandler takes the method as the string
    // "open"; it must therefore stay a slot in a Q_OBJECT class.
    void open(const QUrl &url) { opened.append(url); }
};

// Counts the paint events a widget gets.
class PaintCounter : public QObject
{
public:
    // Counting starts at installation, so a counter made after the window is shown leaves out the
    // paints that showing it caused.
    explicit PaintCounter(QWidget *widget) { widget->installEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        // The comparison adds 1 for a paint event and 0 for the rest.
        paints += event->type() == QEvent::Paint;
        // False passes the event on, so the widget still paints as if nobody watched.
        return false;
    }
};

// The widget with real programs on a real pseudo terminal, read back through its accessors.
class TestKodoTerm : public QObject
{
    Q_OBJECT

private:
    // Pixel centre of a cell, computed as the widget lays out its grid.
    static QPointF cellCentre(const KodoTerm &term, int row, int column)
    {
        // The metrics must come from the same font the widget measures with: kerning off, the
        // advance of "M" left fractional, the height rounded up to whole pixels. If the widget's
        // grid rule changes, this, cellHeight and cellRect must change with it, or the events land
        // in neighbouring cells.
        QFont font = term.configuration().font;
        font.setKerning(false);
        const QFontMetricsF metrics(font);
        const qreal width = metrics.horizontalAdvance(QLatin1Char('M'));
        const int height = int(std::ceil(metrics.height()));
        // Row and column count from 0 and the half moves from corner to middle: with cells of 8 by
        // 17 pixels, row 1, column 2 gives (20, 25.5).
        return {(column + 0.5) * width, (row + 0.5) * height};
    }

    // Delivers the event synchronously, so its effect can be checked on the next line. As in Qt's
    // own events, button is the one that changed and buttons are those held afterwards: a drag
    // move passes NoButton and LeftButton, a release LeftButton and NoButton.
    static void sendMouse(KodoTerm &term, QEvent::Type type, QPointF position,
                          Qt::MouseButton button, Qt::MouseButtons buttons,
                          Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QMouseEvent event(type, position, term.mapToGlobal(position), button, buttons, modifiers);
        QApplication::sendEvent(&term, &event);
    }

    // Starts the script under sh -c and returns without waiting for it. QVERIFY2 marks the test as
    // failed when the start fails, but returns only from this helper, so the calling test still
    // runs on.
    static void run(KodoTerm &term, const QString &script)
    {
        term.setProgram(QStringLiteral("sh"));
        term.setArguments({QStringLiteral("-c"), script});
        QVERIFY2(term.start(), qPrintable(term.errorString()));
    }

    static int cellHeight(const KodoTerm &term)
    {
        // Also used to build heights and pixel deltas worth an exact number of rows, so it has to
        // match the widget's row height to the pixel.
        QFont font = term.configuration().font;
        font.setKerning(false);
        return int(std::ceil(QFontMetricsF(font).height()));
    }

    // A cell's pixels, a pixel in from each edge so that neighbours never count.
    static QRect cellRect(const KodoTerm &term, int row, int column)
    {
        QFont font = term.configuration().font;
        font.setKerning(false);
        const qreal width = QFontMetricsF(font).horizontalAdvance(QLatin1Char('M'));
        const int height = cellHeight(term);
        // Cell widths may be fractional, so the rectangle is first widened to whole pixels and
        // then drawn in by one. With a width of 8.4, column 1 spans 8.4 to 16.8, is widened to
        // pixels 8 to 16 and ends as 9 to 15, all inside the cell.
        return QRectF(column * width, row * height, width, height)
                .toAlignedRect()
                .adjusted(1, 1, -1, -1);
    }

    // Share of a cell's pixels in the given colour.
    static qreal share(const QImage &image, const QRect &rect, const QColor &color)
    {
        // Only exact colour matches count, so the blended edge pixels of a glyph do not. That
        // makes a filled block cursor exceed 0.5 while a letter in the same colour stays below it.
        // The rectangle must lie within the image and not be empty, as its area is the divisor.
        int count = 0;
        // QRect's bottom() and right() are the last pixels inside the rectangle, hence the
        // inclusive bounds.
        for (int y = rect.top(); y <= rect.bottom(); ++y)
            for (int x = rect.left(); x <= rect.right(); ++x)
                count += image.pixelColor(x, y) == color;
        return qreal(count) / (rect.width() * rect.height());
    }

    // What the window really shows: its backing store, painted piece by piece as the widget
    // asked, unlike grab() which paints everything afresh.
    static QImage shown(KodoTerm &term)
    {
        // The result is indexed with widget coordinates from cellRect, which match its pixels at a
        // device pixel ratio of 1. RGB32 makes every pixel opaque, so colours compare equal to the
        // theme's.
        return term.screen()
                ->grabWindow(term.winId())
                .toImage()
                .convertToFormat(QImage::Format_RGB32);
    }

    // Waits for exposure before asking for activation, and for the active window before trusting
    // the focus, because the window system grants each of these asynchronously. Tests that look
    // for the cursor block or need the keyboard start here.
    static void showFocused(KodoTerm &term)
    {
        term.resize(640, 400);
        term.show();
        QVERIFY(QTest::qWaitForWindowExposed(&term));
        term.activateWindow();
        term.setFocus();
        QVERIFY(QTest::qWaitForWindowActive(&term));
        QTRY_VERIFY(term.hasFocus());
    }

    // Writes numbered lines from 0 in a single write, without a process. The last line also ends
    // in a line break, so the cursor rests on an empty row below: 12 lines take up 13 rows.
    static void writeLines(KodoTerm &term, int count, const QByteArray &prefix = "line ")
    {
        QByteArray output;
        for (int i = 0; i < count; ++i)
            output += prefix + QByteArray::number(i) + "\r\n";
        term.surface()->write(output);
    }

    // Sends one wheel step over row 2, column 2, which a mouse report counts from 1 as 3;3. An
    // angle of 120 is a full notch, positive means back into the history, and a null pixels point
    // stands for a wheel without pixel deltas.
    static void wheel(KodoTerm &term, QPoint angle, QPoint pixels,
                      Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        const QPointF position = cellCentre(term, 2, 2);
        QWheelEvent event(position, term.mapToGlobal(position), pixels, angle, Qt::NoButton,
                          modifiers, Qt::NoScrollPhase, false);
        QApplication::sendEvent(&term, &event);
    }

    // Runs the context menu at a cell and returns its entries; triggers the one named, if any.
    static QStringList contextMenu(KodoTerm &term, Qt::KeyboardModifiers modifiers,
                                   const QString &trigger = QString())
    {
        QStringList entries;
        // Must be armed before the event is sent, since a menu that runs its own event loop would
        // hold sendEvent until something closes it. The timer fires inside that loop, reads the
        // menu and closes it.
        QTimer::singleShot(50, &term, [&] {
            auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            // No popup leaves the list empty, which callers take as proof that no menu was
            // offered.
            if (!menu)
                return;
            QAction *chosen = nullptr;
            for (QAction *action : menu->actions()) {
                if (action->isSeparator())
                    continue;
                // Disabled entries are marked in the returned text only; the trigger is compared
                // with the plain text, including its "&".
                entries << action->text()
                                + (action->isEnabled() ? QString() : QStringLiteral(" (off)"));
                if (action->text() == trigger)
                    chosen = action;
            }
            if (chosen)
                chosen->trigger();
            menu->close();
        });
        const QPointF position = cellCentre(term, 1, 1);
        QContextMenuEvent event(QContextMenuEvent::Mouse, position.toPoint(),
                                term.mapToGlobal(position.toPoint()), modifiers);
        // Comes back once the menu has closed, or at once if none opened.
        QApplication::sendEvent(&term, &event);
        // Longer than the timer's 50 ms, so the lambda has run before this function returns even
        // when no menu appeared; it refers to entries and trigger, which would be gone by then.
        QTest::qWait(100);
        return entries;
    }

private Q_SLOTS:
    // Qt Test runs this once before the first test, so all the widgets are created with these
    // names already set. Qt derives the default places for settings and data from them.
    void initTestCase()
    {
        QApplication::setOrganizationName(QStringLiteral("Tessaline"));
        QApplication::setApplicationName(QStringLiteral("Kestrune"));
    }

    void colouredOutputLandsInCells()
    {
        KodoTerm term;
        // The theme is loaded by the test as well as given to the widget, so the expected colours
        // come from the same source and not from literals.
        const TerminalTheme::ThemeInfo theme = TerminalTheme::loadKonsoleTheme(
                QStringLiteral(":/KodoTermThemes/konsole/Solarized.colorscheme"));
        term.setTheme(theme);
        term.resize(640, 400);
        term.show();
        // The spy has to exist before the program starts, or a quick exit could be missed.
        QSignalSpy finished(&term, &KodoTerm::finished);
        run(term,
            QStringLiteral("printf 'plain \\033[31mRED\\033[0m \\033[1;44mBB\\033[0m "
                           "\\033[38;2;10;20;30mT\\033[0m\\n'"));
        // The checks below read the screen right after this, so finished must come only once the
        // program's last output has been processed.
        QVERIFY(finished.wait(5000));
        QCOMPARE(term.screenText(), QStringLiteral("plain RED BB T"));
        // Counting "plain RED BB T" from 0 puts R at column 6, the first B at 10 and T at 13.
        QCOMPARE(term.cellAt(0, 6).text, QStringLiteral("R"));
        // SGR 31 picks entry 1 of the palette as the text colour, and 44 below picks entry 4 as
        // the background; 38;2 gives the colour directly.
        QCOMPARE(term.cellAt(0, 6).foreground, theme.palette[1]);
        QCOMPARE(term.cellAt(0, 0).foreground, theme.foreground);
        QCOMPARE(term.cellAt(0, 0).background, theme.background);
        QCOMPARE(term.cellAt(0, 10).background, theme.palette[4]);
        QVERIFY(term.cellAt(0, 10).bold);
        QCOMPARE(term.cellAt(0, 13).foreground, QColor(10, 20, 30));
        // The painted widget shows the theme's background.
        const QImage image = term.grab().toImage();
        // Only the first row holds text, so a pixel halfway across and 30 above the bottom is bare
        // background.
        QCOMPARE(image.pixelColor(image.width() / 2, image.height() - 30), theme.background);
    }

    void fineWheelStepsAddUp_data()
    {
        QTest::addColumn<int>("events");
        QTest::addColumn<int>("angle");
        // Touchpad deltas, in quarters of a row; 0 for a plain wheel.
        QTest::addColumn<int>("quarterRows");
        QTest::addColumn<int>("scrolled");
        // Three lines a notch, as configured by default.
        QTest::newRow("one notch") << 1 << 120 << 0 << 3;
        // A step of 15 is an eighth of a notch, worth 0.375 lines, so dropping the fraction at
        // each event would never scroll at all. Eight of them add up to 120 and three lines.
        QTest::newRow("8x15") << 8 << 15 << 0 << 3;
        QTest::newRow("2x60") << 2 << 60 << 0 << 3;
        QTest::newRow("3x40") << 3 << 40 << 0 << 3;
        // 60 of 120 is worth 1.5 lines; only the whole one shows.
        QTest::newRow("half a notch") << 4 << 15 << 0 << 1;
        QTest::newRow("sixteen eighths") << 16 << 15 << 0 << 6;
        // Eight quarter rows are two rows. The angles alone, 8 x 5 = 40, would give one line, so
        // the result tells that the pixel deltas are the ones used.
        QTest::newRow("touchpad, quarter rows") << 8 << 5 << 1 << 2;
        // Three quarters of a row stay below one row, so nothing moves yet.
        QTest::newRow("touchpad, tiny steps") << 3 << 5 << 1 << 0;
    }

    void fineWheelStepsAddUp()
    {
        QFETCH(int, events);
        QFETCH(int, angle);
        QFETCH(int, quarterRows);
        QFETCH(int, scrolled);
        KodoTerm term;
        term.resize(640, 400);
        term.show();
        QVERIFY(QTest::qWaitForWindowExposed(&term));
        // Far more lines than fit, so that the end of the history never limits the expected
        // offsets.
        writeLines(term, 200);
        // Pixel steps that add up to exact quarters of the row height of whatever font this is.
        const int row = cellHeight(term);
        for (int i = 0; i < events; ++i) {
            // Differences of rounded-down running totals, so the rounding never piles up. For a
            // row of 17 pixels the steps are 4, 4, 4 and 5, which make exactly 17; a fixed 17 / 4
            // would make 16 and fall short of a row.
            const int pixels = row * (i + 1) / 4 - row * i / 4;
            wheel(term, QPoint(0, angle), QPoint(0, quarterRows * pixels));
        }
        QCOMPARE(term.scrollOffset(), scrolled);
        // Turning back starts from nothing: one notch down returns three lines.
        wheel(term, QPoint(0, -120), QPoint(0, quarterRows ? -3 * row : 0));
        // The offset cannot go below the bottom of the history: 6 becomes 3, while a start of 1 or
        // 2 ends at 0.
        QCOMPARE(term.scrollOffset(), std::max(0, scrolled - 3));
    }

    void wheelReachesProgramsInWholeNotches()
    {
        KodoTerm term;
        term.resize(640, 400);
        term.show();
        QVERIFY(QTest::qWaitForWindowExposed(&term));
        QByteArray sent;
        // Bytes the terminal would send to its program. No process runs here, so the signal is the
        // only place to see them.
        connect(term.surface(), &TerminalSurface::outputReady, this,
                [&](const QByteArray &bytes) { sent += bytes; });
        // Mode 1000 asks for button reports and 1006 for their SGR form, just as a mouse-aware
        // program would.
        term.surface()->write("\e[?1000h\e[?1006h");
        for (int i = 0; i < 7; ++i)
            wheel(term, QPoint(0, 15), QPoint());
        // Seven steps of 15 make 105, short of the 120 that count as a notch, so the program hears
        // nothing yet.
        QCOMPARE(sent, QByteArray());
        wheel(term, QPoint(0, 15), QPoint());
        // The eighth step completes the notch. 64 is the code for wheel up, the position counts
        // from 1, and the single "M" ending shows that one report went out, not one per scrolled
        // line.
        QVERIFY2(sent.startsWith("\e[<64;3;3M") && sent.count('M') == 1, sent.constData());
        QCOMPARE(term.scrollOffset(), 0);
    }

    void ctrlWheelZooms()
    {
        KodoTerm term;
        term.resize(640, 400);
        term.show();
        // Gives the view something to scroll, so the final check on the offset can tell zooming
        // from scrolling.
        writeLines(term, 100);
        QSignalSpy zoomed(&term, &KodoTerm::zoomed);
        const qreal size = term.configuration().font.pointSizeF();
        // Four steps of 30 make one notch, so the font grows by one point and zoomed is emitted
        // once, not four times.
        for (int i = 0; i < 4; ++i)
            wheel(term, QPoint(0, 30), QPoint(), Qt::ControlModifier);
        QCOMPARE(term.configuration().font.pointSizeF(), size + 1);
        QCOMPARE(zoomed.size(), 1);
        // The full notch back must undo the zoom exactly, with no remainder kept from the steps
        // before.
        wheel(term, QPoint(0, -120), QPoint(), Qt::ControlModifier);
        QCOMPARE(term.configuration().font.pointSizeF(), size);
        QCOMPARE(term.scrollOffset(), 0);
    }

    void noStaleCursorAfterARestart()
    {
        KodoTerm term;
        showFocused(term);
        const TerminalTheme::ThemeInfo theme = term.theme();
        // The cursor sequence counts from 1, so 6;12 is row 5, column 11 in the cells used here.
        // No text is near it, which leaves the cursor as the only thing that could colour that
        // cell.
        term.surface()->write("first run\r\n\r\n\r\n\e[6;12H");
        const QRect oldCursor = cellRect(term, 5, 11);
        // Makes sure the cursor was really painted at the old place; without this the checks after
        // the restart would prove nothing.
        QTRY_VERIFY(share(shown(term), oldCursor, theme.foreground) > 0.5);

        QSignalSpy finished(&term, &KodoTerm::finished);
        // Later than the first frame after the restart, as a reconnect's output comes.
        run(term, QStringLiteral("sleep 0.3; printf 'again'; sleep 30"));
        QTRY_COMPARE_WITH_TIMEOUT(term.screenText(), QStringLiteral("again"), 5000);
        // Waits until the new cursor, right behind the five letters of "again", is on screen, so
        // the window has been repainted since the restart.
        QTRY_VERIFY(share(shown(term), cellRect(term, 0, 5), theme.foreground) > 0.5);
        // Neither the window as shown nor a fresh painting keep a cursor at the old place.
        QCOMPARE(share(shown(term), oldCursor, theme.background), 1.0);
        QCOMPARE(share(term.grab().toImage(), oldCursor, theme.background), 1.0);
        // The script would sleep on for 30 seconds, so it is ended here and its finish awaited
        // before the widget goes away.
        term.kill();
        QVERIFY(finished.wait(5000));
    }

    void freshTerminalKeepsNoCursorWhereItWas()
    {
        // A new tab: the program draws before the widget reaches its final size.
        KodoTerm term;
        term.resize(300, 120);
        term.show();
        QVERIFY(QTest::qWaitForWindowExposed(&term));
        const TerminalTheme::ThemeInfo theme = term.theme();
        // Twelve lines fill rows 0 to 11 once there is room, so the prompt belongs on row 12 with
        // the cursor at column 2.
        writeLines(term, 12, "banner ");
        term.surface()->write("$ ");
        term.activateWindow();
        term.setFocus();
        QTRY_VERIFY(term.hasFocus());
        // Taken before the resize, as rows() follows the widget's size. It is checked below to be
        // under 12, which proves that some of the lines had really gone into the history.
        const int smallRows = term.rows();
        // Growing brings history lines back above the prompt, moving the cursor down.
        term.resize(640, 400);
        // Each step is painted before the next: the cursor shows where it went.
        QTRY_VERIFY(share(shown(term), cellRect(term, 12, 2), theme.foreground) > 0.5);
        // Moves the cursor from column 2 to 4, leaving another cell that must be repainted without
        // it.
        term.surface()->write("ls");
        QTRY_VERIFY(share(shown(term), cellRect(term, 12, 4), theme.foreground) > 0.5);
        const QImage image = shown(term);
        const QPoint cursor = term.surface()->cursorPosition();
        // The point holds the column as x and the row as y, the other way round from the arguments
        // of cellRect.
        QCOMPARE(cursor, QPoint(4, 12));
        QVERIFY(smallRows < 12);
        for (int row = 0; row < term.rows(); ++row) {
            // Twelve columns take in the whole of "banner 11" and both columns where the cursor
            // has stood.
            for (int column = 0; column < 12; ++column) {
                if (QPoint(column, row) == cursor)
                    continue;
                // Letters are drawn in the foreground colour too, so the limit is half a cell
                // rather than zero.
                QVERIFY2(share(image, cellRect(term, row, column), theme.foreground) < 0.5,
                         qPrintable(QStringLiteral("cursor left at %1,%2").arg(row).arg(column)));
            }
        }
    }

    void echoIsPaintedAtOnceAndStreamsWaitForTheFrame()
    {
        KodoTerm term;
        showFocused(term);
        const TerminalTheme::ThemeInfo theme = term.theme();
        PaintCounter counter(&term);
        // A quiet spell, longer than any pause within streaming output.
        QTest::qWait(200);
        // Read after the wait, so paints still owed from showing and focusing the window are not
        // charged to the echo.
        const int before = counter.paints;

        // Posted events only, no timers: what waits for the frame timer is not painted here.
        term.surface()->write("x");
        QCoreApplication::sendPostedEvents();
        // Exactly one more paint: the write after a pause neither waits for the frame timer nor
        // paints twice.
        QCOMPARE(counter.paints, before + 1);
        QVERIFY(share(shown(term), cellRect(term, 0, 1), theme.foreground) > 0.5);

        // Output right behind it is a stream: its pieces join the next frame. One frame more
        // is allowed, should the machine stall this loop past the gap.
        constexpr int pieces = 40;
        for (int i = 0; i < pieces; ++i) {
            // Dispatching the posted events after each write gives the widget 40 chances to paint;
            // it must pass them up while output keeps coming.
            term.surface()->write("y");
            QCoreApplication::sendPostedEvents();
        }
        // One paint for the echo and at most one for a frame that fell due in between.
        QVERIFY2(counter.paints <= before + 2, qPrintable(QString::number(counter.paints)));
        // QTRY_VERIFY runs the event loop, so the frame timer can fire now. The cursor then stands
        // behind "x" and the 40 pieces, at column 41.
        QTRY_VERIFY(share(shown(term), cellRect(term, 0, 1 + pieces), theme.foreground) > 0.5);
        QCOMPARE(term.surface()->lineText(0), QStringLiteral("x") + QString(pieces, u'y'));
        // The bound still holds after waiting for that frame: fewer than 20 paints for 40 pieces,
        // however the loop was timed.
        QVERIFY(counter.paints < before + pieces / 2);
    }

    void contextMenuOffersTheTerminalActions()
    {
        KodoTerm term;
        showFocused(term);
        writeLines(term, 40);
        // With text on the clipboard, "&Paste" is expected without the "(off)" mark.
        QApplication::clipboard()->setText(QStringLiteral("clip"));
        const QStringList entries
                = contextMenu(term, Qt::NoModifier, QStringLiteral("Select &All"));
        // Nothing is selected when the menu opens, so Copy is off; the entry triggered takes
        // effect only after the list has been read.
        QCOMPARE(entries,
                 QStringList({"&Copy (off)", "&Paste", "Select &All", "&Find…", "Clear Scroll&back",
                              "Zoom &In", "Zoom &Out", "&Reset Zoom"}));
        QVERIFY(term.selectedText().startsWith(QStringLiteral("line 0\nline 1\n")));
        // Relies on the selection made by the previous menu: Copy comes first and is now enabled.
        // These calls cannot be reordered.
        QVERIFY(contextMenu(term, Qt::NoModifier, QStringLiteral("&Copy")).first() == "&Copy");
        QVERIFY(QApplication::clipboard()->text().contains(QStringLiteral("line 39")));
        contextMenu(term, Qt::NoModifier, QStringLiteral("Clear Scroll&back"));
        QCOMPARE(term.surface()->historySize(), 0);
    }

    void rightClickBelongsToProgramsThatAskedForTheMouse()
    {
        KodoTerm term;
        showFocused(term);
        QByteArray sent;
        connect(term.surface(), &TerminalSurface::outputReady, this,
                [&](const QByteArray &bytes) { sent += bytes; });
        term.surface()->write("\e[?1000h\e[?1006h");
        sendMouse(term, QEvent::MouseButtonPress, cellCentre(term, 1, 1), Qt::RightButton,
                  Qt::RightButton);
        // Button 2 is the right one, and row 1, column 1 is reported as 2;2.
        QCOMPARE(sent, QByteArray("\e[<2;2;2M"));
        // The empty list means no menu opened, because the program owns the mouse; Shift takes it
        // back for the terminal.
        QVERIFY(contextMenu(term, Qt::NoModifier).isEmpty());
        QVERIFY(!contextMenu(term, Qt::ShiftModifier).isEmpty());
    }

    void findBarFindsInTheHistory()
    {
        KodoTerm term;
        showFocused(term);
        // The capital U is what separates the search that ignores case from the one that respects
        // it. This line is the oldest in the history and "unusual again" below is the newest.
        term.surface()->write("an Unusual word\r\n");
        writeLines(term, 200);
        term.surface()->write("unusual again");
        // The shortcut includes Shift because plain Ctrl+F belongs to the program in the terminal.
        QTest::keyClick(&term, Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
        auto *bar = term.findChild<TerminalFindBar *>();
        QVERIFY(bar && bar->isVisible());
        auto *field = bar->findChild<QLineEdit *>();
        QTRY_VERIFY(field->hasFocus());
        QTest::keyClicks(field, QStringLiteral("unusual"));
        // The newest match first, on screen; then the one deep in the history.
        QCOMPARE(term.scrollOffset(), 0);
        // Matches are numbered from the oldest, so the newest of the two is number 2.
        QVERIFY(bar->findChild<QLabel *>()->text().contains(QStringLiteral("2 of 2")));
        QTest::keyClick(field, Qt::Key_Return, Qt::ShiftModifier);
        // The older match is some 200 lines up, so reaching it takes a scroll of more than 150
        // lines whatever the exact number of rows.
        QVERIFY(term.scrollOffset() > 150);
        const QImage image = term.grab().toImage();
        // The top row of the view shows line -scrollOffset, and the oldest line is -historySize,
        // so the difference is its row in the view. With both at 179, it is row 0.
        const int row = term.scrollOffset() - term.surface()->historySize();
        QVERIFY(row >= 0 && row < term.rows());
        // Column 4 is the "n" after the capital U, inside the match. The colour is the highlight
        // of the current match, and 0.3 leaves room for the letter drawn over it.
        QVERIFY(share(image, cellRect(term, row, 4), QColor(0xff, 0x8c, 0x1a)) > 0.3);
        // Case counts once asked to.
        bar->findChild<QCheckBox *>()->setChecked(true);
        // The lower-case search term no longer fits "Unusual", which leaves only the newest line.
        QVERIFY(bar->findChild<QLabel *>()->text().contains(QStringLiteral("1 of 1")));
        // Keys in the bar never reach the program.
        QByteArray sent;
        connect(term.surface(), &TerminalSurface::outputReady, this,
                [&](const QByteArray &bytes) { sent += bytes; });
        // A single-line edit does not use the Up key, and Qt offers unused keys to the parent
        // widgets, so this key would reach the terminal unless the bar stops it.
        QTest::keyClick(field, Qt::Key_Up);
        QTest::keyClick(field, Qt::Key_Escape);
        QVERIFY(!bar->isVisible());
        QTRY_VERIFY(term.hasFocus());
        QCOMPARE(sent, QByteArray());
        // Closing the bar must remove the highlight to the last pixel.
        QCOMPARE(share(term.grab().toImage(), cellRect(term, row, 4), QColor(0xff, 0x8c, 0x1a)),
                 0.0);
    }

    void linksOpenWithCtrlClick()
    {
        UrlCatcher web;
        UrlCatcher files;
        // Registered before any click, so that the URLs land in the catchers and no browser or
        // file manager starts.
        QDesktopServices::setUrlHandler(QStringLiteral("https"), &web, "open");
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &files, "open");
        KodoTerm term;
        showFocused(term);
        // The first link is plain text the terminal has to recognise, without the comma behind it.
        // The other two are OSC 8 links, where the target is announced ahead of the visible words
        // and an empty target ends the link. In "\aa file" the escape is only "\a", so the text
        // reads "a file".
        term.surface()->write("go to https://example.org/x, now\r\n"
                              "\e]8;;https://example.org/announced\aclick me\e]8;;\a\r\n"
                              "\e]8;;file:///etc/passwd\aa file\e]8;;\a");
        // Hovering underlines the link and points at it; announced links show their target.
        sendMouse(term, QEvent::MouseMove, cellCentre(term, 0, 10), Qt::NoButton, Qt::NoButton);
        QCOMPARE(term.cursor().shape(), Qt::PointingHandCursor);
        const QImage underlined = term.grab().toImage();
        sendMouse(term, QEvent::MouseMove, cellCentre(term, 0, 1), Qt::NoButton, Qt::NoButton);
        QCOMPARE(term.cursor().shape(), Qt::IBeamCursor);
        // Same text with the mouse elsewhere: the pictures can differ only if hovering changed the
        // painting.
        QVERIFY(underlined != term.grab().toImage());
        // Every link says where it goes and how to open it.
        sendMouse(term, QEvent::MouseMove, cellCentre(term, 0, 10), Qt::NoButton, Qt::NoButton);
        QCOMPARE(term.toolTip(),
                 QStringLiteral("<p style='white-space:pre'>https://example.org/x"
                                "<br><i>Ctrl+click to open</i></p>"));
        sendMouse(term, QEvent::MouseMove, cellCentre(term, 1, 3), Qt::NoButton, Qt::NoButton);
        QCOMPARE(term.toolTip(),
                 QStringLiteral("<p style='white-space:pre'>"
                                "https://example.org/announced"
                                "<br><i>Ctrl+click to open</i></p>"));
        sendMouse(term, QEvent::MouseMove, cellCentre(term, 2, 2), Qt::NoButton, Qt::NoButton);
        // For the file link the tooltip says it will not be opened, and the Ctrl+click below
        // confirms that.
        QVERIFY(term.toolTip().contains(QStringLiteral("not opened")));

        // A plain click selects; Ctrl+click opens.
        sendMouse(term, QEvent::MouseButtonPress, cellCentre(term, 0, 10), Qt::LeftButton,
                  Qt::LeftButton);
        sendMouse(term, QEvent::MouseButtonRelease, cellCentre(term, 0, 10), Qt::LeftButton,
                  Qt::NoButton);
        QVERIFY(web.opened.isEmpty());
        // Row 0 needs column 10 to hit its link; the links in rows 1 and 2 start at column 0, so
        // column 2 is inside them.
        for (const int row : {0, 1, 2}) {
            const QPointF at = cellCentre(term, row, row == 0 ? 10 : 2);
            sendMouse(term, QEvent::MouseMove, at, Qt::NoButton, Qt::NoButton, Qt::ControlModifier);
            sendMouse(term, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton,
                      Qt::ControlModifier);
            sendMouse(term, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton,
                      Qt::ControlModifier);
        }
        // The clicks went down row by row, so the list shows that each web link opened once and in
        // that order.
        QCOMPARE(web.opened,
                 QList<QUrl>({QUrl(QStringLiteral("https://example.org/x")),
                              QUrl(QStringLiteral("https://example.org/announced"))}));
        QVERIFY(files.opened.isEmpty());
        // The handlers are global to the process and refer to objects local to this test, so they
        // are taken out before it ends.
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    }

    void cursorBlinksWhenAskedAndAllowed_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<bool>("allowed");
        QTest::addColumn<bool>("blinks");
        // The sequence "1 q" asks for a blinking block and "2 q" for a steady one. Blinking takes
        // both the request and the configuration's consent.
        QTest::newRow("blinking asked") << QByteArray("\e[1 q") << true << true;
        QTest::newRow("blinking switched off") << QByteArray("\e[1 q") << false << false;
        QTest::newRow("steady asked") << QByteArray("\e[2 q") << true << false;
    }

    void cursorBlinksWhenAskedAndAllowed()
    {
        QFETCH(QByteArray, request);
        QFETCH(bool, allowed);
        QFETCH(bool, blinks);
        // One full cycle in milliseconds, so the cursor is lit for 100 and dark for 100. The
        // setting is application-wide and stays in force for the tests that follow.
        QApplication::setCursorFlashTime(200);
        KodoTerm term;
        KodoTermConfig config = term.configuration();
        config.cursorBlinking = allowed;
        // configuration() is changed through a copy; the widget takes on the new value only when
        // it is handed back here.
        term.setConfiguration(config);
        showFocused(term);
        term.surface()->write(request);
        // The request prints nothing, so the cursor is still in the empty first cell and any
        // foreground pixel there belongs to it.
        const QRect cursor = cellRect(term, 0, 0);
        bool seenLit = false;
        bool seenDark = false;
        // Five blink periods at least; a blinking cursor may stop looking early.
        QElapsedTimer clock;
        clock.start();
        // 25 samples 40 ms apart cover 1000 ms, five cycles of 200. Samples are closer together
        // than a phase of 100 ms, so neither phase can slip through. A steady cursor is watched
        // for the full time.
        for (int i = 0; i < 25 && !(blinks && seenLit && seenDark); ++i) {
            QTest::qWait(40);
            const qreal lit = share(shown(term), cursor, term.theme().foreground);
            seenLit = seenLit || lit > 0.5;
            seenDark = seenDark || lit == 0.0;
        }
        QVERIFY(clock.elapsed() >= 400 || (seenLit && seenDark));
        QVERIFY(seenLit);
        // Works both ways: a blinking cursor must have been dark at least once, and a steady one
        // in none of the samples.
        QCOMPARE(seenDark, blinks);
    }

    void ptySizeFollowsTheWidget_data()
    {
        QTest::addColumn<QSize>("first");
        QTest::addColumn<QSize>("second");
        QTest::newRow("shrink") << QSize(800, 500) << QSize(400, 200);
        QTest::newRow("grow") << QSize(300, 200) << QSize(900, 600);
    }

    void ptySizeFollowsTheWidget()
    {
        QFETCH(QSize, first);
        QFETCH(QSize, second);
        KodoTerm term;
        term.resize(first);
        term.show();
        QVERIFY(QTest::qWaitForWindowExposed(&term));
        QSignalSpy finished(&term, &KodoTerm::finished);
        // stty asks the pseudo terminal for its size as "rows columns". The read holds the script
        // between its two answers, so the resize falls between them.
        run(term, QStringLiteral("echo \"A $(stty size)\"; read x; echo \"B $(stty size)\""));
        const QString before = QStringLiteral("A %1 %2").arg(term.rows()).arg(term.columns());
        // Waiting for the first answer makes sure it was given before the resize.
        QTRY_VERIFY_WITH_TIMEOUT(term.screenText().contains(before), 5000);
        term.resize(second);
        const QString after = QStringLiteral("B %1 %2").arg(term.rows()).arg(term.columns());
        // Drops the "A " and "B " marks and compares the sizes alone, to be sure the resize
        // changed the grid at all.
        QVERIFY(before.mid(2) != after.mid(2));
        // Return ends the read, and the script measures again.
        QTest::keyClick(&term, Qt::Key_Return);
        QVERIFY(finished.wait(5000));
        QVERIFY2(term.screenText().contains(after), qPrintable(term.screenText()));
    }

    void osc7ReportsTheDirectory()
    {
        KodoTerm term;
        QSignalSpy cwd(&term, &KodoTerm::cwdChanged);
        QSignalSpy finished(&term, &KodoTerm::finished);
        // printf turns "%%" into "%", so the terminal receives "%20" and has to decode it to a
        // space. The first report ends in BEL and the second in ESC and a backslash, the two
        // accepted endings.
        run(term,
            QStringLiteral("printf '\\033]7;file://somehost/srv/my%%20files\\007'; "
                           "printf '\\033]7;file://somehost/srv/my%%20files\\033\\\\'; "
                           "printf '\\033]7;file:///tmp\\007'"));
        QVERIFY(finished.wait(5000));
        // Three reports but two signals, because the second names the same directory again. The
        // host name is not part of the path.
        QCOMPARE(cwd.size(), 2);
        QCOMPARE(cwd.at(0).at(0).toString(), QStringLiteral("/srv/my files"));
        QCOMPARE(cwd.at(1).at(0).toString(), QStringLiteral("/tmp"));
    }

    void scrollbackKeepsItsMaximum()
    {
        KodoTerm term;
        KodoTermConfig config = term.configuration();
        // Far below the 2000 lines printed, so the oldest ones have to be dropped.
        config.maxScrollback = 100;
        term.setConfiguration(config);
        term.resize(640, 400);
        term.show();
        QSignalSpy finished(&term, &KodoTerm::finished);
        run(term, QStringLiteral("seq 1 2000"));
        QVERIFY(finished.wait(10000));
        QCOMPARE(term.surface()->historySize(), 100);
        QCOMPARE(term.surface()->lineText(-1).toInt() + 1, term.surface()->lineText(0).toInt());
        QCOMPARE(term.surface()->lineText(-100).toInt(), 2000 - term.rows() + 1 - 100 + 1);
        term.clearScrollback();
        QCOMPARE(term.surface()->historySize(), 0);
        QCOMPARE(term.scrollOffset(), 0);
    }

    void finishedOncePerRun_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<bool>("kill");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<int>("exitStatus");
        // Status 0 means the program exited by itself with the given code; 1 means a signal ended
        // it, and the code is then the signal's number.
        QTest::newRow("exit 0") << QStringLiteral("exit 0") << false << 0 << 0;
        QTest::newRow("exit 42") << QStringLiteral("exit 42") << false << 42 << 0;
        QTest::newRow("killed") << QStringLiteral("echo started; sleep 30") << true << int(SIGHUP)
                                << 1;
    }

    void finishedOncePerRun()
    {
        QFETCH(QString, script);
        QFETCH(bool, kill);
        QFETCH(int, exitCode);
        QFETCH(int, exitStatus);
        KodoTerm term;
        QSignalSpy finished(&term, &KodoTerm::finished);
        // Twice in the same widget: a restart gets its own finished.
        for (int round = 1; round <= 2; ++round) {
            run(term, script);
            // Has to hold even for "exit 0", which may be over already: the test has not returned
            // to the event loop since the start.
            QVERIFY(term.isRunning());
            if (kill) {
                // The shell must be known to be running the script before it is killed, or the
                // kill could hit it while still starting up.
                QTRY_VERIFY_WITH_TIMEOUT(term.screenText().contains(QStringLiteral("started")),
                                         5000);
                term.kill();
            }
            QTRY_COMPARE_WITH_TIMEOUT(finished.size(), round, 5000);
            // last() belongs to the current round, as the spy keeps the signals of both.
            QCOMPARE(finished.last().at(0).toInt(), exitCode);
            QCOMPARE(finished.last().at(1).toInt(), exitStatus);
            QVERIFY(!term.isRunning());
        }
        // Leaves time for a late duplicate of the signal to show up before the final count.
        QTest::qWait(200);
        QCOMPARE(finished.size(), 2);
    }

    void missingProgramDoesNotStart()
    {
        KodoTerm term;
        QSignalSpy finished(&term, &KodoTerm::finished);
        term.setProgram(QStringLiteral("kestrune-surely-not-installed"));
        // The failure has to be reported by start() itself, with the program's name in the error
        // text, not by a shell or child process afterwards.
        QVERIFY(!term.start());
        QVERIFY(term.errorString().contains(QStringLiteral("kestrune-surely-not-installed")));
        QVERIFY(!term.isRunning());
        QTest::qWait(100);
        // A run that never began must not announce an end either, even after a wait.
        QCOMPARE(finished.size(), 0);
    }

    void typingReachesAShell()
    {
        KodoTerm term;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // A fixed prompt, so the checks below can look for "$" whatever the user's own settings
        // are. Setting ENV replaces any startup file named there, which an interactive sh would
        // read.
        environment.insert(QStringLiteral("PS1"), QStringLiteral("$ "));
        environment.insert(QStringLiteral("ENV"), QString());
        term.setProcessEnvironment(environment);
        term.resize(640, 400);
        term.show();
        term.setProgram(QStringLiteral("sh"));
        QVERIFY(term.start());
        QTRY_VERIFY_WITH_TIMEOUT(term.screenText().startsWith(QStringLiteral("$")), 5000);
        // The typed command does not contain 42, so finding it proves that the shell did the sum
        // and that its answer came back.
        QTest::keyClicks(&term, QStringLiteral("echo $((6*7))"));
        QTest::keyClick(&term, Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(term.screenText().contains(QStringLiteral("\n42\n")), 5000);
        // Ctrl+C reaches the foreground program as an interrupt.
        QTest::keyClicks(&term, QStringLiteral("echo started; sleep 30"));
        QTest::keyClick(&term, Qt::Key_Return);
        // The echoed command line also contains "started", but goes on with "; sleep 30". Only the
        // command's output can end the text this way.
        QTRY_VERIFY_WITH_TIMEOUT(term.screenText().endsWith(QStringLiteral("\nstarted")), 5000);
        QTest::keyClick(&term, Qt::Key_C, Qt::ControlModifier);
        // The interrupt flushes pending input, so wait for the next prompt.
        QTRY_VERIFY_WITH_TIMEOUT(term.screenText().endsWith(QStringLiteral("\n$")), 5000);
        QTest::keyClicks(&term, QStringLiteral("echo after"));
        QTest::keyClick(&term, Qt::Key_Return);
        QTRY_VERIFY2_WITH_TIMEOUT(term.screenText().contains(QStringLiteral("\nafter\n")),
                                  qPrintable(term.screenText()), 5000);
        // Made only now, as the shell is expected to live until the next key: Ctrl+D on an empty
        // prompt is the end of input, and sh exits.
        QSignalSpy finished(&term, &KodoTerm::finished);
        QTest::keyClick(&term, Qt::Key_D, Qt::ControlModifier);
        QVERIFY(finished.wait(5000));
    }

    void pasteReachesTheProgramBracketed()
    {
        KodoTerm term;
        term.resize(800, 400);
        term.show();
        QSignalSpy finished(&term, &KodoTerm::finished);
        // Mode 2004 asks for pastes between markers. Raw mode lets the bytes through without
        // waiting for a line or changing the carriage return, and dd reads one byte at a time so
        // that count=20 means exactly 20 bytes.
        run(term,
            QStringLiteral("printf '\\033[?2004h'; stty raw -echo; printf ready; "
                           "dd bs=1 count=20 2>/dev/null | od -An -c; stty sane"));
        // The paste must find the terminal raw and asking for brackets.
        QTRY_COMPARE_WITH_TIMEOUT(term.screenText(), QStringLiteral("ready"), 5000);
        // The text carries an end marker of its own, to see that a paste cannot close its brackets
        // early.
        QApplication::clipboard()->setText(QStringLiteral("x\x1b[201~y\n"));
        QTest::keyClick(&term, Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier);
        QVERIFY(finished.wait(5000));
        // The inner escape character is dropped and the line feed becomes a carriage return. That
        // makes 6 bytes of opening marker, 8 of text and 6 of closing marker, the 20 that dd waits
        // for. od breaks its output into lines, which simplified() joins with single spaces.
        QCOMPARE(term.screenText().simplified(),
                 QStringLiteral("ready 033 [ 2 0 0 ~ x [ 2 0 1 ~ y \\r 033 [ 2 0 1 ~"));
    }

    void selectionAndCopy()
    {
        KodoTerm term;
        term.resize(640, 300);
        term.show();
        QVERIFY(QTest::qWaitForWindowExposed(&term));
        term.surface()->write("first line here\r\nsecond /usr/lib/x.so word\r\nthird");

        // Drag from "line" to "here".
        sendMouse(term, QEvent::MouseButtonPress, cellCentre(term, 0, 6), Qt::LeftButton,
                  Qt::LeftButton);
        sendMouse(term, QEvent::MouseMove, cellCentre(term, 0, 10), Qt::NoButton, Qt::LeftButton);
        sendMouse(term, QEvent::MouseMove, cellCentre(term, 0, 14), Qt::NoButton, Qt::LeftButton);
        sendMouse(term, QEvent::MouseButtonRelease, cellCentre(term, 0, 14), Qt::LeftButton,
                  Qt::NoButton);
        // Both end cells belong to the selection: "line" starts at column 6 and the last "e" of
        // "here" is column 14.
        QCOMPARE(term.selectedText(), QStringLiteral("line here"));

        // Across lines, backwards.
        sendMouse(term, QEvent::MouseButtonPress, cellCentre(term, 1, 5), Qt::LeftButton,
                  Qt::LeftButton);
        sendMouse(term, QEvent::MouseMove, cellCentre(term, 0, 11), Qt::NoButton, Qt::LeftButton);
        sendMouse(term, QEvent::MouseButtonRelease, cellCentre(term, 0, 11), Qt::LeftButton,
                  Qt::NoButton);
        // The press was on the "d" of "second" and the release further up on the "h" of "here";
        // the text still comes out in reading order.
        QCOMPARE(term.selectedText(), QStringLiteral("here\nsecond"));

        // Double click takes a path as one word; a third click takes the line.
        const QPointF onPath = cellCentre(term, 1, 12);
        // The order Qt uses for a real double click: press, release, double click, release. Column
        // 12 is inside "/usr/lib/x.so", which starts at column 7.
        sendMouse(term, QEvent::MouseButtonPress, onPath, Qt::LeftButton, Qt::LeftButton);
        sendMouse(term, QEvent::MouseButtonRelease, onPath, Qt::LeftButton, Qt::NoButton);
        sendMouse(term, QEvent::MouseButtonDblClick, onPath, Qt::LeftButton, Qt::LeftButton);
        sendMouse(term, QEvent::MouseButtonRelease, onPath, Qt::LeftButton, Qt::NoButton);
        QCOMPARE(term.selectedText(), QStringLiteral("/usr/lib/x.so"));
        // Counts as the third click because it follows the double click at once and at the same
        // place.
        sendMouse(term, QEvent::MouseButtonPress, onPath, Qt::LeftButton, Qt::LeftButton);
        sendMouse(term, QEvent::MouseButtonRelease, onPath, Qt::LeftButton, Qt::NoButton);
        QCOMPARE(term.selectedText(), QStringLiteral("second /usr/lib/x.so word"));

        // Emptied first, so that the comparison below can only succeed through the copy.
        QApplication::clipboard()->clear();
        QTest::keyClick(&term, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("second /usr/lib/x.so word"));

        // The selection stays on its text while output scrolls it up.
        for (int i = 0; i < term.rows(); ++i)
            term.surface()->write("\r\nmore");
        // As many lines as the screen has rows push the selected one into the history, so the
        // selection has to follow the text and not the screen row.
        QCOMPARE(term.selectedText(), QStringLiteral("second /usr/lib/x.so word"));

        // A full-screen program starts with no selection, and leaves none behind.
        term.surface()->write("\e[?1049h");
        QCOMPARE(term.selectedText(), QString());
        sendMouse(term, QEvent::MouseButtonDblClick, cellCentre(term, 0, 1), Qt::LeftButton,
                  Qt::LeftButton);
        // The sequence is only "\e[H", which puts the cursor in the top left corner; the letters
        // after it print "alt" there.
        term.surface()->write("\e[Halt");
        sendMouse(term, QEvent::MouseButtonDblClick, cellCentre(term, 0, 1), Qt::LeftButton,
                  Qt::LeftButton);
        QCOMPARE(term.selectedText(), QStringLiteral("alt"));
        term.surface()->write("\e[?1049l");
        // Back on the main screen, the selection made on the other one must not show up on text it
        // never belonged to.
        QCOMPARE(term.selectedText(), QString());

        // A plain click clears it.
        sendMouse(term, QEvent::MouseButtonDblClick, cellCentre(term, 1, 1), Qt::LeftButton,
                  Qt::LeftButton);
        // The lines written earlier have filled the whole main screen with "more", so any row
        // would do.
        QCOMPARE(term.selectedText(), QStringLiteral("more"));
        sendMouse(term, QEvent::MouseButtonPress, cellCentre(term, 2, 2), Qt::LeftButton,
                  Qt::LeftButton);
        sendMouse(term, QEvent::MouseButtonRelease, cellCentre(term, 2, 2), Qt::LeftButton,
                  Qt::NoButton);
        QCOMPARE(term.selectedText(), QString());
    }

    void mouseGoesToProgramsThatAsk()
    {
        KodoTerm term;
        term.resize(640, 300);
        term.show();
        QByteArray sent;
        connect(term.surface(), &TerminalSurface::outputReady, this,
                [&sent](const QByteArray &bytes) { sent += bytes; });
        term.surface()->write("word word\e[?1000h\e[?1006h");
        const QPointF cell = cellCentre(term, 0, 2);
        sendMouse(term, QEvent::MouseButtonPress, cell, Qt::LeftButton, Qt::LeftButton);
        sendMouse(term, QEvent::MouseButtonRelease, cell, Qt::LeftButton, Qt::NoButton);
        // Button 0 is the left one, and row 0, column 2 is reported as 3;1, column first. A
        // capital M marks the press and a small m the release.
        QCOMPARE(sent, QByteArray("\e[<0;3;1M\e[<0;3;1m"));
        // Shift selects instead.
        sent.clear();
        sendMouse(term, QEvent::MouseButtonDblClick, cell, Qt::LeftButton, Qt::LeftButton,
                  Qt::ShiftModifier);
        // The Shift double click must select the word although the program still has mouse
        // reporting on, and the check below shows that no report went out with it.
        QCOMPARE(term.selectedText(), QStringLiteral("word"));
        QVERIFY(sent.isEmpty());
    }

    void scrollingTheHistory()
    {
        KodoTerm term;
        term.resize(640, 300);
        term.show();
        QVERIFY(QTest::qWaitForWindowExposed(&term));
        for (int i = 1; i <= 200; ++i)
            term.surface()->write("line " + QByteArray::number(i) + "\r\n");
        const int rows = term.rows();
        QTest::keyClick(&term, Qt::Key_PageUp, Qt::ShiftModifier);
        // A page is one row less than the screen, so one line stays in view for orientation.
        QCOMPARE(term.scrollOffset(), rows - 1);
        QTest::keyClick(&term, Qt::Key_PageDown, Qt::ShiftModifier);
        QCOMPARE(term.scrollOffset(), 0);

        QWheelEvent up(cellCentre(term, 1, 1), term.mapToGlobal(cellCentre(term, 1, 1)), QPoint(),
                       QPoint(0, 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(&term, &up);
        QCOMPARE(term.scrollOffset(), term.configuration().scrollWheelLines);
        // Output arriving meanwhile does not move what the reader looks at.
        term.surface()->write("new\r\n");
        // The new line pushes one more into the history, so the offset has to grow by one for the
        // same text to stay in place.
        QCOMPARE(term.scrollOffset(), term.configuration().scrollWheelLines + 1);
        term.setScrollOffset(100000);
        // An offset beyond the oldest line is cut down to the length of the history.
        QCOMPARE(term.scrollOffset(), term.surface()->historySize());
        // Typing returns to the bottom.
        QTest::keyClick(&term, Qt::Key_A);
        QCOMPARE(term.scrollOffset(), 0);

        // In a full-screen program the wheel becomes cursor keys.
        QByteArray sent;
        connect(term.surface(), &TerminalSurface::outputReady, this,
                [&sent](const QByteArray &bytes) { sent += bytes; });
        term.surface()->write("\e[?1049h");
        // The same event that scrolled the history above; only the switch to the alternate screen
        // makes it act differently.
        QApplication::sendEvent(&term, &up);
        // One Up key for each line the wheel would have scrolled, and the view itself stays put.
        QCOMPARE(sent, QByteArray("\e[A").repeated(term.configuration().scrollWheelLines));
        QCOMPARE(term.scrollOffset(), 0);
    }

    void zooming()
    {
        KodoTerm term;
        term.resize(800, 400);
        term.show();
        // The steps below count from this default; if the configured default font size changes,
        // their numbers change too.
        QCOMPARE(term.configuration().font.pointSize(), 10);
        const int columns = term.columns();
        term.zoomIn();
        term.zoomIn();
        QCOMPARE(term.configuration().font.pointSize(), 12);
        // Wider cells in a window of unchanged width leave room for fewer columns.
        QVERIFY(term.columns() < columns);
        term.zoomOut();
        QCOMPARE(term.configuration().font.pointSize(), 11);
        term.resetZoom();
        QCOMPARE(term.configuration().font.pointSize(), 10);
        // The grid has to return along with the font size, not just the number in the
        // configuration.
        QCOMPARE(term.columns(), columns);

        KodoTermConfig config = term.configuration();
        config.font.setPointSize(1);
        term.setConfiguration(config);
        term.zoomOut();
        // A point size has to be above zero, so zooming out stops at 1.
        QCOMPARE(term.configuration().font.pointSize(), 1);
        term.zoomIn();
        QCOMPARE(term.configuration().font.pointSize(), 2);
    }

    // What a remote program printed to crash the emulation or freeze the GUI thread in it.
    void hostileOutputLeavesTheTerminalWorking_data()
    {
        QTest::addColumn<QByteArray>("output");
        // Byte 5 is a control character in the middle of an escape sequence, which must not upset
        // the parsing of what follows. The 120 semicolons then make an SGR sequence with far more
        // parameters than usual.
        QTest::newRow("control inside escape, 120 parameters")
                << "\e\x05[" + QByteArray(120, ';') + "m";
        // The two bytes 0xcc 0x81 are UTF-8 for a combining acute accent, which takes no cell of
        // its own; "5b" then asks for the last character five more times.
        QTest::newRow("repeat of a combining mark") << QByteArray("hello\r\n\xcc\x81\e\x05[5b");
        // Sets a scroll region of rows 5 to 20, asks for a screen of 3 rows, and then scrolls,
        // deletes and inserts lines while the region may reach past the screen.
        QTest::newRow("scroll region, then a shrink")
                << QByteArray("\e[5;20r\e[8;3;80t\n\n\n\e[M\e[L");
    }

    void hostileOutputLeavesTheTerminalWorking()
    {
        QFETCH(QByteArray, output);
        QTemporaryDir dir;
        QFile file(dir.filePath(QStringLiteral("output")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Passed through a file and cat, so the bytes arrive unchanged and need no quoting in the
        // shell script.
        file.write(output);
        // Closing flushes the data, which has to be on disk before cat opens the file.
        file.close();
        KodoTerm term;
        term.resize(640, 400);
        term.show();
        QSignalSpy finished(&term, &KodoTerm::finished);
        // The read keeps the program alive until the test has resized the window; the empty echo
        // puts "alive" on a line of its own.
        run(term, QStringLiteral("cat '%1'; read x; echo; echo alive").arg(file.fileName()));
        // Time for the bytes to be processed, so the resize meets the state they leave behind.
        QTest::qWait(200);
        // Shrinking below the scroll region while it is set.
        term.resize(640, 3 * cellHeight(term));
        QTest::keyClick(&term, Qt::Key_Return);
        QVERIFY(finished.wait(10000));
        // The last output can only get here if the widget still takes keys, the shell still runs
        // and the emulation still prints.
        QVERIFY2(term.screenText().endsWith(QStringLiteral("alive")),
                 qPrintable(term.screenText()));
    }

    void floodOfRandomBytesEndsCleanly()
    {
        KodoTerm term;
        term.resize(640, 400);
        term.show();
        QSignalSpy finished(&term, &KodoTerm::finished);
        QTemporaryDir dir;
        // The script creates this file only after writing all its output, which tells the test
        // that the flood is over without relying on a screen full of random bytes.
        const QString marker = dir.filePath(QStringLiteral("flooded"));
        // Random bytes, then the same with extra escape introducers for broken sequences.
        run(term,
            QStringLiteral("head -c 3000000 /dev/urandom; "
                           "head -c 3000000 /dev/urandom | tr '\\000-\\037' '\\033['; "
                           "printf '\\033c\\033[?1049l\\033[0m'; : > '%1'; read x; echo done")
                    .arg(marker));
        // Resizing down to a single cell while the output streams.
        const QList<QSize> sizes = {QSize(1, 1), QSize(5, 40), QSize(640, 400), QSize(30, 1)};
        // Gives up after 3000 rounds of 20 ms, about a minute; the check on the marker below then
        // reports it. qWait runs the event loop, so output is read and painted between the
        // resizes.
        for (int i = 0; i < 3000 && !QFile::exists(marker); ++i) {
            term.resize(sizes.at(i % sizes.size()));
            QTest::qWait(20);
        }
        // Back to a useful size before the final text is read, as the last one in the loop may
        // have been a single row high.
        term.resize(640, 400);
        QVERIFY(QFile::exists(marker));
        QTest::keyClick(&term, Qt::Key_Return);
        QVERIFY(finished.wait(10000));
        // Before creating the marker the script reset the terminal, left the alternate screen and
        // cleared the text style, so "done" appears on the normal screen whatever modes the random
        // bytes had set.
        QVERIFY2(term.screenText().endsWith(QStringLiteral("\ndone")),
                 qPrintable(term.screenText()));
        // One more full painting, to see that the cells the flood left behind can still be drawn.
        QVERIFY(!term.grab().isNull());
    }
};

// Supplies main() with a QApplication, which widgets need, and runs the private slots in order of
// declaration. The .moc file has to be included after it because the Q_OBJECT classes are defined
// in this source file and not in a header.
QTEST_MAIN(TestKodoTerm)
#include "tst_kodoterm.moc"
