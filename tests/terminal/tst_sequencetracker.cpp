/*
 * Runs byte strings through two checks: whether the filter's sequence parsing matches libvterm's,
 * and whether the filter's output is acceptable when the input arrives in pieces. Inputs come from
 * a table of named patterns and from the files of a seed directory. Both helpers report through a
 * string in which empty means success, so any text they return becomes the failure message. The
 * parsing check comes first for each input, and a mismatch there ends the run before the output is
 * examined.
 */
#include "OutputFilter.h"
#include "ParserComparison.h"
#include "SequenceTracker.h"

#include <QDir>
#include <QFile>
#include <QTest>

// The filter's idea of libvterm's parser against the parser itself, and what the filter lets
// through, for the byte patterns that once slipped past it and for the fuzzing seeds.
class TestSequenceTracker : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this before agreesWithLibvterm and then runs that test once per row, so a
    // failing row does not stop the later ones.
    void agreesWithLibvterm_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::newRow("control inside escape, then CSI") << "\e\x05[" + QByteArray(120, ';') + "m";
        QTest::newRow("high bytes inside escape") << QByteArray("\e\xff\xfe[5b\e\x80t");
        QTest::newRow("intermediates, then CSI") << QByteArray("\e#[2J\e(B\e#8\e %G");
        QTest::newRow("7-bit C1 and APC, PM, SOS")
                << QByteArray("\eD\eE\eM\e_apc\e\\\e^pm\e\\\eXsos\e\\");
        // The literals are split because a hex escape takes in every hex digit after it: "\x9b31m"
        // would be read as one oversized value, not as byte 9b followed by "31m".
        QTest::newRow("8-bit and UTF-8 C1") << QByteArray("\x9b"
                                                          "31m\x9dx\a\xc2\x9b"
                                                          "1m\x90q\x9c");
        QTest::newRow("controls, NUL and DEL inside strings") << QByteArray("\e]0;a\x05\x00\x7f"
                                                                            "b\a\eP1\nq\e\\");
        QTest::newRow("escape inside a string")
                << QByteArray("\e]0;a\e\x05\\\e]2;b\e\e[1m\e]x\e]y\a");
        QTest::newRow("BEL inside a string escape") << QByteArray("\e]0;a\e\a\\");
        QTest::newRow("letters, escapes and intermediates ending a string")
                << QByteArray("\e]0;a\eDb\e_c\e\e7d\eXe\e #8f\e^g\e\e\\h");
        QTest::newRow("controls and BEL inside SOS") << QByteArray("\eXa\x05\n\e\x05"
                                                                   "b\a\eXc\e\\");
        QTest::newRow("DCS command bytes")
                << QByteArray("\eP1;2\a\x05$q\a\eP\e\\x\eP12\e[1m\eP\xe2q\e\\");
        QTest::newRow("UTF-8 C1 lead apart from its trail")
                << QByteArray("\xc2\n\x95\xc2\e[m\x9b\xc2\xc2\x95\x95\xc2\x00\x85\xc2\xa9");
        // CAN (\x18) and SUB (\x1a) abort a sequence, so they are placed after a lone escape,
        // among CSI parameters, in an OSC string, after a doubled escape and in a DCS.
        QTest::newRow("cancel everywhere") << QByteArray("\e\x18[1m\e[1\x1a"
                                                         "2m\e]0;x\x18y\e\e\x1a"
                                                         "7\eP\x18z");
        QTest::newRow("leaders and invalid CSI")
                << QByteArray("\e[?1;2h\e[>c\e[<=?1x\e[1?h\e[1 q\e[1 2q\e[\xe2\x82"
                              "A");
        QTest::newRow("sub-parameters") << QByteArray("\e[38:2:1:2:3m\e[4:3m");
        QTest::newRow("long leader and intermediates") << "\e[" + QByteArray(30, '?') + "h\e"
                        + QByteArray(30, '#') + "8\e[1" + QByteArray(30, '!') + "p";
    }

    void agreesWithLibvterm()
    {
        // The name and type must match the column declared in the data function, or the fetch
        // fails at run time.
        QFETCH(QByteArray, input);
        const std::string disagreement = ParserComparison::firstDisagreement(input.toStdString());
        QVERIFY2(disagreement.empty(), disagreement.c_str());
        // Piece size 1 puts a boundary between all bytes, 3 shifts the boundaries within
        // sequences, and the full size leaves the input whole.
        for (const qsizetype pieceSize : {qsizetype(1), qsizetype(3), input.size()}) {
            // The lower bound of 1 keeps an empty row from asking for pieces of zero bytes.
            const std::string problem = ParserComparison::filteredOutputProblem(
                    input.toStdString(), size_t(std::max<qsizetype>(pieceSize, 1)));
            QVERIFY2(problem.empty(), problem.c_str());
        }
    }

    void fuzzingSeedsAgree()
    {
        const QDir corpus(QStringLiteral(FUZZ_CORPUS_DIR));
        const QStringList seeds = corpus.entryList(QDir::Files);
        // Without this, a missing or empty directory would skip the loop and pass having tested
        // nothing.
        QVERIFY(!seeds.isEmpty());
        for (const QString &seed : seeds) {
            QFile file(corpus.filePath(seed));
            QVERIFY(file.open(QIODevice::ReadOnly));
            const QByteArray input = file.readAll();
            const std::string disagreement
                    = ParserComparison::firstDisagreement(input.toStdString());
            // All seeds share one test function without rows, so the first failure ends the loop;
            // the file name in the message tells which seed it was.
            QVERIFY2(
                    disagreement.empty(),
                    qPrintable(seed + QStringLiteral(": ") + QString::fromStdString(disagreement)));
            const std::string problem
                    = ParserComparison::filteredOutputProblem(input.toStdString(), 7);
            QVERIFY2(problem.empty(),
                     qPrintable(seed + QStringLiteral(": ") + QString::fromStdString(problem)));
        }
    }
};

// Needs no display, since only a core application is created.
QTEST_GUILESS_MAIN(TestSequenceTracker)
#include "tst_sequencetracker.moc"
