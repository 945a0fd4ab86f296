/*
 * Checks what the actions of ProfilesWindow do to the database and to the tree: create, edit,
 * delete, connect, new folder, context menu and drag and drop. A test queues reactions on a
 * ModalAnswerer, calls a window method, clicks a button or emits the drop signal, and then reads
 * the store back with storedProfiles() and storedFolders(). Several tests change the database
 * through execSql() so that the view and the store disagree. init() and cleanup() give each run an
 * empty database, so a test that needs data seeds it before it builds its window.
 */
#include "ModalAnswerer.h"
#include "ProfileDialog.h"
#include "ProfileTreeItems.h"
#include "ProfilesTestSupport.h"
#include "ProfilesTreeWidget.h"
#include "ProfilesWindow.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QInputDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

using namespace ProfilesTestSupport;

// A slot ending in _data fills a table for the slot of the same name. Qt Test then runs that slot
// once for each row, with init() and cleanup() around every run.
class TestProfileActions : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void createProfile();
    void createFailureKeepsRegisteredFolder();
    void editProfile();
    void editOrDeleteNeedsAProfile_data();
    void editOrDeleteNeedsAProfile();
    void editVanishedProfile();
    void deleteProfile();
    void connectUsesStoredProfile();
    void doubleClickFolderToggles();
    void newFolder_data();
    void newFolder();
    void contextMenu_data();
    void contextMenu();
    void dropMovesProfiles();
    void dropThatMovesNothing();
    void refusedMoveKeepsOthers();

private:
    // Finds the view by its object name. The window owns it, so the pointer is valid only as long
    // as the window.
    static ProfilesTreeWidget *tree(ProfilesWindow &window)
    {
        return window.findChild<ProfilesTreeWidget *>(QStringLiteral("profileTree"));
    }
    // Switches through the combo box, as a user would. Tests that look for folder items or drop
    // onto them need this view.
    static void showFolders(ProfilesWindow &window)
    {
        window.findChild<QComboBox *>(QStringLiteral("viewModeCombo"))
                ->setCurrentText(QStringLiteral("Folders"));
    }
    // Compares the whole text, and aborts the test program when nothing matches, so callers can
    // use the result without a null check.
    static QPushButton *button(ProfilesWindow &window, const QString &text)
    {
        for (QPushButton *candidate : window.findChildren<QPushButton *>()) {
            if (candidate->text() == text)
                return candidate;
        }
        qFatal("no button %s", qPrintable(text));
    }
    // Fills the profile dialog that opens next and confirms it.
    static ModalAnswerer::Action fillDialog(const QHash<QString, QString> &fields,
                                            QString *title = nullptr)
    {
        // The action runs later, when the dialog opens, so the fields are captured by value. The
        // title is captured as a pointer, and its target must live until the answer has been
        // given.
        return [fields, title](QWidget *dialog) {
            if (title)
                *title = dialog->windowTitle();
            for (auto field = fields.cbegin(); field != fields.cend(); ++field) {
                // A key is tried as a line edit first and then as a combo box; one that matches
                // neither is passed over. QHash has no fixed order, so the fields must not depend
                // on which is set first.
                if (auto *edit = dialog->findChild<QLineEdit *>(field.key()))
                    edit->setText(field.value());
                else if (auto *combo = dialog->findChild<QComboBox *>(field.key()))
                    combo->setCurrentText(field.value());
            }
            dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
        };
    }
    // An item view acts on a double-click only on the item that the press before it hit.
    static void doubleClick(QTreeWidget *view, const QPoint &position)
    {
        // Positions come from visualItemRect(), which uses viewport coordinates, so the events go
        // to the viewport and not to the view.
        QTest::mousePress(view->viewport(), Qt::LeftButton, {}, position);
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, position);
    }
    // Reads the database anew on each call. An unknown name gives a default Profile and no
    // failure.
    static Profile stored(const QString &name)
    {
        for (const Profile &profile : storedProfiles()) {
            if (profile.name == name)
                return profile;
        }
        return Profile();
    }
    // Changes the database past the window and the store, to set up states the user interface
    // would not produce or has not noticed yet.
    static void execSql(const QString &statement)
    {
        {
            // The connection has a name of its own, so it does not replace the default one. The
            // inner block destroys the query and the handle before removeDatabase(), which would
            // otherwise warn that the connection is still in use.
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"),
                                                        QStringLiteral("test_sql"));
            db.setDatabaseName(databasePath());
            QVERIFY(db.open());
            QSqlQuery query(db);
            QVERIFY2(query.exec(statement), qPrintable(query.lastError().text()));
        }
        QSqlDatabase::removeDatabase(QStringLiteral("test_sql"));
    }
};

void TestProfileActions::initTestCase()
{
    setIdentity();
}

void TestProfileActions::init()
{
    // Runs before every test and every data row, so neither settings nor profiles carry over from
    // the one before.
    QSettings().clear();
    removeDatabase();
}

void TestProfileActions::cleanup()
{
    // Qt Test calls this after a failed test as well, since a failing check returns only from the
    // test function.
    removeDatabase();
}

void TestProfileActions::createProfile()
{
    seed({}, {QStringLiteral("Prod")});
    ProfilesWindow window;
    showFolders(window);

    ModalAnswerer answerer;
    QString title;
    // Name and tags need tidying here: " Bastion " is stored without its spaces, and "ops, Ops"
    // becomes the single tag "ops" because case does not count.
    answerer.answer(fillDialog({{"nameEdit", " Bastion "},
                                {"hostEdit", "bastion.internal"},
                                {"usernameEdit", "deploy"},
                                {"tagsEdit", "ops, Ops"}},
                               &title));
    // The call returns only after the dialog has closed, which is why the answer is queued first.
    // The folder argument is trimmed as well.
    window.newProfile(QStringLiteral(" Prod/Web "));
    QVERIFY(answerer.waitUntilAnswered());
    QCOMPARE(title, QStringLiteral("New Profile"));
    // No message box came up: a successful save is silent.
    QVERIFY(answerer.texts().isEmpty());

    const Profile profile = stored(QStringLiteral("Bastion"));
    QCOMPARE(profile.folderPath, QStringLiteral("Prod/Web"));
    QCOMPARE(profile.tags, QStringLiteral("ops"));
    // Only "Prod" was seeded. Saving a profile in "Prod/Web" registers that path as a folder too.
    QVERIFY(storedFolders().contains(QStringLiteral("Prod/Web")));
    // treeLines() indents by two spaces a level, so the profile sits two levels deep.
    QCOMPARE(treeLines(tree(window)), (QStringList {"Prod", "  Web", "    Bastion"}));

    // The New button starts at the root.
    answerer.answer(fillDialog({{"nameEdit", "Top"}, {"hostEdit", "h"}, {"usernameEdit", "u"}}));
    button(window, QStringLiteral("New"))->click();
    QVERIFY(answerer.waitUntilAnswered());
    QCOMPARE(stored(QStringLiteral("Top")).folderPath, QString());

    // Cancel changes nothing.
    answerer.answer([](QWidget *dialog) { qobject_cast<QDialog *>(dialog)->reject(); });
    window.newProfile(QString());
    QVERIFY(answerer.waitUntilAnswered());
    // Bastion and Top; the cancelled dialog added no third profile.
    QCOMPARE(storedProfiles().size(), 2);
}

void TestProfileActions::createFailureKeepsRegisteredFolder()
{
    seed({makeProfile(QStringLiteral("Dup"), QStringLiteral("h"), QStringLiteral("SSH"))});
    ProfilesWindow window;
    ModalAnswerer answerer;
    QString shownError;
    bool stayedOpen = false;
    answerer.answer([&](QWidget *widget) {
        // The filling action is called directly inside this one, so that the dialog can be
        // examined after OK was refused.
        fillDialog({{"nameEdit", "Dup"}, {"hostEdit", "other"}, {"usernameEdit", "u"}})(widget);
        auto *dialog = qobject_cast<ProfileDialog *>(widget);
        stayedOpen = dialog->isVisible();
        shownError = dialog->errorText();
        // The entries survive the refusal, so the user can correct the name and try again.
        QCOMPARE(dialog->findChild<QLineEdit *>(QStringLiteral("hostEdit"))->text(),
                 QStringLiteral("other"));
        // Closes the dialog that the refused save left open, so that newProfile() can return.
        dialog->reject();
    });
    window.newProfile(QStringLiteral("Fresh"));
    QVERIFY(answerer.waitUntilAnswered());
    QVERIFY(stayedOpen);
    QCOMPARE(shownError,
             QStringLiteral("Failed to create profile: a profile named \"Dup\" already exists."));
    // The error appears inside the dialog and not in a message box of its own.
    QVERIFY(answerer.texts().isEmpty());
    QCOMPARE(storedProfiles().size(), 1);
    QCOMPARE(stored(QStringLiteral("Dup")).host, QStringLiteral("h"));
    // The folder is registered although no profile was stored in it, so it outlasts the failed
    // attempt.
    QVERIFY(storedFolders().contains(QStringLiteral("Fresh")));
}

void TestProfileActions::editProfile()
{
    // seed() returns the stored profiles by name; the id in there is compared after the edit.
    const auto seeded = seed({makeProfile(QStringLiteral("Edited"), QStringLiteral("old.host"),
                                          QStringLiteral("SSH"), QStringLiteral("Prod"))});
    ProfilesWindow window;
    // Edit works on the current item, so one has to be set before the click.
    tree(window)->setCurrentItem(findItem(tree(window), QStringLiteral("Edited")));

    ModalAnswerer answerer;
    QString title;
    answerer.answer([&title](QWidget *dialog) {
        title = dialog->windowTitle();
        // The dialog was loaded with the stored profile.
        QCOMPARE(dialog->findChild<QLineEdit *>(QStringLiteral("hostEdit"))->text(),
                 QStringLiteral("old.host"));
        dialog->findChild<QLineEdit *>(QStringLiteral("hostEdit"))
                ->setText(QStringLiteral("new.host"));
        dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
    });
    button(window, QStringLiteral("Edit"))->click();
    QVERIFY(answerer.waitUntilAnswered());
    QCOMPARE(title, QStringLiteral("Edit Profile"));

    const Profile profile = stored(QStringLiteral("Edited"));
    // The same id and a count of one show that the row was updated in place, not replaced or
    // duplicated.
    QCOMPARE(profile.id, seeded.value(QStringLiteral("Edited")).id);
    QCOMPARE(profile.host, QStringLiteral("new.host"));
    QCOMPARE(profile.folderPath, QStringLiteral("Prod"));
    QCOMPARE(storedProfiles().size(), 1);
    // Column 2 shows host and port. The item is looked up again, because a refresh of the tree may
    // have replaced it.
    QCOMPARE(findItem(tree(window), QStringLiteral("Edited"))->text(2),
             QStringLiteral("new.host:22"));
}

void TestProfileActions::editOrDeleteNeedsAProfile_data()
{
    // The action is both the button's text and the first word of the message title: "Edit" leads
    // to "Edit Profile".
    QTest::addColumn<QString>("action");
    QTest::addColumn<bool>("selectFolder");

    QTest::newRow("edit, nothing selected") << "Edit" << false;
    QTest::newRow("edit, folder selected") << "Edit" << true;
    QTest::newRow("delete, nothing selected") << "Delete" << false;
    QTest::newRow("delete, folder selected") << "Delete" << true;
}

void TestProfileActions::editOrDeleteNeedsAProfile()
{
    QFETCH(QString, action);
    QFETCH(bool, selectFolder);
    seed({makeProfile(QStringLiteral("p"), QStringLiteral("h"), QStringLiteral("SSH"),
                      QStringLiteral("Prod"))});
    ProfilesWindow window;
    showFolders(window);
    if (selectFolder)
        tree(window)->setCurrentItem(findItem(tree(window), QStringLiteral("Prod")));

    // The button is off without a profile; the action itself still says why.
    QVERIFY(!button(window, action)->isEnabled());
    ModalAnswerer answerer;
    answerer.answerMessageBox();
    // A click on a disabled button has no effect, so the methods behind the buttons are called
    // directly.
    if (action == QLatin1String("Edit"))
        window.editSelectedProfile();
    else
        window.deleteSelectedProfile();
    QVERIFY(answerer.waitUntilAnswered());
    QCOMPARE(answerer.titles(), QStringList {QStringLiteral("%1 Profile").arg(action)});
    QCOMPARE(answerer.texts(), QStringList {QStringLiteral("Select a profile first.")});
    QCOMPARE(storedProfiles().size(), 1);
}

void TestProfileActions::editVanishedProfile()
{
    const auto seeded = seed(
            {makeProfile(QStringLiteral("Gone"), QStringLiteral("h"), QStringLiteral("SSH"))});
    ProfilesWindow window;
    tree(window)->setCurrentItem(findItem(tree(window), QStringLiteral("Gone")));
    // The row goes after the window has loaded it, so the tree still shows a profile that the
    // database no longer has.
    execSql(QStringLiteral("DELETE FROM profiles"));

    // Said before any editing, and the row goes.
    ModalAnswerer answerer;
    // Only a message box is expected. The profile is looked up in the store before the edit dialog
    // would open, so nobody fills in a form that cannot be saved.
    answerer.answerMessageBox();
    window.editSelectedProfile();
    QVERIFY(answerer.waitUntilAnswered());
    QCOMPARE(answerer.titles(), QStringList {QStringLiteral("Edit Profile")});
    QCOMPARE(answerer.texts(),
             QStringList {QStringLiteral("Profile 'Gone' no longer exists: it was deleted "
                                         "elsewhere, for example in another Kestrune window.")});
    QVERIFY(storedProfiles().isEmpty());
    QVERIFY(!findItem(tree(window), QStringLiteral("Gone")));
}

void TestProfileActions::deleteProfile()
{
    // "Prod" is registered as a folder as well as used by a profile, so it can outlive its last
    // profile.
    seed({makeProfile(QStringLiteral("Victim"), QStringLiteral("h"), QStringLiteral("SSH"),
                      QStringLiteral("Prod")),
          makeProfile(QStringLiteral("Other"), QStringLiteral("h"), QStringLiteral("SSH"))},
         {QStringLiteral("Prod")});
    ProfilesWindow window;
    tree(window)->setCurrentItem(findItem(tree(window), QStringLiteral("Victim")));

    ModalAnswerer answerer;
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
    answerer.answer([&defaultButton](QWidget *widget) {
        auto *box = qobject_cast<QMessageBox *>(widget);
        QCOMPARE(box->windowTitle(), QStringLiteral("Delete Profile"));
        QCOMPARE(box->text(), QStringLiteral("Delete profile 'Victim'?"));
        // The default button is the one Enter presses, so it has to be No for a deletion that
        // cannot be taken back.
        defaultButton = box->standardButton(box->defaultButton());
        // Declines first; the count below must still be two before the second round confirms.
        box->button(QMessageBox::No)->click();
    });
    button(window, QStringLiteral("Delete"))->click();
    QVERIFY(answerer.waitUntilAnswered());
    QCOMPARE(defaultButton, QMessageBox::No);
    QCOMPARE(storedProfiles().size(), 2);

    answerer.answerMessageBox(QMessageBox::Yes);
    button(window, QStringLiteral("Delete"))->click();
    QVERIFY(answerer.waitUntilAnswered());
    QCOMPARE(storedProfiles().size(), 1);
    QVERIFY(!findItem(tree(window), QStringLiteral("Victim")));
    // The folder is now empty but stays registered.
    QCOMPARE(storedFolders(), QStringList {QStringLiteral("Prod")});

    // Deleted behind the view's back.
    tree(window)->setCurrentItem(findItem(tree(window), QStringLiteral("Other")));
    execSql(QStringLiteral("DELETE FROM profiles"));
    // Two boxes follow each other: the confirmation, then the failure. Deleting a row that is
    // already gone is reported and not passed over.
    answerer.answerMessageBox(QMessageBox::Yes);
    answerer.answerMessageBox();
    window.deleteSelectedProfile();
    QVERIFY(answerer.waitUntilAnswered());
    // texts() also holds the earlier boxes of this test, so only the last entry is compared.
    QCOMPARE(answerer.texts().last(), QStringLiteral("Failed to delete profile: unknown error"));
}

void TestProfileActions::connectUsesStoredProfile()
{
    // QSignalSpy stores arguments as QVariant, so the type has to be registered before the spy is
    // connected.
    registerProfileMetaType();
    seed({makeProfile(QStringLiteral("Target"), QStringLiteral("old.host"),
                      QStringLiteral("SSH"))});
    ProfilesWindow window;
    QSignalSpy spy(&window, &ProfilesWindow::connectRequested);
    // The host changes after the tree was loaded. The item keeps showing old.host, while the
    // signal must carry new.host, which proves that connecting reads the store.
    execSql(QStringLiteral("UPDATE profiles SET host = 'new.host'"));

    QTreeWidgetItem *item = findItem(tree(window), QStringLiteral("Target"));
    QCOMPARE(item->text(2), QStringLiteral("old.host:22"));
    // The item needs a laid-out, visible view, or its rectangle would give no usable position for
    // the mouse events.
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QRect rect = tree(window)->visualItemRect(item);
    doubleClick(tree(window), rect.center());
    // The press and the double-click together lead to a single request, not two.
    QCOMPARE(spy.size(), 1);
    QCOMPARE(spy.first().first().value<Profile>().host, QStringLiteral("new.host"));

    execSql(QStringLiteral("DELETE FROM profiles"));
    ModalAnswerer answerer;
    answerer.answerMessageBox();
    // The item from before is used again, which relies on the first connect not having rebuilt the
    // tree.
    window.connectItem(item);
    QVERIFY(answerer.waitUntilAnswered());
    QCOMPARE(answerer.titles(), QStringList {QStringLiteral("Connect")});
    QCOMPARE(answerer.texts(),
             QStringList {QStringLiteral("Failed to load profile for session: profile not found")});
    // Still the one request from before: a profile that cannot be loaded emits nothing.
    QCOMPARE(spy.size(), 1);
}

void TestProfileActions::doubleClickFolderToggles()
{
    seed({makeProfile(QStringLiteral("p"), QStringLiteral("h"), QStringLiteral("SSH"),
                      QStringLiteral("Prod"))});
    ProfilesWindow window;
    showFolders(window);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTreeWidgetItem *folder = findItem(tree(window), QStringLiteral("Prod"));
    // Folders start out expanded, so the first double-click closes this one and the second opens
    // it again.
    QVERIFY(folder->isExpanded());
    // Computed once for both double-clicks, because closing a folder moves the rows below it but
    // not its own.
    const QPoint center = tree(window)->visualItemRect(folder).center();
    doubleClick(tree(window), center);
    QVERIFY(!folder->isExpanded());
    doubleClick(tree(window), center);
    QVERIFY(folder->isExpanded());
}

void TestProfileActions::newFolder_data()
{
    QTest::addColumn<QString>("parent");
    // A QVariant can tell a cancelled dialog, which is an invalid value, from one confirmed with
    // blank text.
    QTest::addColumn<QVariant>("typed");
    QTest::addColumn<QStringList>("folders");
    QTest::addColumn<QString>("message");

    // A slash in the typed text makes several levels. Only the full path is registered; "Prod" and
    // "Prod/Web" get no entries of their own.
    QTest::newRow("two levels under Prod")
            << "Prod" << QVariant(QStringLiteral("Web/eu")) << QStringList {"Prod/Web/eu"} << "";
    // Backslashes count as separators and outer spaces are dropped, so the typed Lab\Sub is stored
    // as "Lab/Sub".
    QTest::newRow("backslashes at the root")
            << "" << QVariant(QStringLiteral(" Lab\\Sub ")) << QStringList {"Lab/Sub"} << "";
    // With no parent a blank name leaves no path at all, so a message follows and nothing is
    // stored.
    QTest::newRow("blank at the root")
            << "" << QVariant(QStringLiteral("  ")) << QStringList {} << "Folder name is required.";
    // Here the parent remains as the path. This test seeds nothing, so the "Prod" found afterwards
    // was registered by this call.
    QTest::newRow("blank under Prod registers Prod")
            << "Prod" << QVariant(QStringLiteral(" ")) << QStringList {"Prod"} << "";
    QTest::newRow("cancel") << "Prod" << QVariant() << QStringList {} << "";
}

void TestProfileActions::newFolder()
{
    QFETCH(QString, parent);
    QFETCH(QVariant, typed);
    QFETCH(QString, message);
    ProfilesWindow window;
    showFolders(window);

    ModalAnswerer answerer;
    QString title;
    QString label;
    answerer.answer([&](QWidget *widget) {
        auto *dialog = qobject_cast<QInputDialog *>(widget);
        title = dialog->windowTitle();
        label = dialog->labelText();
        if (typed.isValid()) {
            dialog->setTextValue(typed.toString());
            dialog->accept();
        } else {
            dialog->reject();
        }
    });
    // Queued only for rows that expect a message; in the others a box would go against the empty
    // list compared below.
    if (!message.isEmpty())
        answerer.answerMessageBox();
    window.newFolder(parent);
    QVERIFY(answerer.waitUntilAnswered());
    QCOMPARE(title, QStringLiteral("New Folder"));
    QCOMPARE(label, QStringLiteral("Folder name"));
    // QTEST compares with the "folders" column of the current data row.
    QTEST(storedFolders(), "folders");
    QCOMPARE(answerer.texts(), message.isEmpty() ? QStringList() : QStringList {message});
    // The tree shows one level per item, so the last part of the path is searched: "eu" for
    // "Prod/Web/eu".
    for (const QString &folder : storedFolders())
        QVERIFY(findItem(tree(window), folder.section(QLatin1Char('/'), -1)));
}

void TestProfileActions::contextMenu_data()
{
    QTest::addColumn<QString>("clicked");
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QString>("createdFolder");

    // The ampersands mark the keyboard shortcuts and are part of the compared text; "-" stands for
    // a separator.
    const QStringList full {"&New Connection", "New &Folder", "-", "&Connect", "&Edit", "&Delete"};
    // A click on a profile creates the folder beside it: "p" lies in "Prod/Web", so "x" becomes
    // "Prod/Web/x". A click on the folder gives the same path, and empty space gives the root.
    QTest::newRow("profile") << "p" << full << "Prod/Web/x";
    QTest::newRow("folder") << "Web"
                            << QStringList {"&New Connection", "New &Folder", "-",
                                            "&Rename Folder...", "Delete F&older..."}
                            << "Prod/Web/x";
    QTest::newRow("empty space") << "" << QStringList {"&New Connection", "New &Folder"} << "x";
}

void TestProfileActions::contextMenu()
{
    QFETCH(QString, clicked);
    QFETCH(QString, createdFolder);
    seed({makeProfile(QStringLiteral("p"), QStringLiteral("h"), QStringLiteral("SSH"),
                      QStringLiteral("Prod/Web"))});
    ProfilesWindow window;
    showFolders(window);
    window.resize(800, 600);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    QTreeWidgetItem *item = clicked.isEmpty() ? nullptr : findItem(tree(window), clicked);
    // For empty space the point lies ten pixels above the lower edge, well below the few rows in a
    // window of this height. The check that follows confirms what is really there.
    const QPoint position = item ? tree(window)->visualItemRect(item).center()
                                 : QPoint(10, tree(window)->viewport()->height() - 10);
    QCOMPARE(tree(window)->itemAt(position), item);

    // Closing the menu without a choice does nothing, but the clicked item became current.
    ModalAnswerer answerer;
    answerer.answerMenu(QString());
    window.showContextMenu(position);
    QVERIFY(answerer.waitUntilAnswered());
    QTEST(answerer.menuEntries().first(), "entries");
    QCOMPARE(storedFolders(), QStringList());
    // For empty space the item is null, so no item may be current after the click.
    QCOMPARE(tree(window)->currentItem(), item);

    // Two answers in a row: the menu entry, named without its ampersand, and the input dialog that
    // it opens.
    answerer.answerMenu(QStringLiteral("New Folder"));
    answerer.answerInputDialog(QStringLiteral("x"));
    window.showContextMenu(position);
    QVERIFY(answerer.waitUntilAnswered());
    QCOMPARE(storedFolders(), QStringList {createdFolder});
}

void TestProfileActions::dropMovesProfiles()
{
    const auto seeded = seed({makeProfile(QStringLiteral("mover"), QStringLiteral("h"),
                                          QStringLiteral("SSH"), QStringLiteral("Prod")),
                              makeProfile(QStringLiteral("stayer"), QStringLiteral("h"),
                                          QStringLiteral("SSH"), QStringLiteral("Prod"))},
                             {QStringLiteral("Dev"), QStringLiteral("Prod")});
    ProfilesWindow window;
    showFolders(window);
    ProfilesTreeWidget *view = tree(window);

    // What the view's internal move leaves behind: the item under its new parent.
    QTreeWidgetItem *mover = findItem(view, QStringLiteral("mover"));
    // removeChild() hands the item to the caller and addChild() gives it to the new parent, so the
    // same item moves and nothing has to be deleted.
    mover->parent()->removeChild(mover);
    findItem(view, QStringLiteral("Dev"))->addChild(mover);
    // The signal is emitted by hand in place of a real drag; the window reads the new folders from
    // where the items now stand.
    Q_EMIT view->itemsDropped();
    // The comparison is repeated for a while, because saving and rebuilding may happen only after
    // the signal has returned.
    QTRY_COMPARE(stored(QStringLiteral("mover")).folderPath, QStringLiteral("Dev"));
    QCOMPARE(stored(QStringLiteral("stayer")).folderPath, QStringLiteral("Prod"));
    QTRY_COMPARE(treeLines(view), (QStringList {"Dev", "  mover", "Prod", "  stayer"}));

    // Back to the top level stores the root.
    mover = findItem(view, QStringLiteral("mover"));
    mover->parent()->removeChild(mover);
    view->addTopLevelItem(mover);
    Q_EMIT view->itemsDropped();
    QTRY_COMPARE(stored(QStringLiteral("mover")).folderPath, QString());
    // The unchanged id shows that both moves updated the same row.
    QCOMPARE(stored(QStringLiteral("mover")).id, seeded.value(QStringLiteral("mover")).id);

    // The list view ignores drops.
    window.findChild<QComboBox *>(QStringLiteral("viewModeCombo"))
            ->setCurrentText(QStringLiteral("List"));
    // Rows in the list have no folder as parent. If the window took folders from their position
    // here, "stayer" would be moved to the root.
    QTreeWidgetItem *listed = view->takeTopLevelItem(view->topLevelItemCount() - 1);
    view->insertTopLevelItem(0, listed);
    Q_EMIT view->itemsDropped();
    // There is no change to poll for, so a fixed wait gives a wrong save the time to show up.
    QTest::qWait(20);
    QCOMPARE(stored(QStringLiteral("stayer")).folderPath, QStringLiteral("Prod"));
}

void TestProfileActions::dropThatMovesNothing()
{
    seed({makeProfile(QStringLiteral("a"), QStringLiteral("h"), QStringLiteral("SSH"),
                      QStringLiteral("Prod")),
          makeProfile(QStringLiteral("b"), QStringLiteral("h"), QStringLiteral("SSH"),
                      QStringLiteral("Prod"))});
    ProfilesWindow window;
    showFolders(window);
    ProfilesTreeWidget *view = tree(window);

    // Reordering inside the same folder changes no folder: nothing is saved, nothing rebuilt.
    QTreeWidgetItem *prod = findItem(view, QStringLiteral("Prod"));
    // The children are sorted as a, b, so index 1 is "b"; putting it at 0 changes the order but
    // not the folder.
    QTreeWidgetItem *b = prod->takeChild(1);
    prod->insertChild(0, b);
    Q_EMIT view->itemsDropped();
    QTest::qWait(50);
    QCOMPARE(treeLines(view), (QStringList {"Prod", "  b", "  a"}));
    // The same pointer means that the tree was not rebuilt. A rebuild would create new items and
    // bring back the order a, b.
    QCOMPARE(findItem(view, QStringLiteral("b")), b);
    QCOMPARE(stored(QStringLiteral("a")).folderPath, QStringLiteral("Prod"));
    QCOMPARE(stored(QStringLiteral("b")).folderPath, QStringLiteral("Prod"));
}

void TestProfileActions::refusedMoveKeepsOthers()
{
    seed({makeProfile(QStringLiteral("good"), QStringLiteral("h"), QStringLiteral("SSH"),
                      QStringLiteral("Prod"))},
         {QStringLiteral("Dev")});
    // An SSH profile without a user name cannot pass the store's validation on update.
    execSql(QStringLiteral("INSERT INTO profiles(name, host, folder_path) "
                           "VALUES ('nouser', 'h', 'Prod')"));
    ProfilesWindow window;
    showFolders(window);
    ProfilesTreeWidget *view = tree(window);

    QTreeWidgetItem *dev = findItem(view, QStringLiteral("Dev"));
    // Both items are moved before the signal is emitted once, so a single drop carries one move
    // that can be saved and one that cannot.
    for (const QString name : {QStringLiteral("good"), QStringLiteral("nouser")}) {
        QTreeWidgetItem *item = findItem(view, name);
        item->parent()->removeChild(item);
        dev->addChild(item);
    }
    ModalAnswerer answerer;
    answerer.answerMessageBox();
    Q_EMIT view->itemsDropped();
    QVERIFY(answerer.waitUntilAnswered());
    QCOMPARE(answerer.titles(), QStringList {QStringLiteral("Move Profile")});
    // One message covers the whole drop, without naming the profile that was refused.
    QCOMPARE(answerer.texts(),
             QStringList {QStringLiteral("One or more profile moves could not be saved.")});
    // Each move is saved on its own: the refusal of "nouser" does not undo the move of "good".
    QCOMPARE(stored(QStringLiteral("good")).folderPath, QStringLiteral("Dev"));
    QCOMPARE(stored(QStringLiteral("nouser")).folderPath, QStringLiteral("Prod"));
    // The tree follows the store again, so "nouser" is back under "Prod" although its item had
    // been put under "Dev".
    QCOMPARE(treeLines(view), (QStringList {"Dev", "  good", "Prod", "  nouser"}));
}

QTEST_MAIN(TestProfileActions)
#include "tst_profileactions.moc"
