#include "ProfileRepository.h"

#include "PrivateFiles.h"
#include "ProfileFields.h"
#include "ProfileListing.h"
#include "ProfileRowForm.h"
#include "ProfileSettingsTable.h"
#include "ProfilesLog.h"
#include "RecentConnectionsTable.h"
#include "SqlDialect.h"
#include "SqliteFolderEditor.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QUrl>
#include <QVariant>

#include <optional>

#include <unistd.h>

namespace {

QString columnDefinition(const ProfileField &field)
{
    return field.column + QLatin1Char(' ') + field.columnType;
}

const QString selectProfiles = QStringLiteral("SELECT %1 FROM profiles").arg(profileColumnList());

const QString createFoldersTable = QStringLiteral(
        "CREATE TABLE IF NOT EXISTS profile_folders (path TEXT PRIMARY KEY NOT NULL)");

// The columns come from the field list, so a new field reaches a fresh database here and an
// existing one through migrateSchema. AUTOINCREMENT keeps SQLite from giving a deleted profile's
// id to a new one, so an id held too long finds nothing rather than a stranger.
QString createProfilesTable()
{
    QStringList definitions {QStringLiteral("id INTEGER PRIMARY KEY AUTOINCREMENT")};
    for (const ProfileField &field : profileFields())
        definitions.append(columnDefinition(field));
    return QStringLiteral("CREATE TABLE IF NOT EXISTS profiles (%1)")
            .arg(definitions.join(QLatin1Char(',')));
}

const QString insertProfileStatement
        = QStringLiteral("INSERT INTO profiles %1").arg(profileInsertColumns());
// The id placeholder is the last one, so the id must be bound after bindProfileWriteForm has bound
// the columns.
const QString updateProfileStatement
        = QStringLiteral("UPDATE profiles SET %1 WHERE id = ?").arg(profileUpdateAssignments());

// Falls back to the working directory when the platform names no data location.
QString databaseDirectory()
{
    const QString location = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    return location.isEmpty() ? QDir::currentPath() : location;
}

// The write-ahead log holds recent profile rows, the shared-memory index their places.
void restrictJournalFiles(const QString &databasePath)
{
    for (const char *suffix : {"-wal", "-shm", "-journal"})
        static_cast<void>(PrivateFiles::restrictExistingFile(databasePath + QLatin1String(suffix)));
}

// A folder or file this user may not write, for instance on read-only media. The check goes by
// access(), which knows read-only mounts and immutable files as well as permissions.
bool isWritableLocation(const QString &directory, const QString &path)
{
    const QByteArray file = QFile::encodeName(path);
    return ::access(QFile::encodeName(directory).constData(), W_OK) == 0
            && (::access(file.constData(), F_OK) != 0 || ::access(file.constData(), W_OK) == 0);
}

// SQLite opens a file in rollback-journal mode read-only as it is, but a file in write-ahead-log
// mode needs a shared-memory file beside it that read-only media cannot take. Such a file is
// opened as immutable instead, which holds for read-only media: nothing changes it meanwhile.
bool openReadOnly(QSqlDatabase &db, const QString &path, const QString &busyTimeout)
{
    db.setDatabaseName(path);
    db.setConnectOptions(busyTimeout + QStringLiteral(";QSQLITE_OPEN_READONLY"));
    if (db.open()) {
        QSqlQuery query(db);
        if (query.exec(QStringLiteral("SELECT count(*) FROM sqlite_master")))
            return true;
        query.finish();
        db.close();
    }
    db.setDatabaseName(QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded)
                       + QStringLiteral("?immutable=1"));
    db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_OPEN_URI"));
    return db.open();
}

const SqlDialect dialect = SqlDialect::sqlite();

constexpr int sqliteReadOnly = 8;

bool isReadOnlyRefusal(const QSqlError &error)
{
    bool ok = false;
    // Extended result codes keep the primary code in their low byte.
    const int code = error.nativeErrorCode().toInt(&ok) & 0xff;
    return ok && code == sqliteReadOnly;
}

bool isBusy(const QSqlError &error)
{
    return dialect.errorKind(error) == ProfileStoreError::Busy;
}

// Identifies the stored state of a row, so that a write can tell whether someone else changed
// it since it was read. Never 0, which means "not known".
qint64 profileDigest(const Profile &profile)
{
    size_t seed = qHash(profile.id, size_t(0x4b657374));
    for (const ProfileField &field : profileFields())
        seed = field.text ? qHash(profile.*field.text, seed) : qHash(profile.port, seed);
    const QMap<QString, QString> &settings = profile.settings.entries();
    for (auto it = settings.cbegin(); it != settings.cend(); ++it)
        seed = qHash(*it, qHash(it.key(), seed));
    return qint64(seed) | 1;
}

ProfileSettingsTable settingsTable(const QString &connectionName)
{
    return ProfileSettingsTable(QSqlDatabase::database(connectionName), SqlDialect::sqlite());
}

// The check of a row and the write over it as one unit: a transaction of its own, or a savepoint
// inside a batch. Rolls back unless committed.
class WriteUnit
{
public:
    WriteUnit(QSqlDatabase db, bool inBatch)
        : m_query(db)
        , m_inBatch(inBatch)
    {
        // BEGIN IMMEDIATE takes the write lock before the row is checked, so no other process can
        // change it between check and write. SQLite refuses a BEGIN inside a transaction, hence
        // the savepoint in a batch.
        m_open = m_query.exec(m_inBatch ? QStringLiteral("SAVEPOINT profile_write")
                                        : QStringLiteral("BEGIN IMMEDIATE"));
    }
    ~WriteUnit()
    {
        if (!m_open)
            return;
        if (m_inBatch) {
            // ROLLBACK TO undoes the changes but leaves the savepoint in place, so RELEASE has to
            // follow. The batch and its earlier writes carry on.
            static_cast<void>(m_query.exec(QStringLiteral("ROLLBACK TO profile_write")));
            static_cast<void>(m_query.exec(QStringLiteral("RELEASE profile_write")));
        } else {
            static_cast<void>(m_query.exec(QStringLiteral("ROLLBACK")));
        }
    }
    // A copy would end the same transaction a second time in its destructor.
    WriteUnit(const WriteUnit &) = delete;
    WriteUnit &operator=(const WriteUnit &) = delete;

    bool isOpen() const { return m_open; }
    QSqlError error() const { return m_query.lastError(); }
    bool commit()
    {
        // A failed commit keeps m_open true, so the destructor still rolls back.
        m_open = !m_query.exec(m_inBatch ? QStringLiteral("RELEASE profile_write")
                                         : QStringLiteral("COMMIT"));
        return !m_open;
    }

private:
    QSqlQuery m_query;
    bool m_inBatch;
    bool m_open = false;
};

} // namespace

ProfileRepository::ProfileRepository(const QString &connectionName)
    : m_connectionName(connectionName)
{
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connectionName);
        const QString directory = databaseDirectory();
        const QString &path = m_path
                = QDir(directory).filePath(QStringLiteral("kestrune_profiles.sqlite"));
        // SQLite gives journal files it creates the database's mode, but leaves those it finds
        // as they are. A folder or file that cannot be made private is no reason to lose the
        // profiles.
        if (PrivateFiles::makePrivateDirectory(directory)) {
            static_cast<void>(PrivateFiles::restrictFile(path));
            restrictJournalFiles(path);
        }
        const bool writable = isWritableLocation(directory, path);
        // The driver's default of five seconds would freeze the window on every keystroke while
        // another process holds the file.
        const QString busyTimeout = QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(busyTimeoutMs);
        if (writable) {
            db.setDatabaseName(path);
            db.setConnectOptions(busyTimeout);
        }
        if (writable ? !db.open() : !openReadOnly(db, path, busyTimeout)) {
            m_initError = db.lastError().text();
        } else {
            QSqlQuery query(db);
            // Write-ahead logging lets readers go on beside a writer, and with NORMAL a commit
            // waits for no disk flush: a power cut can lose the last commits, never the file's
            // consistency. A file that cannot switch (locked) keeps its journal.
            if (writable) {
                static_cast<void>(query.exec(QStringLiteral("PRAGMA journal_mode=WAL")));
                restrictJournalFiles(path);
                static_cast<void>(query.exec(QStringLiteral("PRAGMA synchronous=NORMAL")));
            }
            if (!query.exec(createProfilesTable()) || !query.exec(createFoldersTable)) {
                m_initError = query.lastError().text();
                m_initBusy = isBusy(query.lastError());
            } else if (!migrateSchema()) {
                m_initError = m_lastError.text();
                m_initBusy = lastErrorIsBusy();
            } else {
                m_readOnly = !writable || !probeWritable();
            }
        }
        if (!m_initError.isEmpty()) {
            qCWarning(lcProfiles) << "Cannot open the profile store" << path << m_initError;
            db.close();
        }
    }
    if (!m_initError.isEmpty())
        QSqlDatabase::removeDatabase(m_connectionName);
}

ProfileRepository::~ProfileRepository()
{
    // A failed store gave its connection back already; the name may now belong to another store.
    if (!m_initError.isEmpty())
        return;
    // The prepared insert refers to the connection and has to go before that is closed and
    // removed. A batch still open at this point is lost, as SQLite rolls back an unfinished
    // transaction on closing.
    m_insertQuery.reset();
    {
        // The false argument keeps Qt from opening a closed connection merely to hand it over.
        QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
        if (db.isOpen())
            db.close();
    }
    QSqlDatabase::removeDatabase(m_connectionName);
}

bool ProfileRepository::isUsable() const
{
    return m_initError.isEmpty() && QSqlDatabase::contains(m_connectionName);
}

void ProfileRepository::clearError()
{
    m_lastError = {};
}

void ProfileRepository::setError(const QSqlError &error)
{
    m_lastError = dialect.failure(error);
}

bool ProfileRepository::probeWritable()
{
    QSqlQuery query(QSqlDatabase::database(m_connectionName));
    // SQLite opens a file it may not write read-only without saying so, and refuses only the
    // first change. A change that is rolled back leaves the file as it was. A lock held
    // elsewhere says nothing about writability.
    if (!query.exec(QStringLiteral("BEGIN IMMEDIATE")))
        return !isReadOnlyRefusal(query.lastError());
    const bool written = query.exec(QStringLiteral("CREATE TABLE kestrune_write_probe (x)"));
    const bool readOnly = !written && isReadOnlyRefusal(query.lastError());
    static_cast<void>(query.exec(QStringLiteral("ROLLBACK")));
    return !readOnly;
}

// A second call joins the open batch and nothing counts the nesting, so the first commitBatch ends
// it for everyone.
bool ProfileRepository::beginBatch()
{
    if (!isUsable())
        return false;
    if (m_inBatch)
        return true;
    QSqlQuery query(QSqlDatabase::database(m_connectionName));
    if (!query.exec(QStringLiteral("BEGIN IMMEDIATE"))) {
        setError(query.lastError());
        return false;
    }
    clearError();
    m_inBatch = true;
    return true;
}

bool ProfileRepository::commitBatch()
{
    // A listing cached during the batch may hold rows that a failed commit takes back, and the
    // data version would not reveal that.
    m_listing.reset();
    if (!isUsable() || !m_inBatch)
        return false;
    // Cleared before the COMMIT, so that after either outcome the next update starts a transaction
    // of its own.
    m_inBatch = false;
    QSqlQuery query(QSqlDatabase::database(m_connectionName));
    // A failed commit, or a transaction SQLite already rolled back after an I/O error, leaves
    // nothing of the batch.
    if (!query.exec(QStringLiteral("COMMIT"))) {
        // Saved before the ROLLBACK, which runs on the same query and replaces its last error.
        setError(query.lastError());
        static_cast<void>(query.exec(QStringLiteral("ROLLBACK")));
        return false;
    }
    clearError();
    return true;
}

bool ProfileRepository::rollbackBatch()
{
    m_listing.reset();
    if (!isUsable() || !m_inBatch)
        return false;
    m_inBatch = false;
    QSqlQuery query(QSqlDatabase::database(m_connectionName));
    if (!query.exec(QStringLiteral("ROLLBACK"))) {
        setError(query.lastError());
        return false;
    }
    return true;
}

bool ProfileRepository::migrateSchema()
{
    if (!QSqlDatabase::contains(m_connectionName)) {
        m_lastError = QStringLiteral("Database connection missing.");
        return false;
    }
    QSqlQuery query(QSqlDatabase::database(m_connectionName));
    if (!query.exec(QStringLiteral("PRAGMA table_info(profiles)"))) {
        setError(query.lastError());
        return false;
    }
    QSet<QString> existing;
    while (query.next())
        existing.insert(query.value(1).toString());
    query.finish();

    // id and name are part of every table this program ever created.
    for (const ProfileField &field : profileFields()) {
        if (field.column == QLatin1String("name") || existing.contains(field.column))
            continue;
        if (!query.exec(QStringLiteral("ALTER TABLE profiles ADD COLUMN ")
                        + columnDefinition(field))) {
            setError(query.lastError());
            return false;
        }
    }
    if (!query.exec(createFoldersTable)) {
        setError(query.lastError());
        return false;
    }
    query.finish();
    // Best effort: a file that cannot be written keeps them, and nothing reads them anyway.
    static_cast<void>(settingsTable(m_connectionName).dropOrphans());
    clearError();
    return true;
}

QList<Profile> ProfileRepository::listProfiles(const QString &searchText,
                                               ProfileSortOrder sortOrder)
{
    if (!isUsable())
        return {};
    clearError();

    // Each keystroke lists again; reading and converting every row costs far more than
    // filtering a listing that nobody changed since.
    QSqlQuery query(QSqlDatabase::database(m_connectionName));
    query.setForwardOnly(true);
    if (!query.exec(QStringLiteral("PRAGMA data_version")) || !query.next()) {
        setError(query.lastError());
        return {};
    }
    const qint64 dataVersion = query.value(0).toLongLong();
    query.finish();
    if (!m_listing || m_listing->order != sortOrder || m_listing->dataVersion != dataVersion) {
        m_listing.reset();
        if (!query.exec(selectProfiles + QLatin1Char(' ') + dialect.profileOrder(sortOrder))) {
            setError(query.lastError());
            return {};
        }
        QList<Profile> profiles;
        while (query.next())
            profiles.append(readProfileRow(query));
        if (query.lastError().isValid()) {
            setError(query.lastError());
            return {};
        }
        query.finish();
        ProfileSettingsTable settings = settingsTable(m_connectionName);
        if (!settings.load(profiles)) {
            setError(settings.lastError());
            return {};
        }
        for (Profile &profile : profiles)
            profile.revision = profileDigest(profile);
        m_listing = Listing {sortOrder, dataVersion, std::move(profiles)};
    }

    return searchListing(searchText.trimmed());
}

QList<Profile> ProfileRepository::searchListing(const QString &search)
{
    if (search.isEmpty())
        return m_listing->profiles;
    // A handful of words typed and erased; more is not worth the memory.
    constexpr qsizetype keptSearches = 16;
    QList<std::pair<QString, QList<qsizetype>>> &searches = m_listing->searches;
    const QList<qsizetype> *among = nullptr;
    const auto cached
            = std::find_if(searches.cbegin(), searches.cend(),
                           [&search](const auto &entry) { return entry.first == search; });
    QList<qsizetype> positions;
    if (cached != searches.cend()) {
        positions = cached->second;
    } else {
        // The longest search this one begins with found all that this one can.
        qsizetype longest = 0;
        for (const auto &[text, found] : std::as_const(searches)) {
            if (text.size() > longest && search.startsWith(text)) {
                longest = text.size();
                among = &found;
            }
        }
        positions = ProfileListing::searchPositions(m_listing->profiles, search, among);
        if (searches.size() == keptSearches)
            searches.removeFirst();
        searches.append({search, positions});
    }
    QList<Profile> found;
    found.reserve(positions.size());
    for (const qsizetype position : std::as_const(positions))
        found.append(m_listing->profiles.at(position));
    return found;
}

std::optional<qint64> ProfileRepository::dataVersion()
{
    if (!isUsable())
        return std::nullopt;
    QSqlQuery query(QSqlDatabase::database(m_connectionName));
    if (!query.exec(QStringLiteral("PRAGMA data_version")) || !query.next())
        return std::nullopt;
    return query.value(0).toLongLong();
}

void ProfileRepository::adoptListing(ProfileSortOrder sortOrder, qint64 dataVersion,
                                     QList<Profile> profiles)
{
    if (this->dataVersion() == dataVersion)
        m_listing = Listing {sortOrder, dataVersion, std::move(profiles)};
}

// No value means either that the row does not exist or that the query failed; only the failure
// leaves a text in lastError().
std::optional<Profile> ProfileRepository::findProfile(qint64 id)
{
    if (!isUsable())
        return std::nullopt;
    clearError();

    QSqlQuery query(QSqlDatabase::database(m_connectionName));
    query.prepare(selectProfiles + QStringLiteral(" WHERE id = ?"));
    query.addBindValue(id);
    if (!query.exec()) {
        setError(query.lastError());
        return std::nullopt;
    }
    if (!query.next())
        return std::nullopt;
    return readStoredProfile(query);
}

std::optional<Profile> ProfileRepository::readStoredProfile(QSqlQuery &query)
{
    Profile profile = readProfileRow(query);
    query.finish();
    ProfileSettingsTable settings = settingsTable(m_connectionName);
    if (!settings.load(profile)) {
        setError(settings.lastError());
        return std::nullopt;
    }
    profile.revision = profileDigest(profile);
    return profile;
}

std::optional<Profile> ProfileRepository::createProfile(const Profile &profile)
{
    m_listing.reset();
    if (!isUsable())
        return std::nullopt;
    m_lastError = StoreFailure::ofNewProfile(profile);
    if (!m_lastError.isEmpty())
        return std::nullopt;

    // Prepared once: an import creates profiles by the thousand.
    if (!m_insertQuery) {
        m_insertQuery = std::make_unique<QSqlQuery>(QSqlDatabase::database(m_connectionName));
        if (!m_insertQuery->prepare(insertProfileStatement)) {
            setError(m_insertQuery->lastError());
            m_insertQuery.reset();
            return std::nullopt;
        }
    }
    const Profile form = profileWriteForm(profile);
    // Most profiles have no settings; they need no unit of their own, which would cost an
    // import of thousands a transaction each.
    std::optional<WriteUnit> unit;
    if (!form.settings.isEmpty()) {
        unit.emplace(QSqlDatabase::database(m_connectionName), m_inBatch);
        if (!unit->isOpen()) {
            setError(unit->error());
            return std::nullopt;
        }
    }
    QSqlQuery &query = *m_insertQuery;
    bindProfileWriteForm(query, profile);
    if (!query.exec()) {
        setError(query.lastError());
        return std::nullopt;
    }
    Profile created = profile;
    created.id = query.lastInsertId().toLongLong();
    created.settings = form.settings;
    query.finish();
    if (unit) {
        ProfileSettingsTable settings = settingsTable(m_connectionName);
        if (!settings.save(created.id, created.settings)) {
            setError(settings.lastError());
            return std::nullopt;
        }
        if (!unit->commit()) {
            setError(unit->error());
            return std::nullopt;
        }
    }
    return created;
}

bool ProfileRepository::updateProfile(const Profile &profile)
{
    m_listing.reset();
    if (!isUsable())
        return false;
    m_lastError = StoreFailure::ofChangedProfile(profile);
    if (!m_lastError.isEmpty())
        return false;

    const QSqlDatabase db = QSqlDatabase::database(m_connectionName);
    WriteUnit unit(db, m_inBatch);
    if (!unit.isOpen()) {
        setError(unit.error());
        return false;
    }
    QSqlQuery query(db);
    // Another process may have changed or deleted the row since this copy was read; writing
    // every column over it would silently undo that.
    if (profile.revision != 0) {
        query.prepare(selectProfiles + QStringLiteral(" WHERE id = ?"));
        query.addBindValue(profile.id);
        if (!query.exec()) {
            setError(query.lastError());
            return false;
        }
        const bool found = query.next();
        const std::optional<Profile> stored = found ? readStoredProfile(query) : std::nullopt;
        query.finish();
        if (found && !stored)
            return false;
        if (!stored || stored->revision != profile.revision) {
            m_lastError = StoreFailure(
                    stored ? QStringLiteral("Profile '%1' was changed by another program since it "
                                            "was opened.")
                                     .arg(stored->name)
                           : QStringLiteral("Profile '%1' was deleted by another program.")
                                     .arg(profile.name),
                    ProfileStoreError::Conflict);
            return false;
        }
    }
    query.prepare(updateProfileStatement);
    bindProfileWriteForm(query, profile);
    query.addBindValue(profile.id);
    if (!query.exec()) {
        setError(query.lastError());
        return false;
    }
    // Without a revision there is nothing to compare: a missing row is only "not found".
    if (query.numRowsAffected() == 0)
        return false;
    query.finish();
    ProfileSettingsTable settings = settingsTable(m_connectionName);
    if (!settings.save(profile.id, profileWriteForm(profile).settings)) {
        setError(settings.lastError());
        return false;
    }
    if (!unit.commit()) {
        setError(unit.error());
        return false;
    }
    return true;
}

bool ProfileRepository::deleteProfile(qint64 id)
{
    m_listing.reset();
    if (!isUsable())
        return false;
    clearError();

    const QSqlDatabase db = QSqlDatabase::database(m_connectionName);
    WriteUnit unit(db, m_inBatch);
    if (!unit.isOpen()) {
        setError(unit.error());
        return false;
    }
    QSqlQuery query(db);
    query.prepare(QStringLiteral("DELETE FROM profiles WHERE id = ?"));
    query.addBindValue(id);
    if (!query.exec()) {
        setError(query.lastError());
        return false;
    }
    if (query.numRowsAffected() == 0)
        return false;
    query.finish();
    ProfileSettingsTable settings = settingsTable(m_connectionName);
    if (!settings.save(id, {})) {
        setError(settings.lastError());
        return false;
    }
    if (!unit.commit()) {
        setError(unit.error());
        return false;
    }
    return true;
}

QStringList ProfileRepository::listFolders()
{
    if (!isUsable())
        return {};
    clearError();

    QSqlQuery query(QSqlDatabase::database(m_connectionName));
    query.setForwardOnly(true);
    if (!query.prepare(dialect.selectFolders()) || !query.exec()) {
        setError(query.lastError());
        return {};
    }
    QStringList folders;
    while (query.next()) {
        const QString path = normalizeFolderPath(query.value(0).toString());
        if (!path.isEmpty())
            folders.append(path);
    }
    return folders;
}

bool ProfileRepository::createFolder(const QString &folderPath)
{
    if (!isUsable())
        return false;
    const QString path = normalizeFolderPath(folderPath);
    m_lastError = StoreFailure::ofFolderPath(path);
    if (!m_lastError.isEmpty())
        return false;

    QSqlQuery query(QSqlDatabase::database(m_connectionName));
    query.prepare(dialect.insertFolder());
    query.addBindValue(path);
    if (!query.exec()) {
        setError(query.lastError());
        return false;
    }
    return true;
}

bool ProfileRepository::renameFolder(const QString &folderPath, const QString &newPath)
{
    // The cached profiles carry their folder paths, which a rename can make outdated.
    m_listing.reset();
    if (!isUsable())
        return false;
    SqliteFolderEditor editor(m_connectionName);
    const bool renamed = editor.rename(folderPath, newPath);
    // clearError also empties the text, so it has to run before the editor's message is copied.
    clearError();
    m_lastError = editor.lastError();
    return renamed;
}

// No value means that there is no count to give, which a caller must keep apart from a count of 0.
// Nothing is written, so the listing stays.
std::optional<int> ProfileRepository::countProfilesUnder(const QString &folderPath)
{
    if (!isUsable())
        return std::nullopt;
    SqliteFolderEditor editor(m_connectionName);
    const std::optional<int> count = editor.countProfilesUnder(folderPath);
    clearError();
    m_lastError = editor.lastError();
    return count;
}

std::optional<int> ProfileRepository::deleteFolder(const QString &folderPath)
{
    // Dropped even if the removal then fails; the cost is one more load.
    m_listing.reset();
    if (!isUsable())
        return std::nullopt;
    SqliteFolderEditor editor(m_connectionName);
    const std::optional<int> moved = editor.remove(folderPath);
    clearError();
    m_lastError = editor.lastError();
    return moved;
}

bool ProfileRepository::noteConnection(qint64 profileId)
{
    if (!isUsable())
        return false;
    RecentConnectionsTable table(m_connectionName);
    const bool noted = table.note(profileId);
    clearError();
    m_lastError = table.lastError();
    return noted;
}

QHash<qint64, QDateTime> ProfileRepository::lastConnections()
{
    if (!isUsable())
        return {};
    RecentConnectionsTable table(m_connectionName);
    QHash<qint64, QDateTime> when = table.lastConnections();
    clearError();
    m_lastError = table.lastError();
    return when;
}

// An empty list can also come from an unusable store. In that case lastError() keeps its earlier
// text, and initError() has the reason if opening failed.
QList<Profile> ProfileRepository::recentProfiles(int limit)
{
    if (!isUsable())
        return {};
    RecentConnectionsTable table(m_connectionName);
    const QList<Profile> profiles = table.recent(limit);
    clearError();
    m_lastError = table.lastError();
    return profiles;
}
