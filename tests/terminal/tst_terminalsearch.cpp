/*
 * Writes terminal output to a small surface, searches it with TerminalSearch::findAll and compares
 * the matches, in order, as text. The surface has 3 rows of 10 columns, so a few short lines
 * already scroll into the history and a longer one wraps. Line numbers count from the first line
 * written, whether it is now in the history or on the screen, and the end column is the last cell
 * of the match.
 */
#include "TerminalSearch.h"
#include "TerminalSurface.h"

#include <QTest>

// Find over history and screen, fed through the emulation.
class TestTerminalSearch : public QObject
{
    Q_OBJECT

private:
    using Point = TerminalSelection::Point;

private Q_SLOTS:
    void findsAcrossHistoryAndWrappedRows_data()
    {
        QTest::addColumn<QByteArray>("output");
        QTest::addColumn<QString>("needle");
        QTest::addColumn<bool>("caseSensitive");
        // Each match as "line:column-line:column" in stable line numbers.
        QTest::addColumn<QStringList>("matches");
        QByteArray history;
        for (int i = 0; i < 8; ++i)
            history += "line " + QByteArray::number(i) + "\r\n";
        QTest::newRow("history and screen")
                << history + "the line" << QStringLiteral("line") << false
                << QStringList {"0:0-0:3", "1:0-1:3", "2:0-2:3", "3:0-3:3", "4:0-4:3",
                                "5:0-5:3", "6:0-6:3", "7:0-7:3", "8:4-8:7"};
        // Ten columns: "0123456789abcd" wraps after the 9, and the last history line wraps
        // onto the first screen row.
        QTest::newRow("wrapped row") << QByteArray("x\r\n0123456789abcd") << QStringLiteral("89ab")
                                     << false << QStringList {"1:8-2:1"};
        QTest::newRow("wrapped over the history boundary")
                << QByteArray("1\r\n2\r\n3\r\nhello worl"
                              "dwide\r\n4\r\n5")
                << QStringLiteral("worldwide") << false << QStringList {"3:6-4:4"};
        QTest::newRow("rows not written to the end do not run on")
                << QByteArray("abc\r\ndef") << QStringLiteral("abcdef") << false << QStringList {};
        // The 17 characters wrap after "Error erro", so the second match starts at 0:6 and ends on
        // the "r" at 1:0.
        QTest::newRow("case ignored") << QByteArray("Error error ERROR") << QStringLiteral("error")
                                      << false << QStringList {"0:0-0:4", "0:6-1:0", "1:2-1:6"};
        QTest::newRow("case kept") << QByteArray("Error error ERROR") << QStringLiteral("error")
                                   << true << QStringList {"0:6-1:0"};
        // Columns are cells, not characters: the first character covers cells 0 and 1, the second
        // 2 and 3, then the blank is 4 and the "o" is 5.
        QTest::newRow("wide characters take two cells")
                << QByteArray("\xe4\xb8\xad\xe6\x96\x87 ok") << QStringLiteral("\u6587 o") << false
                << QStringList {"0:2-0:5"};
        // The search goes on behind the end of a match, so four letters give two matches and not
        // three.
        QTest::newRow("no overlap") << QByteArray("aaaa") << QStringLiteral("aa") << false
                                    << QStringList {"0:0-0:1", "0:2-0:3"};
        QTest::newRow("trailing blanks are not text")
                << QByteArray("ab\r\ncd") << QStringLiteral("ab ") << false << QStringList {};
    }

    void findsAcrossHistoryAndWrappedRows()
    {
        QFETCH(QByteArray, output);
        QFETCH(QString, needle);
        QFETCH(bool, caseSensitive);
        QFETCH(QStringList, matches);
        TerminalSurface surface(3, 10);
        surface.write(output);
        QStringList found;
        for (const TerminalSearch::Match &match : TerminalSearch::findAll(
                     surface, needle, caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive))
            found << QStringLiteral("%1:%2-%3:%4")
                             .arg(match.begin.line)
                             .arg(match.begin.column)
                             .arg(match.end.line)
                             .arg(match.end.column);
        QCOMPARE(found, matches);
    }

    // An empty needle would fit at every position, so it has to be answered with no match at all.
    void emptyNeedleFindsNothing()
    {
        TerminalSurface surface(3, 10);
        surface.write("abc");
        QVERIFY(TerminalSearch::findAll(surface, QString(), Qt::CaseInsensitive).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestTerminalSearch)
#include "tst_terminalsearch.moc"
