/*
 * Drives a real ProfilesWindow against a database on disk and the application's QSettings, and
 * checks what the user would see. Tests mostly seed the store, build the window, change a filter,
 * sort or view control found by object name, and compare the tree flattened by treeLines().
 * Changing such a control lists again at once, so results are read back without waiting. Store and
 * settings are shared by the tests, so init() wipes both beforehand. Where a dialog is expected, a
 * ModalAnswerer is armed before the action that opens it, and waitUntilAnswered() follows.
 */
#include "ModalAnswerer.h"
#include "ProfileTreeItems.h"
#include "ProfilesTestSupport.h"
#include "ProfilesWindow.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTextDocument>

using namespace ProfilesTestSupport;

// Qt Test runs the private slots in declaration order. A slot ending in _data fills the table for
// its namesake, which then runs once per row and reads its values with QFETCH or QTEST. The
// helpers below sit in a plain private section so that they are not taken for tests.
class TestProfilesView : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void firstStartIsEmpty();
    void firstStartShowsWhatToDo_data();
    void firstStartShowsWhatToDo();
    void protocolsHaveTheirOwnIcons();
    void lastUsedColumnSorts();
    void tagFilterFitsItsTags();
    void listView_data();
    void listView();
    void folderView_data();
    void folderView();
    void itemKindsAndFolderOfItem();
    void protocolAndTagFilterTogether();
    void searchShowsTheLetterBeforeTheList();
    void tagFilterFallsBackToAll();
    void tagsFoldLetterCase_data();
    void tagsFoldLetterCase();
    void viewSettingsSurviveRestart();
    void restoredSettings_data();
    void restoredSettings();
    void toolTips_data();
    void toolTips();
    void markupShownLiterally();
    void placeholdersShownLiterally();
    void directionControlsShownVisibly();
    void brokenDatabase();
    void failedListing();

private:
    static void seedFixture();
    // Looks a child up by type and object name, so renaming a control in the window breaks the
    // tests here. QVERIFY cannot be used, as it expands to a bare return and this function returns
    // a value; qFatal ends the run instead, and callers may use the pointer unchecked.
    template<typename T>
    static T *control(ProfilesWindow &window, const char *name)
    {
        T *widget = window.findChild<T *>(QLatin1String(name));
        if (!widget)
            qFatal("no control %s", name);
        return widget;
    }
    static QTreeWidget *tree(ProfilesWindow &window)
    {
        return control<QTreeWidget>(window, "profileTree");
    }
    // Returns the entries in display order, including the "All" entry that the filter combos carry
    // at index 0.
    static QStringList items(QComboBox *combo)
    {
        QStringList texts;
        for (int i = 0; i < combo->count(); ++i)
            texts << combo->itemText(i);
        return texts;
    }
};

// Runs once, ahead of the first init(). The default-constructed QSettings used there and in the
// tests takes its location from the application's organization and application names, so the
// identity has to be in place first.
void TestProfilesView::initTestCase()
{
    setIdentity();
}

// Runs before each test and, for data-driven ones, before each row, so a row never sees filters or
// profiles left by the row before it. With both wiped, a window built next behaves as on a first
// start.
void TestProfilesView::init()
{
    QSettings().clear();
    removeDatabase();
}

// Runs after a failed test too. brokenDatabase() leaves a directory at the database path, which
// must be gone before another test can seed. The settings stay until the next init() clears them.
void TestProfilesView::cleanup()
{
    removeDatabase();
}

// Five profiles and four stored folders, chosen for their edge cases. "Prod" and "prod" differ
// only in case, as do the tags "web" and "Web". "Prod/Web/eu" and "prod" are used by profiles but
// not stored as folders. "Archive" is empty, and "Webservers" is empty but contains "web" in its
// name. Changing a name, host or tag here shifts the expected lists of many tests.
void TestProfilesView::seedFixture()
{
    Profile gateway = makeProfile(QStringLiteral("Win Gateway"), QStringLiteral("gw.example"),
                                  QStringLiteral("RDP"), QStringLiteral("prod"),
                                  QStringLiteral("Web, win"), QStringLiteral("alice"));
    // The domain is set on its own because makeProfile() is not given one; it shows up in the tool
    // tip as CORP\alice.
    gateway.domain = QStringLiteral("CORP");
    seed({makeProfile(QStringLiteral("web-eu"), QStringLiteral("web.eu.example"),
                      QStringLiteral("SSH"), QStringLiteral("Prod/Web/eu"),
                      QStringLiteral("web, prod")),
          makeProfile(QStringLiteral("db-main"), QStringLiteral("db.example"),
                      QStringLiteral("SSH"), QStringLiteral("Prod"), QStringLiteral("db")),
          gateway,
          makeProfile(QStringLiteral("kiosk"), QStringLiteral("kiosk.example"),
                      QStringLiteral("VNC"), QString(), QString(), QString()),
          makeProfile(QStringLiteral("Rdp Lab"), QStringLiteral("lab.example"),
                      QStringLiteral("RDP"), QString(), QStringLiteral("lab"))},
         {QStringLiteral("Prod"), QStringLiteral("Prod/Web"), QStringLiteral("Archive"),
          QStringLiteral("Webservers")});
}

// Pins the defaults a user meets with neither settings nor database. The last check matters
// because setting up the controls can fire their change signals: if those were saved, merely
// opening the window would turn defaults into stored choices.
void TestProfilesView::firstStartIsEmpty()
{
    ProfilesWindow window;
    QCOMPARE(tree(window)->topLevelItemCount(), 0);
    QCOMPARE(tree(window)->columnCount(), 5);
    QCOMPARE(tree(window)->headerItem()->text(2), QStringLiteral("Server"));
    QCOMPARE(items(control<QComboBox>(window, "tagFilterCombo")), QStringList {"All"});
    QCOMPARE(control<QComboBox>(window, "viewModeCombo")->currentText(), QStringLiteral("List"));
    QCOMPARE(control<QComboBox>(window, "sortCombo")->currentText(), QStringLiteral("Name"));
    QCOMPARE(control<QComboBox>(window, "protocolFilterCombo")->currentText(),
             QStringLiteral("All"));
    QCOMPARE(control<QLineEdit>(window, "searchEdit")->placeholderText(),
             QStringLiteral("Filter by name, host, folder, or tags..."));
    // Restoring writes nothing.
    QVERIFY(QSettings().allKeys().isEmpty());
}

// Pairs the object name of a hint button with the start of the title of the dialog it must open.
void TestProfilesView::firstStartShowsWhatToDo_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("opens");
    QTest::newRow("new profile") << "hintNewProfile"
                                 << "New Profile";
    QTest::newRow("ssh configuration") << "hintImportSshConfig"
                                       << "Import from SSH Configuration";
    QTest::newRow("rdp files") << "hintImportRdp"
                               << "Import from RDP Files";
    QTest::newRow("json") << "hintImportJson"
                          << "Import Profiles";
}

// An empty first start says what to do first; the hint goes with the first profile, and an
// empty search result is still the list.
void TestProfilesView::firstStartShowsWhatToDo()
{
    QFETCH(QString, button);
    QFETCH(QString, opens);
    ProfilesWindow window;
    // isVisible() is true only for a widget whose window is shown, so the hint and tree checks
    // below need a window really on screen.
    window.resize(900, 500);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto *hint = control<QWidget>(window, "emptyProfilesHint");
    QVERIFY(hint->isVisible());
    QVERIFY(!tree(window)->isVisible());

    // Armed before the click, because a modal dialog can keep control in its own event loop until
    // it is closed. The callback notes the title and then closes the dialog; the checks follow
    // outside it, where a failure ends the test.
    ModalAnswerer answerer;
    QString title;
    answerer.answer([&title](QWidget *widget) {
        title = widget->windowTitle();
        widget->close();
    });
    control<QPushButton>(window, qPrintable(button))->click();
    QVERIFY(answerer.waitUntilAnswered());
    QVERIFY2(title.startsWith(opens), qPrintable(title));

    // A line edit has focus only while its window is the active one, and the dialog just closed
    // may have taken activation away. Without this the focus check below could fail for no fault
    // of the button.
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    control<QPushButton>(window, "hintQuickConnect")->click();
    QTRY_VERIFY(control<QLineEdit>(window, "quickConnectEdit")->hasFocus());

    // The profile is stored behind the open window's back. The window learns of it when the search
    // text changes and the list is read again.
    seed({makeProfile(QStringLiteral("web"), QStringLiteral("web.example"),
                      QStringLiteral("SSH"))});
    // Matches no profile although the store now holds one. The tree must stay up with no rows,
    // which shows that the hint depends on what is stored and not on what the search leaves.
    control<QLineEdit>(window, "searchEdit")->setText(QStringLiteral("nothing-matches"));
    QVERIFY(tree(window)->isVisible());
    QVERIFY(!hint->isVisible());
    control<QLineEdit>(window, "searchEdit")->clear();
    QCOMPARE(tree(window)->topLevelItemCount(), 1);
    QVERIFY(!hint->isVisible());
}

// The names start with a to d so that the default name order puts two SSH rows first, then RDP,
// then VNC. Equal icons are expected for rows 0 and 1, different ones for each pair of protocols.
void TestProfilesView::protocolsHaveTheirOwnIcons()
{
    seed({makeProfile(QStringLiteral("a-ssh"), QStringLiteral("a.example"), QStringLiteral("SSH")),
          makeProfile(QStringLiteral("b-ssh"), QStringLiteral("b.example"), QStringLiteral("SSH")),
          makeProfile(QStringLiteral("c-rdp"), QStringLiteral("c.example"), QStringLiteral("RDP")),
          makeProfile(QStringLiteral("d-vnc"), QStringLiteral("d.example"),
                      QStringLiteral("VNC"))});
    ProfilesWindow window;
    QCOMPARE(tree(window)->topLevelItemCount(), 4);
    // QIcon has no comparison of its own, so the icons are rendered at one fixed size and compared
    // as images.
    const auto pixels = [&](int row) {
        return tree(window)->topLevelItem(row)->icon(0).pixmap(16, 16).toImage();
    };
    // Two null images compare equal, so without this check missing icons would pass the comparison
    // of rows 0 and 1.
    QVERIFY(!pixels(0).isNull());
    QCOMPARE(pixels(0), pixels(1));
    QVERIFY(pixels(0) != pixels(2));
    QVERIFY(pixels(2) != pixels(3));
    QVERIFY(pixels(0) != pixels(3));
}

// Connects gamma first and beta later and leaves alpha unused. Newest first then gives beta,
// gamma, alpha, an order that neither the names nor the unused row could produce by chance.
void TestProfilesView::lastUsedColumnSorts()
{
    // seed() hands back the stored profiles by name, needed here because noteConnection() takes
    // the id.
    const QHash<QString, Profile> stored = seed(
            {makeProfile(QStringLiteral("alpha"), QStringLiteral("a"), QStringLiteral("SSH")),
             makeProfile(QStringLiteral("beta"), QStringLiteral("b"), QStringLiteral("SSH")),
             makeProfile(QStringLiteral("gamma"), QStringLiteral("g"), QStringLiteral("SSH"))});
    {
        ProfileRepository repository(QStringLiteral("test_recent"));
        QVERIFY(repository.noteConnection(stored.value(QStringLiteral("gamma")).id));
        // Puts a few milliseconds between the two connections so that the times noted for them can
        // differ.
        QTest::qWait(5);
        QVERIFY(repository.noteConnection(stored.value(QStringLiteral("beta")).id));
    }
    ProfilesWindow window;
    QCOMPARE(tree(window)->headerItem()->text(ProfileTreeItems::LastUsedColumn),
             QStringLiteral("Last Used"));
    // Reads one column from top to bottom; column 0 gives the row order, the last-used column
    // gives the shown times.
    const auto column = [&](int column) {
        QStringList texts;
        for (int row = 0; row < tree(window)->topLevelItemCount(); ++row)
            texts << tree(window)->topLevelItem(row)->text(column);
        return texts;
    };
    QCOMPARE(column(0), QStringList({"alpha", "beta", "gamma"}));
    // Still in name order here: row 0 is alpha, which was not connected and so shows no time, and
    // row 1 is beta, which was.
    QVERIFY(column(ProfileTreeItems::LastUsedColumn).at(0).isEmpty());
    QVERIFY(!column(ProfileTreeItems::LastUsedColumn).at(1).isEmpty());

    // Emits the header's signal directly, which spares the test from working out mouse positions.
    // The sort combo must follow the header, so that the two ways of sorting agree.
    tree(window)->header()->sectionClicked(ProfileTreeItems::LastUsedColumn);
    QCOMPARE(control<QComboBox>(window, "sortCombo")->currentText(), QStringLiteral("Last Used"));
    QCOMPARE(column(0), QStringList({"beta", "gamma", "alpha"}));
    tree(window)->header()->sectionClicked(0);
    QCOMPARE(column(0), QStringList({"alpha", "beta", "gamma"}));
}

// The combo learns its tags from the store, so its width has to suit entries that depend on the
// data. A wide window is used so that lack of room is not what limits the combo.
void TestProfilesView::tagFilterFitsItsTags()
{
    seed({makeProfile(QStringLiteral("w"), QStringLiteral("w.example"), QStringLiteral("RDP"),
                      QString(), QStringLiteral("windows, lin"))});
    ProfilesWindow window;
    window.resize(1200, 400);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto *tags = control<QComboBox>(window, "tagFilterCombo");
    // Greater than 0 rules out both -1, meaning not found, and index 0, which belongs to "All".
    QVERIFY(tags->findText(QStringLiteral("windows")) > 0);
    // Retried because a layout may settle only after further events. The first check covers the
    // bare text; the second also covers the frame and arrow around it.
    QTRY_VERIFY(tags->width() >= tags->fontMetrics().horizontalAdvance(QStringLiteral("windows")));
    QTRY_VERIFY(tags->width() >= tags->minimumSizeHint().width());
}

void TestProfilesView::listView_data()
{
    QTest::addColumn<QString>("sort");
    QTest::addColumn<QString>("search");
    QTest::addColumn<QStringList>("lines");

    // Letter case is ignored: a case-sensitive sort would put "Rdp Lab" and "Win Gateway" ahead of
    // "db-main".
    QTest::newRow("by name") << "Name"
                             << ""
                             << QStringList {"db-main", "kiosk", "Rdp Lab", "web-eu",
                                             "Win Gateway"};
    // Sorted by host, not by name: db.example, gw.example, kiosk.example, lab.example,
    // web.eu.example.
    QTest::newRow("by host") << "Host"
                             << ""
                             << QStringList {"db-main", "Win Gateway", "kiosk", "Rdp Lab",
                                             "web-eu"};
    // RDP, SSH, VNC, and by name within a protocol, so "Rdp Lab" precedes "Win Gateway" and
    // "db-main" precedes "web-eu".
    QTest::newRow("by protocol") << "Protocol"
                                 << ""
                                 << QStringList {"Rdp Lab", "Win Gateway", "db-main", "web-eu",
                                                 "kiosk"};
    // The spaces around the word are trimmed and its case is ignored. "db-main" and "Win Gateway"
    // match through their folders Prod and prod, "web-eu" through both its folder and its tag.
    QTest::newRow("search matches folder and tags")
            << "Name"
            << " PROD " << QStringList {"db-main", "web-eu", "Win Gateway"};
}

void TestProfilesView::listView()
{
    QFETCH(QString, sort);
    QFETCH(QString, search);
    seedFixture();
    ProfilesWindow window;
    control<QComboBox>(window, "sortCombo")->setCurrentText(sort);
    control<QLineEdit>(window, "searchEdit")->setText(search);
    QTEST(treeLines(tree(window)), "lines");

    // "Win Gateway" is in the expected lines of every row, so its columns can be checked whatever
    // the sort or search. The host column carries the port as well.
    QTreeWidgetItem *gateway = findItem(tree(window), QStringLiteral("Win Gateway"));
    QVERIFY(gateway);
    QCOMPARE(gateway->text(1), QStringLiteral("RDP"));
    QCOMPARE(gateway->text(2), QStringLiteral("gw.example:3389"));
    QCOMPARE(gateway->text(3), QStringLiteral("Web, win"));
    // The flat list shows no folders to drop a profile on, so dragging is off here; folderView()
    // checks the opposite.
    QVERIFY(!tree(window)->dragEnabled());
    QCOMPARE(tree(window)->dragDropMode(), QAbstractItemView::NoDragDrop);
}

// treeLines() indents by two spaces per level. Stored folders come ahead of profiles, and a folder
// that only a profile names appears when that profile is placed. That is why "prod" stands after
// "Rdp Lab": it comes with "Win Gateway", the last profile by name.
void TestProfilesView::folderView_data()
{
    QTest::addColumn<QString>("search");
    QTest::addColumn<QStringList>("lines");

    QTest::newRow("everything") << "" << QStringList {"Archive",    "Prod",         "  Web",
                                                      "    eu",     "      web-eu", "  db-main",
                                                      "Webservers", "kiosk",        "Rdp Lab",
                                                      "prod",       "  Win Gateway"};
    // Archive holds nothing that matches; Webservers matches by its own path.
    QTest::newRow("search hides folders")
            << "web" << QStringList {"Prod",       "  Web", "    eu",       "      web-eu",
                                     "Webservers", "prod",  "  Win Gateway"};
}

// Sets the search before switching to folders, so the switch itself must build the tree with the
// search already applied.
void TestProfilesView::folderView()
{
    QFETCH(QString, search);
    seedFixture();
    ProfilesWindow window;
    control<QLineEdit>(window, "searchEdit")->setText(search);
    control<QComboBox>(window, "viewModeCombo")->setCurrentText(QStringLiteral("Folders"));
    QTEST(treeLines(tree(window)), "lines");

    // "eu" is present in both rows. The item text is just the last part of the path, so the full
    // path is read from the item's data; the folder is shown although the store has no entry for
    // it.
    QTreeWidgetItem *eu = findItem(tree(window), QStringLiteral("eu"));
    QVERIFY(eu);
    QVERIFY(eu->isExpanded());
    QCOMPARE(eu->data(0, ProfileTreeItems::FolderPathRole).toString(),
             QStringLiteral("Prod/Web/eu"));
    QVERIFY(!storedFolders().contains(QStringLiteral("Prod/Web/eu")));
    QVERIFY(tree(window)->dragEnabled());
    QCOMPARE(tree(window)->dragDropMode(), QAbstractItemView::InternalMove);
    // In an item view the viewport receives the drop events, so it has to accept them as well.
    QVERIFY(tree(window)->viewport()->acceptDrops());
}

// Profiles can be dragged but not dropped on, folders the reverse. A folder item carries no
// profile id, which is what tells the two kinds apart.
void TestProfilesView::itemKindsAndFolderOfItem()
{
    seedFixture();
    ProfilesWindow window;
    control<QComboBox>(window, "viewModeCombo")->setCurrentText(QStringLiteral("Folders"));

    QTreeWidgetItem *profile = findItem(tree(window), QStringLiteral("web-eu"));
    QTreeWidgetItem *folder = findItem(tree(window), QStringLiteral("Web"));
    QVERIFY(profile && folder);
    QVERIFY(profile->flags() & Qt::ItemIsDragEnabled);
    QVERIFY(!(profile->flags() & Qt::ItemIsDropEnabled));
    QVERIFY(folder->flags() & Qt::ItemIsDropEnabled);
    QVERIFY(!(folder->flags() & Qt::ItemIsDragEnabled));
    QVERIFY(!folder->data(0, ProfileTreeItems::ProfileIdRole).isValid());

    // No item means the top level, given as an empty path. A profile answers with the folder it
    // lies in, a folder with its own path.
    QCOMPARE(window.folderPathForItem(nullptr), QString());
    QCOMPARE(window.folderPathForItem(profile), QStringLiteral("Prod/Web/eu"));
    QCOMPARE(window.folderPathForItem(folder), QStringLiteral("Prod/Web"));

    // With a folder current there is no selected profile, so callers of selectedProfile() must
    // test the result before using it.
    tree(window)->setCurrentItem(folder);
    QVERIFY(!window.selectedProfile());
    tree(window)->setCurrentItem(profile);
    QCOMPARE(window.currentTreeItem(), profile);
    QCOMPARE(window.selectedProfile()->name, QStringLiteral("web-eu"));
}

// "Web" and "web" share one entry, spelled as in "web-eu", which comes before "Win Gateway" by
// name. The two RDP profiles carry just lab, Web and win, so a tag list built after the protocol
// filter would lose db and prod.
void TestProfilesView::protocolAndTagFilterTogether()
{
    seedFixture();
    ProfilesWindow window;
    auto *tags = control<QComboBox>(window, "tagFilterCombo");
    QCOMPARE(items(tags), (QStringList {"All", "db", "lab", "prod", "web", "win"}));

    control<QComboBox>(window, "protocolFilterCombo")->setCurrentText(QStringLiteral("RDP"));
    QCOMPARE(treeLines(tree(window)), (QStringList {"Rdp Lab", "Win Gateway"}));
    // The tag list comes from the store's answer, before the protocol filter.
    QCOMPARE(items(tags), (QStringList {"All", "db", "lab", "prod", "web", "win"}));
    tags->setCurrentText(QStringLiteral("web"));
    QCOMPARE(treeLines(tree(window)), QStringList {"Win Gateway"});
    QCOMPARE(tags->currentText(), QStringLiteral("web"));

    // Unlike a search, the protocol and tag filters keep stored folders that end up empty. "eu" is
    // absent because it is not stored and its one profile is SSH; "prod" is there because "Win
    // Gateway" passes both filters.
    control<QComboBox>(window, "viewModeCombo")->setCurrentText(QStringLiteral("Folders"));
    QCOMPARE(treeLines(tree(window)),
             (QStringList {"Archive", "Prod", "  Web", "Webservers", "prod", "  Win Gateway"}));
}

// Rebuilding the list takes longer than a frame at many profiles: the typed letter must not
// wait for it.
void TestProfilesView::searchShowsTheLetterBeforeTheList()
{
    seedFixture();
    ProfilesWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto *search = control<QLineEdit>(window, "searchEdit");
    search->setFocus();
    QTRY_VERIFY(search->hasFocus());

    // Remembers the text the field held at its latest paint event, that is, what the user can
    // already see. The filter returns false so that the field still paints itself.
    struct PaintedText : QObject
    {
        QLineEdit *field = nullptr;
        QString text;
        bool eventFilter(QObject *, QEvent *event) override
        {
            if (event->type() == QEvent::Paint)
                text = field->text();
            return false;
        }
    } painted;
    painted.field = search;
    search->installEventFilter(&painted);
    QStringList shownWhenListing;
    // A reset of the model marks the start of a rebuild, and the text painted by then is noted.
    // Passing painted as context ends the connection when it is destroyed, which happens before
    // the window declared above it goes.
    connect(tree(window)->model(), &QAbstractItemModel::modelAboutToBeReset, &painted,
            [&] { shownWhenListing << painted.text; });

    // Were the list rebuilt before the repaint, the notes would lag one key behind: empty for the
    // first key and "b" for the second. Two entries also mean one rebuild per key.
    QTest::keyClick(search, Qt::Key_B);
    QTest::keyClick(search, Qt::Key_Backspace);
    QCOMPARE(shownWhenListing, (QStringList {QStringLiteral("b"), QString()}));
}

// The search leaves just "Rdp Lab", so the tag "db" is no longer on offer. Keeping it as the
// filter would show an empty list with no visible reason, so the combo returns to "All".
void TestProfilesView::tagFilterFallsBackToAll()
{
    seedFixture();
    ProfilesWindow window;
    auto *tags = control<QComboBox>(window, "tagFilterCombo");
    tags->setCurrentText(QStringLiteral("db"));
    QCOMPARE(treeLines(tree(window)), QStringList {"db-main"});

    control<QLineEdit>(window, "searchEdit")->setText(QStringLiteral("lab"));
    QCOMPARE(tags->currentText(), QStringLiteral("All"));
    QCOMPARE(items(tags), (QStringList {"All", "lab"}));
    QCOMPARE(treeLines(tree(window)), QStringList {"Rdp Lab"});
    // The fallback is not saved: the setting still holds the tag the user picked.
    QCOMPARE(QSettings().value(QStringLiteral("profiles/tagFilter")).toString(),
             QStringLiteral("db"));
}

void TestProfilesView::tagsFoldLetterCase_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");

    QTest::newRow("ASCII") << "Web"
                           << "wEB";
    // Capital and small a-umlaut are one letter in two cases. Folding just A to Z would keep them
    // apart and list the tag twice.
    QTest::newRow("non-ASCII") << QStringLiteral("\u00c4rzte") << QStringLiteral("\u00e4RZTE");
}

// The first profile's tags have stray spaces, as in "  Web , db", which must be trimmed. The third
// has no tags and must drop out once the filter is set.
void TestProfilesView::tagsFoldLetterCase()
{
    QFETCH(QString, first);
    QFETCH(QString, second);
    seed({makeProfile(QStringLiteral("a"), QStringLiteral("a.example"), QStringLiteral("SSH"),
                      QString(), QStringLiteral("  %1 , db").arg(first)),
          makeProfile(QStringLiteral("b"), QStringLiteral("b.example"), QStringLiteral("SSH"),
                      QString(), second),
          makeProfile(QStringLiteral("c"), QStringLiteral("c.example"), QStringLiteral("SSH"))});
    ProfilesWindow window;
    auto *tags = control<QComboBox>(window, "tagFilterCombo");
    // The first form met wins; the filter matches every form.
    QCOMPARE(items(tags), (QStringList {"All", "db", first}));
    // Index 0 is "All", 1 is "db" and 2 is the folded tag.
    tags->setCurrentIndex(2);
    QCOMPARE(treeLines(tree(window)), (QStringList {"a", "b"}));
}

// The inner scope destroys the first window before the second is built, which stands for a
// restart. The search comes last and "gw" still matches "Win Gateway", so the tag "win" stays on
// offer and does not fall back to "All".
void TestProfilesView::viewSettingsSurviveRestart()
{
    seedFixture();
    {
        ProfilesWindow window;
        control<QComboBox>(window, "viewModeCombo")->setCurrentText(QStringLiteral("Folders"));
        control<QComboBox>(window, "sortCombo")->setCurrentText(QStringLiteral("Host"));
        control<QComboBox>(window, "protocolFilterCombo")->setCurrentText(QStringLiteral("RDP"));
        control<QComboBox>(window, "tagFilterCombo")->setCurrentText(QStringLiteral("win"));
        control<QLineEdit>(window, "searchEdit")->setText(QStringLiteral("gw"));
    }
    QSettings settings;
    QCOMPARE(settings.value(QStringLiteral("profiles/searchText")).toString(),
             QStringLiteral("gw"));
    QCOMPARE(settings.value(QStringLiteral("profiles/viewMode")).toString(),
             QStringLiteral("Folders"));
    // The sort order is stored as a number, unlike the view mode and the filters, which are stored
    // as text. Here 2 is Host; restoredSettings_data() pairs 1 with Protocol. Changing the
    // numbering would alter the meaning of settings already saved.
    QCOMPARE(settings.value(QStringLiteral("profiles/sortOrder")).toInt(), 2);
    QCOMPARE(settings.value(QStringLiteral("profiles/protocolFilter")).toString(),
             QStringLiteral("RDP"));
    QCOMPARE(settings.value(QStringLiteral("profiles/tagFilter")).toString(),
             QStringLiteral("win"));

    ProfilesWindow window;
    QCOMPARE(control<QLineEdit>(window, "searchEdit")->text(), QStringLiteral("gw"));
    QCOMPARE(control<QComboBox>(window, "viewModeCombo")->currentText(), QStringLiteral("Folders"));
    QCOMPARE(control<QComboBox>(window, "sortCombo")->currentText(), QStringLiteral("Host"));
    QCOMPARE(control<QComboBox>(window, "protocolFilterCombo")->currentText(),
             QStringLiteral("RDP"));
    QCOMPARE(control<QComboBox>(window, "tagFilterCombo")->currentText(), QStringLiteral("win"));
    QCOMPARE(treeLines(tree(window)), (QStringList {"prod", "  Win Gateway"}));
}

void TestProfilesView::restoredSettings_data()
{
    QTest::addColumn<QString>("viewMode");
    QTest::addColumn<int>("sortOrder");
    QTest::addColumn<QString>("protocol");
    QTest::addColumn<QString>("tag");
    QTest::addColumn<QString>("shownViewMode");
    QTest::addColumn<QString>("shownSort");
    QTest::addColumn<QString>("shownProtocol");
    QTest::addColumn<QString>("shownTag");

    // Stored text is matched without regard to case, and " DB " also loses its spaces. No VNC
    // profile has the tag "db", yet it is restored, because the protocol filter does not narrow
    // the tag list.
    QTest::newRow("letter case ignored") << "folders" << 1 << "vnc"
                                         << " DB "
                                         << "Folders"
                                         << "Protocol"
                                         << "VNC"
                                         << "db";
    // None of these values matches an entry, and 7 is no known sort order. Each control must then
    // show its default instead of an empty or invalid choice.
    QTest::newRow("unknown values") << "Cards" << 7 << "Telnet"
                                    << "nosuchtag"
                                    << "List"
                                    << "Name"
                                    << "All"
                                    << "All";
}

void TestProfilesView::restoredSettings()
{
    seedFixture();
    QSettings settings;
    QFETCH(QString, viewMode);
    QFETCH(int, sortOrder);
    QFETCH(QString, protocol);
    QFETCH(QString, tag);
    // Written before the window exists, because the window takes up its settings while it is being
    // built.
    settings.setValue(QStringLiteral("profiles/viewMode"), viewMode);
    settings.setValue(QStringLiteral("profiles/sortOrder"), sortOrder);
    settings.setValue(QStringLiteral("profiles/protocolFilter"), protocol);
    settings.setValue(QStringLiteral("profiles/tagFilter"), tag);
    settings.sync();

    ProfilesWindow window;
    QTEST(control<QComboBox>(window, "viewModeCombo")->currentText(), "shownViewMode");
    QTEST(control<QComboBox>(window, "sortCombo")->currentText(), "shownSort");
    QTEST(control<QComboBox>(window, "protocolFilterCombo")->currentText(), "shownProtocol");
    QTEST(control<QComboBox>(window, "tagFilterCombo")->currentText(), "shownTag");
}

void TestProfilesView::toolTips_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("tip");

    QTest::newRow("RDP with domain") << "Win Gateway"
                                     << "RDP://CORP\\alice@gw.example:3389\nAuth: Password\n"
                                        "RDP Security: Negotiate\nRDP Performance: Balanced\n"
                                        "Folder: prod\nTags: Web, win";
    QTest::newRow("SSH") << "db-main"
                         << "SSH://deploy@db.example:22\nAuth: Password\nKnown Hosts: Ask\n"
                            "Folder: Prod\nTags: db";
    QTest::newRow("VNC without user") << "kiosk"
                                      << "VNC://<none>@kiosk.example:5900\nAuth: Password";
}

void TestProfilesView::toolTips()
{
    QFETCH(QString, name);
    seedFixture();
    ProfilesWindow window;
    QTreeWidgetItem *item = findItem(tree(window), name);
    QVERIFY(item);
    // The first four columns must carry the same tip, so it does not matter which of them the
    // mouse is over.
    for (int column = 0; column < 4; ++column)
        QTEST(item->toolTip(column), "tip");
}

void TestProfilesView::markupShownLiterally()
{
    Profile profile = makeProfile(QStringLiteral("<img src=x>"), QStringLiteral("host"),
                                  QStringLiteral("SSH"), QString(), QStringLiteral("<i>t</i>"),
                                  QStringLiteral("<u>me</u>"));
    seed({profile});
    // The store refuses such a host now; rows written before, or by another tool, still hold one.
    {
        // Opens a second connection to change the row directly, bypassing the store's own checks.
        // There is one row, so the UPDATE needs no WHERE. The braces matter: db and query must be
        // destroyed before removeDatabase(), or Qt warns that the connection is still in use.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), "raw");
        db.setDatabaseName(databasePath());
        QVERIFY(db.open());
        QSqlQuery query(db);
        QVERIFY(query.exec(QStringLiteral("UPDATE profiles SET host = '<b>host</b>'")));
    }
    QSqlDatabase::removeDatabase(QStringLiteral("raw"));
    ProfilesWindow window;
    QTreeWidgetItem *item = findItem(tree(window), QStringLiteral("<img src=x>"));
    QVERIFY(item);
    QCOMPARE(item->text(2), QStringLiteral("<b>host</b>:22"));

    const QString literal = QStringLiteral("SSH://<u>me</u>@<b>host</b>:22\nAuth: Password\n"
                                           "Known Hosts: Ask\nTags: <i>t</i>");
    // The tool tip renders as rich text here, so what the user reads is the rendered text.
    QVERIFY(Qt::mightBeRichText(item->toolTip(0)));
    // Rendering undoes the escaping. Unescaped tags would vanish from the plain text, and bare
    // newlines would collapse into spaces, so this comparison covers both the markup and the line
    // breaks.
    QTextDocument rendered;
    rendered.setHtml(item->toolTip(0));
    QCOMPARE(rendered.toPlainText(), literal);

    // deleteSelectedProfile() acts on the current item, so it is chosen first.
    tree(window)->setCurrentItem(item);
    ModalAnswerer answerer;
    // A failed check in here leaves just the callback, though Qt Test still records the failure.
    // Answering No must leave the profile in the store, which the count at the end confirms.
    answerer.answer([](QWidget *widget) {
        auto *box = qobject_cast<QMessageBox *>(widget);
        QVERIFY(box);
        QCOMPARE(box->textFormat(), Qt::PlainText);
        QCOMPARE(box->text(), QStringLiteral("Delete profile '<img src=x>'?"));
        box->button(QMessageBox::No)->click();
    });
    window.deleteSelectedProfile();
    QVERIFY(answerer.waitUntilAnswered());
    QCOMPARE(storedProfiles().size(), 1);
}

// Guards against building text with chained arg() calls, where a value inserted early is scanned
// again. With "%1@%2", a user of "%1" gives "%1@%2" once more, and the host then lands in the
// user's place. User, folder and tag each hold such a marker here.
void TestProfilesView::placeholdersShownLiterally()
{
    // A link-local IPv6 address with a numeric zone carries a "%1" of its own.
    seed({makeProfile(QStringLiteral("link-local"), QStringLiteral("fe80::1%1"),
                      QStringLiteral("RDP"), QStringLiteral("%2"), QStringLiteral("%3"),
                      QStringLiteral("%1"))});
    ProfilesWindow window;
    QTreeWidgetItem *item = findItem(tree(window), QStringLiteral("link-local"));
    QVERIFY(item);
    // The server column puts brackets around an IPv6 address to set it apart from the port; the
    // tool tip shows the address without them.
    QCOMPARE(item->text(2), QStringLiteral("[fe80::1%1]:3389"));
    QCOMPARE(item->toolTip(2),
             QStringLiteral("RDP://%1@fe80::1%1:3389\nAuth: Password\nRDP Security: Negotiate\n"
                            "RDP Performance: Balanced\nFolder: %2\nTags: %3"));
}

// An override in an imported name would turn "bidi evil" into "bidi live" on screen.
void TestProfilesView::directionControlsShownVisibly()
{
    // Stands in for each control character one for one. The expected strings use a single marker
    // number, so one arg() call fills every place, including both in the name.
    const QChar replacement = QChar::ReplacementCharacter;
    seed({makeProfile(QStringLiteral("bidi \u202eevil\u202c"), QStringLiteral("h\u2066ost"),
                      QStringLiteral("SSH"), QStringLiteral("f\u200fold"),
                      QStringLiteral("t\u061cag"), QStringLiteral("u\u202dser"))});
    ProfilesWindow window;
    QTreeWidgetItem *item
            = findItem(tree(window), QStringLiteral("bidi %1evil%1").arg(replacement));
    QVERIFY(item);
    QCOMPARE(item->text(2), QStringLiteral("h%1ost:22").arg(replacement));
    QCOMPARE(item->text(3), QStringLiteral("t%1ag").arg(replacement));
    QCOMPARE(item->toolTip(0),
             QStringLiteral("SSH://u%1ser@h%1ost:22\nAuth: Password\nKnown Hosts: Ask\n"
                            "Folder: f%1old\nTags: t%1ag")
                     .arg(replacement));
    // The store keeps what was imported.
    QCOMPARE(storedProfiles().constFirst().name, QStringLiteral("bidi \u202eevil\u202c"));
}

void TestProfilesView::brokenDatabase()
{
    // A directory now lies where SQLite expects its file, so opening the database fails.
    QVERIFY(QDir().mkpath(databasePath()));
    ModalAnswerer answerer;
    // Armed before the window is constructed, since the failure is reported as the window sets
    // itself up.
    answerer.answerMessageBox();
    ProfilesWindow window;
    QVERIFY(answerer.waitUntilAnswered());
    QCOMPARE(answerer.titles(), QStringList {QStringLiteral("Database Error")});
    QVERIFY2(answerer.texts().first().startsWith(
                     QStringLiteral("Failed to initialize SQLite database: ")),
             qPrintable(answerer.texts().first()));
    // The message must go on after the fixed prefix, so that the user also gets a reason.
    QVERIFY(answerer.texts().first().size()
            > QStringLiteral("Failed to initialize SQLite database: ").size());

    for (const char *name : {"searchEdit", "profileTree"})
        QVERIFY(!control<QWidget>(window, name)->isEnabled());
    // Goes through every push button, those of the empty-list hint included, so a new button that
    // needs the store must be disabled here too.
    for (QPushButton *button : window.findChildren<QPushButton *>()) {
        // Quick connect stores nothing, so it stays open while the store is broken.
        QCOMPARE(button->isEnabled(), button->objectName() == QLatin1String("quickConnectButton"));
    }
    auto *viewMode = control<QComboBox>(window, "viewModeCombo");
    QVERIFY(viewMode->isEnabled());
    QVERIFY(QSettings().allKeys().isEmpty());

    // Switching the view must still be saved, but must not report the broken database a second
    // time. The short wait gives a late message box the chance to appear before the count is
    // checked.
    viewMode->setCurrentText(QStringLiteral("Folders"));
    QTest::qWait(50);
    QCOMPARE(answerer.texts().size(), 1);
    QCOMPARE(tree(window)->topLevelItemCount(), 0);
    QCOMPARE(QSettings().value(QStringLiteral("profiles/viewMode")).toString(),
             QStringLiteral("Folders"));
}

// Here the database breaks after the window has opened and listed five profiles. The next refresh
// must report the error and empty the tree, since rows left over would no longer match the store.
void TestProfilesView::failedListing()
{
    seedFixture();
    ProfilesWindow window;
    QCOMPARE(tree(window)->topLevelItemCount(), 5);
    {
        // A second connection drops the table under the open window. As above, the scope ends the
        // use of db and query before removeDatabase().
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"),
                                                    QStringLiteral("test_break"));
        db.setDatabaseName(databasePath());
        QVERIFY(db.open());
        QSqlQuery query(db);
        QVERIFY(query.exec(QStringLiteral("DROP TABLE profiles")));
    }
    QSqlDatabase::removeDatabase(QStringLiteral("test_break"));

    ModalAnswerer answerer;
    answerer.answerMessageBox();
    window.refreshProfiles();
    QVERIFY(answerer.waitUntilAnswered());
    QCOMPARE(answerer.titles(), QStringList {QStringLiteral("Load Profiles")});
    QVERIFY2(answerer.texts().first().startsWith(
                     QStringLiteral("Failed to load profiles: no such table: profiles")),
             qPrintable(answerer.texts().first()));
    QCOMPARE(tree(window)->topLevelItemCount(), 0);
}

// Supplies main(), creating the application object before the tests run. The moc include after it
// is needed because a class with Q_OBJECT is defined in a source file and not in a header.
QTEST_MAIN(TestProfilesView)
#include "tst_profilesview.moc"
