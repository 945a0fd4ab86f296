/*
 * Checks the About dialog from outside: each test builds its own AboutDialog, finds child widgets
 * by object name and compares text, styles, images and layout with fixed expectations.
 * Application-wide state is the shared input. The window icon is set once before the tests, while
 * version and palette are set by single tests before they construct the dialog and are put back by
 * cleanup. The link test also registers a URL handler for https, so that clicks in the library
 * browser end in a list instead of a real browser.
 */
#include "AboutDialog.h"
#include "AppIcon.h"
#include "LinkLocator.h"
#include "LoadedLibraryVersion.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextTable>

// Stands in for the system browser: QDesktopServices hands it every URL of its scheme.
class UrlCatcher : public QObject
{
    Q_OBJECT

public:
    // In order of arrival, repeats included, so a link opened twice shows up as two entries.
    QList<QUrl> urls;

public Q_SLOTS:
    // QDesktopServices calls this slot by the name given as a string in linksOpenInTheBrowser, so
    // a rename here compiles but no longer receives URLs.
    void open(const QUrl &url) { urls.append(url); }
};

// QTest runs the private slots in the order declared; a slot ending in _data supplies the rows for
// the slot of the same name without that ending.
class TestAboutDialog : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanup();
    void headerShowsIdentity();
    void versionLine_data();
    void versionLine();
    void namesTheFreeRdpInUse();
    void mutedColourFollowsThePalette_data();
    void mutedColourFollowsThePalette();
    void libraryTableRows();
    void repositoryFilesExist();
    void linksOpenInTheBrowser();
    void extraHeightGoesToTheLibraryBrowser();

private:
    // Static and not a slot, so QTest does not take it for a test.
    static QStringList linksOf(QTextBrowser *browser);
};

void TestAboutDialog::initTestCase()
{
    QCoreApplication::setOrganizationName(QStringLiteral("Tessaline"));
    QCoreApplication::setApplicationName(QStringLiteral("Kestrune"));
    // headerShowsIdentity compares the dialog's icon with this application icon, so it has to be
    // in place before a dialog is built.
    QApplication::setWindowIcon(makeAppIcon());
}

// Runs after each test function and after each data row, also when one failed, so a version or
// palette set by one row cannot reach the next.
void TestAboutDialog::cleanup()
{
    QCoreApplication::setApplicationVersion(QString());
    // A default-constructed palette drops the colours set by the test and brings back the
    // application's standard ones.
    QApplication::setPalette(QPalette());
}

QStringList TestAboutDialog::linksOf(QTextBrowser *browser)
{
    QStringList links;
    // Walking the blocks of the whole document also visits the text inside table cells, so links
    // there are found in reading order.
    for (QTextBlock block = browser->document()->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QString href = it.fragment().charFormat().anchorHref();
            // Formatting can split one link into several fragments with the same address, and an
            // address may occur twice in the text; either way it is listed once, at its first
            // place.
            if (!href.isEmpty() && !links.contains(href))
                links << href;
        }
    }
    return links;
}

void TestAboutDialog::headerShowsIdentity()
{
    AboutDialog dialog;
    QCOMPARE(dialog.windowTitle(), QStringLiteral("About Kestrune"));
    QCOMPARE(dialog.size(), QSize(760, 560));
    auto *heading = dialog.findChild<QLabel *>(QStringLiteral("headingLabel"));
    auto *tagline = dialog.findChild<QLabel *>(QStringLiteral("taglineLabel"));
    auto *icon = dialog.findChild<QLabel *>(QStringLiteral("iconLabel"));
    QVERIFY(heading && tagline && icon);
    QCOMPARE(heading->text(), QStringLiteral("<h1 style='margin:0'>Kestrune</h1>"));
    QCOMPARE(tagline->text(),
             QStringLiteral("Unified remote session manager for SSH, RDP, and VNC workflows."));
    QVERIFY(tagline->wordWrap());

    // Both images are brought to the same pixel format first, because QImage compares unequal when
    // formats differ even if the picture is the same.
    const QImage shown = icon->pixmap().toImage().convertToFormat(QImage::Format_ARGB32);
    QCOMPARE(shown.size(), QSize(80, 80));
    QCOMPARE(shown,
             QApplication::windowIcon()
                     .pixmap(QSize(80, 80))
                     .toImage()
                     .convertToFormat(QImage::Format_ARGB32));
    // A clear corner and an opaque centre show that a real picture is there; two blank images
    // would also have compared equal above.
    QCOMPARE(qAlpha(shown.pixel(0, 0)), 0);
    QCOMPARE(qAlpha(shown.pixel(40, 40)), 255);
}

// Blanks around the version are dropped, so "  1.4.2 \t" shows as 1.4.2, and a version with
// nothing left after that reads "Development build".
void TestAboutDialog::versionLine_data()
{
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("text");
    QTest::newRow("set") << "2026.9.15"
                         << "Version: 2026.9.15 | Qt runtime linked dynamically";
    QTest::newRow("blanks around") << "  1.4.2 \t"
                                   << "Version: 1.4.2 | Qt runtime linked dynamically";
    QTest::newRow("empty") << ""
                           << "Version: Development build | Qt runtime linked dynamically";
    QTest::newRow("only blanks") << "   "
                                 << "Version: Development build | Qt runtime linked dynamically";
    QTest::newRow("markup stays text") << "<b>9</b>"
                                       << "Version: <b>9</b> | Qt runtime linked dynamically";
}

void TestAboutDialog::versionLine()
{
    QFETCH(QString, version);
    QFETCH(QString, text);
    // Set before the dialog is constructed, since the label is checked right after construction
    // with no event processing between.
    QCoreApplication::setApplicationVersion(version);
    AboutDialog dialog;
    auto *label = dialog.findChild<QLabel *>(QStringLiteral("versionLabel"));
    QVERIFY(label);
    QCOMPARE(label->text(), text);
    // Plain text is what keeps a version such as <b>9</b> visible as typed instead of turning it
    // into a bold 9.
    QCOMPARE(label->textFormat(), Qt::PlainText);
}

// The library the loader found, which a system update replaces, not the build's headers.
void TestAboutDialog::namesTheFreeRdpInUse()
{
    const QString loaded = loadedLibraryVersion(QStringLiteral("libfreerdp3.so"));
    // An empty result means that no version was found for the library; stopping here keeps the
    // comparison below from running against an empty version.
    QVERIFY2(!loaded.isEmpty(), "libfreerdp3 is not mapped into the test");
    AboutDialog dialog;
    auto *label = dialog.findChild<QLabel *>(QStringLiteral("rdpVersionLabel"));
    QVERIFY(label);
    QCOMPARE(label->textFormat(), Qt::PlainText);
    // Compares the first three space-separated words, "FreeRDP", "Version:" and the number, so the
    // label may carry more text after them.
    QCOMPARE(label->text().section(QLatin1Char(' '), 0, 2),
             QStringLiteral("FreeRDP Version: %1").arg(loaded));
}

void TestAboutDialog::mutedColourFollowsThePalette_data()
{
    QTest::addColumn<QColor>("text");
    QTest::addColumn<QColor>("window");
    QTest::addColumn<QString>("muted");
    QTest::newRow("light") << QColor(Qt::black) << QColor(Qt::white) << "#595959";
    QTest::newRow("dark") << QColor(Qt::white) << QColor(0x20, 0x20, 0x20) << "#b1b1b1";
    // Three different channels catch a mix-up between them: red 10.4 + 84 = 94 (0x5e), green 20.8
    // + 78.4 = 99 (0x63), blue 31.2 + 72.8 = 104 (0x68).
    QTest::newRow("tinted") << QColor(0x10, 0x20, 0x30) << QColor(0xf0, 0xe0, 0xd0) << "#5e6368";
    // 0.65 x 10 = 6.5 rounds away from zero.
    QTest::newRow("half rounds up") << QColor(10, 10, 10) << QColor(Qt::black) << "#070707";
}

void TestAboutDialog::mutedColourFollowsThePalette()
{
    QFETCH(QColor, text);
    QFETCH(QColor, window);
    QFETCH(QString, muted);
    // Starts from the current palette so that just the two roles under test change.
    QPalette palette = QApplication::palette();
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Window, window);
    QApplication::setPalette(palette);

    AboutDialog dialog;
    const QString style = QStringLiteral("color: %1;").arg(muted);
    for (const char *name : {"taglineLabel", "versionLabel"}) {
        auto *label = dialog.findChild<QLabel *>(QLatin1String(name));
        QVERIFY2(label, name);
        QCOMPARE(label->styleSheet(), style);
    }
    // Later palette changes leave the computed colour alone.
    QApplication::setPalette(QPalette());
    QCOMPARE(dialog.findChild<QLabel *>(QStringLiteral("versionLabel"))->styleSheet(), style);
}

void TestAboutDialog::libraryTableRows()
{
    AboutDialog dialog;
    auto *browser = dialog.findChild<QTextBrowser *>(QStringLiteral("libraryBrowser"));
    QVERIFY(browser);
    QCOMPARE(browser->styleSheet(),
             QStringLiteral("QTextBrowser { border: 1px solid palette(midlight); "
                            "border-radius: 8px; padding: 8px; }"));
    QVERIFY(browser->openExternalLinks());

    QTextTable *table = nullptr;
    for (QTextFrame *frame : browser->document()->rootFrame()->childFrames()) {
        // The cast yields null for a frame that is not a table, so after the loop the pointer is
        // either the first table or null.
        if ((table = qobject_cast<QTextTable *>(frame)))
            break;
    }
    QVERIFY(table);
    QCOMPARE(table->columns(), 3);
    // One header row and four library rows.
    QCOMPARE(table->rows(), 5);
    // Selects from the first to the last cursor position inside the cell, which gives its text
    // without the neighbouring cells.
    const auto cellText = [table](int row, int column) {
        QTextCursor cursor = table->cellAt(row, column).firstCursorPosition();
        cursor.setPosition(table->cellAt(row, column).lastCursorPosition().position(),
                           QTextCursor::KeepAnchor);
        return cursor.selectedText();
    };
    QCOMPARE(cellText(0, 0), QStringLiteral("Library"));
    QCOMPARE(cellText(0, 1), QStringLiteral("License"));
    QCOMPARE(cellText(0, 2), QStringLiteral("Upstream"));
    const QStringList libraries {QStringLiteral("Qt 6 (Widgets / SQL)"), QStringLiteral("KodoTerm"),
                                 QStringLiteral("libvterm"), QStringLiteral("FreeRDP / WinPR")};
    const QStringList licenses {QStringLiteral("LGPLv3 / GPLv3 / Commercial"),
                                QStringLiteral("MIT"), QStringLiteral("MIT"),
                                QStringLiteral("Apache License 2.0")};
    // Row 0 is the header, so row n belongs to entry n - 1 of both lists. The library name is
    // matched as a prefix because a cell may add a note after it.
    for (int row = 1; row < 5; ++row) {
        QVERIFY2(cellText(row, 0).startsWith(libraries.at(row - 1)), qPrintable(cellText(row, 0)));
        QCOMPARE(cellText(row, 1), licenses.at(row - 1));
        // Each Upstream cell shows its own address without the scheme.
        QTextCursor cursor = table->cellAt(row, 2).firstCursorPosition();
        // A cursor's charFormat describes the character before it, so it must step past the first
        // character of the cell to read the link's format.
        cursor.movePosition(QTextCursor::NextCharacter);
        const QString href = cursor.charFormat().anchorHref();
        QVERIFY2(href.startsWith(QStringLiteral("https://")), qPrintable(href));
        QCOMPARE(cellText(row, 2), href.mid(8));
    }
    // The terminal kit is this project's own code, and the row says so.
    QVERIFY(cellText(2, 0).contains(QStringLiteral("src/terminal")));
    QVERIFY(cellText(2, 2).endsWith(QStringLiteral("/src/terminal")));

    const QString plain = browser->toPlainText();
    for (const char *heading :
         {"Third-Party Libraries", "License Links", "License Files In This Repository"})
        QVERIFY2(plain.contains(QLatin1String(heading)), heading);
    for (const char *licence : {"GNU LGPLv3 (gnu.org)", "MIT License (opensource.org)",
                                "Apache License 2.0 (apache.org)"})
        QVERIFY2(plain.contains(QLatin1String(licence)), licence);
    // The loops above have already shown that these texts are present, so no position is -1 and
    // the order checks below compare real places.
    const qsizetype gnu = plain.indexOf(QStringLiteral("GNU LGPLv3 (gnu.org)"));
    const qsizetype mit = plain.indexOf(QStringLiteral("MIT License (opensource.org)"));
    const qsizetype apache = plain.indexOf(QStringLiteral("Apache License 2.0 (apache.org)"));
    QVERIFY(plain.indexOf(QStringLiteral("License Links")) < gnu);
    QVERIFY(gnu < mit && mit < apache);
}

// Reads the file list out of the dialog's text and looks for each entry in the source tree, so a
// file that is renamed or removed makes the test fail.
void TestAboutDialog::repositoryFilesExist()
{
    AboutDialog dialog;
    auto *browser = dialog.findChild<QTextBrowser *>(QStringLiteral("libraryBrowser"));
    QTextBlock block = browser->document()->begin();
    while (block.isValid() && block.text() != QStringLiteral("License Files In This Repository"))
        block = block.next();
    QVERIFY(block.isValid());
    QStringList items;
    // The list begins in the block right after its heading and ends at the first block that
    // belongs to no list.
    for (block = block.next(); block.isValid() && block.textList(); block = block.next())
        items << block.text();
    QCOMPARE(items, QStringList {QStringLiteral("LICENSE (project license)")});
    // The macro has to expand to a string literal, as QStringLiteral accepts nothing else.
    const QDir repository(QStringLiteral(KESTRUNE_SOURCE_DIR));
    for (const QString &item : std::as_const(items)) {
        // The path is the part before the first space: "LICENSE (project license)" gives LICENSE.
        // A path containing a space would be cut short.
        const QString path = item.section(QLatin1Char(' '), 0, 0);
        QVERIFY2(QFileInfo(repository.filePath(path)).isFile(), qPrintable(path));
    }
}

void TestAboutDialog::linksOpenInTheBrowser()
{
    UrlCatcher catcher;
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &catcher, "open");
    AboutDialog dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    auto *browser = dialog.findChild<QTextBrowser *>(QStringLiteral("libraryBrowser"));
    const QStringList links = linksOf(browser);
    // Counts distinct addresses, since linksOf leaves out repeats.
    QCOMPARE(links.size(), 7);
    QStringList failed;
    for (const QString &href : links) {
        const QPoint point = pointOfLink(browser, href);
        // Checks that the point really lies on the link before clicking; a miss is collected so
        // that the remaining links are still tried and all misses are reported together.
        if (browser->anchorAt(point) != href) {
            failed << href;
            continue;
        }
        QTest::mouseClick(browser->viewport(), Qt::LeftButton, {}, point);
    }
    // Unregistered ahead of the checks below, because a failing check returns from the function at
    // once and would skip it.
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    QVERIFY2(failed.isEmpty(), qPrintable(failed.join(QLatin1Char(' '))));
    QList<QUrl> expected;
    for (const QString &href : links)
        expected << QUrl(href);
    // Links are clicked in list order, so the caught URLs must match in order as well as in
    // number.
    QCOMPARE(catcher.urls, expected);
    QVERIFY(dialog.isVisible());
    // An empty source shows that the browser handed the links on and did not navigate to them
    // itself.
    QCOMPARE(browser->source(), QUrl());
}

void TestAboutDialog::extraHeightGoesToTheLibraryBrowser()
{
    AboutDialog dialog;
    dialog.show();
    // The dialog must be on screen, so that its layout has given the widgets their real sizes
    // before they are measured.
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    auto *browser = dialog.findChild<QTextBrowser *>(QStringLiteral("libraryBrowser"));
    auto *icon = dialog.findChild<QLabel *>(QStringLiteral("iconLabel"));
    auto *buttons = dialog.findChild<QDialogButtonBox *>();
    QVERIFY(buttons);
    const int before = browser->height();
    const int iconTop = icon->y();
    dialog.resize(dialog.width() + 200, dialog.height() + 240);
    // The resize may take effect only after further events, hence the retry. The browser must take
    // all 240 added pixels, leaving none to the header or the buttons.
    QTRY_COMPARE(browser->height(), before + 240);
    QCOMPARE(icon->size(), QSize(80, 80));
    QCOMPARE(icon->y(), iconTop);

    // In a QDialogButtonBox the Close button has the reject role, which is why Rejected is the
    // expected result.
    QTest::mouseClick(buttons->button(QDialogButtonBox::Close), Qt::LeftButton);
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
}

// The .moc file included next is needed because the Q_OBJECT classes are defined in this source
// file and not in a header.
QTEST_MAIN(TestAboutDialog)
#include "tst_aboutdialog.moc"
