// The SQLite store beside other processes and connections on the same file: imports killed or
// cancelled part way, locks held elsewhere, rows changed elsewhere, a file that cannot be written.
#include "ProfileImporter.h"
#include "ProfileJson.h"
#include "ProfileRepository.h"
#include "StoreChild.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// Worked out anew on each call, because init() points XDG_DATA_HOME at another directory for each
// test. A path kept from an earlier test would name a deleted file.
QString databaseFile()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)
            + QStringLiteral("/kestrune_profiles.sqlite");
}

// The same number gives the same profile, so tests can recompute what a row must contain instead
// of keeping it. For 1499 that is name p001499, port 2499 and tag t1, as 1499 % 7 is 1. The
// remainder keeps ports between 1000 and 60999.
Profile numbered(int i)
{
    Profile profile;
    // Padding to six digits makes the order by name equal the order by number; without it p10
    // would sort before p2.
    profile.name = QStringLiteral("p%1").arg(i, 6, 10, QLatin1Char('0'));
    profile.host = QStringLiteral("h%1.example").arg(i);
    profile.port = 1000 + i % 60000;
    profile.username = QStringLiteral("u%1").arg(i);
    profile.tags = QStringLiteral("t%1").arg(i % 7);
    return profile;
}

// An export of count numbered profiles; the entries listed in broken have no host.
QString writeExport(const QString &directory, int count, const QList<int> &broken = {})
{
    QJsonArray profiles;
    for (int i = 0; i < count; ++i) {
        QJsonObject object = profileToJson(numbered(i));
        // Only the host goes, so the entry still has the name under which its failure is reported.
        if (broken.contains(i))
            object.remove(QLatin1String("host"));
        profiles.append(object);
    }
    const QString path = QDir(directory).filePath(QStringLiteral("export.json"));
    QFile file(path);
    // An empty path stands for a file that could not be opened or written.
    if (!file.open(QIODevice::WriteOnly)
        || file.write(
                   QJsonDocument(QJsonObject {{"kestruneProfileExport", 1}, {"profiles", profiles}})
                           .toJson())
                < 0)
        return QString();
    return path;
}

// Runs one statement on a connection of its own and returns the first column of every row.
QStringList querySeparately(const QString &statement)
{
    QStringList values;
    {
        // The inner block matters: the query and the database handle must be gone before
        // removeDatabase(), or Qt warns that the connection is still in use.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"),
                                                    QStringLiteral("test_inspect"));
        db.setDatabaseName(databaseFile());
        // A failed open or statement gives an empty list, which does not match the one-row results
        // the callers expect.
        if (db.open()) {
            QSqlQuery query(db);
            if (query.exec(statement)) {
                while (query.next())
                    values << query.value(0).toString();
            }
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("test_inspect"));
    return values;
}

// Makes the file immutable, which even root cannot write, and undoes that on destruction.
class ImmutableFile
{
public:
    explicit ImmutableFile(const QString &path)
        : m_path(path)
    {
        // execute() returns the exit code, or a negative value when chattr cannot be started or
        // crashes, so only a real success counts as set.
        m_set = QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("+i"), m_path}) == 0;
    }
    ~ImmutableFile()
    {
        // An immutable file cannot be deleted either, so the flag has to go before cleanup()
        // removes the directory. The object is local to the test, so this runs first.
        if (m_set)
            QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("-i"), m_path});
    }
    // A copy would clear the flag in its own destructor while the original still relies on it.
    ImmutableFile(const ImmutableFile &) = delete;
    ImmutableFile &operator=(const ImmutableFile &) = delete;

    bool isSet() const { return m_set; }

private:
    QString m_path;
    bool m_set = false;
};

} // namespace

// Each test starts with no database in a fresh data directory. Other writers are played either by
// a second ProfileRepository in this process or by a StoreChild process, which can be killed and
// can hold locks on command.
class TestProfileStoreStress : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void killedImportKeepsWholeBatches();
    void cancelledImportKeepsWhatItCreated();
    void failuresInBatchesStayAlone();
    void importWaitsOutLock_data();
    void importWaitsOutLock();
    void writeElsewhereIsRefused_data();
    void writeElsewhereIsRefused();
    void listingFollowsOtherWriters();
    void lockAtOpenIsBusy();
    void lockWhileListingIsBusy();
    void readOnlyFileSaidAtOpen();

private:
    // Held by pointer so that each test can get a new directory and drop it, where a plain member
    // would last for the whole run.
    std::unique_ptr<QTemporaryDir> m_home;
};

void TestProfileStoreStress::initTestCase()
{
    // Both names are part of the path that AppDataLocation gives, so they are set before any store
    // or databaseFile() is used.
    QCoreApplication::setOrganizationName(QStringLiteral("Tessaline"));
    QCoreApplication::setApplicationName(QStringLiteral("Kestrune"));
}

void TestProfileStoreStress::init()
{
    m_home = std::make_unique<QTemporaryDir>();
    QVERIFY(m_home->isValid());
    // Set before a test opens a store or starts a child, so that both find the database below this
    // test's directory.
    qputenv("XDG_DATA_HOME", QFile::encodeName(m_home->filePath(QStringLiteral("data"))));
}

void TestProfileStoreStress::cleanup()
{
    // Qt Test calls this after a failed test too, so the database is deleted in either case.
    // Stores and children local to the test are already destroyed by then.
    m_home.reset();
}

void TestProfileStoreStress::killedImportKeepsWholeBatches()
{
    // Far more than the 3500 at which the loop below stops, so the import still has most of its
    // work ahead when it is killed.
    constexpr int count = 60000;
    const QString file = writeExport(m_home->path(), count);
    QVERIFY(!file.isEmpty());

    StoreChild child;
    QVERIFY(child.start({QStringLiteral("import"), file}));
    // Killed while a later batch is being written, after a few were committed.
    int done = 0;
    // Each line must report progress, and the number after the first space is taken as the rows
    // done so far. The bound on lines ends the loop even if that number never reaches 3500.
    for (int line = 0; line < count && done < 3500; ++line) {
        const QString progress = child.readLine();
        QVERIFY2(progress.startsWith(QLatin1String("progress ")), qPrintable(progress));
        done = progress.section(QLatin1Char(' '), 1).toInt();
    }
    child.kill();

    // Asked before any store opens the file, so the check sees what the killed process left, after
    // SQLite's own recovery.
    QCOMPARE(querySeparately(QStringLiteral("PRAGMA integrity_check")),
             QStringList {QStringLiteral("ok")});
    ProfileRepository store(QStringLiteral("test_after_kill"));
    QCOMPARE(store.initError(), QString());
    const QList<Profile> stored = store.listProfiles(QString(), ProfileSortOrder::Name);
    // Progress may run ahead of what is committed: of 3500 reported rows, at least 3000 must have
    // survived. The upper bound proves that the kill came before the end.
    QVERIFY2(stored.size() >= 3000 && stored.size() < count,
             qPrintable(QString::number(stored.size())));
    // A remainder would mean that part of a batch became visible without the rest.
    QCOMPARE(stored.size() % ProfileImporter::batchSize, 0);
    // The first profiles of the file, each complete.
    for (int i = 0; i < stored.size(); ++i) {
        // Sorted by name, row i must be profile i. A gap in the stored rows would shift every
        // later row and fail here.
        const Profile expected = numbered(i);
        const Profile &row = stored.at(i);
        QCOMPARE(row.name, expected.name);
        QCOMPARE(row.host, expected.host);
        QCOMPARE(row.port, expected.port);
        QCOMPARE(row.username, expected.username);
        QCOMPARE(row.tags, expected.tags);
    }
}

void TestProfileStoreStress::cancelledImportKeepsWhatItCreated()
{
    const QString file = writeExport(m_home->path(), 3000);
    ProfileRepository store(QStringLiteral("test_cancel"));
    ProfileImporter importer(store);
    // The callback returns true to go on. It first returns false when 1500 rows are done, and
    // those rows are counted as imported.
    importer.setProgress([](qsizetype done, qsizetype) { return done < 1500; });
    const ProfileImportResult result = importer.importFile(file);
    // Applied and warning are both set: rows were stored, but not all that the file holds.
    QVERIFY(result.applied);
    QVERIFY(result.warning);
    QCOMPARE(result.message,
             QStringLiteral("Import cancelled: 1500 of 3000 profile(s) from %1 were imported "
                            "before it stopped; they are kept.")
                     .arg(file));
    QCOMPARE(querySeparately(QStringLiteral("SELECT count(*) FROM profiles")),
             QStringList {QStringLiteral("1500")});
    // With distinct names, 1500 rows whose highest is p001499 can only be the first 1500 of the
    // file.
    QCOMPARE(querySeparately(QStringLiteral("SELECT max(name) FROM profiles")),
             QStringList {numbered(1499).name});
}

void TestProfileStoreStress::failuresInBatchesStayAlone()
{
    // One failure in the first batch, one refused by the database in the second and one
    // beyond the last full batch.
    {
        ProfileRepository store(QStringLiteral("test_seed"));
        // Takes the name p001200 beforehand, so the import's own p001200 breaks the UNIQUE
        // constraint. The block closes this store before the import begins.
        QVERIFY(store.createProfile(numbered(1200)));
    }
    // Entries 10 and 2400 lack a host and 1200 is already taken, which leaves 2500 - 3 = 2497
    // imported.
    const QString file = writeExport(m_home->path(), 2500, {10, 2400});
    ProfileRepository store(QStringLiteral("test_import"));
    const ProfileImportResult result = ProfileImporter(store).importFile(file);
    QVERIFY(result.applied);
    QVERIFY2(result.message.startsWith(
                     QStringLiteral("Imported 2497 of 2500 profile(s) from %1.\n\nFailed:\n")
                             .arg(file)),
             qPrintable(result.message));
    const QStringList failed = result.message.section(QStringLiteral("Failed:\n"), 1).split('\n');
    // Exactly three lines also means that no neighbour of a failed row was reported with it.
    QCOMPARE(failed.size(), 3);
    QCOMPARE(failed.at(0), QStringLiteral("p000010: missing host"));
    // Only the start is compared, as the database's message goes on after these words.
    QVERIFY2(failed.at(1).startsWith(QStringLiteral("p001200: UNIQUE constraint failed")),
             qPrintable(failed.at(1)));
    QCOMPARE(failed.at(2), QStringLiteral("p002400: missing host"));
    // The 2497 imported profiles and the one seeded before.
    QCOMPARE(store.listProfiles(QString(), ProfileSortOrder::Name).size(), 2498);
}

void TestProfileStoreStress::importWaitsOutLock_data()
{
    // The hold column is sent to the child as its command, so its values must be commands the
    // child knows.
    QTest::addColumn<QString>("hold");
    QTest::addColumn<bool>("retry");
    // A writer keeps each batch from starting; a reader under a rollback journal keeps it from
    // committing.
    QTest::newRow("write lock, retried") << QStringLiteral("write") << true;
    QTest::newRow("write lock, given up") << QStringLiteral("write") << false;
    QTest::newRow("rollback-journal read, retried") << QStringLiteral("rollback-read") << true;
    QTest::newRow("rollback-journal read, given up") << QStringLiteral("rollback-read") << false;
}

void TestProfileStoreStress::importWaitsOutLock()
{
    QFETCH(QString, hold);
    QFETCH(bool, retry);
    {
        ProfileRepository store(QStringLiteral("test_create"));
        // Creates the database that the child opens next. Number 999999 lies outside the imported
        // 0 to 2499, so it causes no name conflict.
        QVERIFY(store.createProfile(numbered(999999)));
    }
    constexpr int count = 2500;
    const QString file = writeExport(m_home->path(), count);
    StoreChild child;
    QVERIFY(child.start({QStringLiteral("hold"), databaseFile()}));
    // The child announces itself once before it answers commands; reading that line first keeps
    // later answers matched to their commands.
    QCOMPARE(child.readLine(), QStringLiteral("ready"));
    QCOMPARE(child.command(hold), QStringLiteral("ok"));

    ProfileRepository store(QStringLiteral("test_import"));
    // The lock is already held here, yet opening must succeed, so that the import is what meets
    // it.
    QCOMPARE(store.initError(), QString());
    ProfileImporter importer(store);
    QList<int> asked;
    // Called with the number of profiles created so far; returning true asks for another attempt.
    // The lock is released before that answer, so the attempt can succeed.
    importer.setLockedAnswer([&](int created) {
        asked << created;
        if (retry)
            return child.command(QStringLiteral("release")) == QLatin1String("ok");
        return false;
    });
    const ProfileImportResult result = importer.importFile(file);
    // One question, asked with nothing created yet: the first batch met the lock, and after a
    // release no later batch did.
    QCOMPARE(asked, QList<int> {0});
    // Never one failure per row that met the lock.
    QVERIFY2(!result.message.contains(QLatin1String("Failed")), qPrintable(result.message));
    if (retry) {
        QCOMPARE(result.message,
                 QStringLiteral("Imported %1 of %1 profile(s) from %2.").arg(count).arg(file));
        // The 2500 imported profiles and the seeded one.
        QCOMPARE(store.listProfiles(QString(), ProfileSortOrder::Name).size(), count + 1);
    } else {
        QVERIFY(result.warning);
        QCOMPARE(result.message,
                 QStringLiteral("Import stopped: the profile database stayed locked by another "
                                "program. 0 of %1 profile(s) from %2 were imported before; they "
                                "are kept.")
                         .arg(count)
                         .arg(file));
        // Released before listing, so the count shows what the abandoned import left: only the
        // seeded profile.
        QCOMPARE(child.command(QStringLiteral("release")), QStringLiteral("ok"));
        QCOMPARE(store.listProfiles(QString(), ProfileSortOrder::Name).size(), 1);
    }
    QVERIFY(child.quit());
}

void TestProfileStoreStress::writeElsewhereIsRefused_data()
{
    // The flag selects what the other store does to the row; the message is the exact refusal
    // expected for it.
    QTest::addColumn<bool>("deleted");
    QTest::addColumn<QString>("message");
    QTest::newRow("changed") << false
                             << "Profile 'p000001' was changed by another program since it was "
                                "opened.";
    QTest::newRow("deleted") << true << "Profile 'p000001' was deleted by another program.";
}

void TestProfileStoreStress::writeElsewhereIsRefused()
{
    QFETCH(bool, deleted);
    QFETCH(QString, message);
    // Two stores on one file, as two windows of two Kestrune processes have them.
    ProfileRepository mine(QStringLiteral("test_mine"));
    ProfileRepository theirs(QStringLiteral("test_theirs"));
    QVERIFY(mine.createProfile(numbered(1)));
    // This copy is taken before the other store writes, which is what makes the later edit out of
    // date.
    const QList<Profile> listed = mine.listProfiles(QString(), ProfileSortOrder::Name);
    QCOMPARE(listed.size(), 1);

    // Read through the second store, so its own update starts from the current row and is
    // accepted.
    Profile their = *theirs.findProfile(listed.first().id);
    their.host = QStringLiteral("theirs.example");
    QVERIFY(deleted ? theirs.deleteProfile(their.id) : theirs.updateProfile(their));

    Profile edited = listed.first();
    edited.host = QStringLiteral("mine.example");
    // The edit is based on the earlier listing, so it must fail instead of overwriting the other
    // change.
    QVERIFY(!mine.updateProfile(edited));
    QVERIFY(mine.lastErrorIsConflict());
    QCOMPARE(mine.lastError(), message);
    const std::optional<Profile> stored = theirs.findProfile(their.id);
    // Read through the other store: a changed row must still hold the other host, and a deleted
    // one must not have been created again by the update.
    QCOMPARE(stored.has_value(), !deleted);
    if (stored)
        QCOMPARE(stored->host, QStringLiteral("theirs.example"));

    // Read again, the same edit goes through; a refusal was not left behind as an error.
    if (!deleted) {
        // The fresh copy includes the other store's change, so the same edit is no longer in
        // conflict.
        edited = *mine.findProfile(their.id);
        edited.host = QStringLiteral("mine.example");
        QVERIFY2(mine.updateProfile(edited), qPrintable(mine.lastError()));
        QVERIFY(!mine.lastErrorIsConflict());
        QCOMPARE(theirs.findProfile(their.id)->host, QStringLiteral("mine.example"));
    }
}

void TestProfileStoreStress::listingFollowsOtherWriters()
{
    ProfileRepository mine(QStringLiteral("test_mine"));
    ProfileRepository theirs(QStringLiteral("test_theirs"));
    QVERIFY(mine.createProfile(numbered(1)));
    // This first listing gives the store something to hold on to, which the next steps must not
    // get back unchanged.
    QCOMPARE(mine.listProfiles(QStringLiteral("p0"), ProfileSortOrder::Name).size(), 1);

    // Listed a second time from what the store holds, a change by another connection shows.
    QVERIFY(theirs.createProfile(numbered(2)));
    QCOMPARE(mine.listProfiles(QStringLiteral("p0"), ProfileSortOrder::Name).size(), 2);
    // Sorted by name, the first entry is p000001, the row that gets renamed.
    Profile renamed = *theirs.findProfile(mine.listProfiles({}, ProfileSortOrder::Name)[0].id);
    renamed.name = QStringLiteral("renamed");
    QVERIFY(theirs.updateProfile(renamed));
    // The new name "renamed" does not contain "p0", so only p000002 is left.
    QCOMPARE(mine.listProfiles(QStringLiteral("p0"), ProfileSortOrder::Name).size(), 1);
    // Finds "renamed" although the case differs, so the search ignores case.
    QCOMPARE(mine.listProfiles(QStringLiteral("REN"), ProfileSortOrder::Name).size(), 1);
    // And so does its own write.
    QVERIFY(mine.deleteProfile(renamed.id));
    QCOMPARE(mine.listProfiles(QStringLiteral("REN"), ProfileSortOrder::Name).size(), 0);
}

void TestProfileStoreStress::lockAtOpenIsBusy()
{
    {
        ProfileRepository store(QStringLiteral("test_create"));
        // The file must exist before the child can lock it, and the block closes this store so
        // that it holds no lock itself.
        QVERIFY(store.createProfile(numbered(1)));
    }
    StoreChild child;
    QVERIFY(child.start({QStringLiteral("hold"), databaseFile()}));
    QCOMPARE(child.readLine(), QStringLiteral("ready"));
    QCOMPARE(child.command(QStringLiteral("exclusive-mode")), QStringLiteral("ok"));
    {
        ProfileRepository store(QStringLiteral("test_locked"));
        // The constructor reports the failure through initError() and does not throw, so a caller
        // has to ask before using the store.
        QVERIFY(!store.initError().isEmpty());
        QVERIFY(store.initErrorIsBusy());
    }
    // The child's lock ends with its process. A new store is opened afterwards, as the failed one
    // is not used again.
    QVERIFY(child.quit());
    ProfileRepository store(QStringLiteral("test_unlocked"));
    QCOMPARE(store.initError(), QString());
    QVERIFY(!store.initErrorIsBusy());
    QCOMPARE(store.listProfiles(QString(), ProfileSortOrder::Name).size(), 1);
}

void TestProfileStoreStress::lockWhileListingIsBusy()
{
    {
        ProfileRepository store(QStringLiteral("test_create"));
        QVERIFY(store.createProfile(numbered(1)));
    }
    // An older program with a rollback journal reads while the store opens, so the file keeps
    // its journal, and then writes.
    StoreChild child;
    QVERIFY(child.start({QStringLiteral("hold"), databaseFile()}));
    QCOMPARE(child.readLine(), QStringLiteral("ready"));
    QCOMPARE(child.command(QStringLiteral("rollback-read")), QStringLiteral("ok"));
    ProfileRepository store(QStringLiteral("test_store"));
    QCOMPARE(store.initError(), QString());
    // Two readers can share the file, so this listing works while the child still holds its read.
    QCOMPARE(store.listProfiles(QString(), ProfileSortOrder::Name).size(), 1);
    QCOMPARE(child.command(QStringLiteral("exclusive")), QStringLiteral("ok"));

    // An empty list here means failure, not an empty store: one profile exists. Only lastError()
    // tells the two apart.
    QVERIFY(store.listProfiles(QString(), ProfileSortOrder::Name).isEmpty());
    QVERIFY2(store.lastError().contains(QLatin1String("locked")), qPrintable(store.lastError()));
    QVERIFY(store.lastErrorIsBusy());
    // A write that meets the lock must be classed as busy as well, not as a refusal of the
    // profile.
    QVERIFY(!store.createProfile(numbered(2)));
    QVERIFY(store.lastErrorIsBusy());

    QCOMPARE(child.command(QStringLiteral("release")), QStringLiteral("ok"));
    QCOMPARE(store.listProfiles(QString(), ProfileSortOrder::Name).size(), 1);
    // The successful listing resets the busy state; otherwise a caller would go on reporting a
    // lock that is gone.
    QVERIFY(!store.lastErrorIsBusy());
    QVERIFY(child.quit());
}

void TestProfileStoreStress::readOnlyFileSaidAtOpen()
{
    {
        ProfileRepository store(QStringLiteral("test_create"));
        QVERIFY(store.createProfile(numbered(1)));
        QVERIFY(!store.isReadOnly());
    }
    // Read after the first store is closed and before the flag is set. A failed read gives an
    // empty array, which cannot match the file's content at the end.
    const QByteArray before = [] {
        QFile file(databaseFile());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    // Declared before the read-only store and so destroyed after it: the flag is lifted only once
    // that store is closed.
    const ImmutableFile immutable(databaseFile());
    // Setting the flag needs privileges and a file system that supports it. QSKIP leaves the test
    // here, and the destructor has nothing to undo.
    if (!immutable.isSet())
        QSKIP("chattr +i is not available here");

    ProfileRepository store(QStringLiteral("test_read_only"));
    // A file that cannot be written is not an error at opening: the store stays usable for reading
    // and says so through isReadOnly().
    QCOMPARE(store.initError(), QString());
    QVERIFY(store.isReadOnly());
    QCOMPARE(store.listProfiles(QString(), ProfileSortOrder::Name).size(), 1);
    QVERIFY(!store.createProfile(numbered(2)));
    QVERIFY2(store.lastError().contains(QLatin1String("readonly")), qPrintable(store.lastError()));
    QFile file(databaseFile());
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The file must be the same byte for byte, so neither opening it nor the refused write changed
    // anything.
    QCOMPARE(file.readAll(), before);
}

// Runs the tests with a QCoreApplication and no GUI, so no display is needed.
QTEST_GUILESS_MAIN(TestProfileStoreStress)
#include "tst_profilestorestress.moc"
