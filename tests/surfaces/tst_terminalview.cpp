/*
 * Drives a terminal view widget from outside and checks the document, signals, clipboard and style
 * sheet that result. Program output goes in through appendOutput, and describe() flattens the
 * resulting document into one string that shows text, colours and weight, so a whole rendering can
 * be compared at once. Keys go in as events, and a signal spy records what the view would send to
 * the program. Tests that need a widget build their own, but the clipboard is shared by the whole
 * process, so the clipboard tests set it before relying on it. Functions ending in _data supply
 * the rows for the test of the same name.
 */
#include "TerminalView.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QClipboard>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QVBoxLayout>

namespace {

// Being a separate string also keeps the literals after it intact: a \x escape swallows every hex
// digit that follows, so "\x1b7b" would not be escape, "7", "b".
const QString Esc = QStringLiteral("\x1b");

// The view's text as runs of equal formatting: "text<foreground[/background][!]>" per run, lines
// joined by "\n". Bold is "!"; a background appears only when one was set explicitly.
QString describe(const TerminalView &view)
{
    QStringList lines;
    // An empty block has no fragments and adds an empty string, so blank lines and a trailing
    // newline still show up in the joined result.
    for (QTextBlock block = view.document()->begin(); block.isValid(); block = block.next()) {
        QString line;
        QString lastTag;
        QString pending;
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat format = fragment.charFormat();
            // A fragment without a foreground reads as #000000 here, so a row expecting #d4d4d4
            // passes only if the view put that colour on the characters themselves; the style
            // sheet's colour is not seen.
            QString tag = format.foreground().color().name();
            // Ask for the property, not the colour: an unset background would also read as black
            // and could not be told from an explicit one.
            if (format.hasProperty(QTextFormat::BackgroundBrush))
                tag += QLatin1Char('/') + format.background().color().name();
            if (format.fontWeight() >= QFont::Bold)
                tag += QLatin1Char('!');
            // Neighbouring fragments may differ in properties the tag leaves out, so a run is
            // closed only when the tag changes. On the first fragment pending is empty and nothing
            // is written.
            if (tag != lastTag && !pending.isEmpty()) {
                line += pending + QLatin1Char('<') + lastTag + QLatin1Char('>');
                pending.clear();
            }
            pending += fragment.text();
            lastTag = tag;
        }
        // The loop writes a run only when the next one starts, so the last run of each line is
        // still pending here.
        if (!pending.isEmpty())
            line += pending + QLatin1Char('<') + lastTag + QLatin1Char('>');
        lines << line;
    }
    return lines.join(QLatin1Char('\n'));
}

// sendEvent delivers synchronously, so signals emitted directly by the key handler are already in
// a spy on return. The event goes straight to the widget, which therefore needs neither focus nor
// a visible window. The caller supplies the text because a synthetic event carries none of its
// own.
void sendKey(QWidget *widget, int key, Qt::KeyboardModifiers modifiers, const QString &text)
{
    QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
    QApplication::sendEvent(widget, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
    QApplication::sendEvent(widget, &release);
}

} // namespace

// Qt Test finds the private slots through the meta-object, runs initTestCase first, and calls a
// test with a _data partner once per row.
class TestTerminalView : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void escapeSequences_data();
    void escapeSequences();
    void themeNames_data();
    void themeNames();
    void themeSwitchKeepsExplicitColours();
    void textFollowsFontChanges();
    void documentKeepsNewestBlocks();
    void keyTable_data();
    void keyTable();
    void controlVPastesClipboard();
    void controlShiftCCopiesSelection();
    void controlShiftCCopiesLinesAsLines();
    void tabStaysInView();
    void gridArithmetic_data();
    void gridArithmetic();
    void gridReports();
};

void TestTerminalView::initTestCase()
{
    // Default-constructed QSettings objects derive their storage location from these two names, so
    // they are set before any view is created.
    QCoreApplication::setOrganizationName(QStringLiteral("Tessaline"));
    QCoreApplication::setApplicationName(QStringLiteral("Kestrune"));
}

// Each list entry becomes one appendOutput call, so a row with several entries tests what the view
// carries over between calls. The expected value uses the notation of describe().
void TestTerminalView::escapeSequences_data()
{
    QTest::addColumn<QStringList>("outputs");
    QTest::addColumn<QString>("expected");

    // Dark theme: foreground #d4d4d4, ANSI 1 #cd3131, ANSI 2 #0dbc79, ANSI 9 #f14c4c.
    QTest::addRow("colour then reset")
            << QStringList {Esc + "[31mred" + Esc + "[0mplain"} << "red<#cd3131>plain<#d4d4d4>";
    // The first output ends in the middle of the number: "3" and "1" must join to 31, which gives
    // a red X. Parsing each output alone would lose the colour or print the pieces.
    QTest::addRow("sequence split inside parameters")
            << QStringList {"a" + Esc + "[3", "1mX"} << "a<#d4d4d4>X<#cd3131>";
    QTest::addRow("sequence split after escape")
            << QStringList {"a" + Esc, "[1mb"} << "a<#d4d4d4>b<#d4d4d4!>";
    // The line break goes along with the old text, so "new" is the only line left.
    QTest::addRow("clear whole view with 2J")
            << QStringList {"old\nlines", Esc + "[2Jnew"} << "new<#d4d4d4>";
    QTest::addRow("clear whole view with J")
            << QStringList {"old" + Esc + "[Jnew"} << "new<#d4d4d4>";
    QTest::addRow("1J and K are dropped")
            << QStringList {"a" + Esc + "[1Jb" + Esc + "[Kc"} << "abc<#d4d4d4>";
    // The two characters are the escape and the one after it. In the second sequence only "(" goes
    // with the escape, so "B" stays as text: "a", "b", "B", "c".
    QTest::addRow("escape without bracket drops two characters")
            << QStringList {"a" + Esc + "7b" + Esc + "(Bc"} << "abBc<#d4d4d4>";
    QTest::addRow("lone CR is a new line") << QStringList {"a\rb"} << "a<#d4d4d4>\nb<#d4d4d4>";
    QTest::addRow("CR LF is one new line") << QStringList {"a\r\nb"} << "a<#d4d4d4>\nb<#d4d4d4>";
    // The CR at the end of one output and the LF opening the next must still count as a single
    // line break, so the view has to remember the CR between calls.
    QTest::addRow("CR LF split across outputs")
            << QStringList {"a\r", "\nb"} << "a<#d4d4d4>\nb<#d4d4d4>";
    QTest::addRow("bold on and off")
            << QStringList {Esc + "[1mB" + Esc + "[22mN"} << "B<#d4d4d4!>N<#d4d4d4>";
    QTest::addRow("bright foreground and background")
            << QStringList {Esc + "[91;102mx"} << "x<#f14c4c/#23d18b>";
    // 39 resets only the foreground, so "b" keeps its red background. 49 must remove the
    // background property rather than paint the theme's colour, or "c" would show a "/" part.
    QTest::addRow("default colours after 39 and 49")
            << QStringList {Esc + "[31;41ma" + Esc + "[39mb" + Esc + "[49mc"}
            << "a<#cd3131/#cd3131>b<#d4d4d4/#cd3131>c<#d4d4d4>";
    QTest::addRow("empty parameters reset")
            << QStringList {Esc + "[1;31ma" + Esc + "[mb"} << "a<#cd3131!>b<#d4d4d4>";
    QTest::addRow("empty part counts as reset") << QStringList {Esc + "[31;;32mg"} << "g<#0dbc79>";
    // "?" does not parse as a number and is passed over, while " 31 " is accepted despite its
    // spaces and gives red.
    QTest::addRow("non-numeric part is skipped") << QStringList {Esc + "[?; 31 mr"} << "r<#cd3131>";
    // Indexes from 16 to 231 form a 6x6x6 cube: 196 - 16 = 180 = 5 * 36, so red is at its highest
    // level and green and blue are 0.
    QTest::addRow("256 colour cube red") << QStringList {Esc + "[38;5;196mR"} << "R<#ff0000>";
    // From 232 on the greys rise in steps of 10 starting at 8: 8 + 10 * (244 - 232) = 128, which
    // is 0x80.
    QTest::addRow("256 colour grey") << QStringList {Esc + "[38;5;244mG"} << "G<#808080>";
    // Indexes below 16 do not use the theme's ANSI colours here: index 1 is #800000, whereas plain
    // 31 gives #cd3131 in this theme. One sequence may set both foreground and background.
    QTest::addRow("256 colour fixed low table")
            << QStringList {Esc + "[38;5;1;48;5;12mL"} << "L<#800000/#0000ff>";
    QTest::addRow("true colour") << QStringList {Esc + "[38;2;10;20;30mT"} << "T<#0a141e>";
    QTest::addRow("true colour background")
            << QStringList {Esc + "[48;2;255;128;0mB"} << "B<#d4d4d4/#ff8000>";
    QTest::addRow("bad 256 index still consumes its parts")
            << QStringList {Esc + "[38;5;?;32mq"} << "q<#0dbc79>";
    // Mode 2 needs three components and finds only 1 and 2, so the rest are read as ordinary
    // parameters. The 1 then turns on bold, the 2s change nothing visible, and the earlier red
    // stays.
    QTest::addRow("short true colour consumes nothing")
            << QStringList {Esc + "[31m" + Esc + "[38;2;1;2mx"} << "x<#cd3131!>";
    QTest::addRow("38 with unknown mode changes nothing")
            << QStringList {Esc + "[31m" + Esc + "[38;7mx"} << "x<#cd3131>";
    QTest::addRow("attributes persist across outputs")
            << QStringList {Esc + "[32m", "a", "b"} << "ab<#0dbc79>";
    QTest::addRow("trailing escape is held back") << QStringList {"abc" + Esc} << "abc<#d4d4d4>";
    // Nothing of the unfinished sequence may appear as text, since a later output could still
    // complete it.
    QTest::addRow("unterminated sequence is held back")
            << QStringList {"abc" + Esc + "[38;5"} << "abc<#d4d4d4>";
    QTest::addRow("control characters are kept") << QStringList {"a\tb\x07"} << "a\tb\x07<#d4d4d4>";
}

void TestTerminalView::escapeSequences()
{
    QFETCH(QStringList, outputs);
    QFETCH(QString, expected);
    TerminalView view;
    // All outputs go to the same view in order, so colours and unfinished sequences carry over
    // from one to the next.
    for (const QString &output : outputs)
        view.appendOutput(output);
    QCOMPARE(describe(view), expected);
}

void TestTerminalView::themeNames_data()
{
    // The requested name may differ in case and surrounding spaces; the applied name is the
    // canonical spelling the view reports back.
    QTest::addColumn<QString>("requested");
    QTest::addColumn<QString>("applied");
    QTest::addColumn<QString>("styleSheet");
    QTest::addRow("light, padded and capitalised")
            << " LIGHT "
            << "Light"
            << "QTextEdit { background: #ececec; color: #000000; }";
    QTest::addRow("solarized dark") << "solarized DARK"
                                    << "Solarized Dark"
                                    << "QTextEdit { background: #002b36; color: #839496; }";
    QTest::addRow("unknown falls back to dark")
            << "Neon"
            << "Dark"
            << "QTextEdit { background: #1e1e1e; color: #d4d4d4; }";
}

void TestTerminalView::themeNames()
{
    QFETCH(QString, requested);
    QFETCH(QString, applied);
    QFETCH(QString, styleSheet);
    TerminalView view;
    // Starting from Light makes the fallback row meaningful: an unknown name has to switch to Dark
    // actively, not just leave the current theme in place.
    view.applyTheme(QStringLiteral("Light"));
    view.applyTheme(requested);
    QCOMPARE(view.themeName(), applied);
    QCOMPARE(view.styleSheet(), styleSheet);
    QVERIFY(TerminalView::availableThemes().contains(applied));
}

void TestTerminalView::themeSwitchKeepsExplicitColours()
{
    TerminalView view;
    view.appendOutput(Esc + "[31;42mred");
    view.applyTheme(QStringLiteral("Light"));
    // No new sequence arrives after the switch, so this text continues the run with the colours
    // resolved under Dark.
    view.appendOutput(QStringLiteral("still"));
    view.appendOutput(Esc + "[39mfg" + Esc + "[49mboth" + Esc + "[33my");
    view.applyTheme(QStringLiteral("Solarized Dark"));
    // Text already written in a default colour is not recoloured: "fg" and "both" still read
    // #000000 from Light, and only output that arrives now gets #839496.
    view.appendOutput(Esc + "[0mplain");
    // Explicit colours chosen under Dark survive the switch; defaults follow the new theme, and
    // ANSI numbers resolve in the theme in force when they arrive.
    QCOMPARE(describe(view),
             QStringLiteral("redstill<#cd3131/#0dbc79>fg<#000000/#0dbc79>"
                            "both<#000000>y<#7a5f00>plain<#839496>"));
}

void TestTerminalView::textFollowsFontChanges()
{
    QWidget window;
    auto *view = new TerminalView(&window);
    (new QVBoxLayout(&window))->addWidget(view);
    QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    fixed.setPointSize(8);
    view->setFont(fixed);
    // The bold line carries a character format of its own, which must not pin the old font size
    // when the font grows later.
    view->appendOutput(QStringLiteral("before\n") + Esc + "[1mbold\n");
    view->setFontPointSize(30);
    view->appendOutput(QStringLiteral("after"));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    // The last font set is 30 points. A block still laid out at 8 points would reach roughly 8/30
    // of the expected height, far below the 0.9 tolerance left for rounding and differences
    // between weights.
    const qreal expected = QFontMetricsF(view->font()).height();
    QTextBlock block = view->document()->begin();
    for (; block.isValid(); block = block.next()) {
        const qreal height = view->document()->documentLayout()->blockBoundingRect(block).height();
        QVERIFY2(height >= expected * 0.9, qPrintable(block.text()));
    }
}

void TestTerminalView::documentKeepsNewestBlocks()
{
    TerminalView view;
    QString output;
    for (int i = 1; i <= 4100; ++i)
        output += QStringLiteral("line %1\n").arg(i);
    for (int round = 0; round < 2; ++round) {
        view.appendOutput(output);
        QCOMPARE(view.document()->blockCount(), 4000);
        QCOMPARE(view.document()->firstBlock().text(), QStringLiteral("line 102"));
        QCOMPARE(view.document()->lastBlock().previous().text(), QStringLiteral("line 4100"));
        // The cap also holds after the screen was cleared.
        view.appendOutput(Esc + "[2J");
        QCOMPARE(view.toPlainText(), QString());
    }
}

void TestTerminalView::keyTable_data()
{
    // The text column is what the key event carries and expected is what the view must emit; they
    // differ for Backspace, Return and the arrows. An empty expected value means that no signal
    // may be emitted at all.
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    const int ctrl = Qt::ControlModifier;
    QTest::addRow("Control+C") << int(Qt::Key_C) << ctrl << "\x03"
                               << "\x03";
    QTest::addRow("Control+D") << int(Qt::Key_D) << ctrl << "\x04"
                               << "\x04";
    QTest::addRow("Control+L") << int(Qt::Key_L) << ctrl << "\x0c"
                               << "\x0c";
    QTest::addRow("Tab") << int(Qt::Key_Tab) << 0 << "\t"
                         << "\t";
    QTest::addRow("Backspace") << int(Qt::Key_Backspace) << 0 << "\b"
                               << "\x7f";
    QTest::addRow("Return") << int(Qt::Key_Return) << 0 << "\r"
                            << "\n";
    // Keypad keys arrive with their own modifier set, which must not keep Enter from being
    // recognised.
    QTest::addRow("keypad Enter") << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << "\r"
                                  << "\n";
    QTest::addRow("Left") << int(Qt::Key_Left) << 0 << "" << Esc + "[D";
    QTest::addRow("Up") << int(Qt::Key_Up) << 0 << "" << Esc + "[A";
    QTest::addRow("Right") << int(Qt::Key_Right) << 0 << "" << Esc + "[C";
    QTest::addRow("Down") << int(Qt::Key_Down) << 0 << "" << Esc + "[B";
    QTest::addRow("plain letter") << int(Qt::Key_A) << 0 << "a"
                                  << "a";
    QTest::addRow("shifted letter") << int(Qt::Key_A) << int(Qt::ShiftModifier) << "A"
                                    << "A";
    QTest::addRow("other Control combination sends its text") << int(Qt::Key_A) << ctrl << "\x01"
                                                              << "\x01";
    // The modifiers have to match exactly: with Alt added, the event's own text "c" goes out
    // instead of \x03.
    QTest::addRow("Control+Alt+C is not Control+C")
            << int(Qt::Key_C) << int(Qt::ControlModifier | Qt::AltModifier) << "c"
            << "c";
    // The event's text is \x03, so passing it on would interrupt the running program when the user
    // only meant to copy.
    QTest::addRow("Control+Shift+C without selection sends nothing")
            << int(Qt::Key_C) << int(Qt::ControlModifier | Qt::ShiftModifier) << "\x03"
            << "";
    QTest::addRow("key without text sends nothing") << int(Qt::Key_F1) << 0 << ""
                                                    << "";
}

void TestTerminalView::keyTable()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, text);
    QFETCH(QString, expected);
    TerminalView view;
    // Read-only blocks editing by the text edit itself, yet keys must still produce input for the
    // program.
    view.setReadOnly(true);
    view.appendOutput(QStringLiteral("shown"));
    QSignalSpy spy(&view, &TerminalView::inputGenerated);
    sendKey(&view, key, Qt::KeyboardModifiers(modifiers), text);
    if (expected.isEmpty()) {
        QCOMPARE(spy.count(), 0);
    } else {
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(0).toString(), expected);
    }
    // Keys are not echoed locally; the document changes only through output.
    QCOMPARE(view.toPlainText(), QStringLiteral("shown"));
}

void TestTerminalView::controlVPastesClipboard()
{
    TerminalView view;
    QSignalSpy spy(&view, &TerminalView::inputGenerated);
    QApplication::clipboard()->setText(QStringLiteral("ls -la\n"));
    sendKey(&view, Qt::Key_V, Qt::ControlModifier, QStringLiteral("\x16"));
    QApplication::clipboard()->clear();
    // With an empty clipboard the shortcut emits nothing, not even its own \x16, so the count of
    // one below belongs to the first paste.
    sendKey(&view, Qt::Key_V, Qt::ControlModifier, QStringLiteral("\x16"));
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toString(), QStringLiteral("ls -la\n"));
}

void TestTerminalView::controlShiftCCopiesSelection()
{
    TerminalView view;
    view.setReadOnly(true);
    view.resize(400, 200);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    view.appendOutput(QStringLiteral("first line\nsecond"));
    // A known other value shows that the later "first" comes from the copy and was not left on the
    // clipboard earlier.
    QApplication::clipboard()->setText(QStringLiteral("untouched"));

    // Drag across "first" with the mouse, as a user selects text.
    const QTextBlock block = view.document()->begin();
    QTextCursor start(block);
    QTextCursor end(block);
    end.setPosition(block.position() + 5);
    // cursorRect gives viewport coordinates, which is why the mouse events below go to the
    // viewport and not to the view. One pixel to the right puts the press just inside the first
    // character.
    const QPoint from = view.cursorRect(start).center() + QPoint(1, 0);
    const QPoint to = view.cursorRect(end).center();
    QTest::mousePress(view.viewport(), Qt::LeftButton, {}, from);
    QTest::mouseMove(view.viewport(), to);
    QTest::mouseRelease(view.viewport(), Qt::LeftButton, {}, to);
    QCOMPARE(view.textCursor().selectedText(), QStringLiteral("first"));

    QSignalSpy spy(&view, &TerminalView::inputGenerated);
    sendKey(&view, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier, QStringLiteral("\x03"));
    QCOMPARE(spy.count(), 0);
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("first"));
    // Copying also moves the cursor to the end, which drops the selection. characterCount includes
    // the final block's separator, so the last valid position is one less: 17 for these 17
    // characters.
    QCOMPARE(view.textCursor().position(), view.document()->characterCount() - 1);
}

void TestTerminalView::controlShiftCCopiesLinesAsLines()
{
    TerminalView view;
    view.setReadOnly(true);
    view.appendOutput(QStringLiteral("one\ntwo\nthree"));
    QTextCursor selection(view.document());
    // Positions count characters and line breaks from 0: 1 is the "n" of "one", the breaks are at
    // 3 and 7, and 10 is just after "th".
    selection.setPosition(1);
    selection.setPosition(10, QTextCursor::KeepAnchor);
    view.setTextCursor(selection);

    sendKey(&view, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier, QStringLiteral("\x03"));
    // The text edit's own paragraph separators must not reach other programs.
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("ne\ntwo\nth"));
}

void TestTerminalView::tabStaysInView()
{
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *view = new TerminalView(&window);
    view->setReadOnly(true);
    // Gives Tab somewhere to go; without a second focusable widget the focus would stay put even
    // if the view did not handle the key.
    auto *other = new QLineEdit(&window);
    layout->addWidget(view);
    layout->addWidget(other);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    view->setFocus();
    // Window activation can be asynchronous, so poll for focus instead of testing it once.
    QTRY_VERIFY(view->hasFocus());
    QSignalSpy spy(view, &TerminalView::inputGenerated);
    QTest::keyClick(view, Qt::Key_Tab);
    QVERIFY(view->hasFocus());
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toString(), QStringLiteral("\t"));
}

void TestTerminalView::gridArithmetic_data()
{
    QTest::addColumn<QSize>("viewport");
    QTest::addColumn<int>("lineSpacing");
    QTest::addColumn<int>("charAdvance");
    QTest::addColumn<QSize>("grid");
    // Width gives columns and height gives rows, both rounded down: 800 / 9 = 88 and 600 / 17 =
    // 35.
    QTest::addRow("typical") << QSize(800, 600) << 17 << 9 << QSize(88, 35);
    QTest::addRow("partial cells are dropped") << QSize(17, 33) << 17 << 9 << QSize(1, 1);
    // The grid never falls below 1 x 1 here, although the plain division gives 0.
    QTest::addRow("empty viewport is one cell") << QSize(0, 0) << 17 << 9 << QSize(1, 1);
    QTest::addRow("zero metrics count as one pixel") << QSize(80, 24) << 0 << 0 << QSize(80, 24);
    QTest::addRow("negative metrics count as one pixel")
            << QSize(80, 24) << -3 << -1 << QSize(80, 24);
}

void TestTerminalView::gridArithmetic()
{
    QFETCH(QSize, viewport);
    QFETCH(int, lineSpacing);
    QFETCH(int, charAdvance);
    QFETCH(QSize, grid);
    QCOMPARE(TerminalView::gridSizeFor(viewport, lineSpacing, charAdvance), grid);
}

void TestTerminalView::gridReports()
{
    TerminalView view;
    // The spy is attached before the view is shown so that the first size report is caught.
    QSignalSpy spy(&view, &TerminalView::terminalSizeChanged);
    view.resize(640, 480);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QTRY_VERIFY(spy.count() >= 1);

    // Recomputed from the current font and viewport at each call, so it stays valid after font
    // changes and resizes. The advance of "M" stands for the width of every column.
    const auto expectedGrid = [&view] {
        const QFontMetrics metrics(view.font());
        return TerminalView::gridSizeFor(view.viewport()->size(), metrics.lineSpacing(),
                                         metrics.horizontalAdvance(QLatin1Char('M')));
    };
    const auto lastReport = [&spy] {
        return QSize(spy.last().at(0).toInt(), spy.last().at(1).toInt());
    };
    QCOMPARE(lastReport(), expectedGrid());
    const QSize before = lastReport();

    view.setFontPointSize(view.font().pointSize() * 2);
    // No waiting here: the font change must have reported the new grid before setFontPointSize
    // returns. With wider characters in the same window, fewer columns fit.
    QCOMPARE(lastReport(), expectedGrid());
    QVERIFY(lastReport().width() < before.width());
    const int points = view.font().pointSize();
    // A size of 0 must be ignored and leave the current font as it is.
    view.setFontPointSize(0);
    QCOMPARE(view.font().pointSize(), points);

    // Drops the earlier reports so that the wait below can be satisfied only by one that follows
    // the resize.
    spy.clear();
    view.resize(320, 480);
    QTRY_VERIFY(spy.count() >= 1);
    QCOMPARE(lastReport(), expectedGrid());
}

// Creates the QApplication that widgets and the clipboard need, then runs the tests.
QTEST_MAIN(TestTerminalView)
#include "tst_terminalview.moc"
