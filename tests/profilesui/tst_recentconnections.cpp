/*
 * Checks the list of recent connections against an SQLite file: its order, its limit, one entry
 * per profile, the effect of deleting a profile, and a file that has no table for the list yet.
 * Two cases store profiles with seed(), note connections by the stored ids and compare the names
 * ProfileRepository gives back. The third builds the older file by hand and compares its tables
 * and columns before and after a connection is noted. init() calls removeDatabase() ahead of each
 * case, so no case may rely on rows another one left.
 */
#include "ProfileRepository.h"
#include "ProfilesTestSupport.h"
#include "RecentConnectionsTable.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>

using namespace ProfilesTestSupport;

class TestRecentConnections : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void newestFirstEachOnce();
    void deletedProfilesDropOut();
    void olderFileKeepsItsTables();

private:
    static QStringList names(const QList<Profile> &profiles);
};

void TestRecentConnections::initTestCase()
{
    setIdentity();
}

void TestRecentConnections::init()
{
    removeDatabase();
}

QStringList TestRecentConnections::names(const QList<Profile> &profiles)
{
    QStringList result;
    for (const Profile &profile : profiles)
        result << profile.name;
    return result;
}

void TestRecentConnections::newestFirstEachOnce()
{
    QList<Profile> seeded;
    // Twelve profiles are two more than the limit of ten asked for below, so the cut at the old
    // end is tested too.
    for (int i = 0; i < 12; ++i)
        seeded << makeProfile(QStringLiteral("p%1").arg(i), "h", "SSH");
    const QHash<QString, Profile> stored = seed(seeded);

    ProfileRepository repository(QStringLiteral("test_recent"));
    QVERIFY(repository.keepsRecentConnections());
    QVERIFY(repository.recentProfiles(10).isEmpty());

    RecentConnectionsTable table(QStringLiteral("test_recent"));
    // The explicit times lie an hour back and reach only start + 20 s, which leaves room for
    // noteConnection(), called without a time, to rank as the newest.
    const QDateTime start = QDateTime::currentDateTimeUtc().addSecs(-3600);
    for (int i = 0; i < 12; ++i)
        QVERIFY(table.note(stored.value(QStringLiteral("p%1").arg(i)).id, start.addSecs(i)));
    // Connecting an old one again brings it to the front without a second entry.
    QVERIFY(table.note(stored.value("p3").id, start.addSecs(20)));

    // p0 to p11 were noted at seconds 0 to 11, then p3 moved to second 20. That gives p3, p11 down
    // to p4, then p2, p1, p0; the limit of ten drops p1 and p0.
    QCOMPARE(names(repository.recentProfiles(10)),
             QStringList({"p3", "p11", "p10", "p9", "p8", "p7", "p6", "p5", "p4", "p2"}));
    QCOMPARE(repository.recentProfiles(10).first().host, QStringLiteral("h"));

    // p0 was the oldest entry and outside the ten, so it has to come back from beyond the limit.
    QVERIFY(repository.noteConnection(stored.value("p0").id));
    QCOMPARE(names(repository.recentProfiles(2)), QStringList({"p0", "p3"}));
}

void TestRecentConnections::deletedProfilesDropOut()
{
    const QHash<QString, Profile> stored
            = seed({makeProfile("kept", "h", "SSH"), makeProfile("gone", "h", "RDP")});
    ProfileRepository repository(QStringLiteral("test_recent"));
    QVERIFY(repository.noteConnection(stored.value("kept").id));
    QVERIFY(repository.noteConnection(stored.value("gone").id));
    // "gone" was noted last and would head the list, so only its deletion can leave "kept" alone.
    QVERIFY(repository.deleteProfile(stored.value("gone").id));
    QCOMPARE(names(repository.recentProfiles(10)), QStringList {"kept"});
}

void TestRecentConnections::olderFileKeepsItsTables()
{
    // SQLite creates a missing file but not a missing directory.
    QDir().mkpath(QFileInfo(databasePath()).path());
    // Same order as in the CREATE TABLE below, because table_info lists columns in the order of
    // their definition.
    const QStringList oldColumns {"id",
                                  "name",
                                  "host",
                                  "port",
                                  "username",
                                  "domain",
                                  "folder_path",
                                  "protocol",
                                  "auth_mode",
                                  "private_key_path",
                                  "known_hosts_policy",
                                  "rdp_security_mode",
                                  "rdp_performance_profile",
                                  "tags"};
    {
        // The inner scope ends the lives of db and query before removeDatabase(), which needs a
        // connection nobody uses any more.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), "old");
        db.setDatabaseName(databasePath());
        QVERIFY(db.open());
        QSqlQuery query(db);
        QVERIFY(query.exec(
                "CREATE TABLE profiles (id INTEGER PRIMARY KEY AUTOINCREMENT,name TEXT NOT NULL "
                "UNIQUE,host TEXT NOT NULL DEFAULT '',port INTEGER NOT NULL DEFAULT 22,username "
                "TEXT NOT NULL DEFAULT '',domain TEXT NOT NULL DEFAULT '',folder_path TEXT NOT "
                "NULL DEFAULT '',protocol TEXT NOT NULL DEFAULT 'SSH',auth_mode TEXT NOT NULL "
                "DEFAULT 'Password',private_key_path TEXT NOT NULL DEFAULT '',known_hosts_policy "
                "TEXT NOT NULL DEFAULT 'Ask',rdp_security_mode TEXT NOT NULL DEFAULT "
                "'Negotiate',rdp_performance_profile TEXT NOT NULL DEFAULT 'Balanced',tags TEXT "
                "NOT NULL DEFAULT '')"));
        QVERIFY(query.exec("CREATE TABLE profile_folders (path TEXT PRIMARY KEY NOT NULL)"));
        QVERIFY(query.exec("INSERT INTO profiles (name, host, username) VALUES ('old', "
                           "'old.internal', 'root')"));
        db.close();
    }
    QSqlDatabase::removeDatabase("old");

    // Reads the schema through a connection of its own, so the result shows what is in the file
    // and not what a repository believes. The name filter hides SQLite's internal tables, such as
    // the sqlite_sequence that AUTOINCREMENT brings.
    const auto tables = [] {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), "look");
        db.setDatabaseName(databasePath());
        QStringList names;
        QStringList columns;
        if (db.open()) {
            QSqlQuery query(db);
            query.exec("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE "
                       "'sqlite%' ORDER BY name");
            while (query.next())
                names << query.value(0).toString();
            query.exec("PRAGMA table_info(profiles)");
            while (query.next())
                columns << query.value(1).toString();
            db.close();
        }
        // db is still in scope here, so it must let go of the connection by hand before that is
        // removed.
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase("look");
        return std::pair(names, columns);
    };

    {
        ProfileRepository repository(QStringLiteral("test_recent"));
        QCOMPARE(repository.initError(), QString());
        QVERIFY(repository.recentProfiles(10).isEmpty());
        // A missing table counts as an empty list, not as an error.
        QCOMPARE(repository.lastError(), QString());
    }
    // Opening and listing alone leave an older file exactly as it was.
    QCOMPARE(tables(), std::pair(QStringList({"profile_folders", "profiles"}), oldColumns));

    {
        ProfileRepository repository(QStringLiteral("test_recent"));
        const QList<Profile> profiles = repository.listProfiles(QString(), ProfileSortOrder::Name);
        QCOMPARE(profiles.size(), 1);
        // The first noted connection is what adds the table; the columns of profiles must stay as
        // they were.
        QVERIFY(repository.noteConnection(profiles.first().id));
        QCOMPARE(names(repository.recentProfiles(10)), QStringList {"old"});
    }
    QCOMPARE(tables(),
             std::pair(QStringList({"profile_folders", "profiles", "recent_connections"}),
                       oldColumns));
}

QTEST_GUILESS_MAIN(TestRecentConnections)
#include "tst_recentconnections.moc"
