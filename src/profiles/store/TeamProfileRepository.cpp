/*
 * Stores profiles and folders in PostgreSQL over one named QSqlDatabase connection and keeps
 * working, for reading, while the server is away. connectDatabase() and goOffline() are the two
 * places that switch m_online; a timer calls checkConnection(), which probes a live connection or
 * retries a lost one. Reads fill m_revisions and the snapshots, writes pass mayWrite() and compare
 * revisions, and a write that matches no row goes to explainConflict(). A failed statement goes
 * through noteFailure(), which decides whether the connection itself is gone. Once m_initError is
 * set in the constructor, the store operations return at once.
 */
#include "TeamProfileRepository.h"

#include "LikePattern.h"
#include "ProfileFields.h"
#include "ProfileRowForm.h"
#include "ProfileValidation.h"
#include "TeamSchema.h"

#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <algorithm>

namespace {

// Connecting runs on the GUI thread and may wait for the connect timeout when a host does not
// answer, so a lost database is tried less and less often.
constexpr int maxRetryInterval = 30000;
// Notifications of a burst of writes become one refresh.
constexpr int notifyCoalesceMs = 30;

const QString selectProfiles
        = QStringLiteral("SELECT %1, revision FROM kestrune.profiles").arg(profileColumnList());
// Zero-based index of the revision behind the profile columns. The column list must hold one
// column more than profileFields(): with 12 fields, columns 0 to 12 are the profile and 13 is the
// revision.
const int revisionColumn = int(profileFields().size()) + 1;

// RETURNING hands back the values the database assigned in the same round trip; createProfile()
// reads them by position, id at 0 and revision at 1.
const QString insertStatement
        = QStringLiteral("INSERT INTO kestrune.profiles %1 RETURNING id, revision")
                  .arg(profileInsertColumns());
// The placeholders of the assignments come first, then id and revision, and updateProfile() must
// bind in that order. No returned row means the id is gone or its revision has moved on.
const QString updateStatement
        = QStringLiteral("UPDATE kestrune.profiles SET %1 WHERE id = ? AND revision = ? "
                         "RETURNING revision")
                  .arg(profileUpdateAssignments());

const QString readOnlyMessage
        = QStringLiteral("The team database lets this account read profiles only.");
const QString conflictMessage
        = QStringLiteral("This profile was changed in the team database since you opened it.");

// Byte order of lower(), as SQLite sorts, whatever collation the team database has.
QString orderClause(ProfileSortOrder sortOrder)
{
    // The id comes last in each order, so rows with equal keys keep a fixed place from one listing
    // to the next. searchSnapshot() sorts by the same sequence of keys and has to change together
    // with this.
    switch (sortOrder) {
    case ProfileSortOrder::Protocol:
        return QStringLiteral("ORDER BY lower(protocol) COLLATE \"C\" ASC, name_key COLLATE \"C\" "
                              "ASC, id ASC");
    case ProfileSortOrder::Host:
        return QStringLiteral("ORDER BY host_key COLLATE \"C\" ASC, name_key COLLATE \"C\" ASC, "
                              "id ASC");
    case ProfileSortOrder::Name:
        break;
    }
    return QStringLiteral("ORDER BY name_key COLLATE \"C\" ASC, id ASC");
}

QList<Profile> searchSnapshot(const QList<Profile> &snapshot, const QString &search,
                              ProfileSortOrder sortOrder)
{
    QList<Profile> found;
    if (search.isEmpty()) {
        found = snapshot;
    } else {
        // The database's search, for the snapshot kept while it is away.
        const LikePattern pattern(search);
        for (const Profile &profile : snapshot) {
            if (pattern.matches(profile.name) || pattern.matches(profile.host)
                || pattern.matches(profile.tags) || pattern.matches(profile.folderPath))
                found.append(profile);
        }
    }
    // Sorting by name yields an empty key for both sides, which compares equal and lets the name
    // comparison below decide.
    const auto key = [sortOrder](const Profile &profile) {
        switch (sortOrder) {
        case ProfileSortOrder::Protocol:
            return profile.protocol.toLower();
        case ProfileSortOrder::Host:
            return profile.host.toLower();
        case ProfileSortOrder::Name:
            break;
        }
        return QString();
    };
    std::stable_sort(found.begin(), found.end(), [&key](const Profile &a, const Profile &b) {
        const int first = key(a).compare(key(b));
        if (first != 0)
            return first < 0;
        const int name = a.name.toLower().compare(b.name.toLower());
        if (name != 0)
            return name < 0;
        return a.id < b.id;
    });
    return found;
}

} // namespace

TeamProfileRepository::TeamProfileRepository(const QString &connectionName,
                                             const TeamDatabaseSettings &settings,
                                             const QString &password, QObject *parent)
    : QObject(parent)
    , m_connectionName(connectionName)
    , m_settings(settings)
    , m_password(password)
{
    // This error is final: nothing clears it later, and no connection is registered when it is
    // set. An unreachable server is left to connectDatabase() and ends up in m_connectionError
    // instead.
    m_initError = settings.validationError();
    if (m_initError.isEmpty() && !QSqlDatabase::isDriverAvailable(QStringLiteral("QPSQL")))
        m_initError = QStringLiteral("Qt's PostgreSQL driver (QPSQL) is not installed.");
    if (!m_initError.isEmpty())
        return;

    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), m_connectionName);
        m_settings.applyTo(db, m_password);
        // The driver object belongs to the connection and outlives close() and open(), so this one
        // connect also serves later reconnects.
        connect(db.driver(), &QSqlDriver::notification, this,
                &TeamProfileRepository::onNotification);
    }
    m_notifyTimer.setSingleShot(true);
    m_notifyTimer.setInterval(notifyCoalesceMs);
    // The timer fires the signal directly; onNotification() only starts the timer.
    connect(&m_notifyTimer, &QTimer::timeout, this, &TeamProfileRepository::profilesChanged);
    m_checkTimer.setInterval(m_checkInterval);
    connect(&m_checkTimer, &QTimer::timeout, this, &TeamProfileRepository::checkConnection);
    m_checkTimer.start();
    // Signals emitted in here reach nobody yet, so the creator has to ask isOnline() and
    // needsPassword() afterwards. A failure is not fatal, as the timer is already running and will
    // retry.
    connectDatabase();
}

TeamProfileRepository::~TeamProfileRepository()
{
    // Without a registered connection there is nothing to close or remove.
    if (!m_initError.isEmpty())
        return;
    {
        // The handle must be destroyed before removeDatabase() below, which otherwise warns that
        // the connection is still in use; hence the inner scope.
        QSqlDatabase db = database();
        if (db.isOpen())
            db.close();
    }
    QSqlDatabase::removeDatabase(m_connectionName);
}

bool TeamProfileRepository::needsPassword() const
{
    // Judged from the error text that goOffline() stored, so it turns false again as soon as a
    // connection succeeds.
    return !m_online
            && (m_connectionError.contains(QLatin1String("no password supplied"))
                || m_connectionError.contains(QLatin1String("password authentication failed")));
}

void TeamProfileRepository::setPassword(const QString &password)
{
    if (!m_initError.isEmpty())
        return;
    m_password = password;
    {
        // An open session keeps the login it was made with, so it is closed before the new
        // password is set. m_online is left alone here: if the store was online and the reconnect
        // works, no signal is sent; if it fails, goOffline() reports the change.
        QSqlDatabase db = database();
        if (db.isOpen())
            db.close();
        db.setPassword(m_password);
    }
    connectDatabase();
}

void TeamProfileRepository::setCheckInterval(int milliseconds)
{
    m_checkInterval = milliseconds;
    // Also ends a longer retry interval that goOffline() may have built up.
    m_checkTimer.setInterval(milliseconds);
}

QSqlDatabase TeamProfileRepository::database() const
{
    // The false matters: by default QSqlDatabase::database() opens a closed connection, which
    // would bypass the session setup in connectDatabase().
    return QSqlDatabase::database(m_connectionName, false);
}

bool TeamProfileRepository::connectDatabase()
{
    QSqlDatabase db = database();
    // Each attempt starts a new session, since the SET statements and the notification
    // subscription below last only as long as the session. Any step that fails ends in
    // goOffline(), so the store never counts as online with half of the setup done.
    if (db.isOpen())
        db.close();
    if (!db.open()) {
        goOffline(db.lastError().text());
        return false;
    }
    QSqlQuery query(db);
    // Notices of schema statements are for administrators, not for the program's output.
    if (!query.exec(QStringLiteral("SET client_min_messages = warning"))) {
        goOffline(query.lastError().text());
        return false;
    }
    // Search patterns differ too much for one cached plan: '%a%' wants a scan, '%web-12%'
    // the trigram indexes.
    if (!query.exec(QStringLiteral("SET plan_cache_mode = force_custom_plan"))) {
        goOffline(query.lastError().text());
        return false;
    }
    // Must come before readPrivileges(), because has_table_privilege() raises an error for a table
    // that does not exist.
    const QString schemaError = TeamSchema::ensure(db);
    if (!schemaError.isEmpty()) {
        goOffline(QStringLiteral("its Kestrune tables cannot be set up: %1").arg(schemaError));
        return false;
    }
    QString error;
    // Written straight to the member, so that listeners of availabilityChanged() below see the new
    // read-only state together with the online state.
    if (!readPrivileges(&m_readOnly, &error)) {
        goOffline(error);
        return false;
    }

    // The driver refuses to subscribe to a name it already holds, hence the look at the list
    // first.
    QSqlDriver *driver = db.driver();
    if (!driver->subscribedToNotifications().contains(
                QLatin1String(TeamSchema::notificationChannel))
        && !driver->subscribeToNotification(QLatin1String(TeamSchema::notificationChannel))) {
        goOffline(driver->lastError().text());
        return false;
    }

    // State is updated before any signal, because a slot may call straight back into the store,
    // for example to list again. Both signals are sent only on the step from offline to online.
    const bool wasOnline = m_online;
    m_online = true;
    m_connectionError.clear();
    m_checkTimer.setInterval(m_checkInterval);
    if (!wasOnline) {
        Q_EMIT availabilityChanged();
        // Whatever changed while away is unknown.
        Q_EMIT profilesChanged();
    }
    return true;
}

void TeamProfileRepository::goOffline(const QString &reason)
{
    // This text is kept until the next successful connect and is what mayWrite() puts into its
    // message.
    m_connectionError
            = reason.trimmed().isEmpty() ? QStringLiteral("connection lost") : reason.trimmed();
    QSqlDatabase db = database();
    // A dead connection's socket would keep waking the driver's notification handler.
    if (db.isOpen())
        db.close();
    // Loss of a live connection resets the interval, and each further failure doubles it up to the
    // limit. With the default of 2000 ms the waits are 2000, 4000, 8000, 16000 and then 30000. A
    // store that fails its very first connect was never online and so starts at 4000.
    if (m_online) {
        m_online = false;
        m_checkTimer.setInterval(m_checkInterval);
        Q_EMIT availabilityChanged();
    } else {
        m_checkTimer.setInterval(qMin(m_checkTimer.interval() * 2, maxRetryInterval));
    }
}

void TeamProfileRepository::checkConnection()
{
    // connectDatabase() handles both outcomes itself, including the next retry interval.
    if (!m_online) {
        connectDatabase();
        return;
    }
    // Also the heartbeat: privileges are granted and revoked while members work.
    bool readOnly = false;
    // Kept apart from m_lastError, so that a background check does not overwrite the message of
    // the caller's last operation.
    QString error;
    if (!readPrivileges(&readOnly, &error)) {
        goOffline(error);
        return;
    }
    if (readOnly != m_readOnly) {
        m_readOnly = readOnly;
        Q_EMIT availabilityChanged();
    }
}

// Serves both as the test for write rights and as a cheap probe of the connection. *readOnly is
// written only on success, so a failed probe leaves the caller's value as it was.
bool TeamProfileRepository::readPrivileges(bool *readOnly, QString *error)
{
    // The driver closes a connection whose server went away by itself.
    if (!database().isOpen()) {
        *error = QStringLiteral("connection lost");
        return false;
    }
    QSqlQuery query(database());
    // One missing right makes the whole store read-only. The last condition covers sessions in
    // which the server refuses writes whatever the grants say, such as those on a hot standby.
    if (!query.exec(QStringLiteral("SELECT has_table_privilege('kestrune.profiles', 'INSERT') "
                                   "AND has_table_privilege('kestrune.profiles', 'UPDATE') "
                                   "AND has_table_privilege('kestrune.profiles', 'DELETE') "
                                   "AND has_table_privilege('kestrune.profile_folders', 'INSERT') "
                                   "AND current_setting('transaction_read_only') = 'off'"))
        || !query.next()) {
        *error = query.lastError().text();
        return false;
    }
    *readOnly = !query.value(0).toBool();
    return true;
}

void TeamProfileRepository::onNotification(const QString &name,
                                           QSqlDriver::NotificationSource source)
{
    // This store's own writes are known to its caller already.
    if (source != QSqlDriver::SelfSource && name == QLatin1String(TeamSchema::notificationChannel)
        && !m_notifyTimer.isActive())
        m_notifyTimer.start();
}

void TeamProfileRepository::noteFailure(const QString &error)
{
    // The probe separates the two kinds of failure: if it succeeds, only the statement was bad and
    // the store stays online. If it fails too, the original error is given as the reason for going
    // offline. Callers test m_online afterwards to tell which it was.
    m_lastError = error;
    bool readOnly = false;
    QString probeError;
    if (!readPrivileges(&readOnly, &probeError))
        goOffline(error);
}

bool TeamProfileRepository::mayWrite()
{
    // Works from the last known state without asking the server. A right revoked since the last
    // check shows up as a failed statement instead. On success m_lastError is not touched, so
    // callers clear or set it before.
    if (!m_online) {
        m_lastError
                = QStringLiteral("The team database cannot be reached: %1").arg(m_connectionError);
        return false;
    }
    if (m_readOnly) {
        m_lastError = readOnlyMessage;
        return false;
    }
    return true;
}

QList<Profile> TeamProfileRepository::listProfiles(const QString &searchText,
                                                   ProfileSortOrder sortOrder)
{
    if (!m_initError.isEmpty())
        return {};
    m_lastError.clear();
    m_conflict = false;
    // A search of blanks only counts as no search and therefore also renews the snapshot below.
    const QString search = searchText.trimmed();
    if (!m_online)
        return searchSnapshot(m_snapshot, search, sortOrder);

    QSqlQuery query(database());
    // Forward-only makes the driver fetch row by row, each its own result: many times slower
    // than taking the whole result at once.
    query.setForwardOnly(false);
    if (search.isEmpty()) {
        query.prepare(selectProfiles + QLatin1Char(' ') + orderClause(sortOrder));
    } else {
        // ESCAPE '': a backslash is a plain character, as in the local store.
        query.prepare(selectProfiles
                      + QStringLiteral(" WHERE name_key LIKE lower(?) ESCAPE '' OR host_key "
                                       "LIKE lower(?) ESCAPE '' OR tags_key LIKE lower(?) ESCAPE "
                                       "'' OR folder_path_key LIKE lower(?) ESCAPE '' ")
                      + orderClause(sortOrder));
        // '%' and '_' in the search text keep their LIKE meaning, so "web_1" becomes "%web_1%" and
        // also finds "web-1". LikePattern does the matching for the offline search.
        const QString pattern = QLatin1Char('%') + search + QLatin1Char('%');
        // One value for each of the four placeholders; another searched column needs a higher
        // count here and a matching test in searchSnapshot().
        for (int i = 0; i < 4; ++i)
            query.addBindValue(pattern);
    }
    if (!query.exec()) {
        noteFailure(query.lastError().text());
        // noteFailure() may just have taken the store offline. The caller then gets the snapshot
        // with no error, the same answer as if the loss had been noticed earlier.
        if (!m_online) {
            m_lastError.clear();
            return searchSnapshot(m_snapshot, search, sortOrder);
        }
        return {};
    }
    QList<Profile> profiles;
    // size() is -1 when the driver cannot tell, which reserve() must not get.
    profiles.reserve(qMax(0, query.size()));
    while (query.next()) {
        Profile profile = readProfileRow(query);
        profile.revision = query.value(revisionColumn).toLongLong();
        // deleteProfile() receives only an id and relies on this entry to know which version of
        // the row was last read.
        m_revisions.insert(profile.id, profile.revision);
        profiles.append(profile);
    }
    // Only an unfiltered listing is complete enough to stand in for the database. Its order does
    // not matter, since searchSnapshot() sorts again.
    if (search.isEmpty())
        m_snapshot = profiles;
    return profiles;
}

std::optional<Profile> TeamProfileRepository::findProfile(qint64 id)
{
    if (!m_initError.isEmpty())
        return std::nullopt;
    m_lastError.clear();
    m_conflict = false;
    // Offline, only profiles of the last complete listing can be found. An empty result with an
    // empty lastError() means no such profile; with a text it means the query failed.
    if (!m_online) {
        for (const Profile &profile : std::as_const(m_snapshot)) {
            if (profile.id == id)
                return profile;
        }
        return std::nullopt;
    }

    QSqlQuery query(database());
    query.prepare(selectProfiles + QStringLiteral(" WHERE id = ?"));
    query.addBindValue(id);
    if (!query.exec()) {
        noteFailure(query.lastError().text());
        return std::nullopt;
    }
    if (!query.next())
        return std::nullopt;
    Profile profile = readProfileRow(query);
    profile.revision = query.value(revisionColumn).toLongLong();
    m_revisions.insert(profile.id, profile.revision);
    return profile;
}

std::optional<Profile> TeamProfileRepository::createProfile(const Profile &profile)
{
    if (!m_initError.isEmpty())
        return std::nullopt;
    m_conflict = false;
    // Validation comes before the check for write access, so invalid data is reported as such even
    // while offline.
    m_lastError = profileProblem(profile, ProfileCheck::Save);
    if (!m_lastError.isEmpty() || !mayWrite())
        return std::nullopt;

    QSqlQuery query(database());
    query.prepare(insertStatement);
    bindProfileWriteForm(query, profile);
    // A missing row is treated like a failed statement, because without it there is no id to
    // return.
    if (!query.exec() || !query.next()) {
        noteFailure(query.lastError().text());
        return std::nullopt;
    }
    // Built from the caller's profile and the two returned values; the other columns are not read
    // back.
    Profile created = profile;
    created.id = query.value(0).toLongLong();
    created.revision = query.value(1).toLongLong();
    m_revisions.insert(created.id, created.revision);
    return created;
}

void TeamProfileRepository::explainConflict(qint64 id, const QString &vanishedName)
{
    // Runs after the refused write as a query of its own, so it describes the row as it is now. If
    // this query fails too, m_conflict stays false and the plain error is reported.
    QSqlQuery query(database());
    query.prepare(QStringLiteral("SELECT changed_by, to_char(changed_at, 'YYYY-MM-DD HH24:MI:SS') "
                                 "FROM kestrune.profiles WHERE id = ?"));
    query.addBindValue(id);
    if (!query.exec()) {
        noteFailure(query.lastError().text());
        return;
    }
    if (!query.next()) {
        // A delete of a row already gone has nothing left to refuse; an edit would be lost.
        m_conflict = !vanishedName.isNull();
        m_lastError = m_conflict
                ? QStringLiteral("Profile '%1' was deleted from the team database.")
                          .arg(vanishedName)
                : QString();
        return;
    }
    m_conflict = true;
    m_lastError = conflictMessage
            + QStringLiteral(" It was last changed by %1 at %2.")
                      .arg(query.value(0).toString(), query.value(1).toString());
}

bool TeamProfileRepository::updateProfile(const Profile &profile)
{
    if (!m_initError.isEmpty())
        return false;
    m_conflict = false;
    // Checked ahead of the general validation, which is given no say about the id.
    if (profile.id < 0) {
        m_lastError = QStringLiteral("Invalid profile data.");
        return false;
    }
    m_lastError = profileProblem(profile, ProfileCheck::Save);
    if (!m_lastError.isEmpty() || !mayWrite())
        return false;

    QSqlQuery query(database());
    query.prepare(updateStatement);
    bindProfileWriteForm(query, profile);
    query.addBindValue(profile.id);
    // The revision carried by the profile wins, since it is the one the user's edit is based on.
    // If the row is at 7 and the profile at 6, nothing matches and the edit is refused. A profile
    // without a revision falls back to the last one seen for its id, or to 0 when there is none.
    query.addBindValue(profile.revision > 0 ? profile.revision : m_revisions.value(profile.id));
    if (!query.exec()) {
        noteFailure(query.lastError().text());
        return false;
    }
    if (!query.next()) {
        // Ends the finished statement before explainConflict() runs another one on the same
        // connection.
        query.finish();
        explainConflict(profile.id, profile.name.trimmed());
        return false;
    }
    // The caller's profile is const and keeps its old revision, so it must be read again before a
    // further edit is based on it.
    m_revisions.insert(profile.id, query.value(0).toLongLong());
    return true;
}

bool TeamProfileRepository::deleteProfile(qint64 id)
{
    if (!m_initError.isEmpty())
        return false;
    m_lastError.clear();
    m_conflict = false;
    if (!mayWrite())
        return false;

    QSqlQuery query(database());
    query.prepare(QStringLiteral("DELETE FROM kestrune.profiles WHERE id = ? AND revision = ?"));
    query.addBindValue(id);
    query.addBindValue(m_revisions.value(id));
    if (!query.exec()) {
        noteFailure(query.lastError().text());
        return false;
    }
    // Zero rows means that the row is gone or has a newer revision than the one last read here.
    if (query.numRowsAffected() > 0) {
        m_revisions.remove(id);
        return true;
    }
    query.finish();
    // The null name marks a delete. If the row no longer exists, the result is false with an empty
    // lastError() and no conflict, so callers must not take false alone for an error to show.
    explainConflict(id, QString());
    return false;
}

QStringList TeamProfileRepository::listFolders()
{
    if (!m_initError.isEmpty())
        return {};
    m_lastError.clear();
    m_conflict = false;
    if (!m_online)
        return m_folderSnapshot;

    QSqlQuery query(database());
    query.setForwardOnly(true);
    if (!query.exec(QStringLiteral("SELECT path FROM kestrune.profile_folders ORDER BY lower(path) "
                                   "COLLATE \"C\" ASC"))) {
        noteFailure(query.lastError().text());
        if (!m_online) {
            m_lastError.clear();
            return m_folderSnapshot;
        }
        return {};
    }
    QStringList folders;
    while (query.next()) {
        // Paths are brought to the normal form again on reading, and one that normalizes to
        // nothing is left out.
        const QString path = normalizeFolderPath(query.value(0).toString());
        if (!path.isEmpty())
            folders.append(path);
    }
    // Replaced only after a successful query, so a failure keeps the older list for offline use.
    m_folderSnapshot = folders;
    return folders;
}

bool TeamProfileRepository::createFolder(const QString &folderPath)
{
    if (!m_initError.isEmpty())
        return false;
    m_conflict = false;
    // The normalized path is both checked and stored, so input that normalizes to nothing is
    // refused before the database is asked.
    const QString path = normalizeFolderPath(folderPath);
    if (path.isEmpty()) {
        m_lastError = QStringLiteral("Folder path is required.");
        return false;
    }
    m_lastError.clear();
    if (!mayWrite())
        return false;

    QSqlQuery query(database());
    // A folder that already exists is not an error: nothing is inserted and the result is still
    // true. The folder snapshot learns of a new folder at the next listFolders().
    query.prepare(QStringLiteral(
            "INSERT INTO kestrune.profile_folders (path) VALUES (?) ON CONFLICT DO NOTHING"));
    query.addBindValue(path);
    if (!query.exec()) {
        noteFailure(query.lastError().text());
        return false;
    }
    return true;
}
