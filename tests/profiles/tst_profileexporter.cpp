/*
 * Checks that an export either replaces the target file with a complete, private one or leaves the
 * old file byte for byte as it was. The tests put a known old export in place, bring the store or
 * the disk into a state that makes the export fail, and compare the result message and the file
 * afterwards. Each test has its own data directory, set in init through XDG_DATA_HOME. The schema
 * is created by opening a ProfileRepository first, because the seeding helper writes to the
 * profiles table with plain SQL.
 */
#include "ProfileExporter.h"
#include "ProfileFileLimits.h"
#include "ProfileImporter.h"
#include "ProfileRepository.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include <sys/stat.h>

namespace {

const QString storeName = QStringLiteral("kestrune_export");
// The line has 45 bytes, so ninety of them make 4050: long enough for a partial overwrite to show,
// yet within one 4096-byte page of the small disk.
const QByteArray oldExport
        = QByteArrayLiteral("{\"kestruneProfileExport\": 1, \"profiles\": []}\n").repeated(90);

QString databaseFile()
{
    // Worked out at each call, because init points XDG_DATA_HOME to a new directory for each test.
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)
            + QStringLiteral("/kestrune_profiles.sqlite");
}

bool writeFile(const QString &path, const QByteArray &data)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

int fileMode(const QString &path)
{
    struct stat info
    { };
    // A failed stat gives -1, which no real mode equals, so a missing file cannot pass a mode
    // comparison.
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return -1;
    return int(info.st_mode & 07777);
}

// Adds profiles with long tags in one transaction, so that their export is large.
void seedLargeProfiles(int count, int tagLength = 1000)
{
    const QString connection = QStringLiteral("seed");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(databaseFile());
        QVERIFY(db.open());
        QVERIFY(db.transaction());
        QSqlQuery query(db);
        // The profiles table must exist by now; columns not named here take their defaults from
        // the schema.
        QVERIFY(query.prepare(QStringLiteral(
                "INSERT INTO profiles (name, host, username, tags) VALUES (?, 'h', 'u', ?)")));
        for (int i = 0; i < count; ++i) {
            // The names p0, p1 and so on keep the name column unique, and the refusal message for
            // a long text is expected to name p0.
            query.addBindValue(QStringLiteral("p%1").arg(i));
            query.addBindValue(QString(tagLength, QLatin1Char('t')));
            QVERIFY2(query.exec(), qPrintable(query.lastError().text()));
        }
        QVERIFY(db.commit());
        db.close();
    }
    // The block above has ended, so neither the handle nor the query still uses the connection
    // when it is removed.
    QSqlDatabase::removeDatabase(connection);
}

} // namespace

class TestProfileExporter : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void exportIsPrivate();
    void failedStoreKeepsOldFile();
    void lockedStoreKeepsOldFile();
    void fullDiskKeepsOldFile_data();
    void fullDiskKeepsOldFile();
    void refusedWhereImportWould_data();
    void refusedWhereImportWould();
    void largestExportImportsBack();

private:
    std::unique_ptr<QTemporaryDir> m_home;
    QString m_mountPoint;
};

void TestProfileExporter::init()
{
    // Qt builds the data path from these two names, so they are set before a path is asked for.
    QCoreApplication::setOrganizationName(QStringLiteral("Tessaline"));
    QCoreApplication::setApplicationName(QStringLiteral("Kestrune"));
    m_home = std::make_unique<QTemporaryDir>();
    QVERIFY(m_home->isValid());
    qputenv("XDG_DATA_HOME", QFile::encodeName(m_home->path()));
}

void TestProfileExporter::cleanup()
{
    // The small disk is unmounted before m_home goes, since a directory with something mounted on
    // it cannot be deleted.
    if (!m_mountPoint.isEmpty())
        QCOMPARE(QProcess::execute(QStringLiteral("umount"), {m_mountPoint}), 0);
    m_mountPoint.clear();
    m_home.reset();
}

void TestProfileExporter::exportIsPrivate()
{
    const QString path = m_home->filePath(QStringLiteral("export.json"));
    QVERIFY(writeFile(path, oldExport));
    // The old file is made readable by everyone, so that 0600 after the export shows that the old
    // mode was not carried over.
    QCOMPARE(::chmod(QFile::encodeName(path).constData(), 0644), 0);

    ProfileRepository store(storeName);
    Profile profile;
    profile.name = QStringLiteral("web");
    profile.host = QStringLiteral("web.example");
    profile.username = QStringLiteral("deploy");
    QVERIFY(store.createProfile(profile));
    const ProfileExportResult result = ProfileExporter(store).exportFile(path);
    QVERIFY2(result.ok, qPrintable(result.message));
    QCOMPARE(fileMode(path), 0600);
    QCOMPARE(QJsonDocument::fromJson(readFile(path)).object().value("profiles").toArray().size(),
             1);
}

void TestProfileExporter::failedStoreKeepsOldFile()
{
    QVERIFY(QDir().mkpath(QFileInfo(databaseFile()).path()));
    // The block lacks the header of an SQLite file, so the store fails to open and reports it
    // through initError.
    QVERIFY(writeFile(databaseFile(), QByteArray(4096, '\x5a')));
    const QString path = m_home->filePath(QStringLiteral("export.json"));
    QVERIFY(writeFile(path, oldExport));

    ProfileRepository store(storeName);
    QVERIFY(!store.initError().isEmpty());
    const ProfileExportResult result = ProfileExporter(store).exportFile(path);
    QVERIFY(!result.ok);
    QCOMPARE(result.message,
             QStringLiteral("Failed to export profiles: the profile store cannot be read (%1). "
                            "%2 was not changed.")
                     .arg(store.initError(), path));
    QCOMPARE(readFile(path), oldExport);
}

void TestProfileExporter::lockedStoreKeepsOldFile()
{
    const QString path = m_home->filePath(QStringLiteral("export.json"));
    QVERIFY(writeFile(path, oldExport));
    {
        ProfileRepository schema(storeName);
        QCOMPARE(schema.initError(), QString());
    }

    const QString locker = QStringLiteral("locker");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), locker);
        db.setDatabaseName(databaseFile());
        QVERIFY(db.open());
        QSqlQuery query(db);
        // A write-ahead log lets readers pass any lock. A program that keeps a rollback journal
        // and reads while the store opens keeps the store from switching, so that the lock it
        // takes next blocks the store's reads.
        QVERIFY(query.exec(QStringLiteral("PRAGMA journal_mode=DELETE")));
        QVERIFY(query.exec(QStringLiteral("BEGIN")));
        QVERIFY(query.exec(QStringLiteral("SELECT count(*) FROM profiles")) && query.next());
        ProfileRepository store(storeName);
        QCOMPARE(store.initError(), QString());
        // Ends the pending read, so that the commit gives up the shared lock and the exclusive one
        // can be taken.
        query.finish();
        QVERIFY(query.exec(QStringLiteral("COMMIT")));
        QVERIFY(query.exec(QStringLiteral("BEGIN EXCLUSIVE")));
        const ProfileExportResult result = ProfileExporter(store).exportFile(path);
        QVERIFY(!result.ok);
        QVERIFY2(result.message.contains(QLatin1String("database is locked")),
                 qPrintable(result.message));
        QVERIFY(query.exec(QStringLiteral("ROLLBACK")));
        db.close();
    }
    QSqlDatabase::removeDatabase(locker);
    QCOMPARE(readFile(path), oldExport);
}

void TestProfileExporter::fullDiskKeepsOldFile_data()
{
    QTest::addColumn<int>("profiles");
    QTest::addColumn<bool>("fillDisk");

    // The tags alone come to 300 times 1000 bytes, far more than the 65536 the disk holds, so
    // writing fails partway.
    QTest::newRow("export larger than the disk") << 300 << false;
    // The export itself is small here; the filler takes the room it would need.
    QTest::newRow("disk already full") << 1 << true;
}

void TestProfileExporter::fullDiskKeepsOldFile()
{
    QFETCH(int, profiles);
    QFETCH(bool, fillDisk);

    const QString mountPoint = m_home->filePath(QStringLiteral("small"));
    QVERIFY(QDir().mkpath(mountPoint));
    if (QProcess::execute(QStringLiteral("mount"),
                          {"-t", "tmpfs", "-o", "size=64k", "tmpfs", mountPoint})
        != 0)
        QSKIP("a 64 KiB tmpfs cannot be mounted here (needs root)");
    // Set only once the mount has succeeded, so that cleanup does not try to unmount after a skip.
    m_mountPoint = mountPoint;

    const QString path = mountPoint + QStringLiteral("/export.json");
    // Written before the filler, while there is still room for it.
    QVERIFY(writeFile(path, oldExport));
    if (fillDisk) {
        QFile filler(mountPoint + QStringLiteral("/filler"));
        QVERIFY(filler.open(QIODevice::WriteOnly));
        const QByteArray block(4096, 'f');
        // The limit of 64 blocks is 256 KiB, four times the disk, so the loop ends at the first
        // failed write. The flush brings that failure out now instead of leaving the block in
        // QFile's buffer.
        for (int i = 0; i < 64 && filler.write(block) == block.size() && filler.flush(); ++i) { }
    }
    {
        // The database lies under m_home, outside the small disk, so the lack of space hits the
        // export and not the store.
        ProfileRepository store(storeName);
        QCOMPARE(store.initError(), QString());
    }
    seedLargeProfiles(profiles);

    ProfileRepository store(storeName);
    const ProfileExportResult result = ProfileExporter(store).exportFile(path);
    QVERIFY(!result.ok);
    QCOMPARE(result.message,
             QStringLiteral("Failed to write %1: No space left on device").arg(path));
    QCOMPARE(readFile(path), oldExport);
    QStringList expected {QStringLiteral("export.json")};
    if (fillDisk)
        expected.append(QStringLiteral("filler"));
    // Hidden files are listed too, so a temporary file left by the failed export would show up as
    // an extra entry.
    QCOMPARE(QDir(mountPoint).entryList(QDir::Files | QDir::Hidden, QDir::Name), expected);
}

void TestProfileExporter::refusedWhereImportWould_data()
{
    QTest::addColumn<int>("profiles");
    QTest::addColumn<int>("tagLength");
    QTest::addColumn<QString>("reason");
    QTest::newRow("one profile too many")
            << ProfileFileLimits::maxProfiles + 1 << 1
            << QStringLiteral("the store holds 300001 profiles, more than the 300000 an import "
                              "takes");
    QTest::newRow("a text too long")
            << 1 << ProfileFileLimits::maxTextLength + 1
            << QStringLiteral("in profile 'p0', a text is longer than 4096 characters");
    // Long texts each within their limit, and more of them than one file may hold.
    const int overSize = int(ProfileFileLimits::maxFileBytes / ProfileFileLimits::maxTextLength);
    // The division rounds down, so the tags alone may fall just short of the limit; the names,
    // hosts and JSON around them carry the file over it.
    QTest::newRow("a file too large") << overSize << ProfileFileLimits::maxTextLength
                                      << QStringLiteral("the file would take ");
}

void TestProfileExporter::refusedWhereImportWould()
{
    QFETCH(int, profiles);
    QFETCH(int, tagLength);
    QFETCH(QString, reason);
    {
        ProfileRepository store(storeName);
        QVERIFY(store.initError().isEmpty());
    }
    seedLargeProfiles(profiles, tagLength);
    const QString path = m_home->filePath(QStringLiteral("export.json"));
    QVERIFY(writeFile(path, oldExport));

    ProfileRepository store(storeName);
    const ProfileExportResult result = ProfileExporter(store).exportFile(path);
    QVERIFY(!result.ok);
    const QString start = QStringLiteral("Failed to export profiles: ") + reason;
    // Only the start is compared, because the last row's reason goes on with a size that is not
    // spelled out here.
    QVERIFY2(result.message.startsWith(start), qPrintable(result.message));
    QVERIFY2(result.message.endsWith(QStringLiteral(", so the export could not be imported "
                                                    "back. %1 was not changed.")
                                             .arg(path)),
             qPrintable(result.message));
    QCOMPARE(readFile(path), oldExport);
}

void TestProfileExporter::largestExportImportsBack()
{
    {
        ProfileRepository store(storeName);
        QVERIFY(store.initError().isEmpty());
    }
    // The greatest count an import takes, with tags of 100 characters to keep the file under its
    // size limit.
    seedLargeProfiles(ProfileFileLimits::maxProfiles, 100);
    const QString path = m_home->filePath(QStringLiteral("export.json"));
    {
        ProfileRepository store(storeName);
        const ProfileExportResult result = ProfileExporter(store).exportFile(path);
        QVERIFY2(result.ok, qPrintable(result.message));
    }
    QVERIFY(QFileInfo(path).size() <= ProfileFileLimits::maxFileBytes);
    // The log and shared-memory files go with the database, so that the next store starts empty
    // and no old log is applied to it.
    for (const QString &suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")})
        QFile::remove(databaseFile() + suffix);

    ProfileRepository fresh(storeName);
    const ProfileImportResult result = ProfileImporter(fresh).importFile(path);
    QCOMPARE(result.message,
             QStringLiteral("Imported 300000 of 300000 profile(s) from %1.").arg(path));
    QCOMPARE(fresh.listProfiles(QString(), ProfileSortOrder::Name).size(),
             ProfileFileLimits::maxProfiles);
}

QTEST_GUILESS_MAIN(TestProfileExporter)
#include "tst_profileexporter.moc"
