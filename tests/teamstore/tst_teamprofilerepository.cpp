/*
 * Runs the PostgreSQL-backed profile store against a real server that is started once and shared
 * by the whole run, while each test works in a database of its own. A test opens one or more
 * stores through the fixture's helper, changes data through a store or by plain SQL, and then
 * checks what the same or another store reports. Several tests take the server away, by stopping
 * it or by freezing its processes, and then wait for the store to notice and recover. A test that
 * stops the shared server has to start it again for those that follow. The SQLite store serves as
 * the source of copies and as the reference for search and sort rules.
 */
#include "GuiStallProbe.h"
#include "LocalProfileCopy.h"
#include "PostgresServer.h"
#include "ProfileFields.h"
#include "ProfileRepository.h"
#include "ProfileSettingKeys.h"
#include "ServerFreeze.h"
#include "TeamProfileRepository.h"
#include "TeamSchema.h"

#include <QFile>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QStandardPaths>
#include <QTest>

#include <algorithm>
#include <memory>

// The sort order is a column type in listingRulesAgree_data, and QtTest keeps table values by
// metatype.
Q_DECLARE_METATYPE(ProfileSortOrder)

namespace {

// Builds the smallest profile the tests use as valid: protocol and port stay at the defaults of
// Profile. Tests that need other values change the returned copy. readOnlyRole compares against
// the host set here, so the two must change together.
Profile makeProfile(const QString &name, const QString &folder = QString())
{
    Profile profile;
    profile.name = name;
    profile.host = QStringLiteral("host.example");
    profile.username = QStringLiteral("admin");
    profile.folderPath = folder;
    return profile;
}

// Keeps the order of the listing, so a comparison of the result checks the sorting as well as
// which profiles were found.
QStringList names(const QList<Profile> &profiles)
{
    QStringList result;
    for (const Profile &profile : profiles)
        result.append(profile.name);
    return result;
}

} // namespace

// QtTest calls the private slots: initTestCase once, then init before each test and again before
// each row of a test with a _data table. A row therefore starts with an empty database and sees
// nothing of the rows before it.
class TestTeamProfileRepository : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();

    void createsSchemaOnce();
    void searchUsesTrigramIndex();
    void sameRulesAsLocalStore_data();
    void sameRulesAsLocalStore();
    void canonicalFormAndUniqueNames();
    void changeReachesOtherStore_data();
    void changeReachesOtherStore();
    void revisionConflict();
    void settingsRoundTrip();
    void olderSchemaGainsSettings();
    void readOnlyRole();
    void serverStoppedAndRestarted();
    void stoppedServerProcesses();
    void accountWithoutRights();
    void hostileTexts_data();
    void hostileTexts();
    void unusableSettings_data();
    void unusableSettings();
    void copyFromLocalStore();
    void cancelledCopyKeepsWhatItCopied();
    void listingRulesAgree_data();
    void listingRulesAgree();

private:
    // A fresh SQLite store in the test's own data folder.
    std::unique_ptr<ProfileRepository> openLocalStore(const QString &connectionName);
    // Reads the server's address and the current database at the time of the call, so it is of use
    // only after init has run.
    TeamDatabaseSettings settings(const QString &user = QStringLiteral("kestrune")) const;
    std::unique_ptr<TeamProfileRepository>
    openStore(const QString &connectionName, const QString &user = QStringLiteral("kestrune"));
    void sql(const QString &statement);

    // Shared by all tests. A test that calls stop() must reach a matching start(), or the next
    // init cannot create its database.
    PostgresServer m_server;
    // Set by init before it runs any SQL; sql() and settings() both work on the database named
    // here.
    QString m_database;
    // Only ever counts up, which gives team1, team2 and so on. The databases are not dropped
    // between tests, so a repeated number would clash with one that still exists.
    int m_databaseCount = 0;
};

// When this check fails, QtTest runs none of the tests, so no test has to cope with a server that
// never started.
void TestTeamProfileRepository::initTestCase()
{
    QString error;
    QVERIFY2(m_server.start(&error), qPrintable(error));
}

// Each test gets a fresh database, so schema creation runs every time.
void TestTeamProfileRepository::init()
{
    // The new name is stored before the database exists. The first attempt inside sql() therefore
    // goes to a missing database, which sql() allows for this one statement.
    m_database = QStringLiteral("team%1").arg(++m_databaseCount);
    sql(QStringLiteral("CREATE DATABASE %1").arg(m_database));
}

// Runs a statement as part of a test's setup, in the test's database. A failed check in here
// returns from this helper only: the test is marked as failed, but its next lines still run.
void TestTeamProfileRepository::sql(const QString &statement)
{
    QString error;
    // A failure is accepted here for CREATE DATABASE alone. With m_database already set to
    // "team1", for example, the first attempt names a database that is not there yet.
    QVERIFY2(m_server.execute(statement, &error,
                              m_database.isEmpty() ? QStringLiteral("postgres") : m_database)
                     || statement.startsWith(QLatin1String("CREATE DATABASE")),
             qPrintable(error));
    // The second attempt names no database, so it does not depend on the one about to be created.
    // It runs only when the first attempt left an error, because creating the same database twice
    // would fail.
    if (statement.startsWith(QLatin1String("CREATE DATABASE")) && !error.isEmpty())
        QVERIFY2(m_server.execute(statement, &error), qPrintable(error));
}

TeamDatabaseSettings TestTeamProfileRepository::settings(const QString &user) const
{
    TeamDatabaseSettings result;
    result.host = m_server.host();
    result.port = m_server.port();
    result.database = m_database;
    result.user = user;
    result.sslMode = QStringLiteral("disable");
    return result;
}

// Opens a store on the current test's database. Stores that live at the same time need different
// connection names, because Qt keeps SQL connections in one table per process, keyed by name.
// stoppedServerProcesses also finds a store's connection by this name as a prefix.
std::unique_ptr<TeamProfileRepository>
TestTeamProfileRepository::openStore(const QString &connectionName, const QString &user)
{
    auto store = std::make_unique<TeamProfileRepository>(connectionName, settings(user));
    // Several tests wait, with limits between 5 and 20 seconds, for the store to notice a change,
    // a grant or a returned server by itself. They rely on this interval being short against those
    // limits.
    store->setCheckInterval(100);
    return store;
}

void TestTeamProfileRepository::createsSchemaOnce()
{
    {
        // The inner scope closes the first store before the second opens, so the second meets the
        // database as a restarted program would: schema present, nobody connected.
        auto first = openStore(QStringLiteral("first"));
        QCOMPARE(first->initError(), QString());
        QVERIFY2(first->isOnline(), qPrintable(first->connectionError()));
        QVERIFY(!first->isReadOnly());
        QVERIFY(first->createProfile(makeProfile(QStringLiteral("kept"))));
    }
    // A second start finds the schema and keeps the rows.
    auto second = openStore(QStringLiteral("second"));
    QVERIFY(second->isOnline());
    QCOMPARE(names(second->listProfiles(QString(), ProfileSortOrder::Name)),
             QStringList {QStringLiteral("kept")});
    QString error;
    // The block raises an exception unless exactly one row carries the current version, which
    // turns the count into a failed statement that execute reports. A second start that recorded
    // the version again would make the count 2.
    QVERIFY2(m_server.execute(QStringLiteral("DO $$ BEGIN IF (SELECT count(*) FROM "
                                             "kestrune.schema_version WHERE version = %1) <> 1 "
                                             "THEN RAISE 'schema version row'; END IF; END $$")
                                      .arg(TeamSchema::currentVersion),
                              &error, m_database),
             qPrintable(error));
}

void TestTeamProfileRepository::searchUsesTrigramIndex()
{
    auto store = openStore(QStringLiteral("search"));
    QVERIFY(store->isOnline());
    // The rows go in by plain SQL, which is far quicker than 20000 calls of createProfile. ANALYZE
    // gives the planner statistics for the filled table.
    sql(QStringLiteral("INSERT INTO kestrune.profiles (name, host, username) SELECT 'node-' || i, "
                       "'h' || i || '.example', 'root' FROM generate_series(1, 20000) i; "
                       "ANALYZE kestrune.profiles"));
    // Of the numbers 1 to 20000, the text "node-1234" occurs in the name for 1234 itself and for
    // 12340 to 12349, which makes the eleven names. The search is given in capitals to show that
    // letter case does not count.
    QCOMPARE(names(store->listProfiles(QStringLiteral("NODE-1234"), ProfileSortOrder::Name)),
             (QStringList {QStringLiteral("node-1234"), QStringLiteral("node-12340"),
                           QStringLiteral("node-12341"), QStringLiteral("node-12342"),
                           QStringLiteral("node-12343"), QStringLiteral("node-12344"),
                           QStringLiteral("node-12345"), QStringLiteral("node-12346"),
                           QStringLiteral("node-12347"), QStringLiteral("node-12348"),
                           QStringLiteral("node-12349")}));
    // The store's own statement form must match the index expressions; whether a scan is
    // cheaper at this size is the planner's business, so it is told to avoid one.
    QString plan;
    QString error;
    // Only %1 is a place marker for arg(); the percent signs around node-1234 are followed by a
    // letter or a quote and stay as LIKE wildcards. With "name" the text becomes name_key LIKE
    // lower('%node-1234%') ESCAPE ''. The empty ESCAPE switches the escape character off, so a
    // backslash in a search is an ordinary character.
    const QString condition = QStringLiteral("%1_key LIKE lower('%node-1234%') ESCAPE ''");
    // SET and EXPLAIN travel in one call because the setting holds for a single session; sent
    // separately, the EXPLAIN could run in a session that does not have it.
    QVERIFY2(m_server.execute(QStringLiteral("SET enable_seqscan = off; EXPLAIN SELECT id FROM "
                                             "kestrune.profiles WHERE ")
                                      + QStringList {condition.arg(QStringLiteral("name")),
                                                     condition.arg(QStringLiteral("host")),
                                                     condition.arg(QStringLiteral("tags")),
                                                     condition.arg(QStringLiteral("folder_path"))}
                                                .join(QStringLiteral(" OR ")),
                              &error, m_database, &plan),
             qPrintable(error));
    // PostgreSQL can answer an OR from indexes only if each of its arms has one it can use.
    // Finding the name index in the plan therefore speaks for the host, tags and folder conditions
    // too.
    QVERIFY2(plan.contains(QLatin1String("profiles_name_trgm")), qPrintable(plan));
}

// An empty error column means that the profile must be accepted. Ports 0 and 65536 lie just
// outside the allowed range. The lower-case "rdp" shows that the user name rule does not depend on
// how the protocol is spelt, and the VNC row that the rule does not extend to VNC.
void TestTeamProfileRepository::sameRulesAsLocalStore_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("protocol");
    QTest::addColumn<QString>("username");
    QTest::addColumn<QString>("error");

    QTest::newRow("blank name") << " "
                                << "h" << 22 << "SSH"
                                << "u"
                                << "Profile name is required.";
    QTest::newRow("blank host") << "n"
                                << " " << 22 << "SSH"
                                << "u"
                                << "Host is required.";
    QTest::newRow("port 0") << "n"
                            << "h" << 0 << "SSH"
                            << "u"
                            << "Port must be between 1 and 65535.";
    QTest::newRow("port 65536") << "n"
                                << "h" << 65536 << "SSH"
                                << "u"
                                << "Port must be between 1 and 65535.";
    QTest::newRow("rdp without user") << "n"
                                      << "h" << 3389 << "rdp"
                                      << " "
                                      << "Username is required for RDP profiles.";
    QTest::newRow("vnc without user") << "n"
                                      << "h" << 5900 << "VNC"
                                      << ""
                                      << "";
}

// Creates one profile per row in the team store and compares the outcome with the text in the
// table.
void TestTeamProfileRepository::sameRulesAsLocalStore()
{
    QFETCH(QString, name);
    QFETCH(QString, host);
    QFETCH(int, port);
    QFETCH(QString, protocol);
    QFETCH(QString, username);
    QFETCH(QString, error);

    auto store = openStore(QStringLiteral("rules"));
    Profile profile = makeProfile(name);
    profile.host = host;
    profile.port = port;
    profile.protocol = protocol;
    profile.username = username;
    const std::optional<Profile> created = store->createProfile(profile);
    // On success the last error must be empty, so one comparison serves the accepted row and the
    // refused ones.
    QCOMPARE(store->lastError(), error);
    QCOMPARE(created.has_value(), error.isEmpty());
    // A refusal has to come without a trace: the listing holds the profile when it was accepted
    // and nothing otherwise.
    QCOMPARE(store->listProfiles(QString(), ProfileSortOrder::Name).size(),
             error.isEmpty() ? 1 : 0);
}

void TestTeamProfileRepository::canonicalFormAndUniqueNames()
{
    auto store = openStore(QStringLiteral("canonical"));
    Profile ssh = makeProfile(QStringLiteral(" Prod "), QStringLiteral(" a\\ b //c "));
    ssh.domain = QStringLiteral("CORP");
    ssh.rdpSecurityMode = QStringLiteral("TLS");
    // Tags are compared without regard to case and the first spelling wins: "web, Web ,db" is
    // stored as "web, db".
    ssh.tags = QStringLiteral("web, Web ,db");
    ssh.knownHostsPolicy = QStringLiteral(" accept new ");
    const std::optional<Profile> created = store->createProfile(ssh);
    QVERIFY2(created, qPrintable(store->lastError()));
    const std::optional<Profile> read = store->findProfile(created->id);
    QVERIFY(read);
    // What counts is the form read back from the database, not the one handed in. This profile
    // keeps the default protocol, and its domain comes back empty and its RDP security mode as
    // Negotiate although CORP and TLS were given.
    QCOMPARE(read->name, QStringLiteral("Prod"));
    QCOMPARE(read->domain, QString());
    QCOMPARE(read->folderPath, QStringLiteral("a/b/c"));
    QCOMPARE(read->rdpSecurityMode, QStringLiteral("Negotiate"));
    QCOMPARE(read->knownHostsPolicy, QStringLiteral("Accept New"));
    QCOMPARE(read->tags, QStringLiteral("web, db"));

    QVERIFY(!store->createProfile(makeProfile(QStringLiteral("Prod"))));
    // The error text carries the server's own words, while the kind lets a caller recognise a
    // taken name without searching that text.
    QVERIFY(store->lastError().contains(QLatin1String("duplicate key")));
    QCOMPARE(store->lastErrorKind(), ProfileStoreError::DuplicateName);
    // A statement the server refuses is no lost connection, so the store has to stay online after
    // it.
    QVERIFY(store->isOnline());
    // Names are unique by exact spelling, so "prod" may stand beside "Prod". The success also
    // clears the error kind left by the refused create.
    const std::optional<Profile> lower = store->createProfile(makeProfile(QStringLiteral("prod")));
    QVERIFY(lower);
    QCOMPARE(store->lastErrorKind(), ProfileStoreError::None);
    Profile rename = *lower;
    rename.name = QStringLiteral("Prod");
    // Renaming runs into the same uniqueness rule as creating, and has to report the same kind.
    QVERIFY(!store->updateProfile(rename));
    QCOMPARE(store->lastErrorKind(), ProfileStoreError::DuplicateName);
    QCOMPARE(names(store->listProfiles(QStringLiteral("PROD"), ProfileSortOrder::Name)),
             (QStringList {QStringLiteral("Prod"), QStringLiteral("prod")}));
    // The underscore is a wildcard for any one character in a search, so it finds both profiles
    // although neither contains one.
    QCOMPARE(store->listProfiles(QStringLiteral("_"), ProfileSortOrder::Name).size(), 2);

    QVERIFY(store->createFolder(QStringLiteral("Empty/Sub")));
    // Creating a folder that exists succeeds without adding a second entry, even when the path is
    // spelt with extra blanks. A path with nothing left after trimming, such as " / ", is refused.
    QVERIFY(store->createFolder(QStringLiteral(" Empty / Sub ")));
    QVERIFY(!store->createFolder(QStringLiteral(" / ")));
    QCOMPARE(store->lastError(), QStringLiteral("Folder path is required."));
    // The folder a/b/c of the profile created above is absent here: the list holds folders that
    // were created as such, not those that merely occur in a profile.
    QCOMPARE(store->listFolders(), QStringList {QStringLiteral("Empty/Sub")});

    Profile invalid = *read;
    invalid.id = -1;
    QVERIFY(!store->updateProfile(invalid));
    QCOMPARE(store->lastError(), QStringLiteral("Invalid profile data."));
}

// Each expected entry is the profile's name and folder joined by '@', the form the test builds
// from the reader's listing. In the folder row the profiles stay as they were, yet the reader must
// still be told.
void TestTeamProfileRepository::changeReachesOtherStore_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("insert") << "insert"
                            << QStringList {QStringLiteral("alpha@"), QStringLiteral("beta@")};
    QTest::newRow("edit") << "edit" << QStringList {QStringLiteral("alpha renamed@")};
    QTest::newRow("delete") << "delete" << QStringList {};
    QTest::newRow("move") << "move" << QStringList {QStringLiteral("alpha@Moved/Here")};
    QTest::newRow("folder") << "folder" << QStringList {QStringLiteral("alpha@")};
}

void TestTeamProfileRepository::changeReachesOtherStore()
{
    QFETCH(QString, change);
    QFETCH(QStringList, expected);

    auto writer = openStore(QStringLiteral("writer"));
    auto reader = openStore(QStringLiteral("reader"));
    QVERIFY(writer->isOnline() && reader->isOnline());
    const std::optional<Profile> alpha
            = writer->createProfile(makeProfile(QStringLiteral("alpha")));
    QVERIFY(alpha);
    // The reader must first report the creation of alpha. Without this wait, that late signal
    // could satisfy the wait further down, and the change under test would pass unseen.
    QSignalSpy initial(reader.get(), &TeamProfileRepository::profilesChanged);
    QVERIFY(initial.wait(5000));
    reader->listProfiles(QString(), ProfileSortOrder::Name);

    QSignalSpy changed(reader.get(), &TeamProfileRepository::profilesChanged);
    // Begins after alpha was created, so it records only what the writer signals from the change
    // under test onwards.
    QSignalSpy ownChanges(writer.get(), &TeamProfileRepository::profilesChanged);
    // The copy keeps the id and revision that createProfile returned, which updateProfile needs in
    // order to accept the edit.
    Profile edited = *alpha;
    if (change == QLatin1String("insert")) {
        QVERIFY(writer->createProfile(makeProfile(QStringLiteral("beta"))));
    } else if (change == QLatin1String("edit")) {
        edited.name = QStringLiteral("alpha renamed");
        QVERIFY(writer->updateProfile(edited));
    } else if (change == QLatin1String("delete")) {
        QVERIFY(writer->deleteProfile(alpha->id));
    } else if (change == QLatin1String("move")) {
        edited.folderPath = QStringLiteral("Moved/Here");
        QVERIFY(writer->updateProfile(edited));
    } else {
        QVERIFY(writer->createFolder(QStringLiteral("Fresh")));
    }
    // The wait runs the event loop, which the reader's signal needs in order to arrive. The
    // listing is read only afterwards, as a client that refreshes on the signal would do.
    QVERIFY(changed.wait(5000));

    QStringList seen;
    for (const Profile &profile : reader->listProfiles(QString(), ProfileSortOrder::Name))
        seen.append(profile.name + QLatin1Char('@') + profile.folderPath);
    QCOMPARE(seen, expected);
    if (change == QLatin1String("folder"))
        QCOMPARE(reader->listFolders(), QStringList {QStringLiteral("Fresh")});
    // The writer's caller refreshes by itself; its own notifications would refresh twice.
    QTest::qWait(100);
    // Checked after the reader has seen the change and a further 100 ms have passed, so that a
    // signal the writer wrongly sent to itself would have had time to arrive.
    QCOMPARE(ownChanges.size(), 0);
}

// Follows one row through edits from two stores. The revision starts at 1 and a successful update
// raises it by one; an update must carry the revision the row has now, or it is refused as a
// conflict.
void TestTeamProfileRepository::revisionConflict()
{
    auto first = openStore(QStringLiteral("first"));
    auto second = openStore(QStringLiteral("second"));
    const std::optional<Profile> created = first->createProfile(makeProfile(QStringLiteral("db1")));
    QVERIFY(created);
    QCOMPARE(created->revision, 1);
    const std::optional<Profile> opened = second->findProfile(created->id);
    QVERIFY(opened);
    QCOMPARE(opened->revision, 1);

    Profile firstEdit = *created;
    firstEdit.host = QStringLiteral("first.example");
    QVERIFY(first->updateProfile(firstEdit));

    // A listing in between (a live refresh) must not make the old edit current.
    second->listProfiles(QString(), ProfileSortOrder::Name);
    // The copy still carries revision 1 while the row is at 2. What decides is the revision inside
    // the profile handed in, not the newest one this store has seen in a listing.
    Profile secondEdit = *opened;
    secondEdit.host = QStringLiteral("second.example");
    QVERIFY(!second->updateProfile(secondEdit));
    QVERIFY(second->lastErrorIsConflict());
    QVERIFY2(second->lastError().startsWith(QStringLiteral(
                     "This profile was changed in the team database since you opened it.")),
             qPrintable(second->lastError()));
    // "kestrune" is the account both stores sign in with, and the message has to contain it.
    QVERIFY(second->lastError().contains(QLatin1String("kestrune")));
    const std::optional<Profile> reloaded = second->findProfile(created->id);
    QCOMPARE(reloaded->host, QStringLiteral("first.example"));
    QCOMPARE(reloaded->revision, 2);

    // A delete is based on what this store read last: here the reload, then a newer edit.
    Profile thirdEdit = *reloaded;
    // The other store's update takes the row from revision 2 to 3, while this store last read 2.
    // deleteProfile is given only an id, so the store itself has to remember which revision its
    // caller saw.
    thirdEdit.port = 2222;
    QVERIFY(first->updateProfile(thirdEdit));
    QVERIFY(!second->deleteProfile(created->id));
    QVERIFY(second->lastErrorIsConflict());
    // The row survived the refused delete. This read also makes the newer revision known to the
    // store.
    QVERIFY(second->findProfile(created->id));

    // After reloading, the edit and then the delete go through.
    secondEdit.revision = second->findProfile(created->id)->revision;
    // The edit now carries revision 3 and brings the row to 4. The delete after it succeeds
    // without another read, so a store's own update counts as knowing the newest revision.
    QVERIFY2(second->updateProfile(secondEdit), qPrintable(second->lastError()));
    QVERIFY(!second->lastErrorIsConflict());
    QVERIFY(second->deleteProfile(created->id));

    // An edit of a deleted row would be lost: a conflict too. A second delete has nothing to say.
    QVERIFY(!first->updateProfile(firstEdit));
    // The row is gone, so the name in this message has to come from something other than the
    // current table contents.
    QCOMPARE(first->lastError(),
             QStringLiteral("Profile 'db1' was deleted from the team database."));
    QVERIFY(first->lastErrorIsConflict());
    // Deleting a row that is already gone returns false but leaves no error and no conflict. A
    // caller that reports failures must look at the error text, not just at the result.
    QVERIFY(!first->deleteProfile(created->id));
    QVERIFY(!first->lastErrorIsConflict());
    QCOMPARE(first->lastError(), QString());
}

namespace {

// Mixes a text, a boolean and a key that has no constant in ProfileSettingKeys. The last one shows
// that a setting this program does not know survives being stored and read.
Profile profileWithSettings(const QString &name)
{
    Profile profile = makeProfile(name);
    profile.settings.setValue(ProfileSettingKeys::sshJumpHosts, QStringLiteral("ops@hop:2200"));
    profile.settings.setValue(ProfileSettingKeys::sshX11Forwarding, true);
    profile.settings.setText(QStringLiteral("future.setting"), QStringLiteral("kept"));
    return profile;
}

} // namespace

// Follows settings through create, list, find, update and delete, reading them mostly through a
// second store so that the values have to come from the database.
void TestTeamProfileRepository::settingsRoundTrip()
{
    auto first = openStore(QStringLiteral("first"));
    auto second = openStore(QStringLiteral("second"));
    QVERIFY(first->isOnline());
    const std::optional<Profile> created
            = first->createProfile(profileWithSettings(QStringLiteral("db")));
    QVERIFY2(created, qPrintable(first->lastError()));
    QCOMPARE(created->settings, profileWithSettings(QStringLiteral("db")).settings);

    const QList<Profile> listed = second->listProfiles(QString(), ProfileSortOrder::Name);
    QCOMPARE(listed.size(), 1);
    QCOMPARE(listed.first().settings, profileWithSettings(QStringLiteral("db")).settings);
    // The edit starts from a profile read by the second store, so it holds the current revision
    // and the full set of settings.
    Profile edited = *second->findProfile(created->id);
    QCOMPARE(edited.settings, profileWithSettings(QStringLiteral("db")).settings);

    // A change of the settings alone is a change of the profile: it counts a revision and the
    // other member's older copy conflicts.
    edited.settings.setValue(ProfileSettingKeys::sshX11Forwarding, false);
    edited.settings.setValue(ProfileSettingKeys::sshCompression, true);
    QVERIFY2(second->updateProfile(edited), qPrintable(second->lastError()));
    const std::optional<Profile> reread = first->findProfile(created->id);
    QCOMPARE(reread->settings, edited.settings);
    // Two settings changed in one update raise the revision once, from 1 to 2.
    QCOMPARE(reread->revision, 2);
    Profile stale = *created;
    // An accepted update with empty settings would wipe what the other store saved. The check
    // after the refusal shows that the settings are still there.
    stale.settings = {};
    QVERIFY(!first->updateProfile(stale));
    QVERIFY(first->lastErrorIsConflict());
    QCOMPARE(first->findProfile(created->id)->settings, edited.settings);

    // A refused value leaves nothing behind.
    Profile bad = profileWithSettings(QStringLiteral("bad"));
    // setText takes the value as plain text without judging it; the refusal comes from
    // createProfile, which names the setting in its message.
    bad.settings.setText(QStringLiteral("ssh.compression"), QStringLiteral("maybe"));
    QVERIFY(!first->createProfile(bad));
    QCOMPARE(first->lastError(),
             QStringLiteral("Compression: \"maybe\" is neither true nor false."));

    // An RDP profile's tunnel and gateway, as the team stores them.
    Profile desk = makeProfile(QStringLiteral("desk"));
    desk.protocol = QStringLiteral("RDP");
    desk.settings.setValue(ProfileSettingKeys::rdpJumpProfile, QStringLiteral("db"));
    desk.settings.setValue(ProfileSettingKeys::rdpGatewayPort, 8443);
    desk.settings.setValue(ProfileSettingKeys::rdpGatewayUsage, QStringLiteral("detect"));
    desk.settings.setValue(ProfileSettingKeys::rdpGatewaySameCredentials, false);
    desk.settings.setValue(ProfileSettingKeys::rdpGatewayUser, QStringLiteral("gwuser"));
    // Takes the gateway values set so far, then drops the jump profile and adds a host. The desk
    // profile's own settings are replaced afterwards by the jump profile alone, so one profile has
    // a tunnel and the other a gateway, never both. Copying after that replacement would lose the
    // gateway values.
    Profile gateway = desk;
    gateway.name = QStringLiteral("gateway desk");
    gateway.settings.reset(ProfileSettingKeys::rdpJumpProfile);
    gateway.settings.setValue(ProfileSettingKeys::rdpGatewayHost, QStringLiteral("gw.example"));
    desk.settings = ProfileSettings();
    desk.settings.setValue(ProfileSettingKeys::rdpJumpProfile, QStringLiteral("db"));
    for (const Profile &rdp : {desk, gateway}) {
        const std::optional<Profile> stored = first->createProfile(rdp);
        QVERIFY2(stored, qPrintable(first->lastError()));
        QCOMPARE(second->findProfile(stored->id)->settings.entries(), rdp.settings.entries());
        // Each profile is removed again, so that the count of setting rows at the end can be
        // expected to be zero.
        QVERIFY(second->deleteProfile(stored->id));
    }

    QVERIFY(second->deleteProfile(created->id));
    QString error;
    QString rows;
    // The profiles stored here were deleted and the refused one was never kept. A count above zero
    // would mean that settings had outlived their profile or had been written before the refusal.
    QVERIFY2(m_server.execute(QStringLiteral("SELECT count(*) FROM kestrune.profile_settings"),
                              &error, m_database, &rows),
             qPrintable(error));
    QCOMPARE(rows.trimmed(), QStringLiteral("0"));
}

void TestTeamProfileRepository::olderSchemaGainsSettings()
{
    {
        // This store creates the current schema and is closed before the tables are changed
        // underneath it.
        auto store = openStore(QStringLiteral("first"));
        QVERIFY(store->isOnline());
        QVERIFY(store->createProfile(makeProfile(QStringLiteral("old"))));
    }
    // The schema as the first team version made it.
    sql(QStringLiteral("DROP TABLE kestrune.profile_settings"));
    // The recorded version has to be set back as well; it is what tells the next store that the
    // settings table is still to be added.
    sql(QStringLiteral("UPDATE kestrune.schema_version SET version = 1"));

    auto store = openStore(QStringLiteral("second"));
    QVERIFY2(store->isOnline(), qPrintable(store->connectionError()));
    // value(0) gives an empty profile when the list is empty, so a lost row shows up as a failed
    // name comparison and not as an access past the end.
    Profile old = store->listProfiles(QString(), ProfileSortOrder::Name).value(0);
    QCOMPARE(old.name, QStringLiteral("old"));
    old.settings = profileWithSettings(QStringLiteral("old")).settings;
    // Saving and reading settings proves that the added table can be used, and that a row from
    // before the upgrade can take part.
    QVERIFY2(store->updateProfile(old), qPrintable(store->lastError()));
    QCOMPARE(store->findProfile(old.id)->settings, old.settings);
}

void TestTeamProfileRepository::readOnlyRole()
{
    {
        // The owner goes first because the grants below need a schema and tables that exist; ALL
        // TABLES covers the tables present at that moment, not later ones.
        auto owner = openStore(QStringLiteral("owner"));
        QVERIFY(owner->createProfile(makeProfile(QStringLiteral("shared"), QStringLiteral("F"))));
    }
    // Roles belong to the server and not to a database, so they outlast the test that made them.
    // The role is therefore created only if it is missing.
    sql(QStringLiteral("DO $$ BEGIN IF NOT EXISTS (SELECT FROM pg_roles WHERE rolname = "
                       "'viewer') THEN CREATE ROLE viewer LOGIN; END IF; END $$; "
                       "GRANT USAGE ON SCHEMA kestrune TO viewer; "
                       "GRANT SELECT ON ALL TABLES IN SCHEMA kestrune TO viewer"));

    auto viewer = openStore(QStringLiteral("viewer"), QStringLiteral("viewer"));
    QVERIFY2(viewer->isOnline(), qPrintable(viewer->connectionError()));
    QVERIFY(viewer->isReadOnly());
    const QList<Profile> listed = viewer->listProfiles(QString(), ProfileSortOrder::Name);
    QCOMPARE(names(listed), QStringList {QStringLiteral("shared")});

    const QString refusal
            = QStringLiteral("The team database lets this account read profiles only.");
    // Create, update, delete and folder creation must each be refused with the same text, so that
    // a caller can show one explanation whatever was tried.
    QVERIFY(!viewer->createProfile(makeProfile(QStringLiteral("new"))));
    QCOMPARE(viewer->lastError(), refusal);
    Profile edited = listed.first();
    edited.host = QStringLiteral("changed.example");
    QVERIFY(!viewer->updateProfile(edited));
    QCOMPARE(viewer->lastError(), refusal);
    QVERIFY(!viewer->deleteProfile(edited.id));
    QCOMPARE(viewer->lastError(), refusal);
    QVERIFY(!viewer->createFolder(QStringLiteral("G")));
    QCOMPARE(viewer->lastError(), refusal);
    // Reads the row again to show that the refused update and delete left it untouched.
    QCOMPARE(viewer->findProfile(edited.id)->host, QStringLiteral("host.example"));

    // Granted while running: the store notices on its own.
    QSignalSpy availability(viewer.get(), &TeamProfileRepository::availabilityChanged);
    sql(QStringLiteral("GRANT INSERT, UPDATE, DELETE ON ALL TABLES IN SCHEMA kestrune TO viewer"));
    QTRY_VERIFY_WITH_TIMEOUT(!viewer->isReadOnly(), 5000);
    QVERIFY(availability.size() >= 1);
    // The profile was listed before the grant and nothing has changed the row since, so its
    // revision is still current and the edit refused earlier now goes through.
    QVERIFY2(viewer->updateProfile(edited), qPrintable(viewer->lastError()));
}

void TestTeamProfileRepository::serverStoppedAndRestarted()
{
    auto store = openStore(QStringLiteral("restart"));
    QVERIFY(store->createProfile(makeProfile(QStringLiteral("web1"), QStringLiteral("Web"))));
    QVERIFY(store->createProfile(makeProfile(QStringLiteral("db1"), QStringLiteral("Db"))));
    QVERIFY(store->createFolder(QStringLiteral("Empty")));
    // Beyond checking the count, this full listing is what the store can still show once the
    // server is gone.
    QCOMPARE(store->listProfiles(QString(), ProfileSortOrder::Name).size(), 2);
    // The result is dropped on purpose: the call leaves the folder list in the store, and it is
    // compared below while the server is away.
    store->listFolders();

    // Watches from before the stop until after the restart, so both changes of state land in the
    // same count.
    QSignalSpy availability(store.get(), &TeamProfileRepository::availabilityChanged);
    m_server.stop();
    QTRY_VERIFY_WITH_TIMEOUT(!store->isOnline(), 5000);
    QVERIFY(store->isReadOnly());
    QVERIFY(!store->connectionError().isEmpty());
    // The last listing stays, searched and sorted here.
    QCOMPARE(names(store->listProfiles(QString(), ProfileSortOrder::Name)),
             (QStringList {QStringLiteral("db1"), QStringLiteral("web1")}));
    QCOMPARE(names(store->listProfiles(QStringLiteral("WEB"), ProfileSortOrder::Name)),
             QStringList {QStringLiteral("web1")});
    QCOMPARE(store->listFolders(), QStringList {QStringLiteral("Empty")});
    // A write while offline is refused and not queued. The count of three at the end of the test
    // confirms that "lost" never reached the database.
    QVERIFY(!store->createProfile(makeProfile(QStringLiteral("lost"))));
    QVERIFY(store->lastError().startsWith(QLatin1String("The team database cannot be reached")));

    // Starts while the store is offline, so the signal it needs has to come from the reconnection:
    // clients must learn that their listing may be out of date.
    QSignalSpy changed(store.get(), &TeamProfileRepository::profilesChanged);
    QString error;
    QVERIFY2(m_server.start(&error), qPrintable(error));
    QTRY_VERIFY_WITH_TIMEOUT(store->isOnline(), 10000);
    QVERIFY(!store->isReadOnly());
    QVERIFY(changed.size() >= 1);
    // At least one signal for losing the server and one for getting it back.
    QVERIFY(availability.size() >= 2);
    QVERIFY2(store->createProfile(makeProfile(QStringLiteral("after"))),
             qPrintable(store->lastError()));

    // A store that starts while the server is away comes up offline and connects later.
    m_server.stop();
    auto late = openStore(QStringLiteral("late"));
    // An unreachable server is a passing state and no error of the settings, so initError stays
    // empty. unusableSettings shows the other case, where it is filled.
    QCOMPARE(late->initError(), QString());
    QVERIFY(!late->isOnline());
    // This store never had a listing to fall back on, so it has to return an empty one.
    QVERIFY(late->listProfiles(QString(), ProfileSortOrder::Name).isEmpty());
    QVERIFY2(m_server.start(&error), qPrintable(error));
    QTRY_VERIFY_WITH_TIMEOUT(late->isOnline(), 10000);
    // The rows web1, db1 and after, which the database kept across both stops.
    QCOMPARE(late->listProfiles(QString(), ProfileSortOrder::Name).size(), 3);
}

// A server whose processes stand still answers nothing, and no timeout of its own applies: the
// store must neither wait for it nor lose what it showed.
void TestTeamProfileRepository::stoppedServerProcesses()
{
    auto store = openStore(QStringLiteral("frozen"));
    // Shortens the time after which the store stops expecting an answer. A frozen server keeps its
    // connections open, so silence is the only sign there is.
    store->setAnswerTimeout(1000);
    QVERIFY(store->createProfile(makeProfile(QStringLiteral("web1"), QStringLiteral("Web"))));
    QVERIFY(store->createProfile(makeProfile(QStringLiteral("db1"))));
    // Gives the store a full listing to show during the freeze.
    QCOMPARE(store->listProfiles(QString(), ProfileSortOrder::Name).size(), 2);
    QCOMPARE(store->listFolders(), QStringList());

    // A second store that is closed while the server stands still. It shows that closing does not
    // wait for an answer that cannot come.
    auto doomed = openStore(QStringLiteral("doomed"));
    doomed->setAnswerTimeout(1000);
    QVERIFY(doomed->isOnline());
    // Looks for a registered connection by prefix, which also finds names that a store derives
    // from the one it was given.
    const auto holdsConnection = [](const QString &prefix) {
        const QStringList names = QSqlDatabase::connectionNames();
        return std::any_of(names.begin(), names.end(),
                           [&prefix](const QString &name) { return name.startsWith(prefix); });
    };
    QVERIFY(holdsConnection(QStringLiteral("doomed")));

    QSignalSpy availability(store.get(), &TeamProfileRepository::availabilityChanged);
    // Lives through the freeze and the recovery, so the longest stall it reports covers both, and
    // the second check at the end includes what happened after the server went on.
    GuiStallProbe probe;
    {
        // The processes go on when this scope ends, through the destructor. That also holds when a
        // check in the scope fails and returns early, so the shared server is not left frozen for
        // later tests.
        const ServerFreeze freeze(m_server);
        QVERIFY2(freeze.error().isEmpty(), qPrintable(freeze.error()));
        QTRY_VERIFY_WITH_TIMEOUT(!store->isAnswering(), 10000);
        // A store closed now leaves its worker to end once the server lets it.
        QTRY_VERIFY_WITH_TIMEOUT(!doomed->isAnswering(), 10000);
        // Must return while the store's worker is still stuck on the server; a wait for it here
        // would show up as a stall in the probe.
        doomed.reset();
        QVERIFY(availability.size() >= 1);
        QVERIFY(store->isReadOnly());
        QCOMPARE(names(store->listProfiles(QStringLiteral("WEB"), ProfileSortOrder::Name)),
                 QStringList {QStringLiteral("web1")});
        // Reading a single profile has to work from the kept listing too. By name, db1 comes
        // before web1, so the first entry is db1.
        QCOMPARE(store->findProfile(
                              store->listProfiles(QString(), ProfileSortOrder::Name).first().id)
                         ->name,
                 QStringLiteral("db1"));
        // The call has to come back with a refusal right away, and the text has to say that
        // nothing was changed.
        QVERIFY(!store->createProfile(makeProfile(QStringLiteral("lost"))));
        QCOMPARE(store->lastError(),
                 QStringLiteral("The team database is not answering; nothing was changed."));
        // Measured before the server goes on, so it covers the listing, the refused create and the
        // closing of the other store while nothing answered.
        QVERIFY2(probe.longestStallMs() <= 100,
                 qPrintable(QString::number(probe.longestStallMs())));
    }
    QTRY_VERIFY_WITH_TIMEOUT(store->isAnswering() && !store->isReadOnly(), 20000);
    // The connection of the closed store can disappear only after its worker has ended, which
    // needs the server to run again.
    QTRY_VERIFY_WITH_TIMEOUT(!holdsConnection(QStringLiteral("doomed")), 10000);
    QVERIFY2(store->createProfile(makeProfile(QStringLiteral("after"))),
             qPrintable(store->lastError()));
    // "lost" is missing from the list: the create refused during the freeze was not carried out
    // later.
    QCOMPARE(
            names(store->listProfiles(QString(), ProfileSortOrder::Name)),
            (QStringList {QStringLiteral("after"), QStringLiteral("db1"), QStringLiteral("web1")}));
    QVERIFY2(probe.longestStallMs() <= 100, qPrintable(QString::number(probe.longestStallMs())));
}

// The server was reached; only the database owner or a grant can help, and the store says so
// by the server's SQLSTATE.
void TestTeamProfileRepository::accountWithoutRights()
{
    // The role may log in but owns nothing, and no store has opened this new database yet. The
    // store it opens next therefore meets a database without the schema and has no right to create
    // it.
    sql(QStringLiteral("DO $$ BEGIN IF NOT EXISTS (SELECT FROM pg_roles WHERE rolname = "
                       "'newcomer') THEN CREATE ROLE newcomer LOGIN; END IF; END $$"));
    auto newcomer = openStore(QStringLiteral("newcomer"), QStringLiteral("newcomer"));
    QVERIFY(!newcomer->isOnline());
    // The problem code separates missing rights from an unreachable server, while the text keeps
    // the server's own message for whoever has to grant them.
    QCOMPARE(newcomer->problem(), TeamStoreState::Problem::NoRights);
    QVERIFY2(newcomer->connectionError().contains(QLatin1String("permission denied")),
             qPrintable(newcomer->connectionError()));

    // Once the owner has set the tables up and granted them, it connects by itself.
    {
        auto owner = openStore(QStringLiteral("owner"));
        // Opening as the owner creates the schema, which must be done before the grants below can
        // name it.
        QVERIFY(owner->isOnline());
    }
    sql(QStringLiteral("GRANT USAGE ON SCHEMA kestrune TO newcomer; GRANT ALL ON ALL TABLES IN "
                       "SCHEMA kestrune TO newcomer; GRANT ALL ON ALL SEQUENCES IN SCHEMA "
                       "kestrune TO newcomer"));
    // The same store object is watched throughout, so it has to keep trying after a refusal for
    // missing rights, not just after a lost connection.
    QTRY_VERIFY_WITH_TIMEOUT(newcomer->isOnline(), 10000);
    QCOMPARE(newcomer->problem(), TeamStoreState::Problem::None);
    QVERIFY(!newcomer->isReadOnly());
}

void TestTeamProfileRepository::hostileTexts_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("quote and statement") << "x'); DROP TABLE kestrune.profiles; --";
    QTest::newRow("backslash quote") << "a\\'b\\\\";
    QTest::newRow("dollar quote") << "$$; DELETE FROM kestrune.profiles; $$";
    QTest::newRow("placeholder") << "$1 ? :name %s";
}

// Uses one text as name, folder path, tags and search word, so that it passes through the
// different statements that carry a user's text.
void TestTeamProfileRepository::hostileTexts()
{
    QFETCH(QString, text);
    auto store = openStore(QStringLiteral("hostile"));
    QVERIFY(store->createProfile(makeProfile(QStringLiteral("bystander"))));
    Profile hostile = makeProfile(text, text);
    hostile.tags = text;
    const std::optional<Profile> created = store->createProfile(hostile);
    QVERIFY2(created, qPrintable(store->lastError()));
    QVERIFY(store->createFolder(text));

    const std::optional<Profile> read = store->findProfile(created->id);
    QVERIFY(read);
    QCOMPARE(read->name, text);
    // Tags and folders are stored in canonical form, so they are compared with the normalized
    // text, whereas the name must come back exactly as given.
    QCOMPARE(read->tags, normalizeTags(text));
    QCOMPARE(names(store->listProfiles(text, ProfileSortOrder::Host)), QStringList {text});
    // Both profiles still being there shows that neither the DROP nor the DELETE inside the texts
    // was carried out.
    QCOMPARE(store->listProfiles(QString(), ProfileSortOrder::Name).size(), 2);
    QVERIFY(store->listFolders().contains(normalizeFolderPath(text)));
}

// In the first three rows a field carries a further connection option, such as host=elsewhere,
// behind a plausible start. The last row has a database name made of a blank, which counts as
// missing.
void TestTeamProfileRepository::unusableSettings_data()
{
    QTest::addColumn<QString>("service");
    QTest::addColumn<QString>("sslMode");
    QTest::addColumn<QString>("database");
    QTest::addColumn<QString>("error");

    QTest::newRow("service with a second option")
            << "team host=elsewhere"
            << "disable"
            << "db"
            << "A service name may hold only letters, digits, '.', '_' and '-'.";
    QTest::newRow("service with an option separator")
            << "team;sslmode=disable"
            << "disable"
            << "db"
            << "A service name may hold only letters, digits, '.', '_' and '-'.";
    QTest::newRow("tls mode with an option") << ""
                                             << "disable;host=elsewhere"
                                             << "db"
                                             << "Unknown TLS mode 'disable;host=elsewhere'.";
    QTest::newRow("no database") << ""
                                 << "disable"
                                 << " "
                                 << "Database is required.";
}

void TestTeamProfileRepository::unusableSettings()
{
    QFETCH(QString, service);
    QFETCH(QString, sslMode);
    QFETCH(QString, database);
    QFETCH(QString, error);

    // Starts from settings that work, so a refusal can only come from the three fields the row
    // replaces.
    TeamDatabaseSettings bad = settings();
    bad.service = service;
    bad.sslMode = sslMode;
    bad.database = database;
    TeamProfileRepository store(QStringLiteral("unusable"), bad);
    // Unlike a server that is away, settings that cannot be used are reported through initError.
    QCOMPARE(store.initError(), error);
    QVERIFY(!store.isOnline());
    QVERIFY(!store.createProfile(makeProfile(QStringLiteral("n"))));
    // No connection may be left registered under the store's name, neither by the constructor nor
    // by the refused create.
    for (const QString &name : QSqlDatabase::connectionNames())
        QVERIFY2(!name.startsWith(QLatin1String("unusable")), qPrintable(name));
}

// Deletes the database file left by an earlier test or run before the store opens. The result of
// remove is ignored because a missing file is just as good. There is one file whatever the
// connection name, so a test can hold only one such store at a time.
std::unique_ptr<ProfileRepository>
TestTeamProfileRepository::openLocalStore(const QString &connectionName)
{
    QFile::remove(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)
                  + QStringLiteral("/kestrune_profiles.sqlite"));
    return std::make_unique<ProfileRepository>(connectionName);
}

// The local store's profiles go to the team database as they are stored, each failing alone.
void TestTeamProfileRepository::copyFromLocalStore()
{
    const std::unique_ptr<ProfileRepository> localStore
            = openLocalStore(QStringLiteral("copy_local"));
    QVERIFY2(localStore->initError().isEmpty(), qPrintable(localStore->initError()));
    ProfileRepository &local = *localStore;
    Profile full = makeProfile(QStringLiteral("desk"), QStringLiteral("Lab/Windows"));
    full.protocol = QStringLiteral("RDP");
    full.port = 3390;
    full.domain = QStringLiteral("CORP");
    full.rdpSecurityMode = QStringLiteral("TLS");
    full.rdpPerformanceProfile = QStringLiteral("Best Quality");
    full.tags = QStringLiteral("office, windows");
    Profile longTags = makeProfile(QStringLiteral("long-tags"));
    // 5000 characters exceed the 4096 the team database accepts, while the local store takes them.
    // This profile therefore fails during the copy and not while the source is filled.
    longTags.tags = QString(5000, QLatin1Char('t'));
    Profile jump = makeProfile(QStringLiteral("jump"));
    jump.settings.setValue(ProfileSettingKeys::sshJumpHosts, QStringLiteral("ops@hop:2200"));
    jump.settings.setText(QStringLiteral("future.setting"), QStringLiteral("kept"));
    for (const Profile &profile : {full, longTags, jump, makeProfile(QStringLiteral("taken"))})
        QVERIFY2(local.createProfile(profile), qPrintable(local.lastError()));
    QVERIFY(local.createFolder(QStringLiteral("Empty")));
    const QList<Profile> before = local.listProfiles(QString(), ProfileSortOrder::Name);

    auto team = openStore(QStringLiteral("copy_team"));
    QVERIFY(team->isOnline());
    // Same name as a local profile but another host, so overwriting the team's row would be
    // visible afterwards.
    Profile theirs = makeProfile(QStringLiteral("taken"));
    theirs.host = QStringLiteral("theirs.example");
    QVERIFY(team->createProfile(theirs));

    const ProfileImportResult result = LocalProfileCopy(local, *team).run();
    // The copy counts as applied although two profiles failed; the warning flag is what tells a
    // partial success from a full one.
    QVERIFY(result.applied);
    QVERIFY(result.warning);
    const QStringList lines = result.message.split(QLatin1Char('\n'));
    // Checked before the lines are read by index, because a shorter message would make at() stop
    // the whole test program.
    QVERIFY2(lines.size() >= 5, qPrintable(result.message));
    // Desk and jump are copied; long-tags is refused for its length and taken for its name, which
    // gives 2 of 4.
    QCOMPARE(lines.at(0), QStringLiteral("Imported 2 of 4 profile(s) from the local database."));
    QCOMPARE(lines.at(2), QStringLiteral("Failed:"));
    QCOMPARE(lines.at(3), QStringLiteral("long-tags: a text is longer than 4096 characters"));
    // Only the start is fixed here, since the rest is the reason given for the name that is
    // already in use.
    QVERIFY2(lines.at(4).startsWith(QLatin1String("taken: ")), qPrintable(lines.at(4)));

    const QList<Profile> copied = team->listProfiles(QString(), ProfileSortOrder::Name);
    // The order matters beyond this check: the comparisons below take desk, jump and taken by the
    // positions 0, 1 and 2.
    QCOMPARE(names(copied),
             (QStringList {QStringLiteral("desk"), QStringLiteral("jump"),
                           QStringLiteral("taken")}));
    // The profile is copied out before the temporary list is destroyed at the end of the
    // statement; a reference into it would dangle.
    const Profile stored
            = *local.listProfiles(QStringLiteral("desk"), ProfileSortOrder::Name).constBegin();
    // Goes through the field table, so a text field added there is compared without a change here.
    // Fields without a text member are skipped, which is why the port is checked separately.
    for (const ProfileField &field : profileFields()) {
        if (field.text)
            QCOMPARE(copied.at(0).*field.text, stored.*field.text);
    }
    QCOMPARE(copied.at(0).port, 3390);
    QCOMPARE(copied.at(1).settings, jump.settings);
    QCOMPARE(copied.at(2).host, QStringLiteral("theirs.example"));
    QCOMPARE(team->listFolders(), QStringList {QStringLiteral("Empty")});
    // Copying must leave the source as it was, including the profiles that failed.
    QCOMPARE(names(local.listProfiles(QString(), ProfileSortOrder::Name)), names(before));
}

void TestTeamProfileRepository::cancelledCopyKeepsWhatItCopied()
{
    const std::unique_ptr<ProfileRepository> local = openLocalStore(QStringLiteral("cancel_local"));
    // The numbers are padded to three digits, p000 to p249, so sorting by name agrees with
    // counting.
    for (int i = 0; i < 250; ++i)
        QVERIFY(local->createProfile(
                makeProfile(QStringLiteral("p%1").arg(i, 3, 10, QLatin1Char('0')))));
    auto team = openStore(QStringLiteral("cancel_team"));
    QVERIFY(team->isOnline());

    LocalProfileCopy copy(*local, *team);
    QList<qsizetype> reported;
    // The result tells the copy whether to go on. It is true at 0 and false at 100, so the copy
    // ends there and no report for 200 follows. A total other than 250 would stop it at the first
    // report and fail the comparison below.
    copy.setProgress([&reported](qsizetype done, qsizetype total) {
        reported << done;
        return total == 250 && done < 100;
    });
    const ProfileImportResult result = copy.run();
    QCOMPARE(reported, (QList<qsizetype> {0, 100}));
    QVERIFY(result.warning);
    QCOMPARE(result.message,
             QStringLiteral("Import cancelled: 100 of 250 profile(s) from the local database were "
                            "imported before it stopped; they are kept."));
    // What was copied before the cancellation stays in the team database; nothing is rolled back.
    QCOMPARE(team->listProfiles(QString(), ProfileSortOrder::Name).size(), 100);
    QCOMPARE(local->listProfiles(QString(), ProfileSortOrder::Name).size(), 250);
}

void TestTeamProfileRepository::listingRulesAgree_data()
{
    QTest::addColumn<ProfileSortOrder>("order");

    QTest::newRow("name") << ProfileSortOrder::Name;
    QTest::newRow("protocol") << ProfileSortOrder::Protocol;
    QTest::newRow("host") << ProfileSortOrder::Host;
}

// The SQLite store, the team database and the snapshot the team store keeps while its server is
// away list the same profiles in the same order.
void TestTeamProfileRepository::listingRulesAgree()
{
    QFETCH(ProfileSortOrder, order);

    const std::unique_ptr<ProfileRepository> local = openLocalStore(QStringLiteral("rules_local"));
    auto team = openStore(QStringLiteral("rules_team"));
    QVERIFY(team->isOnline());
    struct Row
    {
        const char *name;
        const char *host;
        const char *protocol;
        const char *tags;
        const char *folder;
    };
    // Names and hosts differ in places only by letter case, as with Alpha and alpha or B.example
    // and b.example, so each sort order has near-ties to settle. An underscore, a backslash, and
    // tags and folders in mixed case give the searches something to find.
    const Row rows[] = {
            {"beta", "B.example", "SSH", "", ""},
            {"Alpha", "c.example", "RDP", "db, web", "Lab"},
            {"alpha", "a.example", "SSH", "", "Lab/Sub"},
            {"_under", "b.example", "VNC", "", ""},
            {"Zeta\\x", "A.example", "RDP", "DB", ""},
            {"amp", "z.example", "SSH", "", "lab"},
    };
    for (const Row &row : rows) {
        Profile profile = makeProfile(QString::fromUtf8(row.name), QString::fromUtf8(row.folder));
        profile.host = QString::fromUtf8(row.host);
        profile.protocol = QString::fromUtf8(row.protocol);
        profile.port = 3389;
        profile.tags = QString::fromUtf8(row.tags);
        QVERIFY2(local->createProfile(profile), qPrintable(local->lastError()));
        QVERIFY2(team->createProfile(profile), qPrintable(team->lastError()));
    }

    // Letter case, both wildcards, tags, folders and a backslash, which is no escape.
    const QStringList searches {QString(),
                                QStringLiteral("ALPHA"),
                                QStringLiteral("a_p"),
                                QStringLiteral("%.example"),
                                QStringLiteral("db"),
                                QStringLiteral("lab/"),
                                QStringLiteral("\\x")};
    // Keeps the SQLite results by search text, because they are needed a second time, after the
    // server has been stopped.
    QHash<QString, QStringList> fromFile;
    for (const QString &search : searches) {
        fromFile.insert(search, names(local->listProfiles(search, order)));
        QCOMPARE(names(team->listProfiles(search, order)), fromFile.value(search));
    }
    // Two empty lists would agree as well. Zeta\x must be found, which shows that the backslash
    // was taken literally.
    QVERIFY(!fromFile.value(QStringLiteral("\\x")).isEmpty());
    // The snapshot is the full listing in another order; the store sorts and filters it itself.
    static_cast<void>(team->listProfiles(QString(),
                                         order == ProfileSortOrder::Name ? ProfileSortOrder::Host
                                                                         : ProfileSortOrder::Name));
    // From here on the team store has to answer out of its snapshot. The checks wait until it
    // knows that it is offline.
    m_server.stop();
    QTRY_VERIFY_WITH_TIMEOUT(!team->isOnline(), 10000);
    // The results are collected first and compared only after the restart. A failed comparison
    // leaves the function at once, and before the restart that would leave the shared server down
    // for the remaining rows.
    QHash<QString, QStringList> fromSnapshot;
    for (const QString &search : searches)
        fromSnapshot.insert(search, names(team->listProfiles(search, order)));
    QString error;
    QVERIFY2(m_server.start(&error), qPrintable(error));
    for (const QString &search : searches)
        QCOMPARE(fromSnapshot.value(search), fromFile.value(search));
}

// Runs the tests with a QCoreApplication, whose event loop the signal waits need, but without a
// display. The moc output is included below because the Q_OBJECT class is declared in this source
// file and not in a header.
QTEST_GUILESS_MAIN(TestTeamProfileRepository)
#include "tst_teamprofilerepository.moc"
