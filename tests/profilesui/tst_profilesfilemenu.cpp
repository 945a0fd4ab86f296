#include "ModalAnswerer.h"
#include "ProfilesTestSupport.h"
#include "ProfilesWindow.h"
#include "SessionWindow.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>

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

private:
    static QAction *fileAction(SessionWindow &window, const QString &text)
    {
        for (QAction *menu : window.menuBar()->actions()) {
            if (menu->text() != QLatin1String("File"))
                continue;
            for (QAction *action : menu->menu()->actions()) {
                if (action->text() == text)
                    return action;
            }
        }
        qFatal("no File entry %s", qPrintable(text));
    }
};

void TestProfilesFileMenu::initTestCase()
{
    setIdentity();
}

void TestProfilesFileMenu::init()
{
    QSettings().clear();
    removeDatabase();
}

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
    tree->setCurrentItem(findItem(tree, QStringLiteral("web")));

    ModalAnswerer answerer;
    answerer.answerInputDialog(QStringLiteral("Sub"));
    fileAction(window, QStringLiteral("New Folder"))->trigger();
    QVERIFY(answerer.waitUntilAnswered());
    QCOMPARE(storedFolders(), QStringList {QStringLiteral("Prod/Sub")});

    tree->setCurrentItem(findItem(tree, QStringLiteral("web")));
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
    QCOMPARE(answerer.texts(),
             QStringList {QStringLiteral("Exported 1 profile(s) to %1.").arg(path)});

    answerer.answerFileDialog(path);
    answerer.answerMessageBox();
    fileAction(window, QStringLiteral("Import Profiles..."))->trigger();
    QVERIFY(answerer.waitUntilAnswered());
    QCOMPARE(answerer.titles().last(), QStringLiteral("Import Profiles"));
    QVERIFY(answerer.texts().last().startsWith(
            QStringLiteral("Imported 0 of 1 profile(s) from %1.").arg(path)));
}

QTEST_MAIN(TestProfilesFileMenu)
#include "tst_profilesfilemenu.moc"
