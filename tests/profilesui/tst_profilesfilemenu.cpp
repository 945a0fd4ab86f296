/*
 * Triggers entries of the main window's File menu and checks what comes out: rows in the profile
 * store, texts of the boxes shown, enabled states, and the permission bits of settings files on
 * disk. Answers to dialogs are queued on a ModalAnswerer before the action that opens them, and
 * the results are compared once waitUntilAnswered() has returned. The tests share one database
 * path and one settings location, so both are emptied before a test runs.
 */
#include "ModalAnswerer.h"
#include "ProfilesTestSupport.h"
#include "ProfilesWindow.h"
#include "SessionWindow.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>

#include <sys/stat.h>

using namespace ProfilesTestSupport;

// The main window's File menu reaches the Profiles tab's actions with the tree's current item.
class TestProfilesFileMenu : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void newEntriesUseCurrentFolder();
    void exportAndImportEntries();
    void storeEntriesFollowTheStore_data();
    void storeEntriesFollowTheStore();
    void settingsAreTheUsersAlone_data();
    void settingsAreTheUsersAlone();
    void fileDialogHistoryIsTheUsersAlone();

private:
    // Searches the File menu and its submenus.
    static QAction *fileAction(SessionWindow &window, const QString &text)
    {
        // Searches breadth first: submenu actions join the end of the list, so an entry directly
        // in File is found before one with the same text deeper down.
        for (QAction *menu : window.menuBar()->actions()) {
            if (menu->text() != QLatin1String("&File"))
                continue;
            QList<QAction *> actions = menu->menu()->actions();
            while (!actions.isEmpty()) {
                QAction *action = actions.takeFirst();
                // Mnemonic markers are dropped before comparing, so "&Quit" is found as "Quit".
                // The menu title above is compared with its marker.
                if (QString(action->text()).remove(QLatin1Char('&')) == text)
                    return action;
                if (action->menu())
                    actions << action->menu()->actions();
            }
        }
        // qFatal() ends the process, so callers can use the returned pointer without a null check.
        qFatal("no File entry %s", qPrintable(text));
    }
};

void TestProfilesFileMenu::initTestCase()
{
    setIdentity();
}

// Qt Test calls this before each data row as well, so rows of one test do not see each other's
// database.
void TestProfilesFileMenu::init()
{
    QSettings().clear();
    removeDatabase();
}

// Runs even when a failed check has left the test early.
void TestProfilesFileMenu::cleanup()
{
    removeDatabase();
}

void TestProfilesFileMenu::newEntriesUseCurrentFolder()
{
    seed({makeProfile(QStringLiteral("web"), QStringLiteral("h"), QStringLiteral("SSH"),
                      QStringLiteral("Prod"))});
    SessionWindow window;
    auto *profiles = window.findChild<ProfilesWindow *>();
    auto *tree = profiles->findChild<QTreeWidget *>(QStringLiteral("profileTree"));
    // The current item is a profile, not a folder, so the target folder has to be taken from the
    // profile's own path, "Prod".
    tree->setCurrentItem(findItem(tree, QStringLiteral("web")));

    ModalAnswerer answerer;
    answerer.answerInputDialog(QStringLiteral("Sub"));
    fileAction(window, QStringLiteral("New Folder"))->trigger();
    QVERIFY(answerer.waitUntilAnswered());
    QCOMPARE(storedFolders(), QStringList {QStringLiteral("Prod/Sub")});

    // Looked up and selected again, because adding the folder may have changed the tree and its
    // current item.
    tree->setCurrentItem(findItem(tree, QStringLiteral("web")));
    // Copied out of the dialog and compared after it has closed; a failed QCOMPARE inside the
    // lambda would return from the lambda only.
    QString folderLabel;
    answerer.answer([&folderLabel](QWidget *dialog) {
        folderLabel = dialog->findChild<QLabel *>(QStringLiteral("targetFolderLabel"))->text();
        dialog->findChild<QLineEdit *>(QStringLiteral("nameEdit"))->setText(QStringLiteral("db"));
        dialog->findChild<QLineEdit *>(QStringLiteral("hostEdit"))->setText(QStringLiteral("h"));
        dialog->findChild<QLineEdit *>(QStringLiteral("usernameEdit"))
                ->setText(QStringLiteral("u"));
        dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
    });
    fileAction(window, QStringLiteral("New Profile"))->trigger();
    QVERIFY(answerer.waitUntilAnswered());
    QCOMPARE(folderLabel, QStringLiteral("Target folder: Prod"));
    QCOMPARE(storedProfiles().size(), 2);
    QCOMPARE(storedProfiles().first().folderPath, QStringLiteral("Prod"));
}

// Exports one profile and imports the same file again. Its name is still stored, so the import
// takes 0 of 1.
void TestProfilesFileMenu::exportAndImportEntries()
{
    seed({makeProfile(QStringLiteral("web"), QStringLiteral("h"), QStringLiteral("SSH"))});
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("out.json"));
    SessionWindow window;

    ModalAnswerer answerer;
    answerer.answerFileDialog(path);
    answerer.answerMessageBox();
    fileAction(window, QStringLiteral("Export Profiles..."))->trigger();
    QVERIFY(answerer.waitUntilAnswered());
    // Only the message box adds to texts(); the file dialog answered before it leaves no entry.
    QCOMPARE(answerer.texts(),
             QStringList {QStringLiteral("Exported 1 profile(s) to %1.").arg(path)});

    answerer.answerFileDialog(path);
    answerer.answer([](QWidget *preview) { qobject_cast<QDialog *>(preview)->accept(); });
    answerer.answerMessageBox();
    fileAction(window, QStringLiteral("Import Profiles..."))->trigger();
    QVERIFY(answerer.waitUntilAnswered());
    // The answerer still holds the export's title and text, hence last().
    QCOMPARE(answerer.titles().last(), QStringLiteral("Import Profiles"));
    QVERIFY(answerer.texts().last().startsWith(
            QStringLiteral("Imported 0 of 1 profile(s) from %1.").arg(path)));
}

void TestProfilesFileMenu::storeEntriesFollowTheStore_data()
{
    QTest::addColumn<bool>("garbage");

    QTest::newRow("usable store") << false;
    QTest::newRow("garbage database") << true;
}

void TestProfilesFileMenu::storeEntriesFollowTheStore()
{
    QFETCH(bool, garbage);

    if (garbage) {
        // Opening a file for writing does not create its folder, and no window has run yet in this
        // test that could have made it.
        QVERIFY(QDir().mkpath(QFileInfo(databasePath()).path()));
        QFile file(databasePath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        // An SQLite file begins with a fixed header text. A page filled with one repeated byte
        // lacks it, so the file exists but cannot be read as a database.
        QCOMPARE(file.write(QByteArray(4096, '\x5a')), 4096);
    }
    ModalAnswerer answerer;
    // Queued before the window is built, since the error box belongs to its start. The usable row
    // expects no box and queues none.
    if (garbage)
        answerer.answerMessageBox();
    SessionWindow window;
    if (garbage) {
        QVERIFY(answerer.waitUntilAnswered());
        QCOMPARE(answerer.titles(), QStringList {QStringLiteral("Database Error")});
    }
    for (const char *entry :
         {"New Profile", "New Folder", "Import Profiles...", "From SSH Configuration...",
          "From RDP Files...", "Export Profiles...", "Recent Connections"})
        QCOMPARE(fileAction(window, QLatin1String(entry))->isEnabled(), !garbage);
    // Quit does not depend on the store and stays enabled in both rows.
    QVERIFY(fileAction(window, QStringLiteral("Quit"))->isEnabled());
}

void TestProfilesFileMenu::settingsAreTheUsersAlone_data()
{
    // Permission bits of a settings file present before the window starts; -1 stands for no file.
    QTest::addColumn<int>("oldMode");

    QTest::newRow("no settings yet") << -1;
    QTest::newRow("readable by all") << 0644;
}

void TestProfilesFileMenu::settingsAreTheUsersAlone()
{
    QFETCH(int, oldMode);

    // Gives the permission bits without the file type, or -1 when stat() fails, so a missing file
    // cannot match an expected mode.
    const auto mode = [](const QString &path) {
        struct stat info
        { };
        if (::stat(QFile::encodeName(path).constData(), &info) != 0)
            return -1;
        return int(info.st_mode & 07777);
    };
    const QString file = QSettings().fileName();
    const QString folder = QFileInfo(file).path();
    QVERIFY(QDir(folder).removeRecursively());
    ::umask(022);
    if (oldMode >= 0) {
        // The temporary QSettings writes its file when destroyed at the end of this statement, so
        // chmod() on the next line finds it.
        QSettings().setValue(QStringLiteral("session/terminalFontPointSize"), 13);
        QCOMPARE(::chmod(QFile::encodeName(file).constData(), mode_t(oldMode)), 0);
    }
    {
        // The window is gone before the mode is read, so a write made while it closes is covered
        // too.
        SessionWindow window;
        QSettings().setValue(QStringLiteral("profiles/searchText"), QStringLiteral("prod"));
    }
    // With umask 022 an ordinary new file would get 0644, so 0600 does not come from the umask.
    QCOMPARE(mode(file), 0600);
    if (oldMode < 0)
        QCOMPARE(mode(folder), 0700);
    QCOMPARE(QSettings().value(QStringLiteral("profiles/searchText")).toString(),
             QStringLiteral("prod"));
}

void TestProfilesFileMenu::fileDialogHistoryIsTheUsersAlone()
{
    // Qt keeps the file dialog's history in its own QtProject settings, apart from the
    // application's file.
    const QString file = QSettings(QSettings::UserScope, QStringLiteral("QtProject")).fileName();
    QFile::remove(file);
    ::umask(022);
    SessionWindow window;
    QTemporaryDir chosen;
    {
        // The toolkit's own dialog writes the folders it showed when it closes.
        QFileDialog dialog(&window);
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setDirectory(chosen.path());
    }
    QFile written(file);
    QVERIFY(written.open(QIODevice::ReadOnly));
    // The temporary folder's name is unique, so finding it shows that this dialog wrote the file
    // whose mode is checked next.
    QVERIFY(written.readAll().contains(QFile::encodeName(chosen.path())));
    struct stat info
    { };
    QCOMPARE(::stat(QFile::encodeName(file).constData(), &info), 0);
    QCOMPARE(int(info.st_mode & 07777), 0600);
}

QTEST_MAIN(TestProfilesFileMenu)
#include "tst_profilesfilemenu.moc"
