/*
 * Checks Konsole colour scheme parsing, the fallback for unusable files, and the lookup of indexed
 * terminal colours. Two entry points are held to different contracts: parseKonsoleTheme reports
 * failure with an error text, while loadKonsoleTheme has to return a usable theme even for the
 * same bad file. Qt Test runs each slot ending in _data first and then calls its namesake once per
 * row, so column names and types must match the QFETCH calls.
 */
#include "TerminalTheme.h"

#include <QCoreApplication>
#include <QTest>

class TestTerminalTheme : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QCoreApplication::setOrganizationName(QStringLiteral("Tessaline"));
        QCoreApplication::setApplicationName(QStringLiteral("Kestrune"));
    }

    void completeFileIsRead()
    {
        TerminalTheme::ThemeInfo theme;
        QString error;
        // THEME_DATA_DIR must expand to a string literal, because it is joined to the file name at
        // compile time.
        QVERIFY2(TerminalTheme::parseKonsoleTheme(
                         QStringLiteral(THEME_DATA_DIR "/Complete.colorscheme"), &theme, &error),
                 qPrintable(error));
        QCOMPARE(theme.name, QStringLiteral("Test Complete"));
        QCOMPARE(theme.background, QColor(1, 2, 3));
        QCOMPARE(theme.foreground, QColor(250, 251, 252));
        QCOMPARE(theme.palette.size(), 16);
        // Normal and intense entries use different red values, so a swapped or shifted slot fails:
        // entry 3 must be (13, 0, 0) and entry 11 must be (23, 0, 0).
        for (int i = 0; i < 8; ++i) {
            QCOMPARE(theme.palette.at(i), QColor(10 + i, 0, 0));
            QCOMPARE(theme.palette.at(i + 8), QColor(20 + i, 0, 0));
        }
    }

    void brokenFilesGiveUsableTheme_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QColor>("expectedBackground");
        // Taken from the default theme rather than written out, so changing the default background
        // does not break these rows.
        const QColor fallback = TerminalTheme::defaultTheme().background;
        QTest::newRow("absent") << QStringLiteral("NoSuchFile.colorscheme") << fallback;
        QTest::newRow("empty") << QStringLiteral("Empty.colorscheme") << fallback;
        QTest::newRow("garbage") << QStringLiteral("Garbage.colorscheme") << fallback;
        // Good entries survive beside bad ones.
        QTest::newRow("bad values") << QStringLiteral("BadValues.colorscheme") << QColor(1, 2, 3);
    }

    void brokenFilesGiveUsableTheme()
    {
        QFETCH(QString, file);
        QFETCH(QColor, expectedBackground);
        const QString path = QStringLiteral(THEME_DATA_DIR "/") + file;
        TerminalTheme::ThemeInfo parsed;
        QString error;
        // Even a file with some good entries must count as a failed parse, yet the load below
        // still keeps those entries.
        QVERIFY(!TerminalTheme::parseKonsoleTheme(path, &parsed, &error));
        QVERIFY(!error.isEmpty());

        const TerminalTheme::ThemeInfo theme = TerminalTheme::loadKonsoleTheme(path);
        QCOMPARE(theme.background, expectedBackground);
        QVERIFY(theme.foreground.isValid());
        QVERIFY(!theme.name.isEmpty());
        QCOMPARE(theme.palette.size(), 16);
        for (const QColor &color : theme.palette)
            QVERIFY(color.isValid());
        // Equal colours would pass the validity checks but leave text invisible.
        QVERIFY(theme.foreground != theme.background);
    }

    void shippedSchemesAreComplete_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QColor>("background");
        QTest::newRow("Breeze") << QStringLiteral("Breeze") << QColor(35, 38, 39);
        QTest::newRow("BlackOnWhite") << QStringLiteral("BlackOnWhite") << QColor(255, 255, 255);
        QTest::newRow("Solarized") << QStringLiteral("Solarized") << QColor(0, 43, 54);
    }

    void shippedSchemesAreComplete()
    {
        QFETCH(QString, file);
        QFETCH(QColor, background);
        TerminalTheme::ThemeInfo theme;
        QString error;
        QVERIFY2(TerminalTheme::parseKonsoleTheme(
                         QStringLiteral(":/KodoTermThemes/konsole/%1.colorscheme").arg(file),
                         &theme, &error),
                 qPrintable(error));
        QCOMPARE(theme.background, background);
    }

    void paletteIndexes_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QColor>("expected");
        const TerminalTheme::ThemeInfo theme = TerminalTheme::defaultTheme();
        QTest::newRow("normal") << 1 << theme.palette.at(1);
        QTest::newRow("intense") << 9 << theme.palette.at(9);
        QTest::newRow("cube start") << 16 << QColor(0, 0, 0);
        QTest::newRow("cube red") << 196 << QColor(255, 0, 0);
        // Cube indexes are 16 + 36r + 6g + b, with levels 0, 95, 135, 175, 215, 255. Here 110 - 16
        // = 94 = 2*36 + 3*6 + 4, giving 135, 175, 215.
        QTest::newRow("cube mixed") << 110 << QColor(135, 175, 215);
        QTest::newRow("cube end") << 231 << QColor(255, 255, 255);
        QTest::newRow("grey start") << 232 << QColor(8, 8, 8);
        // Greys follow 8 + 10 * (index - 232), so the last is 8 + 230 = 238, not full white.
        QTest::newRow("grey end") << 255 << QColor(238, 238, 238);
    }

    void paletteIndexes()
    {
        QFETCH(int, index);
        QFETCH(QColor, expected);
        QCOMPARE(TerminalTheme::indexedColor(TerminalTheme::defaultTheme(), index), expected);
    }
};

QTEST_GUILESS_MAIN(TestTerminalTheme)
#include "tst_terminaltheme.moc"
