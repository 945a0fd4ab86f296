#include "KodoTerm.h"
#include "TerminalSurface.h"

#include <QApplication>
#include <QClipboard>
#include <QFontMetricsF>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <csignal>

// The widget with real programs on a real pseudo terminal, read back through its accessors.
class TestKodoTerm : public QObject
{
    Q_OBJECT

private:
    // Pixel centre of a cell, computed as the widget lays out its grid.
    static QPointF cellCentre(const KodoTerm &term, int row, int column)
    {
        QFont font = term.configuration().font;
        font.setKerning(false);
        const QFontMetricsF metrics(font);
        const qreal width = metrics.horizontalAdvance(QLatin1Char('M'));
        const int height = int(std::ceil(metrics.height()));
        return {(column + 0.5) * width, (row + 0.5) * height};
    }

    static void sendMouse(KodoTerm &term, QEvent::Type type, QPointF position,
                          Qt::MouseButton button, Qt::MouseButtons buttons,
                          Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QMouseEvent event(type, position, term.mapToGlobal(position), button, buttons, modifiers);
        QApplication::sendEvent(&term, &event);
    }

    static void run(KodoTerm &term, const QString &script)
    {
        term.setProgram(QStringLiteral("sh"));
        term.setArguments({QStringLiteral("-c"), script});
        QVERIFY2(term.start(), qPrintable(term.errorString()));
    }

private Q_SLOTS:
    void initTestCase()
    {
        QApplication::setOrganizationName(QStringLiteral("Tessaline"));
        QApplication::setApplicationName(QStringLiteral("Kestrune"));
    }

    void colouredOutputLandsInCells()
    {
        KodoTerm term;
        const TerminalTheme::ThemeInfo theme = TerminalTheme::loadKonsoleTheme(
                QStringLiteral(":/KodoTermThemes/konsole/Solarized.colorscheme"));
        term.setTheme(theme);
        term.resize(640, 400);
        term.show();
        QSignalSpy finished(&term, &KodoTerm::finished);
        run(term,
            QStringLiteral("printf 'plain \\033[31mRED\\033[0m \\033[1;44mBB\\033[0m "
                           "\\033[38;2;10;20;30mT\\033[0m\\n'"));
        QVERIFY(finished.wait(5000));
        QCOMPARE(term.screenText(), QStringLiteral("plain RED BB T"));
        QCOMPARE(term.cellAt(0, 6).text, QStringLiteral("R"));
        QCOMPARE(term.cellAt(0, 6).foreground, theme.palette[1]);
        QCOMPARE(term.cellAt(0, 0).foreground, theme.foreground);
        QCOMPARE(term.cellAt(0, 0).background, theme.background);
        QCOMPARE(term.cellAt(0, 10).background, theme.palette[4]);
        QVERIFY(term.cellAt(0, 10).bold);
        QCOMPARE(term.cellAt(0, 13).foreground, QColor(10, 20, 30));
        // The painted widget shows the theme's background.
        const QImage image = term.grab().toImage();
        QCOMPARE(image.pixelColor(image.width() / 2, image.height() - 30), theme.background);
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
        run(term, QStringLiteral("echo \"A $(stty size)\"; read x; echo \"B $(stty size)\""));
        const QString before = QStringLiteral("A %1 %2").arg(term.rows()).arg(term.columns());
        QTRY_VERIFY_WITH_TIMEOUT(term.screenText().contains(before), 5000);
        term.resize(second);
        const QString after = QStringLiteral("B %1 %2").arg(term.rows()).arg(term.columns());
        QVERIFY(before.mid(2) != after.mid(2));
        QTest::keyClick(&term, Qt::Key_Return);
        QVERIFY(finished.wait(5000));
        QVERIFY2(term.screenText().contains(after), qPrintable(term.screenText()));
    }

    void osc7ReportsTheDirectory()
    {
        KodoTerm term;
        QSignalSpy cwd(&term, &KodoTerm::cwdChanged);
        QSignalSpy finished(&term, &KodoTerm::finished);
        run(term,
            QStringLiteral("printf '\\033]7;file://somehost/srv/my%%20files\\007'; "
                           "printf '\\033]7;file://somehost/srv/my%%20files\\033\\\\'; "
                           "printf '\\033]7;file:///tmp\\007'"));
        QVERIFY(finished.wait(5000));
        QCOMPARE(cwd.size(), 2);
        QCOMPARE(cwd.at(0).at(0).toString(), QStringLiteral("/srv/my files"));
        QCOMPARE(cwd.at(1).at(0).toString(), QStringLiteral("/tmp"));
    }

    void scrollbackKeepsItsMaximum()
    {
        KodoTerm term;
        KodoTermConfig config = term.configuration();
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
            QVERIFY(term.isRunning());
            if (kill) {
                QTRY_VERIFY_WITH_TIMEOUT(term.screenText().contains(QStringLiteral("started")),
                                         5000);
                term.kill();
            }
            QTRY_COMPARE_WITH_TIMEOUT(finished.size(), round, 5000);
            QCOMPARE(finished.last().at(0).toInt(), exitCode);
            QCOMPARE(finished.last().at(1).toInt(), exitStatus);
            QVERIFY(!term.isRunning());
        }
        QTest::qWait(200);
        QCOMPARE(finished.size(), 2);
    }

    void missingProgramDoesNotStart()
    {
        KodoTerm term;
        QSignalSpy finished(&term, &KodoTerm::finished);
        term.setProgram(QStringLiteral("kestrune-surely-not-installed"));
        QVERIFY(!term.start());
        QVERIFY(term.errorString().contains(QStringLiteral("kestrune-surely-not-installed")));
        QVERIFY(!term.isRunning());
        QTest::qWait(100);
        QCOMPARE(finished.size(), 0);
    }

    void typingReachesAShell()
    {
        KodoTerm term;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("PS1"), QStringLiteral("$ "));
        environment.insert(QStringLiteral("ENV"), QString());
        term.setProcessEnvironment(environment);
        term.resize(640, 400);
        term.show();
        term.setProgram(QStringLiteral("sh"));
        QVERIFY(term.start());
        QTRY_VERIFY_WITH_TIMEOUT(term.screenText().startsWith(QStringLiteral("$")), 5000);
        QTest::keyClicks(&term, QStringLiteral("echo $((6*7))"));
        QTest::keyClick(&term, Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(term.screenText().contains(QStringLiteral("\n42\n")), 5000);
        // Ctrl+C reaches the foreground program as an interrupt.
        QTest::keyClicks(&term, QStringLiteral("sleep 30"));
        QTest::keyClick(&term, Qt::Key_Return);
        QTest::qWait(200);
        QTest::keyClick(&term, Qt::Key_C, Qt::ControlModifier);
        // The interrupt flushes pending input, so wait for the next prompt.
        QTRY_VERIFY_WITH_TIMEOUT(term.screenText().endsWith(QStringLiteral("\n$")), 5000);
        QTest::keyClicks(&term, QStringLiteral("echo after"));
        QTest::keyClick(&term, Qt::Key_Return);
        QTRY_VERIFY2_WITH_TIMEOUT(term.screenText().contains(QStringLiteral("\nafter\n")),
                                  qPrintable(term.screenText()), 5000);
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
        run(term,
            QStringLiteral("printf '\\033[?2004h'; stty raw -echo; "
                           "dd bs=1 count=20 2>/dev/null | od -An -c; stty sane"));
        QTest::qWait(300);
        QApplication::clipboard()->setText(QStringLiteral("x\x1b[201~y\n"));
        QTest::keyClick(&term, Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier);
        QVERIFY(finished.wait(5000));
        QCOMPARE(term.screenText().simplified(),
                 QStringLiteral("033 [ 2 0 0 ~ x [ 2 0 1 ~ y \\r 033 [ 2 0 1 ~"));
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
        QCOMPARE(term.selectedText(), QStringLiteral("line here"));

        // Across lines, backwards.
        sendMouse(term, QEvent::MouseButtonPress, cellCentre(term, 1, 5), Qt::LeftButton,
                  Qt::LeftButton);
        sendMouse(term, QEvent::MouseMove, cellCentre(term, 0, 11), Qt::NoButton, Qt::LeftButton);
        sendMouse(term, QEvent::MouseButtonRelease, cellCentre(term, 0, 11), Qt::LeftButton,
                  Qt::NoButton);
        QCOMPARE(term.selectedText(), QStringLiteral("here\nsecond"));

        // Double click takes a path as one word; a third click takes the line.
        const QPointF onPath = cellCentre(term, 1, 12);
        sendMouse(term, QEvent::MouseButtonPress, onPath, Qt::LeftButton, Qt::LeftButton);
        sendMouse(term, QEvent::MouseButtonRelease, onPath, Qt::LeftButton, Qt::NoButton);
        sendMouse(term, QEvent::MouseButtonDblClick, onPath, Qt::LeftButton, Qt::LeftButton);
        sendMouse(term, QEvent::MouseButtonRelease, onPath, Qt::LeftButton, Qt::NoButton);
        QCOMPARE(term.selectedText(), QStringLiteral("/usr/lib/x.so"));
        sendMouse(term, QEvent::MouseButtonPress, onPath, Qt::LeftButton, Qt::LeftButton);
        sendMouse(term, QEvent::MouseButtonRelease, onPath, Qt::LeftButton, Qt::NoButton);
        QCOMPARE(term.selectedText(), QStringLiteral("second /usr/lib/x.so word"));

        QApplication::clipboard()->clear();
        QTest::keyClick(&term, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("second /usr/lib/x.so word"));

        // The selection stays on its text while output scrolls it up.
        for (int i = 0; i < term.rows(); ++i)
            term.surface()->write("\r\nmore");
        QCOMPARE(term.selectedText(), QStringLiteral("second /usr/lib/x.so word"));

        // A full-screen program starts with no selection, and leaves none behind.
        term.surface()->write("\e[?1049h");
        QCOMPARE(term.selectedText(), QString());
        sendMouse(term, QEvent::MouseButtonDblClick, cellCentre(term, 0, 1), Qt::LeftButton,
                  Qt::LeftButton);
        term.surface()->write("\e[Halt");
        sendMouse(term, QEvent::MouseButtonDblClick, cellCentre(term, 0, 1), Qt::LeftButton,
                  Qt::LeftButton);
        QCOMPARE(term.selectedText(), QStringLiteral("alt"));
        term.surface()->write("\e[?1049l");
        QCOMPARE(term.selectedText(), QString());

        // A plain click clears it.
        sendMouse(term, QEvent::MouseButtonDblClick, cellCentre(term, 1, 1), Qt::LeftButton,
                  Qt::LeftButton);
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
        QCOMPARE(sent, QByteArray("\e[<0;3;1M\e[<0;3;1m"));
        // Shift selects instead.
        sent.clear();
        sendMouse(term, QEvent::MouseButtonDblClick, cell, Qt::LeftButton, Qt::LeftButton,
                  Qt::ShiftModifier);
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
        QCOMPARE(term.scrollOffset(), rows - 1);
        QTest::keyClick(&term, Qt::Key_PageDown, Qt::ShiftModifier);
        QCOMPARE(term.scrollOffset(), 0);

        QWheelEvent up(cellCentre(term, 1, 1), term.mapToGlobal(cellCentre(term, 1, 1)), QPoint(),
                       QPoint(0, 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(&term, &up);
        QCOMPARE(term.scrollOffset(), term.configuration().scrollWheelLines);
        // Output arriving meanwhile does not move what the reader looks at.
        term.surface()->write("new\r\n");
        QCOMPARE(term.scrollOffset(), term.configuration().scrollWheelLines + 1);
        term.setScrollOffset(100000);
        QCOMPARE(term.scrollOffset(), term.surface()->historySize());
        // Typing returns to the bottom.
        QTest::keyClick(&term, Qt::Key_A);
        QCOMPARE(term.scrollOffset(), 0);

        // In a full-screen program the wheel becomes cursor keys.
        QByteArray sent;
        connect(term.surface(), &TerminalSurface::outputReady, this,
                [&sent](const QByteArray &bytes) { sent += bytes; });
        term.surface()->write("\e[?1049h");
        QApplication::sendEvent(&term, &up);
        QCOMPARE(sent, QByteArray("\e[A").repeated(term.configuration().scrollWheelLines));
        QCOMPARE(term.scrollOffset(), 0);
    }

    void zooming()
    {
        KodoTerm term;
        term.resize(800, 400);
        term.show();
        QCOMPARE(term.configuration().font.pointSize(), 10);
        const int columns = term.columns();
        term.zoomIn();
        term.zoomIn();
        QCOMPARE(term.configuration().font.pointSize(), 12);
        QVERIFY(term.columns() < columns);
        term.zoomOut();
        QCOMPARE(term.configuration().font.pointSize(), 11);
        term.resetZoom();
        QCOMPARE(term.configuration().font.pointSize(), 10);
        QCOMPARE(term.columns(), columns);

        KodoTermConfig config = term.configuration();
        config.font.setPointSize(1);
        term.setConfiguration(config);
        term.zoomOut();
        QCOMPARE(term.configuration().font.pointSize(), 1);
        term.zoomIn();
        QCOMPARE(term.configuration().font.pointSize(), 2);
    }

    void floodOfRandomBytesEndsCleanly()
    {
        KodoTerm term;
        term.resize(640, 400);
        term.show();
        QSignalSpy finished(&term, &KodoTerm::finished);
        QTemporaryDir dir;
        const QString marker = dir.filePath(QStringLiteral("flooded"));
        // Random bytes, then the same with extra escape introducers for broken sequences.
        run(term,
            QStringLiteral("head -c 3000000 /dev/urandom; "
                           "head -c 3000000 /dev/urandom | tr '\\000-\\037' '\\033['; "
                           "printf '\\033c\\033[?1049l\\033[0m'; : > '%1'; read x; echo done")
                    .arg(marker));
        // Resizing down to a single cell while the output streams.
        const QList<QSize> sizes = {QSize(1, 1), QSize(5, 40), QSize(640, 400), QSize(30, 1)};
        for (int i = 0; i < 3000 && !QFile::exists(marker); ++i) {
            term.resize(sizes.at(i % sizes.size()));
            QTest::qWait(20);
        }
        term.resize(640, 400);
        QVERIFY(QFile::exists(marker));
        QTest::keyClick(&term, Qt::Key_Return);
        QVERIFY(finished.wait(10000));
        QVERIFY2(term.screenText().endsWith(QStringLiteral("\ndone")),
                 qPrintable(term.screenText()));
        QVERIFY(!term.grab().isNull());
    }
};

QTEST_MAIN(TestKodoTerm)
#include "tst_kodoterm.moc"
