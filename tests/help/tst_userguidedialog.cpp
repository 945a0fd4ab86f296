/*
 * Tests the user guide dialog with the guide built into the resources, with a fixture guide and
 * with no guide at all, and calls splitGuideSections and guideAnchor directly. The dialog tests
 * fetch the section list and the text view through partsOf, choose a section by row and then
 * compare list and view, which must move together. Links are followed either by a real click
 * through clickLink, which needs an exposed window, or by emitting the view's anchorClicked
 * signal. Resources and URL handlers belong to the whole process, so a test that changes them puts
 * them back for the tests after it.
 */
#include "GuideSection.h"
#include "LinkLocator.h"
#include "UserGuideDialog.h"

#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QFile>
#include <QListWidget>
#include <QPushButton>
#include <QResource>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>

#include <optional>

// Stands in for the system browser: QDesktopServices hands it every URL of its scheme.
class UrlCatcher : public QObject
{
    Q_OBJECT

public:
    // Keeps repeats and order, so comparing it with a one-element list also proves that the URL
    // was handed over just once.
    QList<QUrl> urls;

public Q_SLOTS:
    // Has to be a slot: QDesktopServices finds it at run time by the name given to setUrlHandler,
    // not by a function pointer.
    void open(const QUrl &url) { urls.append(url); }
};

// Qt Test runs each private slot as a test of its own. A slot with a _data twin runs once for each
// row that the twin adds, and initTestCase runs before them all.
class TestUserGuideDialog : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void guideListsTenSectionsWithTheFirstShown();
    void guideResourceIsCrLfMarkdown();
    void guideNamesTheProgramAndItsMenuPath();
    void inGuideLinkSelectsItsTarget_data();
    void inGuideLinkSelectsItsTarget();
    void linkToNoSectionIsIgnored_data();
    void linkToNoSectionIsIgnored();
    void webLinkGoesToTheBrowser();
    void anchorOfTitle_data();
    void anchorOfTitle();
    void splittingKeepsDeeperHeadingsInTheirSection();
    void levelThreeHeadingRendersInsideItsSection();
    void fixtureGuideFollowsTheHeadingRules();
    void missingGuideLeavesTheDialogEmpty();

private:
    // Both widgets belong to the dialog, so a Parts must not be used after its dialog is gone. A
    // pointer is null when the dialog has no child of that type and name.
    struct Parts
    {
        QListWidget *list;
        QTextBrowser *view;
    };
    static Parts partsOf(UserGuideDialog &dialog);
    static int rowOf(QListWidget *list, const QString &title);
    static bool clickLink(QTextBrowser *view, const QString &href);
};

// The guide is part of kestrune_help's compiled-in resources.
static void unloadGuide()
{
    // The macro declares the resource's cleanup function where it stands, so it must be expanded
    // in the global namespace, not inside a named or anonymous one.
    Q_CLEANUP_RESOURCE(kestrune_docs);
}

static void reloadGuide()
{
    Q_INIT_RESOURCE(kestrune_docs);
}

// Keeps the real guide away for one scope, and brings it back even when a check fails.
struct GuideUnloaded
{
    // A failing QVERIFY or QCOMPARE returns from the test function at once, so code at the end of
    // the scope would be skipped, while a destructor still runs. Without the reload, the later
    // tests would find no guide.
    GuideUnloaded() { unloadGuide(); }
    ~GuideUnloaded() { reloadGuide(); }
};

void TestUserGuideDialog::initTestCase()
{
    // QSettings and QStandardPaths build their locations from these two names, so they are set
    // before the first dialog exists.
    QCoreApplication::setOrganizationName(QStringLiteral("Tessaline"));
    QCoreApplication::setApplicationName(QStringLiteral("Kestrune"));
}

// Finds the widgets by object name, which makes "sectionList" and "sectionView" part of what the
// dialog must keep. Renaming either of them there yields a null pointer here.
TestUserGuideDialog::Parts TestUserGuideDialog::partsOf(UserGuideDialog &dialog)
{
    return {dialog.findChild<QListWidget *>(QStringLiteral("sectionList")),
            dialog.findChild<QTextBrowser *>(QStringLiteral("sectionView"))};
}

// Compares the whole title with its case and returns the first match when titles repeat. The
// result -1 is also what QListWidget reports for no current row, and one test uses it to show that
// a heading has no entry.
int TestUserGuideDialog::rowOf(QListWidget *list, const QString &title)
{
    for (int row = 0; row < list->count(); ++row) {
        if (list->item(row)->text() == title)
            return row;
    }
    return -1;
}

// Clicks the first link with this target where the user would: on its text in the viewport.
bool TestUserGuideDialog::clickLink(QTextBrowser *view, const QString &href)
{
    // The point is in viewport coordinates, with (-1, -1) meaning that no such link was found.
    // Asking anchorAt about the same point makes a position beside the link return false here,
    // instead of a click that does nothing.
    const QPoint point = pointOfLink(view, href);
    if (point == QPoint(-1, -1) || view->anchorAt(point) != href)
        return false;
    // A scroll area receives its mouse events on the viewport, so the click goes there and not to
    // the view itself.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, point);
    return true;
}

// The dialog is never shown and no row is chosen here, so the selected first section must be the
// work of the constructor.
void TestUserGuideDialog::guideListsTenSectionsWithTheFirstShown()
{
    UserGuideDialog dialog;
    const auto [list, view] = partsOf(dialog);
    QVERIFY(list && view);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Kestrune User Guide"));

    QStringList titles;
    for (int row = 0; row < list->count(); ++row)
        titles << list->item(row)->text();
    // The order matters beyond this test, because others address sections by index: 1 is Getting
    // Started, 2 Managing Profiles, 4 and 5 the two connection sections, 8 Troubleshooting and 9
    // About & Support.
    const QStringList expected {
            QStringLiteral("Introduction"),       QStringLiteral("Getting Started"),
            QStringLiteral("Managing Profiles"),  QStringLiteral("Organizing Profiles"),
            QStringLiteral("Connecting via SSH"), QStringLiteral("Connecting via RDP"),
            QStringLiteral("Managing Sessions"),  QStringLiteral("Settings & Preferences"),
            QStringLiteral("Troubleshooting"),    QStringLiteral("About & Support")};
    QCOMPARE(titles, expected);
    QCOMPARE(list->currentRow(), 0);
    // Plain text puts a line break between blocks, so the break after the title shows that the
    // heading is a block of its own and not the start of a longer paragraph.
    QVERIFY(view->toPlainText().startsWith(QStringLiteral("Introduction\n")));
    // A leftover "## " would mean that the Markdown source was shown as it is instead of being
    // rendered.
    QVERIFY(!view->toPlainText().contains(QStringLiteral("## ")));
    // The next section's title must be absent, since the view holds one section at a time and not
    // the whole guide scrolled to a place.
    QVERIFY(!view->toPlainText().contains(QStringLiteral("Getting Started")));
}

// Reads the guide twice: as raw bytes to check the line ends as stored, then in text mode to check
// what the splitter makes of it.
void TestUserGuideDialog::guideResourceIsCrLfMarkdown()
{
    QFile raw(QStringLiteral(":/docs/USER_GUIDE.md"));
    QVERIFY(raw.open(QIODevice::ReadOnly));
    const QByteArray bytes = raw.readAll();
    QVERIFY(bytes.startsWith("## Introduction\r\n"));
    // Each "\r\n" contains one "\n", so the counts agree only if no line feed stands alone. Three
    // lines of which one ends in a bare "\n" would give 3 against 2.
    QCOMPARE(bytes.count("\n"), bytes.count("\r\n"));

    // QIODevice::Text turns "\r\n" into "\n" while reading. The carriage returns proved above are
    // therefore gone before the text is split, and none may turn up in a section.
    const QList<GuideSection> sections = splitGuideSections([] {
        QFile text(QStringLiteral(":/docs/USER_GUIDE.md"));
        text.open(QIODevice::ReadOnly | QIODevice::Text);
        return QString::fromUtf8(text.readAll());
    }());
    QCOMPARE(sections.size(), 10);
    for (const GuideSection &section : sections)
        QVERIFY2(!section.markdown.contains(QLatin1Char('\r')), qPrintable(section.title));

    // The two tables sit in the two connection sections.
    const auto tableRows = [](const QString &markdown) {
        // Counts the delimiter row of a two-column table, which occurs once per table. The line
        // breaks on both sides make it match a whole line, and a "\r" before the second one would
        // hide the table.
        return markdown.count(QStringLiteral("\n|---|---|\n"));
    };
    for (int i = 0; i < sections.size(); ++i) {
        // Index 4 is Connecting via SSH and 5 is Connecting via RDP. The other eight sections must
        // have no such table.
        const bool connection = i == 4 || i == 5;
        QCOMPARE(tableRows(sections.at(i).markdown), connection ? 1 : 0);
    }
}

// Checks the guide's wording and links in the Markdown source, without a dialog, so a broken link
// is found even where no other test clicks it.
void TestUserGuideDialog::guideNamesTheProgramAndItsMenuPath()
{
    QFile file(QStringLiteral(":/docs/USER_GUIDE.md"));
    QVERIFY(file.open(QIODevice::ReadOnly | QIODevice::Text));
    const QList<GuideSection> sections = splitGuideSections(QString::fromUtf8(file.readAll()));
    QCOMPARE(sections.size(), 10);

    const auto links = [](const GuideSection &section) {
        QStringList found;
        // Captures what stands between "](" and the next ")", so "[SSH](#connecting-via-ssh)"
        // yields "#connecting-via-ssh". A target that itself contained a closing parenthesis would
        // be cut off there.
        QRegularExpression link(QStringLiteral("\\]\\(([^)]+)\\)"));
        for (auto it = link.globalMatch(section.markdown); it.hasNext();)
            found << it.next().captured(1);
        return found;
    };
    // These are Managing Profiles and Troubleshooting, the two sections from which
    // inGuideLinkSelectsItsTarget clicks its links.
    for (const int index : {2, 8}) {
        const QStringList found = links(sections.at(index));
        QVERIFY2(found.contains(QStringLiteral("#connecting-via-ssh")),
                 qPrintable(sections.at(index).title));
        QVERIFY2(found.contains(QStringLiteral("#connecting-via-rdp")),
                 qPrintable(sections.at(index).title));
    }
    const QStringList web = links(sections.at(9));
    // The exact count also keeps the loop below from passing on an empty list.
    QCOMPARE(web.size(), 2);
    for (const QString &url : web)
        QVERIFY2(url.startsWith(QStringLiteral("https://")), qPrintable(url));
    QVERIFY(sections.at(9).markdown.contains(QStringLiteral("Help → About Kestrune")));
    QVERIFY(sections.at(9).markdown.contains(QStringLiteral("MIT")));

    // Every in-guide link anywhere names an existing section.
    QStringList anchors;
    // All anchors are collected before any link is checked, because a link may point forward to a
    // later section.
    for (const GuideSection &section : sections)
        anchors << section.anchor;
    for (const GuideSection &section : sections) {
        for (const QString &target : links(section)) {
            // A section's anchor is stored without the "#", so mid(1) removes it from the link
            // before the lookup. Web links have no leading "#" and are passed over.
            if (target.startsWith(QLatin1Char('#')))
                QVERIFY2(anchors.contains(target.mid(1)), qPrintable(target));
        }
    }
}

// Each connection section is reached once from an earlier section and once from a later one, so
// both jumping forward and jumping back are covered.
void TestUserGuideDialog::inGuideLinkSelectsItsTarget_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("href");
    QTest::addColumn<QString>("to");
    QTest::newRow("profiles to ssh") << "Managing Profiles"
                                     << "#connecting-via-ssh"
                                     << "Connecting via SSH";
    QTest::newRow("profiles to rdp") << "Managing Profiles"
                                     << "#connecting-via-rdp"
                                     << "Connecting via RDP";
    QTest::newRow("troubleshooting to rdp") << "Troubleshooting"
                                            << "#connecting-via-rdp"
                                            << "Connecting via RDP";
    QTest::newRow("troubleshooting to ssh") << "Troubleshooting"
                                            << "#connecting-via-ssh"
                                            << "Connecting via SSH";
}

void TestUserGuideDialog::inGuideLinkSelectsItsTarget()
{
    QFETCH(QString, from);
    QFETCH(QString, href);
    QFETCH(QString, to);
    UserGuideDialog dialog;
    dialog.show();
    // The click is aimed at a position on the laid-out text, so the window must be on screen
    // before the link is located.
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    const auto [list, view] = partsOf(dialog);
    list->setCurrentRow(rowOf(list, from));
    // Proves the starting point first. A title missing from the list would otherwise show up only
    // as a link that could not be clicked.
    QVERIFY(view->toPlainText().startsWith(from + QLatin1Char('\n')));

    QVERIFY(clickLink(view, href));
    // List and view are checked separately: new text with the old row still selected, or the
    // reverse, would be a failure.
    QCOMPARE(list->currentItem()->text(), to);
    QVERIFY(view->toPlainText().startsWith(to + QLatin1Char('\n')));
    QVERIFY(dialog.isVisible());
}

void TestUserGuideDialog::linkToNoSectionIsIgnored_data()
{
    QTest::addColumn<QUrl>("url");
    QTest::newRow("unknown fragment") << QUrl(QStringLiteral("#no-such-section"));
    // Differs from the empty link below: this URL has a fragment that is empty, while QUrl() has
    // no fragment at all.
    QTest::newRow("empty fragment") << QUrl(QStringLiteral("#"));
    QTest::newRow("empty link") << QUrl();
    // Without the "#" the name is parsed as a path and the fragment stays empty, so it must not be
    // taken for an anchor although its text equals one.
    QTest::newRow("relative path") << QUrl(QStringLiteral("connecting-via-ssh"));
    // Anchors are in lower case and are compared with their case, so this spelling names no
    // section.
    QTest::newRow("fragment in other case") << QUrl(QStringLiteral("#Connecting-Via-SSH"));
    // This one does name a section, but the one at row 1 that the test has already selected, so
    // again nothing may change.
    QTest::newRow("the section shown") << QUrl(QStringLiteral("#getting-started"));
}

void TestUserGuideDialog::linkToNoSectionIsIgnored()
{
    QFETCH(QUrl, url);
    UserGuideDialog dialog;
    const auto [list, view] = partsOf(dialog);
    list->setCurrentRow(1);
    const QString shown = view->toPlainText();

    // Emitting the signal reaches the dialog without a link in the text. That allows targets the
    // guide does not contain, such as "#no-such-section", and needs no visible window.
    Q_EMIT view->anchorClicked(url);
    QCOMPARE(list->currentRow(), 1);
    QCOMPARE(view->toPlainText(), shown);
}

void TestUserGuideDialog::webLinkGoesToTheBrowser()
{
    UrlCatcher browser;
    // The handler covers the https scheme for the whole process, so the click ends in the catcher
    // and no real browser starts.
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &browser, "open");
    UserGuideDialog dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    const auto [list, view] = partsOf(dialog);
    const int row = rowOf(list, QStringLiteral("About & Support"));
    list->setCurrentRow(row);
    const QString shown = view->toPlainText();

    const QString issues = QStringLiteral("https://github.com/tessaline/kestrune/issues");
    // The result is stored and checked only after the handler is removed, since a failed check
    // here would return with the handler still registered.
    const bool clicked = clickLink(view, issues);
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    QVERIFY(clicked);
    // Equality with a one-element list means opened once, and with the address unchanged.
    QCOMPARE(browser.urls, QList<QUrl> {QUrl(issues)});
    QVERIFY(dialog.isVisible());
    QCOMPARE(list->currentRow(), row);
    // A view that followed the link itself would have replaced its text.
    QCOMPARE(view->toPlainText(), shown);
}

// The rows spell out the rule: letters and digits are kept in lower case, a run of anything else
// between them becomes one hyphen, and runs at either end vanish. In "C++ / Qt -- notes" the runs
// "++ / " and " -- " each shrink to one hyphen, giving "c-qt-notes".
void TestUserGuideDialog::anchorOfTitle_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("anchor");
    QTest::newRow("words") << "Connecting via SSH"
                           << "connecting-via-ssh";
    QTest::newRow("symbol between words") << "Settings & Preferences"
                                          << "settings-preferences";
    QTest::newRow("run of symbols") << "C++ / Qt -- notes"
                                    << "c-qt-notes";
    QTest::newRow("leading punctuation") << "...and more"
                                         << "and-more";
    QTest::newRow("trailing punctuation") << "Done!?"
                                          << "done";
    QTest::newRow("digits") << "Step 2 of 10"
                            << "step-2-of-10";
    // The underscore counts as a separator here, although a regular expression's \w would accept
    // it as part of a word.
    QTest::newRow("hyphen and underscore") << "known_hosts-file"
                                           << "known-hosts-file";
    QTest::newRow("unicode letters") << "Über Straße"
                                     << "über-straße";
    // Such a letter takes two UTF-16 units in a QString. Code that tested one QChar at a time
    // would see two surrogates instead of a letter and drop them.
    QTest::newRow("letter outside the BMP")
            << QString::fromUtf8("\xF0\x90\x90\x80x") << QString::fromUtf8("\xF0\x90\x90\xA8x");
    // With no letter or digit the anchor is empty, which equals the fragment of a bare "#" link.
    QTest::newRow("only symbols") << "& -- !"
                                  << "";
    QTest::newRow("empty") << ""
                           << "";
}

void TestUserGuideDialog::anchorOfTitle()
{
    QFETCH(QString, title);
    QFETCH(QString, anchor);
    QCOMPARE(guideAnchor(title), anchor);
}

// Only a line that begins with "## " in its first column opens a section. Deeper headings,
// "##NoBlank" and the indented line therefore stay in section One.
void TestUserGuideDialog::splittingKeepsDeeperHeadingsInTheirSection()
{
    const QString text = QStringLiteral("preamble\n"
                                        "## One\n"
                                        "### Sub\n"
                                        "#### Deeper\n"
                                        "##NoBlank\n"
                                        " ## indented\n"
                                        "\n"
                                        "## Two  \n"
                                        "last");
    const QList<GuideSection> sections = splitGuideSections(text);
    // Two sections and not three: the text before the first heading belongs to none and is
    // dropped.
    QCOMPARE(sections.size(), 2);
    QCOMPARE(sections.at(0).title, QStringLiteral("One"));
    // The line break just before "## Two" goes to neither section. The blank line above that
    // heading leaves one "\n" at the end of this text.
    QCOMPARE(sections.at(0).markdown,
             QStringLiteral("## One\n### Sub\n#### Deeper\n##NoBlank\n ## indented\n"));
    QCOMPARE(sections.at(1).title, QStringLiteral("Two"));
    QCOMPARE(sections.at(1).anchor, QStringLiteral("two"));
    // The blanks after "Two" are trimmed from the title but stay in the Markdown, and a last line
    // without a line break is kept.
    QCOMPARE(sections.at(1).markdown, QStringLiteral("## Two  \nlast"));
}

void TestUserGuideDialog::levelThreeHeadingRendersInsideItsSection()
{
    UserGuideDialog dialog;
    const auto [list, view] = partsOf(dialog);
    // A level-three heading has no entry of its own in the list, so rowOf must find nothing.
    QCOMPARE(rowOf(list, QStringLiteral("Folders")), -1);
    list->setCurrentRow(rowOf(list, QStringLiteral("Organizing Profiles")));

    QMap<QString, int> headings;
    for (QTextBlock block = view->document()->begin(); block.isValid(); block = block.next()) {
        // Ordinary paragraphs have heading level 0, so the map receives headings only, keyed by
        // their text.
        if (block.blockFormat().headingLevel() > 0)
            headings.insert(block.text(), block.blockFormat().headingLevel());
    }
    // For a missing key value() returns 0, so a heading that was not rendered fails these
    // comparisons just as one of the wrong level does.
    QCOMPARE(headings.value(QStringLiteral("Organizing Profiles")), 2);
    QCOMPARE(headings.value(QStringLiteral("Folders")), 3);
    QCOMPARE(headings.value(QStringLiteral("Tags")), 3);
}

void TestUserGuideDialog::fixtureGuideFollowsTheHeadingRules()
{
    // The optional lets the dialog be built inside the inner scope and used after it. By then the
    // fixture is gone and the real guide is back, so what the checks see was read during
    // construction.
    std::optional<UserGuideDialog> loaded;
    {
        const GuideUnloaded unloaded;
        // The compiled-in guide is unloaded first, so the contents checked below can only come
        // from the fixture.
        QVERIFY(QResource::registerResource(QStringLiteral(FIXTURE_GUIDE_RCC)));
        loaded.emplace();
        // Qt returns true here only when nothing refers to the resource any more, so this also
        // shows that the dialog keeps no part of the file open.
        QVERIFY(QResource::unregisterResource(QStringLiteral(FIXTURE_GUIDE_RCC)));
    }
    UserGuideDialog &dialog = *loaded;

    const auto [list, view] = partsOf(dialog);
    // The repeated title counts as a section of its own and is not merged with the first.
    QCOMPARE(list->count(), 3);
    QCOMPARE(list->item(0)->text(), QStringLiteral("First & Foremost"));
    QCOMPARE(list->item(1)->text(), QStringLiteral("Second"));
    QCOMPARE(list->item(2)->text(), QStringLiteral("First & Foremost"));
    const QString first = view->toPlainText();
    QVERIFY(first.contains(QStringLiteral("A subheading")));
    QVERIFY(first.contains(QStringLiteral("NoBlank stays")));
    QVERIFY(!first.contains(QStringLiteral("before any heading")));
    QVERIFY(!first.contains(QStringLiteral("orphan")));

    // A duplicate title's anchor leads to the first section that has it.
    list->setCurrentRow(2);
    // Row 2 has this same anchor, so the jump to row 0 shows that the current section gets no
    // preference in the lookup.
    Q_EMIT view->anchorClicked(QUrl(QStringLiteral("#first-foremost")));
    QCOMPARE(list->currentRow(), 0);
    QCOMPARE(view->toPlainText(), first);
}

void TestUserGuideDialog::missingGuideLeavesTheDialogEmpty()
{
    std::optional<UserGuideDialog> loaded;
    {
        const GuideUnloaded unloaded;
        // Construction must succeed without a guide. The real one is back right after this scope,
        // so the empty list below also shows that the dialog does not load it later.
        loaded.emplace();
    }
    UserGuideDialog &dialog = *loaded;
    const auto [list, view] = partsOf(dialog);
    QCOMPARE(list->count(), 0);
    QCOMPARE(list->currentRow(), -1);
    QVERIFY(view->document()->isEmpty());

    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    auto *buttons = dialog.findChild<QDialogButtonBox *>();
    QVERIFY(buttons);
    // An empty dialog must still be one the user can close, so the button is really clicked, which
    // requires the window to be shown.
    QTest::mouseClick(buttons->button(QDialogButtonBox::Close), Qt::LeftButton);
    // Rejected is 0, which is also the result of a dialog that was never finished. It is the
    // visibility check below that shows the click closed it.
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    QVERIFY(!dialog.isVisible());
}

// Widgets need a QApplication, which this macro creates before it runs the tests.
QTEST_MAIN(TestUserGuideDialog)
#include "tst_userguidedialog.moc"
