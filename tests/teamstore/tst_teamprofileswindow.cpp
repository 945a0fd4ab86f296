/*
 * Runs a real ProfilesWindow against a PostgreSQL server that the test program starts, while
 * m_member writes to the same database as a second member of the team. The server is shared by the
 * test functions, and init() gives each run a new database, cleared settings and a connected
 * m_member. A test saves a store choice to the settings, then constructs the window, which opens
 * the store that choice names. Changes by the other member reach the window through the event
 * loop, so the tests poll for them with a timeout. Dialogs block the call that opens them, so
 * their answers are queued in a ModalAnswerer beforehand.
 */
#include "FakePostgresPeer.h"
#include "GuiStallProbe.h"
#include "ModalAnswerer.h"
#include "PostgresServer.h"
#include "ProfileRepository.h"
#include "ProfileStoreChoice.h"
#include "ProfileStoreDialog.h"
#include "ProfilesTestSupport.h"
#include "ProfilesWindow.h"
#include "ServerFreeze.h"
#include "TeamProfileRepository.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSettings>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTimer>
#include <QTreeWidget>

#include <functional>
#include <memory>
#include <optional>

using namespace ProfilesTestSupport;

namespace {

// Finds the tree by object name, so renaming the widget in the window breaks the tests here. The
// result is null when there is no such child.
QTreeWidget *treeOf(ProfilesWindow &window)
{
    return window.findChild<QTreeWidget *>(QStringLiteral("profileTree"));
}

// Compares the whole caption, mnemonic included: a button captioned "&New" would not be found as
// "New". The first match wins, and null comes back when there is none.
QPushButton *button(ProfilesWindow &window, const QString &text)
{
    for (QPushButton *candidate : window.findChildren<QPushButton *>()) {
        if (candidate->text() == text)
            return candidate;
    }
    return nullptr;
}

// Gives an empty string both when the label is missing and when the window has hidden it, so a
// text check on the result fails in either case.
QString statusOf(ProfilesWindow &window)
{
    const QLabel *label = window.findChild<QLabel *>(QStringLiteral("storeStatusLabel"));
    // isHidden() is true only after an explicit hide. isVisible() would not do here, because
    // several tests never show the window and its children then count as not visible.
    return label && !label->isHidden() ? label->text() : QString();
}

// Searches the tree anew at each call and keeps no item pointer, so it can be polled while a
// refresh replaces the items.
bool showsName(ProfilesWindow &window, const QString &name)
{
    return findItem(treeOf(window), name) != nullptr;
}

// Returns the label itself, hidden or not, for checks on its text format rather than on what it
// says.
QLabel *statusLabelOf(ProfilesWindow &window)
{
    return window.findChild<QLabel *>(QStringLiteral("storeStatusLabel"));
}

// Failure message for the stall checks, giving the longest stall measured so far.
QString stallText(const GuiStallProbe &probe)
{
    return QStringLiteral("the window answered no ping for %1 ms").arg(probe.longestStallMs());
}

// The prompt's text and whether every label of it shows text as it is.
struct Prompt
{
    QString text;
    bool plain = false;
};

// The dialog must be a QInputDialog, since the cast is used unchecked. One label with another
// format is enough to make plain false; QLabel's default, Qt::AutoText, counts as such because it
// would render text that looks like HTML.
Prompt readPrompt(QWidget *dialog)
{
    Prompt prompt;
    prompt.text = qobject_cast<QInputDialog *>(dialog)->labelText();
    prompt.plain = true;
    for (const QLabel *label : dialog->findChildren<QLabel *>())
        prompt.plain = prompt.plain && label->textFormat() == Qt::PlainText;
    return prompt;
}

// A default-constructed choice stands for the local database, which the rows with "local" in
// switchTakesEffectAtOnce() rely on.
ProfileStoreChoice localChoice()
{
    return {};
}

// Builds the choice without storing it. The caller either calls save() before constructing a
// window or hands the choice to the store dialog.
ProfileStoreChoice teamChoice(const TeamDatabaseSettings &settings)
{
    ProfileStoreChoice choice;
    choice.kind = ProfileStoreChoice::Kind::Team;
    choice.team = settings;
    return choice;
}

} // namespace

// The Profiles tab on a team database, with a second member writing beside it.
class TestTeamProfilesWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void otherMembersChangesArriveKeepingView();
    void contextMenuSurvivesChangeWhileOpen();
    void conflictingSaveOffersReload();
    void deleteAfterChangeAsksAgain();
    void readOnlyRoleTurnsWritesOff();
    void serverStoppedAndRestartedUnderWindow();
    void hostileNameThroughTheDialog();
    void copyLocalProfilesWithPreviewAndReport();
    void largeCopyKeepsWindowAnswering();
    void storeDialogSwitchesWithoutCopying();
    void passwordAskedAtStartKeptInMemory();
    void stoppedServerKeepsWindowAnswering();
    void silentPortKeepsWindowAnswering();
    // Qt Test pairs a slot with its _data slot by name. The test then runs once per row, with
    // init() and cleanup() around each row, so each row gets its own database.
    void switchTakesEffectAtOnce_data();
    void switchTakesEffectAtOnce();
    void refusedPasswordSaysSo();
    void memberWithoutRightsToldWhoMustAct_data();
    void memberWithoutRightsToldWhoMustAct();
    void peerMarkupShownAsText();

private:
    // Returns a fresh copy, so a test can change one field, such as the port or the database,
    // without affecting m_member or later calls.
    TeamDatabaseSettings teamSettings(const QString &user = QStringLiteral("kestrune")) const;
    // Has to run before the window is constructed, since the window takes its store from the saved
    // choice.
    void chooseTeam(const QString &user = QStringLiteral("kestrune"));
    // A role that may use the Kestrune tables of the test's database, with any password.
    void createMember(const QString &role);

    // Runs across the test functions. Roles belong to the server and not to a database, so a role
    // made in one test is still there in the next.
    PostgresServer m_server;
    // Name of the database made by init() for the current run. teamSettings() reads it, so
    // settings built earlier do not follow a change.
    QString m_database;
    // Counts up for the whole program and is never reset, so database names do not repeat. Tests
    // also append it to role names that must be new on the server.
    int m_databaseCount = 0;
    // The other member of the team, writing through a store of its own.
    std::unique_ptr<TeamProfileRepository> m_member;
};

// Starts the one server before the first test function. If this fails, Qt Test skips the test
// functions.
void TestTeamProfilesWindow::initTestCase()
{
    setIdentity();
    QString error;
    QVERIFY2(m_server.start(&error), qPrintable(error));
}

// Runs before each test function and each data row. The settings are cleared first, otherwise a
// store choice saved by the previous test would decide what the next window opens.
void TestTeamProfilesWindow::init()
{
    QSettings().clear();
    removeDatabase();
    // The counter is raised before use, so the first run gets window1 and the next window2.
    m_database = QStringLiteral("window%1").arg(++m_databaseCount);
    QString error;
    QVERIFY2(m_server.execute(QStringLiteral("CREATE DATABASE %1").arg(m_database), &error),
             qPrintable(error));
    // Opening the store also sets up the kestrune schema in the new database. The GRANT statements
    // that tests run later name that schema and would fail without it.
    m_member = std::make_unique<TeamProfileRepository>(QStringLiteral("member"), teamSettings());
    QVERIFY2(m_member->isOnline(), qPrintable(m_member->connectionError()));
}

// Closes the member's connection while the server is still running. Resetting an empty pointer
// does nothing, which matters for the test that drops m_member itself and might stop before making
// a new one.
void TestTeamProfilesWindow::cleanup()
{
    m_member.reset();
}

// Describes the current database on the test server, reached without TLS. No password is set here;
// tests for a role that needs one enter it in the prompt.
TeamDatabaseSettings TestTeamProfilesWindow::teamSettings(const QString &user) const
{
    TeamDatabaseSettings settings;
    settings.host = m_server.host();
    settings.port = m_server.port();
    settings.database = m_database;
    settings.user = user;
    settings.sslMode = QStringLiteral("disable");
    return settings;
}

// Saves the current database as the store choice for the given role. A window that is already open
// is not told.
void TestTeamProfilesWindow::chooseTeam(const QString &user)
{
    ProfileStoreChoice choice;
    choice.kind = ProfileStoreChoice::Kind::Team;
    choice.team = teamSettings(user);
    choice.save();
}

void TestTeamProfilesWindow::otherMembersChangesArriveKeepingView()
{
    // The number is padded to three digits, so i = 7 gives web-007 and name order equals number
    // order. Two hundred rows are far more than a window 300 pixels high can show, which gives the
    // scroll position something to lose.
    for (int i = 0; i < 200; ++i)
        QVERIFY(m_member->createProfile(
                makeProfile(QStringLiteral("web-%1").arg(i, 3, 10, QLatin1Char('0')),
                            QStringLiteral("h%1").arg(i), QStringLiteral("SSH"))));
    QVERIFY(m_member->createProfile(
            makeProfile(QStringLiteral("db-main"), QStringLiteral("db"), QStringLiteral("SSH"))));
    chooseTeam();
    ProfilesWindow window;
    window.resize(700, 300);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(window.isTeamStore());
    QTreeWidget *tree = treeOf(window);
    // The search is set before an item is looked up, because a new filter may rebuild the tree and
    // leave an earlier item pointer dangling.
    window.findChild<QLineEdit *>(QStringLiteral("searchEdit"))->setText(QStringLiteral("web"));
    QTreeWidgetItem *selected = findItem(tree, QStringLiteral("web-150"));
    QVERIFY(selected);
    tree->setCurrentItem(selected);
    tree->scrollToItem(selected);
    // The check for a value above zero gives the comparison at the end its meaning: at zero, a
    // refresh that jumps to the top would go unnoticed.
    const int scrolled = tree->verticalScrollBar()->value();
    QVERIFY(scrolled > 0);

    // An insert, an edit, a move and a delete by the other member, each seen without a hand.
    QVERIFY(m_member->createProfile(
            makeProfile(QStringLiteral("web-new"), QStringLiteral("n"), QStringLiteral("SSH"))));
    // Polls while running the event loop, which the window needs to receive the change. A plain
    // check would look before the change could arrive.
    QTRY_VERIFY_WITH_TIMEOUT(showsName(window, QStringLiteral("web-new")), 5000);
    Profile edited = *m_member->findProfile(
            m_member->listProfiles(QStringLiteral("web-010"), ProfileSortOrder::Name).first().id);
    edited.name = QStringLiteral("web-010-renamed");
    QVERIFY(m_member->updateProfile(edited));
    QTRY_VERIFY_WITH_TIMEOUT(showsName(window, QStringLiteral("web-010-renamed")), 5000);
    // Reads the profile again, so that the move starts from what the rename left in the database
    // and not from the copy taken before it.
    edited = *m_member->findProfile(edited.id);
    edited.folderPath = QStringLiteral("Moved");
    QVERIFY(m_member->updateProfile(edited));
    QTRY_COMPARE_WITH_TIMEOUT(window.selectedProfile()->name, QStringLiteral("web-150"), 5000);
    QVERIFY(m_member->deleteProfile(edited.id));
    QTRY_VERIFY_WITH_TIMEOUT(!showsName(window, QStringLiteral("web-010-renamed")), 5000);

    // The view is as the user left it: search, selection, scroll position.
    QCOMPARE(window.findChild<QLineEdit *>(QStringLiteral("searchEdit"))->text(),
             QStringLiteral("web"));
    // db-main does not match "web". Its absence shows that the refreshes applied the filter again
    // instead of listing the whole store.
    QVERIFY(!showsName(window, QStringLiteral("db-main")));
    QCOMPARE(window.selectedProfile()->name, QStringLiteral("web-150"));
    // The search had 200 matches, gained web-new and lost web-010-renamed, so it is back at 200.
    // The scroll value must be the same number as before, although a row above the selection has
    // gone.
    QCOMPARE(tree->verticalScrollBar()->value(), scrolled);

    // An open dialog stays open and keeps its text while the tree changes under it.
    ModalAnswerer answerer;
    // Queued before editSelectedProfile(), which does not return until the dialog closes. The
    // handler runs inside the dialog's event loop, and the polling in it lets the other member's
    // change arrive while the dialog is open.
    answerer.answer([this, &window](QWidget *dialog) {
        auto *host = dialog->findChild<QLineEdit *>(QStringLiteral("hostEdit"));
        host->setText(QStringLiteral("typed.example"));
        QVERIFY(m_member->createProfile(makeProfile(QStringLiteral("web-while-open"),
                                                    QStringLiteral("w"), QStringLiteral("SSH"))));
        QTRY_VERIFY_WITH_TIMEOUT(showsName(window, QStringLiteral("web-while-open")), 5000);
        QVERIFY(dialog->isVisible());
        QCOMPARE(host->text(), QStringLiteral("typed.example"));
        // Closes the editor without saving, so the typed host does not reach the database.
        qobject_cast<QDialog *>(dialog)->reject();
    });
    window.editSelectedProfile();
    // Without this wait, a dialog that never opened would leave the checks in its handler unrun
    // and the test would still pass.
    QVERIFY(answerer.waitUntilAnswered());
}

void TestTeamProfilesWindow::contextMenuSurvivesChangeWhileOpen()
{
    // With alpha and beta in the tree, adding aardvark later shifts the rows: the second row is
    // beta before the change and alpha after it. An action that looked up its row again by
    // position would pick the wrong profile.
    QVERIFY(m_member->createProfile(
            makeProfile(QStringLiteral("alpha"), QStringLiteral("a"), QStringLiteral("SSH"))));
    QVERIFY(m_member->createProfile(
            makeProfile(QStringLiteral("beta"), QStringLiteral("b"), QStringLiteral("SSH"))));
    chooseTeam();
    ProfilesWindow window;
    window.resize(600, 300);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTreeWidget *tree = treeOf(window);
    // Records the signal and its arguments, so the profile that was sent can be checked after the
    // menu has closed.
    QSignalSpy connects(&window, &ProfilesWindow::connectRequested);

    ModalAnswerer answerer;
    // Runs while the menu is open. A failed QVERIFY in such a handler leaves the handler only; it
    // is still counted as a failure of the test.
    answerer.answer([this, &window](QWidget *menu) {
        // Every item of the tree is replaced while the menu is open.
        QVERIFY(m_member->createProfile(makeProfile(QStringLiteral("aardvark"), QStringLiteral("n"),
                                                    QStringLiteral("SSH"))));
        QTRY_VERIFY_WITH_TIMEOUT(showsName(window, QStringLiteral("aardvark")), 5000);
        for (QAction *action : menu->actions()) {
            // The comparison includes the mnemonic's ampersand, as the action's text holds it.
            // Making the action active first lets the Return key trigger it without a mouse
            // position.
            if (action->text() == QLatin1String("&Connect"))
                qobject_cast<QMenu *>(menu)->setActiveAction(action);
        }
        QTest::keyClick(menu, Qt::Key_Return);
    });
    // The rectangle is taken before the menu opens, while the item for beta still exists. It is
    // not used after the tree is rebuilt.
    const QRect beta = tree->visualItemRect(findItem(tree, QStringLiteral("beta")));
    window.showContextMenu(beta.center());
    QVERIFY(answerer.waitUntilAnswered());
    QCOMPARE(connects.size(), 1);
    // The request must carry the profile the menu was opened on, even though its tree item has
    // been replaced since.
    QCOMPARE(connects.first().first().value<Profile>().name, QStringLiteral("beta"));
}

void TestTeamProfilesWindow::conflictingSaveOffersReload()
{
    // Keeps the profile as first stored. Both sides start from this state: the window lists it,
    // and the other member's handler edits a copy of it.
    const std::optional<Profile> shared = m_member->createProfile(makeProfile(
            QStringLiteral("shared"), QStringLiteral("old.example"), QStringLiteral("SSH")));
    QVERIFY(shared);
    chooseTeam();
    ProfilesWindow window;
    treeOf(window)->setCurrentItem(findItem(treeOf(window), QStringLiteral("shared")));

    // Three answers are queued and used in order: the first editor, the question about the
    // conflict, and the editor opened again after the reload.
    ModalAnswerer answerer;
    // While this member edits, the other one saves first.
    answerer.answer([this, &shared](QWidget *dialog) {
        // This save happens after the window has opened its editor, so the OK click below tries to
        // store an edit of a state that is no longer the current one.
        Profile theirs = *shared;
        theirs.host = QStringLiteral("theirs.example");
        QVERIFY(m_member->updateProfile(theirs));
        dialog->findChild<QLineEdit *>(QStringLiteral("hostEdit"))
                ->setText(QStringLiteral("mine.example"));
        dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
    });
    // Yes asks for the reload. The second editor, answered below, opens only after it.
    answerer.answerMessageBox(QMessageBox::Yes);
    // Reloaded: the editor opens again on the other member's version.
    QString reloadedHost;
    answerer.answer([&reloadedHost](QWidget *dialog) {
        auto *host = dialog->findChild<QLineEdit *>(QStringLiteral("hostEdit"));
        // The host is read before it is overwritten. It has to be theirs.example: old.example
        // would mean the editor still held the state from before the conflict.
        reloadedHost = host->text();
        host->setText(QStringLiteral("mine.example"));
        dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
    });
    window.editSelectedProfile();
    QVERIFY(answerer.waitUntilAnswered());

    // Only boxes answered through answerMessageBox() are recorded, so the two editors leave no
    // title. A single entry shows that the second save met no conflict.
    QCOMPARE(answerer.titles(), QStringList {QStringLiteral("Edit Profile")});
    // Only the start is compared, since the text goes on with a time that differs from run to run.
    QVERIFY2(answerer.texts().value(0).startsWith(QStringLiteral(
                     "This profile was changed in the team database since you opened it. It was "
                     "last changed by kestrune at ")),
             qPrintable(answerer.texts().value(0)));
    QCOMPARE(reloadedHost, QStringLiteral("theirs.example"));
    // The second save starts from the reloaded state, so it may replace the other member's host.
    QCOMPARE(m_member->findProfile(shared->id)->host, QStringLiteral("mine.example"));

    // A drag-and-drop move follows the same rule.
    window.findChild<QComboBox *>(QStringLiteral("viewModeCombo"))
            ->setCurrentText(QStringLiteral("Folders"));
    // Read again, because the window's own save has changed the profile since it was created.
    // Nothing from here to applyDroppedMoves() may wait for the window to catch up: after a
    // refresh there would be no conflict left, and the tree arranged by hand below would be
    // rebuilt.
    Profile theirs = *m_member->findProfile(shared->id);
    theirs.port = 2222;
    QVERIFY(m_member->updateProfile(theirs));
    QTreeWidget *tree = treeOf(window);
    QTreeWidgetItem *item = findItem(tree, QStringLiteral("shared"));
    QVERIFY(item);
    // Arranges the tree by hand as a finished drop leaves it. The tree owns the new folder item.
    // takeTopLevelItem() hands the profile's item over without deleting it, and addChild() gives
    // it to the folder, so it has one owner again.
    auto *folder = new QTreeWidgetItem(tree, {QStringLiteral("Target")});
    tree->takeTopLevelItem(tree->indexOfTopLevelItem(item));
    folder->addChild(item);
    answerer.answerMessageBox();
    window.applyDroppedMoves();
    QVERIFY(answerer.waitUntilAnswered());
    QVERIFY2(answerer.texts().last().contains(QLatin1String(
                     "This profile was changed in the team database since you opened it.")),
             qPrintable(answerer.texts().last()));
    // The refused move must not reach the database: the folder path stays empty and does not
    // become Target.
    QCOMPARE(m_member->findProfile(shared->id)->folderPath, QString());
}

void TestTeamProfilesWindow::deleteAfterChangeAsksAgain()
{
    const std::optional<Profile> shared = m_member->createProfile(makeProfile(
            QStringLiteral("shared"), QStringLiteral("old.example"), QStringLiteral("SSH")));
    QVERIFY(shared);
    chooseTeam();
    ProfilesWindow window;
    treeOf(window)->setCurrentItem(findItem(treeOf(window), QStringLiteral("shared")));

    ModalAnswerer answerer;
    // The other member saves while the first confirmation is open, and then Yes is clicked. The
    // window has already decided what to delete, so the change has to be noticed at the delete
    // itself.
    answerer.answer([this, &shared](QWidget *widget) {
        Profile theirs = *shared;
        theirs.host = QStringLiteral("theirs.example");
        QVERIFY(m_member->updateProfile(theirs));
        qobject_cast<QMessageBox *>(widget)->button(QMessageBox::Yes)->click();
    });
    answerer.answerMessageBox(QMessageBox::No);
    window.deleteSelectedProfile();
    QVERIFY(answerer.waitUntilAnswered());
    // The first box was handled by answer() and is not recorded, so index 0 is the second
    // question. value() gives an empty string if that question never came, where at() would stop
    // the program.
    QCOMPARE(answerer.texts().value(0),
             QStringLiteral("This profile was changed in the team database since you opened "
                            "it.\n\nDelete profile 'shared' anyway?"));
    QVERIFY(m_member->findProfile(shared->id));

    // Asked again and confirmed, it goes.
    treeOf(window)->setCurrentItem(findItem(treeOf(window), QStringLiteral("shared")));
    // One answer is enough this time, as no change comes in while the box is open.
    answerer.answerMessageBox(QMessageBox::Yes);
    window.deleteSelectedProfile();
    QVERIFY(answerer.waitUntilAnswered());
    QVERIFY(!m_member->findProfile(shared->id));
}

void TestTeamProfilesWindow::readOnlyRoleTurnsWritesOff()
{
    QVERIFY(m_member->createProfile(
            makeProfile(QStringLiteral("shared"), QStringLiteral("h"), QStringLiteral("SSH"))));
    QString error;
    // PostgreSQL has no CREATE ROLE IF NOT EXISTS, so the block looks the role up first. The
    // grants hold for one database only and are therefore run in m_database. GRANT on ALL TABLES
    // covers the tables that exist at that moment, which is why it has to follow the setup done by
    // m_member.
    QVERIFY2(m_server.execute(
                     QStringLiteral("DO $$ BEGIN IF NOT EXISTS (SELECT FROM pg_roles WHERE "
                                    "rolname = 'viewer') THEN CREATE ROLE viewer LOGIN; END IF; "
                                    "END $$; GRANT USAGE ON SCHEMA kestrune TO viewer; GRANT "
                                    "SELECT ON ALL TABLES IN SCHEMA kestrune TO viewer"),
                     &error, m_database),
             qPrintable(error));
    chooseTeam(QStringLiteral("viewer"));
    ProfilesWindow window;
    QVERIFY(showsName(window, QStringLiteral("shared")));
    // Usable and writable are separate states: a read-only store still lists its profiles but
    // takes no changes.
    QVERIFY(window.isStoreUsable());
    QVERIFY(!window.isStoreWritable());
    QVERIFY2(statusOf(window).contains(QLatin1String("this account may only read profiles")),
             qPrintable(statusOf(window)));
    for (const QString &text :
         {QStringLiteral("New"), QStringLiteral("Edit"), QStringLiteral("Delete")})
        QVERIFY2(!button(window, text)->isEnabled(), qPrintable(text));
    // Dragging a profile into a folder stores a new folder path, so it has to be off along with
    // the buttons.
    QVERIFY(!treeOf(window)->dragEnabled());
}

void TestTeamProfilesWindow::serverStoppedAndRestartedUnderWindow()
{
    QVERIFY(m_member->createProfile(
            makeProfile(QStringLiteral("kept"), QStringLiteral("h"), QStringLiteral("SSH"))));
    chooseTeam();
    ProfilesWindow window;
    QVERIFY(showsName(window, QStringLiteral("kept")));
    QVERIFY(window.isStoreWritable());

    // The other member is dropped before the server stops, so that the window alone lives through
    // the outage. The pointer stays empty until the server is back, and nothing in between may use
    // it.
    m_member.reset();
    m_server.stop();
    // Nobody touches the window here; it has to notice the lost connection on its own within ten
    // seconds.
    QTRY_VERIFY_WITH_TIMEOUT(!window.isStoreWritable(), 10000);
    QVERIFY2(statusOf(window).contains(QLatin1String("cannot be reached")),
             qPrintable(statusOf(window)));
    QVERIFY(showsName(window, QStringLiteral("kept")));
    QVERIFY(!button(window, QStringLiteral("New"))->isEnabled());
    // Searching still works on the last listing.
    window.findChild<QLineEdit *>(QStringLiteral("searchEdit"))->setText(QStringLiteral("KEP"));
    // "KEP" finds "kept", so the match ignores case also when it runs on the listing kept in
    // memory.
    QVERIFY(showsName(window, QStringLiteral("kept")));

    QString error;
    QVERIFY2(m_server.start(&error), qPrintable(error));
    // The window reconnects by itself with the settings it was opened with, so this works only if
    // the server comes back at the same host and port with its data.
    QTRY_VERIFY_WITH_TIMEOUT(window.isStoreWritable(), 15000);
    QVERIFY(!statusOf(window).contains(QLatin1String("cannot be reached")));
    m_member = std::make_unique<TeamProfileRepository>(QStringLiteral("member"), teamSettings());
    QVERIFY(m_member->createProfile(
            makeProfile(QStringLiteral("kept-after"), QStringLiteral("h"), QStringLiteral("SSH"))));
    // Being writable again is not enough: this change arrives only if the window also listens for
    // changes on its new connection.
    QTRY_VERIFY_WITH_TIMEOUT(showsName(window, QStringLiteral("kept-after")), 5000);
}

void TestTeamProfilesWindow::hostileNameThroughTheDialog()
{
    // If this text were pasted into a statement, its quote and bracket would end the value, the
    // table would be dropped and the rest would become a comment.
    const QString hostile = QStringLiteral("x'); DROP TABLE kestrune.profiles; --");
    chooseTeam();
    ProfilesWindow window;
    ModalAnswerer answerer;
    answerer.answer([&hostile](QWidget *dialog) {
        dialog->findChild<QLineEdit *>(QStringLiteral("nameEdit"))->setText(hostile);
        dialog->findChild<QLineEdit *>(QStringLiteral("hostEdit"))
                ->setText(QStringLiteral("h.example"));
        dialog->findChild<QLineEdit *>(QStringLiteral("usernameEdit"))
                ->setText(QStringLiteral("u"));
        dialog->findChild<QLineEdit *>(QStringLiteral("tagsEdit"))->setText(hostile);
        dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
    });
    // The argument is the folder path for the new profile. Its $$ would end a dollar-quoted string
    // and its quote an ordinary one, so it covers both ways of quoting.
    window.newProfile(QStringLiteral("$$ '; --"));
    QVERIFY(answerer.waitUntilAnswered());
    QVERIFY(showsName(window, hostile));
    // Sends the same text through the search as well. Getting exactly one row with the name
    // unchanged shows that the table is still there and that the text was treated as data both
    // when written and when searched.
    const QList<Profile> stored = m_member->listProfiles(hostile, ProfileSortOrder::Name);
    QCOMPARE(stored.size(), 1);
    QCOMPARE(stored.first().name, hostile);
    QCOMPARE(stored.first().folderPath, QStringLiteral("$$ '; --"));
}

void TestTeamProfilesWindow::copyLocalProfilesWithPreviewAndReport()
{
    // Seeds three local profiles and the folder Empty, which holds none of them. "taken" will also
    // exist in the team database with another host, so a later look at the host tells which of the
    // two survived.
    seed({makeProfile(QStringLiteral("local-a"), QStringLiteral("a"), QStringLiteral("SSH"),
                      QStringLiteral("Lab")),
          makeProfile(QStringLiteral("local-b"), QStringLiteral("b"), QStringLiteral("RDP")),
          makeProfile(QStringLiteral("taken"), QStringLiteral("mine"), QStringLiteral("SSH"))},
         {QStringLiteral("Empty")});
    QVERIFY(m_member->createProfile(
            makeProfile(QStringLiteral("taken"), QStringLiteral("theirs"), QStringLiteral("SSH"))));
    chooseTeam();
    ProfilesWindow window;

    ModalAnswerer answerer;
    // Declining must leave the team database as it was, with its single profile.
    answerer.answerMessageBox(QMessageBox::No);
    window.copyLocalProfilesToTeam();
    QVERIFY(answerer.waitUntilAnswered());
    QCOMPARE(m_member->listProfiles(QString(), ProfileSortOrder::Name).size(), 1);

    // The first answer accepts the preview and the second closes the report that follows the copy.
    answerer.answerMessageBox(QMessageBox::Yes);
    answerer.answerMessageBox();
    window.copyLocalProfilesToTeam();
    QVERIFY(answerer.waitUntilAnswered());
    const QStringList texts = answerer.texts();
    // The recorded texts add up over both calls: the declined preview, the accepted preview and
    // the report make three.
    QCOMPARE(texts.size(), 3);
    QCOMPARE(texts.at(1), texts.at(0));
    // The expected folder count is 1, although local-a carries the folder path Lab and Empty was
    // seeded besides.
    QVERIFY2(texts.at(1).startsWith(QStringLiteral("Copy 3 profile(s) and 1 folder(s) from the "
                                                   "local database to the team database?")),
             qPrintable(texts.at(1)));
    QVERIFY(texts.at(1).contains(QLatin1String("1 profile name(s) are already used")));
    // Of the three profiles, local-a and local-b go in and taken is left out, hence 2 of 3. The
    // report then names the one left out with its reason.
    QVERIFY2(texts.at(2).startsWith(
                     QStringLiteral("Imported 2 of 3 profile(s) from the local database.")),
             qPrintable(texts.at(2)));
    QVERIFY(texts.at(2).contains(QLatin1String("taken: ")));

    // Name and host are joined so that one comparison covers both: "taken@theirs" proves that the
    // team's own entry was not overwritten by the local one.
    QStringList teamNames;
    for (const Profile &profile : m_member->listProfiles(QString(), ProfileSortOrder::Name))
        teamNames << profile.name + QLatin1Char('@') + profile.host;
    QCOMPARE(teamNames,
             (QStringList {QStringLiteral("local-a@a"), QStringLiteral("local-b@b"),
                           QStringLiteral("taken@theirs")}));
    // A folder without profiles cannot come along with a profile, so it has to be copied
    // separately.
    QVERIFY(m_member->listFolders().contains(QStringLiteral("Empty")));
    QVERIFY(showsName(window, QStringLiteral("local-a")));
    // The local file keeps everything.
    QCOMPARE(storedProfiles().size(), 3);
}

// The copy runs while the window goes on answering, and its report comes as for a small one.
void TestTeamProfilesWindow::largeCopyKeepsWindowAnswering()
{
    // Large enough for the copy to take a while. Names are padded to four digits, from p0000 to
    // p2999, so they are unique and of equal length.
    constexpr int count = 3000;
    QList<Profile> local;
    for (int i = 0; i < count; ++i)
        local << makeProfile(QStringLiteral("p%1").arg(i, 4, 10, QLatin1Char('0')),
                             QStringLiteral("h%1").arg(i), QStringLiteral("SSH"));
    seed(local);
    chooseTeam();
    ProfilesWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    // Left empty until the preview is accepted. That keeps the seeding and the window's start out
    // of the measurement, and it also tells the handler which of the two message boxes it has in
    // front of it.
    std::optional<GuiStallProbe> probe;
    ModalAnswerer answerer;
    QString report;
    // A queued answer serves one widget, so the handler queues itself again as long as more are to
    // come. It needs a std::function with a name for that, since a lambda cannot refer to itself
    // through an auto variable.
    std::function<void(QWidget *)> answer = [&](QWidget *widget) {
        // The progress dialog is modal too and uses up an answer. It is left alone, and the
        // handler is queued again for the box that comes after it.
        if (qobject_cast<QProgressDialog *>(widget)) {
            answerer.answer(answer);
            return;
        }
        auto *box = qobject_cast<QMessageBox *>(widget);
        QVERIFY(box);
        if (!probe) {
            // Queued again and the probe started before the click, because the click sets the copy
            // going and the next dialog may follow from it.
            answerer.answer(answer);
            probe.emplace();
            box->button(QMessageBox::Yes)->click();
            return;
        }
        // The second box is the report. The handler is not queued again here, which lets
        // waitUntilAnswered() finish.
        report = box->text();
        box->accept();
    };
    answerer.answer(answer);
    window.copyLocalProfilesToTeam();
    QVERIFY(answerer.waitUntilAnswered(120000));

    QVERIFY(probe);
    // The limit is on the longest single stall, not on the length of the copy, which may take up
    // to two minutes in the wait above.
    QVERIFY2(probe->longestStallMs() <= 100, qPrintable(stallText(*probe)));
    // A single arg() call fills both places marked %1, giving "Imported 3000 of 3000".
    QCOMPARE(report,
             QStringLiteral("Imported %1 of %1 profile(s) from the local database.").arg(count));
    QCOMPARE(m_member->listProfiles(QString(), ProfileSortOrder::Name).size(), count);
}

void TestTeamProfilesWindow::storeDialogSwitchesWithoutCopying()
{
    seed({makeProfile(QStringLiteral("local-only"), QStringLiteral("a"), QStringLiteral("SSH"))});
    QVERIFY(m_member->createProfile(
            makeProfile(QStringLiteral("team-only"), QStringLiteral("b"), QStringLiteral("SSH"))));
    // No choice has been saved since init() cleared the settings, so the window opens the local
    // store.
    ProfilesWindow window;
    QVERIFY(!window.isTeamStore());
    QVERIFY(showsName(window, QStringLiteral("local-only")));

    ModalAnswerer answerer;
    const auto fill = [](QWidget *dialog, const QString &name, const QString &text) {
        dialog->findChild<QLineEdit *>(name)->setText(text);
    };
    // A service name that would smuggle in a second option is refused, and the dialog stays.
    QString refusal;
    answerer.answer([&](QWidget *dialog) {
        // The second radio button selects the team store and the first one the local store, as the
        // two uses in this test show. The order in the dialog therefore matters here.
        dialog->findChildren<QRadioButton *>().at(1)->setChecked(true);
        fill(dialog, QStringLiteral("serviceEdit"), QStringLiteral("team host=elsewhere"));
        QPushButton *ok = dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok);
        // The answerer is busy with this dialog; the refusal's box is answered from here.
        QTimer::singleShot(100, [&refusal] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            QVERIFY(box);
            refusal = box->text();
            box->button(QMessageBox::Ok)->click();
        });
        ok->click();
        QVERIFY(dialog->isVisible());
        // The service name is emptied again. Otherwise the second click on OK would meet the same
        // refusal and the dialog would not close.
        fill(dialog, QStringLiteral("serviceEdit"), QString());
        fill(dialog, QStringLiteral("hostEdit"), m_server.host());
        dialog->findChild<QSpinBox *>()->setValue(m_server.port());
        fill(dialog, QStringLiteral("databaseEdit"), m_database);
        fill(dialog, QStringLiteral("userEdit"), QStringLiteral("kestrune"));
        dialog->findChild<QComboBox *>()->setCurrentText(QStringLiteral("disable"));
        ok->click();
    });
    window.chooseProfileStore();
    QVERIFY(answerer.waitUntilAnswered());
    QCOMPARE(refusal,
             QStringLiteral("A service name may hold only letters, digits, '.', '_' and '-'."));
    QVERIFY(window.isTeamStore());
    // The whole tree is compared, so a local profile carried over by the switch would show up as
    // an extra line.
    QCOMPARE(treeLines(treeOf(window)), QStringList {QStringLiteral("team-only")});
    const ProfileStoreChoice saved = ProfileStoreChoice::load();
    QCOMPARE(saved.kind, ProfileStoreChoice::Kind::Team);
    // Compares the complete settings, so the refused service name must not have been saved either.
    QCOMPARE(saved.team, teamSettings());
    // Leaving out the first letter makes the search match both "Password" and "password" in the
    // names of the keys.
    QVERIFY(!QSettings().allKeys().join(QLatin1Char(' ')).contains(QLatin1String("assword")));

    answerer.answer([](QWidget *dialog) {
        dialog->findChildren<QRadioButton *>().at(0)->setChecked(true);
        dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
    });
    window.chooseProfileStore();
    QVERIFY(answerer.waitUntilAnswered());
    QVERIFY(!window.isTeamStore());
    QCOMPARE(treeLines(treeOf(window)), QStringList {QStringLiteral("local-only")});
    // Switching back leaves the team database with its one profile, so nothing was copied in that
    // direction either.
    QCOMPARE(m_member->listProfiles(QString(), ProfileSortOrder::Name).size(), 1);
}

void TestTeamProfilesWindow::passwordAskedAtStartKeptInMemory()
{
    // The counter keeps the name new on the server, where roles outlive the databases of single
    // tests.
    const QString role = QStringLiteral("locked%1").arg(m_databaseCount);
    // The apostrophe makes the password a test of quoting as well: pasted raw into an SQL literal,
    // it would end the literal early.
    const QString password = QStringLiteral("s3cret'pw");
    QString error;
    QVERIFY2(m_server.requirePassword(role, password, &error), qPrintable(error));
    // A password lets the role log in but gives it no rights on tables that another role owns, so
    // these are granted in the test's database.
    QVERIFY2(m_server.execute(QStringLiteral("GRANT ALL ON SCHEMA kestrune TO %1; GRANT ALL ON ALL "
                                             "TABLES IN SCHEMA kestrune TO %1")
                                      .arg(role),
                              &error, m_database),
             qPrintable(error));
    QVERIFY(m_member->createProfile(makeProfile(QStringLiteral("behind-password"),
                                                QStringLiteral("h"), QStringLiteral("SSH"))));
    chooseTeam(role);

    // A wrong answer is asked again; the right one opens the store.
    ModalAnswerer answerer;
    // Both answers are queued before the window exists, because the prompts may open while its
    // constructor is still running.
    answerer.answerInputDialog(QStringLiteral("wrong"));
    answerer.answerInputDialog(password);
    ProfilesWindow window;
    QVERIFY(answerer.waitUntilAnswered());
    QVERIFY2(window.isStoreWritable(), qPrintable(statusOf(window)));
    QVERIFY(showsName(window, QStringLiteral("behind-password")));

    QSettings settings;
    for (const QString &key : settings.allKeys())
        QVERIFY2(!settings.value(key).toString().contains(password), qPrintable(key));
    // Searches the raw file as well as the values read through QSettings. It looks for the part
    // before the apostrophe, so the match does not depend on how the file format writes that
    // character.
    QFile file(settings.fileName());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(!file.readAll().contains("s3cret"));
}

// One arg() call fills each %1 with the role. The name is not quoted as an identifier, so it has
// to be a plain lower-case word: PostgreSQL would fold "Second" to "second" when creating it, and
// the lookup for 'Second' would never match. For a role that exists already, only the grants take
// effect. The grant on sequences is there for inserts that draw their numbers from one.
void TestTeamProfilesWindow::createMember(const QString &role)
{
    QString error;
    QVERIFY2(m_server.execute(QStringLiteral("DO $$ BEGIN IF NOT EXISTS (SELECT FROM pg_roles "
                                             "WHERE rolname = '%1') THEN CREATE ROLE %1 LOGIN; "
                                             "END IF; END $$; GRANT USAGE ON SCHEMA kestrune TO "
                                             "%1; GRANT ALL ON ALL TABLES IN SCHEMA kestrune TO "
                                             "%1; GRANT ALL ON ALL SEQUENCES IN SCHEMA kestrune "
                                             "TO %1")
                                      .arg(role),
                              &error, m_database),
             qPrintable(error));
}

// Every process of the server stands still while both members have it open.
void TestTeamProfilesWindow::stoppedServerKeepsWindowAnswering()
{
    QVERIFY(m_member->createProfile(
            makeProfile(QStringLiteral("kept"), QStringLiteral("h"), QStringLiteral("SSH"))));
    chooseTeam();
    ProfilesWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(showsName(window, QStringLiteral("kept")));
    QVERIFY(window.isStoreWritable());

    // Started once the window is up, so the cost of opening it does not count.
    GuiStallProbe probe;
    {
        // The freeze lasts as long as this object lives. The closing brace of the block lets the
        // server run again, so whatever has to be seen during the outage belongs inside.
        const ServerFreeze freeze(m_server);
        QVERIFY2(freeze.error().isEmpty(), qPrintable(freeze.error()));
        // A frozen server does not close its connections, so the window gets no error and has to
        // conclude the outage from missing replies. The status therefore differs from "cannot be
        // reached", the text for a stopped server.
        QTRY_VERIFY_WITH_TIMEOUT(statusOf(window).contains(QLatin1String("is not answering")),
                                 20000);
        QVERIFY(!window.isStoreWritable());
        QVERIFY(!button(window, QStringLiteral("New"))->isEnabled());
        QVERIFY(showsName(window, QStringLiteral("kept")));
        window.findChild<QLineEdit *>(QStringLiteral("searchEdit"))->setText(QStringLiteral("KEP"));
        QVERIFY(showsName(window, QStringLiteral("kept")));
        // An explicit refresh must come back without waiting for the server and must keep the last
        // listing on show.
        window.refreshProfiles();
        QVERIFY(showsName(window, QStringLiteral("kept")));
        QVERIFY2(probe.longestStallMs() <= 100, qPrintable(stallText(probe)));
    }
    QTRY_VERIFY_WITH_TIMEOUT(window.isStoreWritable(), 20000);
    QVERIFY(!statusOf(window).contains(QLatin1String("not answering")));
    // The other member has its own connection and recovers at its own pace. Its write below would
    // come too early if only the window's recovery were awaited.
    QTRY_VERIFY_WITH_TIMEOUT(m_member->isAnswering() && !m_member->isReadOnly(), 20000);
    QVERIFY(m_member->createProfile(
            makeProfile(QStringLiteral("kept-after"), QStringLiteral("h"), QStringLiteral("SSH"))));
    QTRY_VERIFY_WITH_TIMEOUT(showsName(window, QStringLiteral("kept-after")), 5000);
    // Checked a second time, because the probe has kept measuring through the recovery and the
    // refresh after it.
    QVERIFY2(probe.longestStallMs() <= 100, qPrintable(stallText(probe)));
}

// A port that takes connections and never says a word, from the first connect through a retry.
void TestTeamProfilesWindow::silentPortKeepsWindowAnswering()
{
    // Unlike a closed port, this one accepts the connection, so the attempt does not fail quickly
    // and has to run into a timeout.
    FakePostgresPeer silent(FakePostgresPeer::Answer::Silence);
    QVERIFY(silent.listen());
    TeamDatabaseSettings settings = teamSettings();
    settings.port = silent.port();
    teamChoice(settings).save();

    // Created before the window, unlike in the test above, so that a constructor waiting for the
    // first connection would count as a stall.
    GuiStallProbe probe;
    ProfilesWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(window.isTeamStore());
    // Checked without waiting: the window is already up as a team window although no connection
    // has come about yet.
    QVERIFY(!window.isStoreWritable());
    QTRY_VERIFY_WITH_TIMEOUT(statusOf(window).contains(QLatin1String("cannot be reached")), 15000);
    QVERIFY(treeOf(window)->isEnabled());
    // The first try ended at libpq's connect timeout; wait for the retry to end the same way.
    QTRY_VERIFY_WITH_TIMEOUT(silent.closed() >= 2, 30000);
    QVERIFY2(probe.longestStallMs() <= 100, qPrintable(stallText(probe)));
}

void TestTeamProfilesWindow::switchTakesEffectAtOnce_data()
{
    // "from" and "to" are keys into the table of choices in the test below, and "shown" is the
    // single line the tree must hold after the switch.
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QString>("shown");

    // "team" is the test's database as kestrune, "other" a second database, "login" the first
    // database as another role, "prefer" the first with TLS mode prefer.
    QTest::newRow("local to team") << "local"
                                   << "team"
                                   << "team-a";
    QTest::newRow("team to another database") << "team"
                                              << "other"
                                              << "team-b";
    QTest::newRow("team to another login") << "team"
                                           << "login"
                                           << "team-a";
    QTest::newRow("team to local") << "team"
                                   << "local"
                                   << "local-only";
    QTest::newRow("changed TLS mode") << "team"
                                      << "prefer"
                                      << "team-a";
}

void TestTeamProfilesWindow::switchTakesEffectAtOnce()
{
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QString, shown);

    seed({makeProfile(QStringLiteral("local-only"), QStringLiteral("l"), QStringLiteral("SSH"))});
    QVERIFY(m_member->createProfile(
            makeProfile(QStringLiteral("team-a"), QStringLiteral("a"), QStringLiteral("SSH"))));
    // The row for another login needs this role. It stays on the server for the rows that follow,
    // where only the grants are made again, for the new database.
    createMember(QStringLiteral("second"));
    // Built from the run's own database name, for example window9b beside window9, so it is new
    // for each row.
    const QString otherDatabase = m_database + QStringLiteral("b");
    QString error;
    QVERIFY2(m_server.execute(QStringLiteral("CREATE DATABASE %1").arg(otherDatabase), &error),
             qPrintable(error));
    TeamDatabaseSettings other = teamSettings();
    other.database = otherDatabase;
    // Opening a store on the second database sets up its tables. The object is kept to the end
    // because it also acts as the other member there.
    auto otherMember = std::make_unique<TeamProfileRepository>(QStringLiteral("other"), other);
    QVERIFY(otherMember->createProfile(
            makeProfile(QStringLiteral("team-b"), QStringLiteral("b"), QStringLiteral("SSH"))));

    TeamDatabaseSettings prefer = teamSettings();
    prefer.sslMode = QStringLiteral("prefer");
    // value() returns a default choice for an unknown key, which means the local store. A misspelt
    // key in a row would therefore not raise an error of its own.
    const QHash<QString, ProfileStoreChoice> choices {
            {QStringLiteral("local"), localChoice()},
            {QStringLiteral("team"), teamChoice(teamSettings())},
            {QStringLiteral("other"), teamChoice(other)},
            {QStringLiteral("login"), teamChoice(teamSettings(QStringLiteral("second")))},
            {QStringLiteral("prefer"), teamChoice(prefer)}};
    choices.value(from).save();
    ProfilesWindow window;
    QVERIFY(window.isStoreWritable());

    ModalAnswerer answerer;
    const ProfileStoreChoice chosen = choices.value(to);
    answerer.answer([&chosen](QWidget *dialog) {
        // Sets the dialog's fields in one step; the click on OK then goes the same way as for a
        // user.
        qobject_cast<ProfileStoreDialog *>(dialog)->setChoice(chosen);
        dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
    });
    window.chooseProfileStore();
    QVERIFY(answerer.waitUntilAnswered());

    // This and the two checks below do not poll. The new store has to be open and listed by the
    // time chooseProfileStore() is done.
    QCOMPARE(window.isTeamStore(), to != QLatin1String("local"));
    QCOMPARE(treeLines(treeOf(window)), QStringList {shown});
    QVERIFY2(window.isStoreWritable(), qPrintable(statusOf(window)));
    if (chosen.kind == ProfileStoreChoice::Kind::Team) {
        // The whole text is compared, so a leftover warning from the previous connection would
        // fail the test.
        QCOMPARE(statusOf(window),
                 QStringLiteral("Team database %1").arg(chosen.team.displayName()));
        // The new connection listens too: another member's change arrives.
        TeamProfileRepository *writer
                = to == QLatin1String("other") ? otherMember.get() : m_member.get();
        // The change has to be written to the database the window now shows: the second one for
        // "other", the first one for the remaining team rows, which differ only in role or TLS
        // mode.
        QVERIFY(writer->createProfile(makeProfile(QStringLiteral("arrived"), QStringLiteral("n"),
                                                  QStringLiteral("SSH"))));
        QTRY_VERIFY_WITH_TIMEOUT(showsName(window, QStringLiteral("arrived")), 5000);
    }
}

// The second prompt says why it came back; both show the settings' texts as they are.
void TestTeamProfilesWindow::refusedPasswordSaysSo()
{
    const QString role = QStringLiteral("guarded%1").arg(m_databaseCount);
    const QString password = QStringLiteral("right");
    QString error;
    // This creates the role with its password. createMember() then finds it present and adds the
    // grants, so the order of the two calls matters.
    QVERIFY2(m_server.requirePassword(role, password, &error), qPrintable(error));
    createMember(role);
    chooseTeam(role);

    QList<Prompt> prompts;
    ModalAnswerer answerer;
    for (const QString &answer : {QStringLiteral("wrong"), password}) {
        // The answer is captured by value, since the handler runs after the loop has ended and a
        // reference to the loop variable would be dangling by then.
        answerer.answer([&prompts, answer](QWidget *dialog) {
            prompts.append(readPrompt(dialog));
            qobject_cast<QInputDialog *>(dialog)->setTextValue(answer);
            qobject_cast<QInputDialog *>(dialog)->accept();
        });
    }
    ProfilesWindow window;
    QVERIFY(answerer.waitUntilAnswered());
    QVERIFY2(window.isStoreWritable(), qPrintable(statusOf(window)));
    const QString name = teamSettings(role).displayName();
    QCOMPARE(prompts.size(), 2);
    QCOMPARE(prompts.at(0).text, QStringLiteral("Password for %1:").arg(name));
    // The first prompt is a plain question. The second has to name the refusal, so the user can
    // tell a wrong password from a prompt that merely appears twice.
    QCOMPARE(prompts.at(1).text,
             QStringLiteral("The server refused the password for %1.\nPassword:").arg(name));
    QVERIFY(prompts.at(0).plain && prompts.at(1).plain);

    // Refused again and given up on: the window says why it stays offline.
    chooseTeam(role);
    // The right password given to the first window is not carried over, so this window asks anew.
    // The wrong answer brings up a second prompt, and the empty QVariant cancels that one.
    answerer.answerInputDialog(QStringLiteral("wrong"));
    answerer.answerInputDialog(QVariant());
    ProfilesWindow refused;
    QVERIFY(answerer.waitUntilAnswered());
    QVERIFY2(statusOf(refused).contains(QLatin1String("refused the password")),
             qPrintable(statusOf(refused)));
}

void TestTeamProfilesWindow::memberWithoutRightsToldWhoMustAct_data()
{
    // The column holds SQL with the database name in place of %1. PostgreSQL lets PUBLIC connect
    // to a new database by default, so taking that right from PUBLIC shuts out a role that has no
    // grant of its own.
    QTest::addColumn<QString>("setup");
    // Kestrune's tables are not there yet, and this member may not create them.
    QTest::newRow("no tables yet") << "";
    // The database refuses this member's connection itself.
    QTest::newRow("no connect right") << "REVOKE CONNECT ON DATABASE %1 FROM PUBLIC";
}

void TestTeamProfilesWindow::memberWithoutRightsToldWhoMustAct()
{
    QFETCH(QString, setup);
    // A separate database is needed because m_member has already set up the tables in m_database.
    // Nobody has opened this one yet.
    const QString fresh = m_database + QStringLiteral("fresh");
    QString error;
    QVERIFY2(m_server.execute(QStringLiteral("CREATE DATABASE %1").arg(fresh), &error),
             qPrintable(error));
    // The role gets a login and no grants at all. It is still on the server when the second row
    // runs, hence the lookup.
    QVERIFY2(m_server.execute(QStringLiteral("DO $$ BEGIN IF NOT EXISTS (SELECT FROM pg_roles "
                                             "WHERE rolname = 'newbie') THEN CREATE ROLE newbie "
                                             "LOGIN; END IF; END $$"),
                              &error),
             qPrintable(error));
    if (!setup.isEmpty())
        QVERIFY2(m_server.execute(setup.arg(fresh), &error), qPrintable(error));
    TeamDatabaseSettings settings = teamSettings(QStringLiteral("newbie"));
    settings.database = fresh;
    teamChoice(settings).save();
    ProfilesWindow window;
    const QString status = statusOf(window);
    QVERIFY2(status.contains(QLatin1String("was reached")), qPrintable(status));
    // PostgreSQL uses this wording both when a role may not create a schema in a database and when
    // it may not connect to it, so one check serves both rows.
    QVERIFY2(status.contains(QLatin1String("permission denied for database")), qPrintable(status));
    QVERIFY2(status.contains(QLatin1String("The database owner must start Kestrune once")),
             qPrintable(status));
    // The server did reply, so the status must not send the user looking for a network fault.
    QVERIFY2(!status.contains(QLatin1String("cannot be reached")), qPrintable(status));
    QVERIFY(!window.isStoreWritable());
}

// A peer that refuses TLS, which prefer accepts, and writes markup into its refusal; and markup
// in the store's own settings, shown in the password prompt.
void TestTeamProfilesWindow::peerMarkupShownAsText()
{
    // Heading, image and link would each look different if rendered, and the image names a local
    // file that rich text could load.
    const QString markup = QStringLiteral(
            "<h1>big</h1><img src=\"/usr/share/icons/hicolor/48x48/apps/kestrune.png\">"
            "<a href=\"https://example.invalid/\">link</a>");
    FakePostgresPeer hostile(FakePostgresPeer::Answer::Fatal, markup.toUtf8());
    QVERIFY(hostile.listen());
    TeamDatabaseSettings settings = teamSettings();
    settings.port = hostile.port();
    settings.sslMode = QStringLiteral("prefer");
    teamChoice(settings).save();
    {
        ProfilesWindow window;
        // The status has to contain the markup character for character, so it may be neither
        // stripped nor escaped on the way. The next check makes sure the label then shows it as
        // plain characters.
        QVERIFY2(statusOf(window).contains(markup), qPrintable(statusOf(window)));
        QCOMPARE(statusLabelOf(window)->textFormat(), Qt::PlainText);
    }

    FakePostgresPeer asking(FakePostgresPeer::Answer::AskPassword);
    QVERIFY(asking.listen());
    // The settings from the first half are reused with a new port, and the markup now sits in the
    // database and user names, which the prompt shows as part of the display name.
    settings.port = asking.port();
    settings.database = QStringLiteral("<h1>db</h1>");
    settings.user = QStringLiteral("<b>who</b>");
    teamChoice(settings).save();
    Prompt prompt;
    ModalAnswerer answerer;
    // Reads the prompt before rejecting it, as the dialog may be gone afterwards. Rejecting gives
    // no password, which leads to the status checked at the end.
    answerer.answer([&prompt](QWidget *dialog) {
        prompt = readPrompt(dialog);
        qobject_cast<QInputDialog *>(dialog)->reject();
    });
    ProfilesWindow window;
    QVERIFY(answerer.waitUntilAnswered());
    QCOMPARE(prompt.text, QStringLiteral("Password for %1:").arg(settings.displayName()));
    QVERIFY(prompt.text.contains(QLatin1String("<b>who</b>")));
    QVERIFY(prompt.plain);
    QVERIFY2(statusOf(window).contains(QLatin1String("asks for a password")),
             qPrintable(statusOf(window)));
    QCOMPARE(statusLabelOf(window)->textFormat(), Qt::PlainText);
}

// Creates the QApplication that widgets need and runs the slots of the class. The include after it
// is required because a class with Q_OBJECT is defined in a .cpp file, so the code generated by
// moc has to be compiled together with it.
QTEST_MAIN(TestTeamProfilesWindow)
#include "tst_teamprofileswindow.moc"
