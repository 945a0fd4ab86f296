/*
 * Drives the Profiles tab inside a complete SessionWindow and checks what reaches the tree, the
 * tabs, the clipboard and the database. A typical test seeds the database, creates the window,
 * queues replies with a ModalAnswerer, triggers an action and waits until the replies are used up.
 * The order matters: the window has to find the profiles when it is created, and menus and dialogs
 * need their reply waiting before they open. Settings and database are shared by the tests and
 * emptied before each one.
 */
#include "ImportPreviewDialog.h"
#include "ModalAnswerer.h"
#include "ProfileDialog.h"
#include "ProfileSettingKeys.h"
#include "ProfilesTestSupport.h"
#include "ProfilesWindow.h"
#include "SessionBanner.h"
#include "SessionTab.h"
#include "SessionWindow.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QCompleter>
#include <QDialogButtonBox>
#include <QInputDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QSpinBox>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStringListModel>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

using namespace ProfilesTestSupport;

// The Profiles tab's ways to connect without a profile and again, and its folder actions, on
// the whole main window with a real store.
class TestInventoryActions : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void quickConnectField_data();
    void quickConnectField();
    void recentConnections();
    void copySshCommand_data();
    void copySshCommand();
    void copySshCommandCarriesRoute();
    void copySshCommandRefusesWhatTheTabRefuses_data();
    void copySshCommandRefusesWhatTheTabRefuses();
    void renameFolder();
    void renameFolderQuotesThePathAsText();
    void deleteFolder_data();
    void deleteFolder();
    void selectionFollowsSavedProfile();
    void saveUnstoredSessionAsProfile();
    void largeImportConfirmedFromSummary();

private:
    // Looks the tree up by object name, so renaming the widget breaks nearly every test here. The
    // pointer belongs to the window and is valid only as long as that lives.
    static QTreeWidget *tree(SessionWindow &window)
    {
        return window.profilesTab()->findChild<QTreeWidget *>(QStringLiteral("profileTree"));
    }
    // Switches the view through the combo box, as a user would. A text that is not among the
    // entries of a fixed combo box changes nothing, so the entry has to be called exactly
    // "Folders".
    static void showFolders(SessionWindow &window)
    {
        window.profilesTab()
                ->findChild<QComboBox *>(QStringLiteral("viewModeCombo"))
                ->setCurrentText(QStringLiteral("Folders"));
    }
    // Gives the point in the coordinates of the tree's viewport. If the text is not found it
    // returns the null point, and a menu opened there would not belong to the wanted item.
    static QPoint itemCentre(SessionWindow &window, const QString &text)
    {
        QTreeWidgetItem *item = findItem(tree(window), text);
        return item ? tree(window)->visualItemRect(item).center() : QPoint();
    }
    // Returns a default Profile if the name is not stored, so a missing profile shows up as a
    // failed comparison of the field the caller looks at.
    static Profile stored(const QString &name)
    {
        for (const Profile &profile : storedProfiles()) {
            if (profile.name == name)
                return profile;
        }
        return Profile();
    }
    // Calls the handler directly with a position, without a mouse event. The menu it opens has to
    // be answered, so callers queue the choice first.
    static void openContextMenu(SessionWindow &window, const QString &text)
    {
        window.profilesTab()->showContextMenu(itemCentre(window, text));
    }
};

void TestInventoryActions::initTestCase()
{
    setIdentity();
}

// Settings outlive a window just as the database does. Both are emptied before each test and data
// row, so recent connections or the chosen view cannot carry over.
void TestInventoryActions::init()
{
    QSettings().clear();
    removeDatabase();
}

// opened is the protocol and the profile name of the expected session, and warning is the text of
// the expected refusal. Exactly one of them is set in each row. Port 1 on the loopback address
// keeps the attempts on this machine.
void TestInventoryActions::quickConnectField_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("protocol");
    QTest::addColumn<QString>("opened");
    QTest::addColumn<QString>("warning");

    QTest::newRow("user@host:port") << "deploy@127.0.0.1:1"
                                    << "SSH"
                                    << "SSH deploy@127.0.0.1:1"
                                    << "";
    // The scheme in the text wins over the combo box: SSH is selected, but the link opens an RDP
    // session.
    QTest::newRow("rdp link") << "rdp://admin@127.0.0.1:1"
                              << "SSH"
                              << "RDP admin@127.0.0.1:1"
                              << "";
    // ssh would read a host that begins with "-" as an option, so the text has to be refused
    // before any session is opened.
    QTest::newRow("hostile host") << "u@-oProxyCommand=id"
                                  << "SSH"
                                  << ""
                                  << "SSH host must not begin with \"-\" or contain spaces or "
                                     "control characters.";
}

void TestInventoryActions::quickConnectField()
{
    QFETCH(QString, text);
    QFETCH(QString, opened);
    QFETCH(QString, warning);

    SessionWindow window;
    ProfilesWindow *profiles = window.profilesTab();
    QSignalSpy requests(profiles, &ProfilesWindow::connectRequested);
    auto *field = profiles->findChild<QLineEdit *>(QStringLiteral("quickConnectEdit"));
    QFETCH(QString, protocol);
    profiles->findChild<QComboBox *>(QStringLiteral("quickConnectProtocol"))
            ->setCurrentText(protocol);
    field->setText(text);

    ModalAnswerer answerer;
    // A message box is expected only in the refused row. With nothing queued, waitUntilAnswered()
    // below has to succeed as well.
    if (!warning.isEmpty())
        answerer.answerMessageBox();
    profiles->findChild<QPushButton *>(QStringLiteral("quickConnectButton"))->click();
    QVERIFY(answerer.waitUntilAnswered());

    if (!warning.isEmpty()) {
        QCOMPARE(answerer.texts(), QStringList {warning});
        QCOMPARE(requests.size(), 0);
        // The refused text stays in the field so it can be corrected. The one remaining tab is the
        // Profiles tab itself.
        QCOMPARE(field->text(), text);
        QCOMPARE(window.tabWidget()->count(), 1);
        return;
    }
    QCOMPARE(requests.size(), 1);
    // The first call holds the signal's arguments, and the profile is the first of these.
    const Profile profile = requests.first().first().value<Profile>();
    QCOMPARE(profile.protocol + QLatin1Char(' ') + profile.name, opened);
    // An id of -1 marks a profile that has no row in the database.
    QCOMPARE(profile.id, qint64(-1));
    QCOMPARE(window.tabWidget()->count(), 2);
    // Nothing was stored, and nothing counts as a recent profile.
    QVERIFY(storedProfiles().isEmpty());
    QVERIFY(profiles->recentProfiles().isEmpty());
}

// Twelve profiles connect in turn and p03 connects once more. The list shows the newest first,
// holds a profile only once and stops at ten, so p03 moves from the middle to the top while p00
// and p01 drop out.
void TestInventoryActions::recentConnections()
{
    QList<Profile> many;
    // The number is padded to two digits, so 3 becomes "p03" and each name has the same length.
    for (int i = 0; i < 12; ++i)
        many << makeProfile(QStringLiteral("p%1").arg(i, 2, 10, QLatin1Char('0')), "127.0.0.1",
                            "VNC");
    seed(many);
    SessionWindow window;
    ProfilesWindow *profiles = window.profilesTab();
    // Asking to connect is not connecting: these sessions never get there.
    profiles->connectItem(findItem(tree(window), QStringLiteral("p00")));
    QVERIFY(profiles->recentProfiles().isEmpty());
    const QList<Profile> stored = storedProfiles();
    // Reports a connection with the profile as stored, including its id. This stands in for a
    // session that really got through.
    const auto connected = [&](const QString &name) {
        for (const Profile &profile : stored) {
            if (profile.name == name)
                profiles->noteConnected(profile);
        }
    };
    for (int i = 0; i < 12; ++i) {
        connected(QStringLiteral("p%1").arg(i, 2, 10, QLatin1Char('0')));
        // Recorded times must differ for a strict order.
        QTest::qWait(3);
    }
    connected(QStringLiteral("p03"));

    const QStringList expected {"p03", "p11", "p10", "p09", "p08",
                                "p07", "p06", "p05", "p04", "p02"};
    QAction *file = window.menuBar()->actions().first();
    QMenu *recent = nullptr;
    for (QAction *action : file->menu()->actions()) {
        if (action->text() == QLatin1String("&Recent Connections"))
            recent = action->menu();
    }
    QVERIFY(recent);
    // The entries are filled in when the menu is about to open. Sending the signal by hand fills
    // them without putting a menu on the screen, where it would wait for input.
    Q_EMIT recent->aboutToShow();
    QStringList entries;
    for (QAction *action : recent->actions())
        entries << action->text();
    QCOMPARE(entries, expected);

    auto *field = profiles->findChild<QLineEdit *>(QStringLiteral("quickConnectEdit"));
    auto *suggestions = qobject_cast<QStringListModel *>(field->completer()->model());
    QVERIFY(suggestions);
    // The field completes from the same list in the same order as the menu, so the two cannot
    // drift apart.
    QCOMPARE(suggestions->stringList(), expected);

    // A recent profile's name in the field connects that stored profile.
    QSignalSpy requests(profiles, &ProfilesWindow::connectRequested);
    field->setText(QStringLiteral("p05"));
    profiles->quickConnect();
    QCOMPARE(requests.size(), 1);
    QCOMPARE(requests.first().first().value<Profile>().name, QStringLiteral("p05"));
    // A stored id proves that "p05" was taken as the name of a profile. Read as a host name it
    // would have given an unstored profile instead.
    QVERIFY(requests.first().first().value<Profile>().id >= 0);

    recent->actions().at(1)->trigger();
    QCOMPARE(requests.size(), 2);
    QCOMPARE(requests.last().first().value<Profile>().name, QStringLiteral("p11"));
    // Both requests only asked to connect, so the order is unchanged: p03 is still first, although
    // p11 was the last one triggered.
    QCOMPARE(profiles->recentProfiles().first().name, QStringLiteral("p03"));
}

// command is the exact text on the clipboard. resolved is one line of what ssh -G prints for it,
// where keywords are in lower case.
void TestInventoryActions::copySshCommand_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("policy");
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("resolved");

    // Only what the profile sets: the user's own configuration keeps its port, keep-alives and
    // known-hosts checking.
    QTest::newRow("password") << "deploy"
                              << ""
                              << "Ask"
                              << "ssh -o PreferredAuthentications=keyboard-interactive,password -- "
                                 "deploy@web.internal"
                              << "preferredauthentications keyboard-interactive,password";
    // A single quote cannot stand inside single quotes in a shell. The quoted part is closed, an
    // escaped quote follows, and a new quoted part begins, so o'neil becomes 'o'\''neil'. The "--"
    // ends the options, so the destination cannot be read as one.
    QTest::newRow("key path with a space and a quote")
            << "deploy"
            << "/keys/o'neil key"
            << "Ignore"
            << "ssh -o StrictHostKeyChecking=no -o UserKnownHostsFile=/dev/null "
               "-i '/keys/o'\\''neil key' -- deploy@web.internal"
            << "userknownhostsfile /dev/null";
}

void TestInventoryActions::copySshCommand()
{
    QFETCH(QString, user);
    QFETCH(QString, key);
    QFETCH(QString, policy);

    Profile profile = makeProfile("web", "web.internal", "SSH", QString(), QString(), user);
    profile.knownHostsPolicy = policy;
    // A key is used only with the matching authentication mode, so both are set together.
    if (!key.isEmpty()) {
        profile.authMode = QStringLiteral("Private Key");
        profile.privateKeyPath = key;
    }
    seed({profile});
    SessionWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // The clipboard is shared by the whole process. Without clearing it, text left by an earlier
    // row could be mistaken for the result.
    QApplication::clipboard()->clear();

    ModalAnswerer answerer;
    answerer.answerMenu(QStringLiteral("Copy SSH Command"));
    openContextMenu(window, QStringLiteral("web"));
    QVERIFY(answerer.waitUntilAnswered());
    const QString copied = QApplication::clipboard()->text();
    QTEST(copied, "command");

    // Run as the user would paste it, through a real shell and ssh's own reading of it: the
    // user's configuration still decides what the profile leaves open.
    QTemporaryDir dir;
    // Sets two values the profile does not put in the command. If the copied text carried a port
    // of its own, that would override the 2222 given here.
    QFile config(dir.filePath(QStringLiteral("config")));
    QVERIFY(config.open(QIODevice::WriteOnly));
    config.write("Host web.internal\n    Port 2222\n    ServerAliveInterval 99\n");
    config.close();
    QVERIFY(copied.startsWith(QLatin1String("ssh ")));
    QProcess shell;
    // ssh -G prints the settings it would use and exits without connecting. mid(4) drops the
    // leading "ssh ", so that -F and -G can be put in front of the copied arguments; the check
    // above makes sure those four characters are there.
    shell.start(QStringLiteral("/bin/sh"),
                {QStringLiteral("-c"),
                 QStringLiteral("ssh -F '%1' -G %2").arg(config.fileName(), copied.mid(4))});
    QVERIFY(shell.waitForFinished(10000));
    QCOMPARE(shell.exitCode(), 0);
    const QStringList lines
            = QString::fromUtf8(shell.readAllStandardOutput()).split(QLatin1Char('\n'));
    QVERIFY(lines.contains(QStringLiteral("port 2222")));
    QVERIFY(lines.contains(QStringLiteral("serveraliveinterval 99")));
    QVERIFY(lines.contains(QStringLiteral("user deploy")));
    QFETCH(QString, resolved);
    // On failure the message shows all of ssh's output in one line, since the lines of the list
    // are joined with "|".
    QVERIFY2(lines.contains(resolved), qPrintable(lines.join(QLatin1Char('|'))));
}

// The jump host profile is looked up in the store; the hops, forwards and flags are in the
// command as ssh reads them.
void TestInventoryActions::copySshCommandCarriesRoute()
{
    Profile bastion = makeProfile("bastion", "bastion.example", "SSH", QString(), QString(),
                                  QStringLiteral("jump"));
    bastion.port = 2200;
    Profile web = makeProfile("web", "web.internal", "SSH", QString(), QString(),
                              QStringLiteral("deploy"));
    // The route is stored as the name of the other profile, so the bastion has to be in the
    // database under exactly this name when the command is built.
    web.settings.setValue(ProfileSettingKeys::sshJumpProfile, QStringLiteral("bastion"));
    web.settings.setValue(ProfileSettingKeys::sshAgentForwarding, true);
    web.settings.setValue(ProfileSettingKeys::sshLocalForwards,
                          QStringList {QStringLiteral("8080:localhost:80")});
    seed({bastion, web});
    SessionWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QApplication::clipboard()->clear();

    ModalAnswerer answerer;
    answerer.answerMenu(QStringLiteral("Copy SSH Command"));
    openContextMenu(window, QStringLiteral("web"));
    QVERIFY(answerer.waitUntilAnswered());
    const QString copied = QApplication::clipboard()->text();
    QCOMPARE(copied,
             QStringLiteral("ssh -o PreferredAuthentications=keyboard-interactive,password -A -L "
                            "8080:localhost:80 -J jump@bastion.example:2200 -- "
                            "deploy@web.internal"));
    QProcess shell;
    // An empty configuration is used here, so the lines checked below can only come from the
    // copied command and not from settings on the machine running the test.
    shell.start(
            QStringLiteral("/bin/sh"),
            {QStringLiteral("-c"), QStringLiteral("ssh -F /dev/null -G %1").arg(copied.mid(4))});
    QVERIFY(shell.waitForFinished(10000));
    QCOMPARE(shell.exitCode(), 0);
    const QStringList lines
            = QString::fromUtf8(shell.readAllStandardOutput()).split(QLatin1Char('\n'));
    // These are ssh's own spellings: -A appears as "forwardagent yes", and the forward
    // 8080:localhost:80 appears with its target host in brackets.
    for (const char *line : {"proxyjump jump@bastion.example:2200", "forwardagent yes",
                             "localforward 8080 [localhost]:80"})
        QVERIFY2(lines.contains(QLatin1String(line)), line);
}

// change is the assignment part of an SQL UPDATE, so text values carry their own single quotes.
void TestInventoryActions::copySshCommandRefusesWhatTheTabRefuses_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("message");

    // Rows the store's own checks would refuse, as an older version or another tool left them.
    QTest::newRow("port 0") << "port = 0"
                            << "Port must be between 1 and 65535.";
    QTest::newRow("option behind a user part")
            << "host = 'x@-oProxyCommand=id'"
            << "SSH host must not contain \"@\"; enter the user name in the Username field.";
    QTest::newRow("no user") << "username = ''"
                             << "SSH username is required.";
}

void TestInventoryActions::copySshCommandRefusesWhatTheTabRefuses()
{
    QFETCH(QString, change);

    seed({makeProfile("web", "web.internal", "SSH")});
    {
        // A separate connection writes past the repository and its checks. The inner block ends
        // the life of the query and the database object, because Qt requires that nothing uses a
        // connection any more when removeDatabase() is called.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), "raw");
        db.setDatabaseName(databasePath());
        QVERIFY(db.open());
        QSqlQuery query(db);
        // The statement has no WHERE clause and changes every row, which here is the single seeded
        // profile.
        QVERIFY(query.exec(QStringLiteral("UPDATE profiles SET %1").arg(change)));
    }
    QSqlDatabase::removeDatabase(QStringLiteral("raw"));
    // The window is created after the row was changed, so it loads the altered values.
    SessionWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Known text is put on the clipboard so that a refusal can be told from an emptied clipboard:
    // "before" has to be there at the end.
    QApplication::clipboard()->setText(QStringLiteral("before"));

    ModalAnswerer answerer;
    answerer.answerMenu(QStringLiteral("Copy SSH Command"));
    answerer.answerMessageBox();
    openContextMenu(window, QStringLiteral("web"));
    QVERIFY(answerer.waitUntilAnswered());
    QCOMPARE(answerer.titles(), QStringList {QStringLiteral("Copy SSH Command")});
    QTEST(answerer.texts().value(0), "message");
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("before"));
}

void TestInventoryActions::renameFolder()
{
    // Prod holds a profile directly, one in a subfolder, and a subfolder without any profile. A
    // rename has to carry all three along, and Dev has to stay as it is.
    seed({makeProfile("a", "h", "SSH", "Prod"), makeProfile("b", "h", "SSH", "Prod/Web"),
          makeProfile("c", "h", "SSH", "Dev")},
         {"Prod/Empty"});
    SessionWindow window;
    showFolders(window);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    ModalAnswerer answerer;
    answerer.answerMenu(QStringLiteral("Rename Folder..."));
    answerer.answerInputDialog(QStringLiteral("Live"));
    openContextMenu(window, QStringLiteral("Prod"));
    QVERIFY(answerer.waitUntilAnswered());
    // Each level of the tree is indented by two spaces. Empty follows the rename although no
    // profile points to it, so the stored folder paths change as well as those of the profiles.
    QCOMPARE(treeLines(tree(window)),
             (QStringList {"Live", "  Empty", "  a", "  Web", "    b", "Dev", "  c"}));

    // A name in use is refused and changes nothing.
    answerer.answerMenu(QStringLiteral("Rename Folder..."));
    answerer.answerInputDialog(QStringLiteral("Dev"));
    answerer.answerMessageBox();
    openContextMenu(window, QStringLiteral("Live"));
    QVERIFY(answerer.waitUntilAnswered());
    QCOMPARE(answerer.texts(),
             QStringList {QStringLiteral("Failed to rename folder: A folder named Dev already "
                                         "exists.")});
    // After the refusal the path is read from the database, since a correct tree alone would not
    // show that nothing was written.
    QCOMPARE(stored(QStringLiteral("b")).folderPath, QStringLiteral("Live/Web"));
}

void TestInventoryActions::renameFolderQuotesThePathAsText()
{
    seed({makeProfile("a", "h", "SSH", "<b>Prod")});
    SessionWindow window;
    showFolders(window);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    QString label;
    ModalAnswerer answerer;
    answerer.answerMenu(QStringLiteral("Rename Folder..."));
    // Reads the prompt and closes the dialog without a name, so the folder is not renamed. Should
    // another widget appear, the label stays empty and the comparison below fails.
    answerer.answer([&label](QWidget *widget) {
        auto *dialog = qobject_cast<QInputDialog *>(widget);
        label = dialog ? dialog->labelText() : QString();
        widget->close();
    });
    openContextMenu(window, QStringLiteral("<b>Prod"));
    QVERIFY(answerer.waitUntilAnswered());
    // The label could be shown as rich text, where "<b>" would vanish and make the rest bold. What
    // is compared is the text as displayed, and the tag has to be visible in it.
    QCOMPARE(shownText(label), QStringLiteral("New name of <b>Prod"));
}

// question is the expected text, and an empty one means that no question may appear. tree is the
// expected view afterwards, with two spaces of indent per level.
void TestInventoryActions::deleteFolder_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("question");
    QTest::addColumn<bool>("yes");
    QTest::addColumn<QStringList>("tree");

    const QStringList untouched {"Dev", "  Empty", "Prod", "  a", "  Web", "    b"};
    // Only the folder Empty goes. Dev stays although nothing is left in it and it was seeded only
    // as part of the path "Dev/Empty".
    QTest::newRow("empty folder goes without a question")
            << "Empty"
            << "" << true << QStringList {"Dev", "Prod", "  a", "  Web", "    b"};
    // The count of 2 includes b from the subfolder. Only the first part of the path is removed: a
    // moves to the top level, and Web moves up with b still inside it.
    QTest::newRow("profiles move to the top level")
            << "Prod"
            << "Delete folder 'Prod'? 2 profile(s) and its subfolders will move to the top level."
            << true << QStringList {"Dev", "  Empty", "a", "Web", "  b"};
    // Web has a parent, so the question names Prod as the target. It has no subfolders, and the
    // sentence leaves them out.
    QTest::newRow("profiles move to the parent")
            << "Web"
            << "Delete folder 'Prod/Web'? 1 profile(s) will move to Prod." << true
            << QStringList {"Dev", "  Empty", "Prod", "  a", "  b"};
    QTest::newRow("No keeps the folder") << "Prod"
                                         << "Delete folder 'Prod'? 2 profile(s) and its "
                                            "subfolders will move to the top level."
                                         << false << untouched;
}

void TestInventoryActions::deleteFolder()
{
    QFETCH(QString, folder);
    QFETCH(QString, question);
    QFETCH(bool, yes);

    seed({makeProfile("a", "h", "SSH", "Prod"), makeProfile("b", "h", "SSH", "Prod/Web")},
         {"Dev/Empty"});
    SessionWindow window;
    showFolders(window);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    ModalAnswerer answerer;
    answerer.answerMenu(QStringLiteral("Delete Folder..."));
    // An answer that is never used would keep waitUntilAnswered() waiting, so the reply is queued
    // only where a question is due.
    if (!question.isEmpty())
        answerer.answerMessageBox(yes ? QMessageBox::Yes : QMessageBox::No);
    openContextMenu(window, folder);
    QVERIFY(answerer.waitUntilAnswered());
    QCOMPARE(answerer.texts(), question.isEmpty() ? QStringList() : QStringList {question});
    QTEST(treeLines(tree(window)), "tree");
    // Whatever the answer, both profiles are still stored. Deleting a folder moves its profiles
    // and does not remove them.
    QCOMPARE(storedProfiles().size(), 2);
}

void TestInventoryActions::selectionFollowsSavedProfile()
{
    seed({makeProfile("alpha", "h", "SSH"), makeProfile("omega", "h", "SSH")});
    SessionWindow window;
    ProfilesWindow *profiles = window.profilesTab();
    QPushButton *edit = nullptr;
    QPushButton *remove = nullptr;
    // These buttons are found by their caption, so a new caption means a change here as well.
    for (QPushButton *button : profiles->findChildren<QPushButton *>()) {
        if (button->text() == QLatin1String("Edit"))
            edit = button;
        if (button->text() == QLatin1String("Delete"))
            remove = button;
    }
    QVERIFY(edit && remove);
    QVERIFY(!edit->isEnabled());
    QVERIFY(!remove->isEnabled());

    // Returns a function that fills in the profile dialog and accepts it. The name is captured by
    // value because the function runs later, when the argument passed to fill() no longer exists.
    const auto fill = [](const QString &name) {
        return [name](QWidget *widget) {
            widget->findChild<QLineEdit *>(QStringLiteral("nameEdit"))->setText(name);
            widget->findChild<QLineEdit *>(QStringLiteral("hostEdit"))
                    ->setText(QStringLiteral("h"));
            widget->findChild<QLineEdit *>(QStringLiteral("usernameEdit"))
                    ->setText(QStringLiteral("u"));
            widget->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
        };
    };
    ModalAnswerer answerer;
    answerer.answer(fill(QStringLiteral("middle")));
    // The new profile has to become the current item, so that Edit and Delete work on it without
    // another click.
    profiles->newProfile(QString());
    QVERIFY(answerer.waitUntilAnswered());
    QCOMPARE(tree(window)->currentItem()->text(0), QStringLiteral("middle"));
    QVERIFY(edit->isEnabled());
    QVERIFY(remove->isEnabled());

    answerer.answer(fill(QStringLiteral("zulu")));
    // Edit works on the current item, which is the profile just created. Saving it under another
    // name still has to leave that profile selected.
    edit->click();
    QVERIFY(answerer.waitUntilAnswered());
    QCOMPARE(tree(window)->currentItem()->text(0), QStringLiteral("zulu"));

    // With no current item there is nothing to edit, so the button has to be disabled again.
    tree(window)->setCurrentItem(nullptr);
    QVERIFY(!edit->isEnabled());
}

// A session opened without a stored profile can be turned into one, from the menu of its tab or
// from the banner of a failed connection. Both open the New Profile dialog with the values of the
// session already filled in.
void TestInventoryActions::saveUnstoredSessionAsProfile()
{
    SessionWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    Profile unstored = makeProfile("deploy@127.0.0.1:9", "127.0.0.1", "VNC");
    unstored.port = 9;
    window.openSession(unstored);
    QCOMPARE(window.tabWidget()->count(), 2);
    // The Profiles tab has index 0, so the first session is at index 1.
    const QPoint tabCentre = window.tabWidget()->tabBar()->tabRect(1).center();

    ModalAnswerer answerer;
    QString shownHost;
    answerer.answerMenu(QStringLiteral("Save as Profile..."));
    answerer.answer([&shownHost](QWidget *widget) {
        QCOMPARE(widget->windowTitle(), QStringLiteral("New Profile"));
        shownHost = widget->findChild<QLineEdit *>(QStringLiteral("hostEdit"))->text();
        // Only the name is replaced here. The port 9 found in the store further down can therefore
        // only have come from the values the dialog was filled with.
        widget->findChild<QLineEdit *>(QStringLiteral("nameEdit"))->setText(QStringLiteral("kept"));
        widget->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
    });
    window.showTabContextMenu(tabCentre);
    QVERIFY(answerer.waitUntilAnswered());
    QCOMPARE(shownHost, QStringLiteral("127.0.0.1"));
    QCOMPARE(stored(QStringLiteral("kept")).port, 9);

    // The failed tab's banner offers the same, filled in, rather than an edit that would lose
    // what was typed.
    Profile typed = makeProfile("deploy@127.0.0.1:7", "127.0.0.1", "VNC");
    typed.port = 7;
    window.openSession(typed);
    auto *banner = window.tabWidget()->widget(2)->findChild<SessionBanner *>();
    QVERIFY(banner);
    // The connection fails in its own time, so the check is repeated until the banner shows its
    // button or the time limit of the macro runs out.
    QTRY_VERIFY(banner->editProfileButton()->isVisible());
    QCOMPARE(banner->editProfileButton()->text(), QStringLiteral("Save as Profile..."));
    int shownPort = 0;
    answerer.answer([&shownPort](QWidget *widget) {
        QCOMPARE(widget->windowTitle(), QStringLiteral("New Profile"));
        shownPort = widget->findChild<QSpinBox *>(QStringLiteral("portSpin"))->value();
        // Rejecting the dialog stores nothing, so "kept" remains the only profile.
        qobject_cast<QDialog *>(widget)->reject();
    });
    banner->editProfileButton()->click();
    QVERIFY(answerer.waitUntilAnswered());
    QCOMPARE(shownPort, 7);
    // Closing this tab frees index 2, where the session opened from the stored profile is expected
    // below.
    window.closeSessionTab(2);
    QCOMPARE(stored(QStringLiteral("kept")).protocol, QStringLiteral("VNC"));

    // A stored profile's tab has nothing to save.
    answerer.answerMenu(QString());
    window.profilesTab()->connectItem(findItem(tree(window), QStringLiteral("kept")));
    window.showTabContextMenu(window.tabWidget()->tabBar()->tabRect(2).center());
    QVERIFY(answerer.waitUntilAnswered());
    // Entries are recorded with the "&" of their shortcut key. Without it the search would never
    // find the text, and this check could not fail.
    QVERIFY(!answerer.menuEntries().last().contains(QStringLiteral("Save as &Profile...")));
}

// An import with more entries than the preview table takes is confirmed by a plain question. One
// entry more than maxRows, plus one without a host, is enough to get there.
void TestInventoryActions::largeImportConfirmedFromSummary()
{
    seed({makeProfile("p0", "old", "SSH")});
    QJsonArray entries;
    const int count = ImportPreviewDialog::maxRows + 1;
    for (int i = 0; i < count; ++i)
        entries.append(QJsonObject {
                {"name", QStringLiteral("p%1").arg(i)}, {"host", "h"}, {"username", "u"}});
    entries.append(QJsonObject {{"name", "nohost"}});
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("big.json"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QJsonDocument(QJsonObject {{"profiles", entries}}).toJson());
    file.close();

    SessionWindow window;
    ModalAnswerer answerer;
    // The replies follow the order of the windows: the file to open, Yes to the question, then OK
    // on the result.
    answerer.answerFileDialog(path);
    answerer.answerMessageBox(QMessageBox::Yes);
    answerer.answerMessageBox();
    window.profilesTab()->importProfiles();
    // This many profiles take time to write, so the wait is allowed up to a minute.
    QVERIFY(answerer.waitUntilAnswered(60000));
    // With count named profiles and one without a host, the file holds count + 1 entries. p0 is
    // already stored and "nohost" cannot be imported, which leaves count - 1 new ones.
    QCOMPARE(answerer.texts().first(),
             QStringLiteral("%1 holds %2 entries: %3 new, 1 whose name exists (skipped), 1 that "
                            "cannot be imported. Import the new ones?")
                     .arg(path)
                     .arg(count + 1)
                     .arg(count - 1));
    QVERIFY2(answerer.texts().last().startsWith(
                     QStringLiteral("Imported %1 of %2 profile(s) from %3.")
                             .arg(count - 1)
                             .arg(count + 1)
                             .arg(path)),
             qPrintable(answerer.texts().last()));
    // The seeded p0 and the count - 1 imported profiles add up to count. The entry of the same
    // name in the file must not have replaced p0, so its host is still "old".
    QCOMPARE(storedProfiles().size(), count);
    QCOMPARE(stored(QStringLiteral("p0")).host, QStringLiteral("old"));
}

// Supplies main() with an application object, which the windows need. The .moc include follows
// because the test class is declared in this source file.
QTEST_MAIN(TestInventoryActions)
#include "tst_inventoryactions.moc"
