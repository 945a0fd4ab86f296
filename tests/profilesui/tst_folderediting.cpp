/*
 * Renames and deletes folders through ProfileRepository and compares the stored profiles and
 * folder list with complete expected lists. init() rebuilds the same seven profiles and four
 * registered folders before each data row, so rows do not depend on one another. The repository is
 * destroyed before storedProfiles() and storedFolders() read the result, so the checks do not rest
 * on its own view of the data.
 */
#include "ProfileRepository.h"
#include "ProfilesTestSupport.h"

#include <QTest>

using namespace ProfilesTestSupport;

// Folder rename and delete against a real SQLite file: every path under the folder moves, nothing
// beside it does, and a refused change leaves the file as it was.
class TestFolderEditing : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void rename_data();
    void rename();
    void remove_data();
    void remove();

private:
    static QStringList profileFolders();
};

void TestFolderEditing::initTestCase()
{
    setIdentity();
}

// The seed tells exact path matching from near misses: "prod" differs in case, "ProdX" shares the
// prefix without a slash, and "Pro_" and "Pro%" are LIKE patterns that would match "Prod".
void TestFolderEditing::init()
{
    removeDatabase();
    // Neighbours that a prefix or pattern match would catch by mistake.
    seed({makeProfile("a", "h", "SSH", "Prod"), makeProfile("b", "h", "SSH", "Prod/Web"),
          makeProfile("c", "h", "SSH", "Prod/Web/eu"), makeProfile("d", "h", "SSH", "prod"),
          makeProfile("e", "h", "SSH", "Pro_"), makeProfile("f", "h", "SSH", "ProdX"),
          makeProfile("g", "h", "SSH", "Dev")},
         {"Prod/Web", "Prod/Empty", "Dev/Web", "Pro%"});
}

// Flattens profiles to "name=folder" in the order storedProfiles() returns them; a profile at the
// root ends in a bare "=", as in "a=".
QStringList TestFolderEditing::profileFolders()
{
    QStringList lines;
    for (const Profile &profile : storedProfiles())
        lines << profile.name + QLatin1Char('=') + profile.folderPath;
    return lines;
}

void TestFolderEditing::rename_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QStringList>("profiles");
    QTest::addColumn<QStringList>("folders");

    const QStringList untouched {"a=Prod", "b=Prod/Web", "c=Prod/Web/eu", "d=prod",
                                 "e=Pro_", "f=ProdX",    "g=Dev"};
    // "Pro%" comes before "Prod/Empty" because the percent sign sorts before letters.
    const QStringList untouchedFolders {"Dev/Web", "Pro%", "Prod/Empty", "Prod/Web"};
    // "Prod" exists through profile a and is not registered itself, so "Live" is missing from the
    // folder list too.
    QTest::newRow("top folder") << "Prod"
                                << "Live"
                                << ""
                                << QStringList {"a=Live", "b=Live/Web", "c=Live/Web/eu", "d=prod",
                                                "e=Pro_", "f=ProdX",    "g=Dev"}
                                << QStringList {"Dev/Web", "Live/Empty", "Live/Web", "Pro%"};
    QTest::newRow("subfolder moves elsewhere")
            << "Prod/Web"
            << "Archive/Web"
            << ""
            << QStringList {"a=Prod",  "b=Archive/Web", "c=Archive/Web/eu", "d=prod", "e=Pro_",
                            "f=ProdX", "g=Dev"}
            << QStringList {"Archive/Web", "Dev/Web", "Pro%", "Prod/Empty"};
    // No profile is in "Pro%", so the profile list must stay whole; used as a pattern the name
    // would also take "Prod" and "Prod/Web".
    QTest::newRow("folder with only registered subfolders")
            << "Pro%"
            << "Percent"
            << "" << untouched << QStringList {"Dev/Web", "Percent", "Prod/Empty", "Prod/Web"};
    // "Dev" is not registered itself; profile g and the path "Dev/Web" are enough to make the name
    // taken.
    QTest::newRow("name in use") << "Prod"
                                 << "Dev"
                                 << "A folder named Dev already exists." << untouched
                                 << untouchedFolders;
    QTest::newRow("into itself") << "Prod"
                                 << "Prod/Inner"
                                 << "A folder cannot move into itself." << untouched
                                 << untouchedFolders;
    QTest::newRow("blank name") << "Prod"
                                << " / "
                                << "Folder path is required." << untouched << untouchedFolders;
}

void TestFolderEditing::rename()
{
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QString, error);

    {
        // The inner scope ends the repository's life before the store is read back.
        ProfileRepository repository(QStringLiteral("test_rename"));
        // An empty error column means the rename must succeed, and lastError() must then be empty
        // as well.
        QCOMPARE(repository.renameFolder(from, to), error.isEmpty());
        QCOMPARE(repository.lastError(), error);
    }
    QTEST(profileFolders(), "profiles");
    QTEST(storedFolders(), "folders");
}

void TestFolderEditing::remove_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<int>("moved");
    QTest::addColumn<QStringList>("profiles");
    QTest::addColumn<QStringList>("folders");

    // Contents rise one level, so "Prod/Web/eu" becomes "Prod/eu". The parent "Prod" appears in
    // the folder list afterwards, though it was not registered before.
    QTest::newRow("subfolder into its parent")
            << "Prod/Web" << 2
            << QStringList {"a=Prod", "b=Prod", "c=Prod/eu", "d=prod", "e=Pro_", "f=ProdX", "g=Dev"}
            << QStringList {"Dev/Web", "Pro%", "Prod", "Prod/Empty"};
    // The root is the empty path: "Prod/Web/eu" turns into "Web/eu", and no entry is listed for
    // the root itself.
    QTest::newRow("top folder into the root")
            << "Prod" << 3
            << QStringList {"a=", "b=Web", "c=Web/eu", "d=prod", "e=Pro_", "f=ProdX", "g=Dev"}
            << QStringList {"Dev/Web", "Empty", "Pro%", "Web"};
    QTest::newRow("empty folder") << "Prod/Empty" << 0
                                  << QStringList {"a=Prod", "b=Prod/Web", "c=Prod/Web/eu", "d=prod",
                                                  "e=Pro_", "f=ProdX",    "g=Dev"}
                                  << QStringList {"Dev/Web", "Pro%", "Prod", "Prod/Web"};
    // "Dev/Web" becomes "Web" at the root and stays apart from "Prod/Web", which shares just the
    // last part of its path.
    QTest::newRow("subfolder meets a folder of the same name")
            << "Dev" << 1
            << QStringList {"a=Prod",  "b=Prod/Web", "c=Prod/Web/eu", "d=prod", "e=Pro_",
                            "f=ProdX", "g="}
            << QStringList {"Pro%", "Prod/Empty", "Prod/Web", "Web"};
}

void TestFolderEditing::remove()
{
    QFETCH(QString, folder);
    QFETCH(int, moved);

    {
        ProfileRepository repository(QStringLiteral("test_remove"));
        // Comparing with an engaged optional makes a failed call differ from a count of 0, which
        // the empty folder expects.
        QCOMPARE(repository.countProfilesUnder(folder), std::optional<int>(moved));
        QCOMPARE(repository.deleteFolder(folder), std::optional<int>(moved));
        QCOMPARE(repository.lastError(), QString());
    }
    QTEST(profileFolders(), "profiles");
    QTEST(storedFolders(), "folders");
}

// No widgets are used here, so the variant without a GUI application is enough.
QTEST_GUILESS_MAIN(TestFolderEditing)
#include "tst_folderediting.moc"
