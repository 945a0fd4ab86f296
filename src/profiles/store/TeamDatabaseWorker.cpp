/*
 * Runs one PostgreSQL connection and its statements on a thread of its own and hands each outcome
 * back as a TeamReply. start() adds the Qt connection and a timer; the timer drives
 * checkConnection(), which probes an open connection or tries a closed one again. The reading and
 * writing methods pass a body to statement(), which marks the worker busy and skips the body while
 * offline. setOnline() and goOffline() alone change m_state and raise its serial, so a receiver
 * can drop older news. Updates and deletes name the revision they expect, and explainConflict()
 * tells why one matched no row.
 */
#include "TeamDatabaseWorker.h"

#include "ProfileFields.h"
#include "ProfileListing.h"
#include "ProfileRowForm.h"
#include "ProfileSettingsTable.h"
#include "SqlDialect.h"
#include "TeamSchema.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <QVariant>

#include <chrono>

namespace {

// A lost database is tried less and less often, up to this.
constexpr int maxRetryInterval = 30000;
// A statement the server works on longer than this is cancelled by the server itself; one it
// never answers is the store's watch to notice.
constexpr int statementTimeoutMs = 15000;

// SQLSTATE insufficient_privilege.
const QString insufficientPrivilege = QStringLiteral("42501");
// The constants below are built from this one. Objects of one file are initialised in the order
// they are written, so it has to stay above them.
const SqlDialect dialect = SqlDialect::postgres();

const QString profilesTable = dialect.table(QLatin1StringView("profiles"));

const QString selectProfiles
        = QStringLiteral("SELECT %1, revision FROM %2").arg(profileColumnList(), profilesTable);
// The revision is selected after the column list, which is one column longer than profileFields().
// With 10 fields the list takes indexes 0 to 10 and the revision is at 11.
const int revisionColumn = int(profileFields().size()) + 1;

// createProfile() reads the returned values by position, id at 0 and revision at 1.
const QString insertStatement = QStringLiteral("INSERT INTO %1 %2 RETURNING id, revision")
                                        .arg(profilesTable, profileInsertColumns());
// The placeholders of the assignments come first, then id and revision, and updateProfile() binds
// in that order. A row whose revision has moved on is not matched, so an empty result means a
// conflict and not an SQL error.
const QString updateStatement
        = QStringLiteral("UPDATE %1 SET %2 WHERE id = ? AND revision = ? RETURNING revision")
                  .arg(profilesTable, profileUpdateAssignments());

const QString conflictMessage
        = QStringLiteral("This profile was changed in the team database since you opened it.");

ProfileSettingsTable settingsTable(const QSqlDatabase &db)
{
    return ProfileSettingsTable(db, dialect);
}

// The store subtracts this value from its own reading of the same clock, so both must stay on
// steady_clock. A wall clock could jump and make a short statement look stuck.
qint64 steadyNowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// A failed connect carries no SQLSTATE through the driver, which drops the connection before
// its error fields can be read; libpq's own wording is all there is to tell these apart.
TeamStoreState::Problem connectProblem(const QSqlError &error)
{
    const QString text = error.databaseText();
    if (text.contains(QLatin1String("no password supplied")))
        return TeamStoreState::Problem::PasswordNeeded;
    // These two password cases stop the automatic retries in checkConnection(), while the other
    // problems are tried again.
    if (text.contains(QLatin1String("password authentication failed")))
        return TeamStoreState::Problem::PasswordRefused;
    // The database refuses this role's connection (no CONNECT right).
    if (text.contains(QLatin1String("permission denied for database")))
        return TeamStoreState::Problem::NoRights;
    // Anything not recognised above counts as unreachable, which keeps the retries going.
    return TeamStoreState::Problem::Unreachable;
}

// An error without a native code, such as the one readPrivileges() makes up for a lost connection,
// ends as Unreachable.
TeamStoreState::Problem statementProblem(const QSqlError &error)
{
    return error.nativeErrorCode() == insufficientPrivilege ? TeamStoreState::Problem::NoRights
                                                            : TeamStoreState::Problem::Unreachable;
}

} // namespace

// Marks the worker busy for the store's watch while a statement or connect is under way.
class TeamDatabaseWorker::BusyScope
{
public:
    // Scopes nest: statement() opens one, and a failure inside it probes the rights, which opens
    // another. The inner scope finds a start time and leaves it alone. If the outer began at 5000
    // and the inner at 5200, the store still measures from 5000.
    explicit BusyScope(std::atomic<qint64> &since)
        : m_since(since)
        , m_outer(since.load() != 0)
    {
        if (!m_outer)
            m_since.store(steadyNowMs());
    }
    ~BusyScope()
    {
        // Just the outermost scope sets the worker idle again; an inner one doing so would hide
        // the rest of a long call from the watch.
        if (!m_outer)
            m_since.store(0);
    }
    // A copy would reset the start time when it is destroyed, while the first scope is still at
    // work.
    BusyScope(const BusyScope &) = delete;
    BusyScope &operator=(const BusyScope &) = delete;

private:
    std::atomic<qint64> &m_since;
    bool m_outer;
};

// Keeps the values and touches no database. A Qt SQL connection may be used only in the thread
// that made it, so that waits for start(), which runs after the move to the worker's thread.
TeamDatabaseWorker::TeamDatabaseWorker(const QString &connectionName,
                                       const TeamDatabaseSettings &settings,
                                       const QString &password)
    : m_connectionName(connectionName)
    , m_settings(settings)
    , m_password(password)
{ }

// After stop() this finds nothing left to do, because closeConnection() has cleared m_added. The
// timer is a child object and still exists at this point.
TeamDatabaseWorker::~TeamDatabaseWorker()
{
    closeConnection();
}

// Has to run once, on the worker's own thread, before a statement is asked for.
void TeamDatabaseWorker::start()
{
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), m_connectionName);
        m_added = true;
        m_settings.applyTo(db, m_password);
        // The driver object stays the same when the connection is closed and reopened, so
        // connecting once here covers later reconnects too.
        connect(db.driver(), &QSqlDriver::notification, this, &TeamDatabaseWorker::onNotification);
    }
    // Created here and not in the constructor, so that the timer belongs to the worker's thread.
    m_checkTimer = new QTimer(this);
    m_checkTimer->setInterval(m_checkInterval);
    connect(m_checkTimer, &QTimer::timeout, this, &TeamDatabaseWorker::checkConnection);
    m_checkTimer->start();
    // Comes after the timer is set up, because both setOnline() and goOffline() change its
    // interval without a null check.
    connectDatabase();
}

// The connection is closed while this thread still runs its events; quit() then lets the event
// loop end once this method has returned.
void TeamDatabaseWorker::stop()
{
    closeConnection();
    thread()->quit();
}

// May be called more than once. m_added tells whether the connection name is registered, so a
// second call or one without start() ends early.
void TeamDatabaseWorker::closeConnection()
{
    if (m_checkTimer)
        m_checkTimer->stop();
    if (!m_added)
        return;
    {
        // The handle lives in a block of its own because removeDatabase() expects that no
        // QSqlDatabase for the name is left; otherwise Qt warns that the connection is still in
        // use.
        QSqlDatabase db = database();
        if (db.isOpen())
            db.close();
    }
    QSqlDatabase::removeDatabase(m_connectionName);
    m_added = false;
}

// Replaces the password and connects at once instead of waiting for the timer, which does not
// retry after a password problem.
void TeamDatabaseWorker::setPassword(const QString &password)
{
    m_password = password;
    {
        QSqlDatabase db = database();
        if (db.isOpen())
            db.close();
        // Connection values take effect when a connection is opened, hence the close before and
        // the connect after.
        db.setPassword(m_password);
    }
    connectDatabase();
}

// Before start() the value is just kept and start() applies it. Later it also replaces an interval
// that goOffline() has stretched.
void TeamDatabaseWorker::setCheckInterval(int milliseconds)
{
    m_checkInterval = milliseconds;
    if (m_checkTimer)
        m_checkTimer->setInterval(milliseconds);
}

// The false keeps Qt from opening a closed connection as a side effect. Opening is left to
// connectDatabase(), which also sets up the session.
QSqlDatabase TeamDatabaseWorker::database() const
{
    return QSqlDatabase::database(m_connectionName, false);
}

// The reply starts as not ok but already carries the state, so that a call refused while offline
// still tells the store where things stand.
TeamReply TeamDatabaseWorker::reply() const
{
    TeamReply result;
    result.state = m_state;
    return result;
}

// Goes online only after the last step: open, session settings, tables, rights, subscription. A
// step that fails calls goOffline(), which closes the half-prepared connection, so the next try
// starts from the beginning.
void TeamDatabaseWorker::connectDatabase()
{
    // Covers the whole sequence, so that the store's watch counts a slow connect as one piece of
    // work.
    const BusyScope busy(*m_busySince);
    QSqlDatabase db = database();
    if (db.isOpen())
        db.close();
    if (!db.open()) {
        goOffline(connectProblem(db.lastError()), dialect.errorText(db.lastError()));
        return;
    }
    // These settings belong to the server session and are lost with it, so they are sent again
    // after each successful open.
    QSqlQuery query(db);
    // Notices of schema statements are for administrators, not for the program's output.
    // Search patterns differ too much for one cached plan: '%a%' wants a scan, '%web-12%' the
    // trigram indexes.
    for (const QString &statement :
         {QStringLiteral("SET client_min_messages = warning"),
          QStringLiteral("SET plan_cache_mode = force_custom_plan"),
          QStringLiteral("SET statement_timeout = %1").arg(statementTimeoutMs)}) {
        if (!query.exec(statement)) {
            goOffline(statementProblem(query.lastError()), dialect.errorText(query.lastError()));
            return;
        }
    }
    // The tables must exist before the rights are read, since has_table_privilege() raises an
    // error for a table that is not there.
    const QSqlError schemaError = TeamSchema::ensure(db);
    if (schemaError.isValid()) {
        goOffline(statementProblem(schemaError),
                  QStringLiteral("its Kestrune tables cannot be set up: %1")
                          .arg(dialect.errorText(schemaError)));
        return;
    }
    bool readOnly = false;
    QSqlError error;
    if (!readPrivileges(&readOnly, &error)) {
        goOffline(statementProblem(error), dialect.errorText(error));
        return;
    }

    // The driver refuses a second subscription to the same channel, so the list is looked at
    // first. Subscribing comes before setOnline(): the store refreshes when it hears of the new
    // state, and changes made after that refresh arrive as notifications.
    QSqlDriver *driver = db.driver();
    if (!driver->subscribedToNotifications().contains(
                QLatin1String(TeamSchema::notificationChannel))
        && !driver->subscribeToNotification(QLatin1String(TeamSchema::notificationChannel))) {
        goOffline(TeamStoreState::Problem::Unreachable, dialect.errorText(driver->lastError()));
        return;
    }
    setOnline(readOnly);
}

// Also called by each successful check, so an unchanged state returns early without a signal. A
// change of rights alone does get through and is reported.
void TeamDatabaseWorker::setOnline(bool readOnly)
{
    if (m_state.online && m_state.readOnly == readOnly)
        return;
    m_state.online = true;
    m_state.readOnly = readOnly;
    m_state.problem = TeamStoreState::Problem::None;
    m_state.error.clear();
    // The same state reaches the store by signal and inside replies; the serial lets it apply the
    // newer one and ignore repeats.
    ++m_state.serial;
    // Undoes the stretching done by goOffline(), so that checks run at the normal pace again.
    m_checkTimer->setInterval(m_checkInterval);
    Q_EMIT stateChanged(m_state);
}

// Closes the connection, sets when the next try is due and reports the state if it differs from
// the last one.
void TeamDatabaseWorker::goOffline(TeamStoreState::Problem problem, const QString &reason)
{
    QSqlDatabase db = database();
    // A dead connection's socket would keep waking the driver's notification handler.
    if (db.isOpen())
        db.close();
    // The first retry after a loss comes at the normal interval, later ones at twice the last.
    // From 2000 ms that gives 4000, 8000 and 16000, then 30000 because 32000 is over the limit.
    if (m_state.online)
        m_checkTimer->setInterval(m_checkInterval);
    else
        m_checkTimer->setInterval(qMin(m_checkTimer->interval() * 2, maxRetryInterval));
    // A retry that fails for the same reason with the same text is no news; without this the store
    // would be told after each attempt.
    if (!m_state.online && m_state.problem == problem && m_state.error == reason)
        return;
    m_state.online = false;
    m_state.problem = problem;
    m_state.error = reason;
    ++m_state.serial;
    Q_EMIT stateChanged(m_state);
}

// Called by the timer. Offline it tries to connect, online it asks for the rights again, and the
// answer to that also shows that the server is still there.
void TeamDatabaseWorker::checkConnection()
{
    // Once a stop is requested, a connect begun here could hold up the stop that is already
    // queued.
    if (isStopping())
        return;
    if (!m_state.online) {
        // Trying a refused or missing password again only fills the server's log; the store
        // asks the user instead.
        if (m_state.problem != TeamStoreState::Problem::PasswordNeeded
            && m_state.problem != TeamStoreState::Problem::PasswordRefused)
            connectDatabase();
        return;
    }
    // Also the heartbeat: privileges are granted and revoked while members work.
    bool readOnly = false;
    QSqlError error;
    if (!readPrivileges(&readOnly, &error)) {
        goOffline(statementProblem(error), dialect.errorText(error));
        return;
    }
    // Sends nothing if the rights are as before, and reports the new state if they were granted or
    // revoked.
    setOnline(readOnly);
}

// Sets readOnly on success and error on failure, never both. The rights are joined by AND, so one
// missing right is enough: an account that may insert and update but not delete profiles counts as
// read-only. So does a session whose transactions are read-only, as on a standby server.
bool TeamDatabaseWorker::readPrivileges(bool *readOnly, QSqlError *error)
{
    // Often nested inside the scope of a failed statement, whose start time then stays in force.
    const BusyScope busy(*m_busySince);
    // The driver closes a connection whose server went away by itself.
    if (!database().isOpen()) {
        *error = QSqlError(QStringLiteral("connection lost"), QString(),
                           QSqlError::ConnectionError);
        return false;
    }
    QSqlQuery query(database());
    if (!query.exec(QStringLiteral("SELECT has_table_privilege('kestrune.profiles', 'INSERT') "
                                   "AND has_table_privilege('kestrune.profiles', 'UPDATE') "
                                   "AND has_table_privilege('kestrune.profiles', 'DELETE') "
                                   "AND has_table_privilege('kestrune.profile_folders', 'INSERT') "
                                   "AND has_table_privilege('kestrune.profile_settings', 'INSERT') "
                                   "AND has_table_privilege('kestrune.profile_settings', 'DELETE') "
                                   "AND current_setting('transaction_read_only') = 'off'"))
        || !query.next()) {
        *error = query.lastError();
        return false;
    }
    *readOnly = !query.value(0).toBool();
    return true;
}

void TeamDatabaseWorker::onNotification(const QString &name, QSqlDriver::NotificationSource source)
{
    // This store's own writes are known to its caller already.
    if (source != QSqlDriver::SelfSource && name == QLatin1String(TeamSchema::notificationChannel))
        Q_EMIT changedElsewhere();
}

// Records the failure and probes the connection to learn whether just the statement failed or the
// server is gone. An open transaction must be rolled back before this call, or the probe would
// fail in it and a healthy connection would be closed.
void TeamDatabaseWorker::noteFailure(const QSqlError &error, TeamReply &result)
{
    result.ok = false;
    result.error = dialect.failure(error);
    bool readOnly = false;
    QSqlError probeError;
    if (!readPrivileges(&readOnly, &probeError))
        goOffline(statementProblem(probeError), dialect.errorText(probeError));
    // Read again after the probe, because goOffline() may have changed it since the reply was
    // made.
    result.state = m_state;
}

bool TeamDatabaseWorker::mayWrite(TeamReply &result)
{
    if (m_state.online)
        return true;
    result.error = m_state.unreachableRefusal();
    return false;
}

// Runs the body on this thread, within the busy scope. A read while offline skips the body and
// returns not ok with an empty error, which the store takes as a sign to use its snapshot; a
// skipped write carries a refusal text.
template<typename Body>
TeamReply TeamDatabaseWorker::statement(Access access, Body body)
{
    const BusyScope busy(*m_busySince);
    TeamReply result = reply();
    if (access == Access::Read ? m_state.online : mayWrite(result))
        body(result);
    return result;
}

Profile TeamDatabaseWorker::readStoredRow(const QSqlQuery &query)
{
    Profile profile = readProfileRow(query);
    profile.revision = query.value(revisionColumn).toLongLong();
    // Kept for deleteProfile(), and for an updateProfile() whose profile carries no revision.
    m_revisions.insert(profile.id, profile.revision);
    return profile;
}

// The query must be prepared and bound already. On true the transaction is still open, and the
// caller has to end it by a rollback or through saveSettings().
bool TeamDatabaseWorker::beginProfileWrite(QSqlQuery &query, TeamReply &result)
{
    QSqlDatabase db = database();
    if (!db.transaction()) {
        noteFailure(db.lastError(), result);
        return false;
    }
    if (query.exec())
        return true;
    // The failed statement aborted the transaction: nothing runs in it any more, not even the
    // check of the account's rights.
    const QSqlError error = query.lastError();
    db.rollback();
    noteFailure(error, result);
    return false;
}

// Reads the rows first and then their settings with a second query. An empty search leaves out the
// WHERE clause.
TeamReply TeamDatabaseWorker::listProfiles(const QString &search, ProfileSortOrder sortOrder)
{
    return statement(Access::Read, [&](TeamReply &result) {
        QSqlQuery query(database());
        // Forward-only makes the driver fetch row by row, each its own result: many times
        // slower than taking the whole result at once.
        query.setForwardOnly(false);
        if (search.isEmpty()) {
            query.prepare(selectProfiles + QLatin1Char(' ') + dialect.profileOrder(sortOrder));
        } else {
            query.prepare(selectProfiles + QStringLiteral(" WHERE ") + dialect.searchCondition()
                          + QLatin1Char(' ') + dialect.profileOrder(sortOrder));
            const QString pattern = QLatin1Char('%') + search + QLatin1Char('%');
            // The same pattern is bound once for each searched column, so the number of
            // placeholders in searchCondition() has to match searchedColumns(). Searching for web
            // binds %web% each time.
            for (qsizetype i = 0; i < qsizetype(ProfileListing::searchedColumns().size()); ++i)
                query.addBindValue(pattern);
        }
        if (!query.exec()) {
            noteFailure(query.lastError(), result);
            return;
        }
        // size() is -1 when the driver cannot tell the number of rows, and reserve() must not get
        // that.
        result.profiles.reserve(qMax(0, query.size()));
        while (query.next())
            result.profiles.append(readStoredRow(query));
        query.finish();
        ProfileSettingsTable settings = settingsTable(database());
        if (!settings.load(result.profiles)) {
            // Profiles without their settings would look complete to the caller, so none are
            // returned.
            result.profiles.clear();
            noteFailure(settings.lastError(), result);
            return;
        }
        result.ok = true;
    });
}

// A missing row is an answer and not a failure: ok is true and profile stays empty.
TeamReply TeamDatabaseWorker::findProfile(qint64 id)
{
    return statement(Access::Read, [&](TeamReply &result) {
        QSqlQuery query(database());
        query.prepare(selectProfiles + QStringLiteral(" WHERE id = ?"));
        query.addBindValue(id);
        if (!query.exec()) {
            noteFailure(query.lastError(), result);
            return;
        }
        if (!query.next()) {
            result.ok = true;
            return;
        }
        Profile profile = readStoredRow(query);
        query.finish();
        ProfileSettingsTable settings = settingsTable(database());
        if (!settings.load(profile)) {
            noteFailure(settings.lastError(), result);
            return;
        }
        result.profile = profile;
        result.ok = true;
    });
}

// Inserts the row and its settings in one transaction and returns the profile with the id and
// revision the database gave it.
TeamReply TeamDatabaseWorker::createProfile(const Profile &profile)
{
    return statement(Access::Write, [&](TeamReply &result) {
        QSqlQuery query(database());
        query.prepare(insertStatement);
        bindProfileWriteForm(query, profile);
        if (!beginProfileWrite(query, result))
            return;
        QSqlDatabase db = database();
        if (!query.next()) {
            const QSqlError error = query.lastError();
            db.rollback();
            noteFailure(error, result);
            return;
        }
        Profile created = profile;
        created.id = query.value(0).toLongLong();
        created.revision = query.value(1).toLongLong();
        // The settings in the form they are written, so that the returned profile matches what is
        // stored and not what was typed.
        created.settings = profileWriteForm(profile).settings;
        query.finish();
        // This also commits. On failure it has already rolled back, so noteFailure() may probe at
        // once.
        if (const QSqlError error = saveSettings(db, created.id, created.settings);
            error.isValid()) {
            noteFailure(error, result);
            return;
        }
        // Noted after the commit, so that a rolled back insert leaves no entry behind.
        m_revisions.insert(created.id, created.revision);
        result.profile = created;
        result.ok = true;
    });
}

// Ends the caller's transaction in each case, by commit or by rollback. An invalid QSqlError, as
// returned at the end, means success.
QSqlError TeamDatabaseWorker::saveSettings(QSqlDatabase &db, qint64 profileId,
                                           const ProfileSettings &settings)
{
    ProfileSettingsTable table = settingsTable(db);
    if (!table.save(profileId, settings)) {
        const QSqlError error = table.lastError();
        db.rollback();
        return error;
    }
    if (!db.commit()) {
        const QSqlError error = db.lastError();
        db.rollback();
        return error;
    }
    return {};
}

// Looks the row up again after a write that matched nothing. If it is still there, its revision
// differed and the message names who changed it and when. If it is gone, an edit gets a conflict,
// while a delete stays not ok with an empty error.
void TeamDatabaseWorker::explainConflict(qint64 id, const QString &vanishedName, TeamReply &result)
{
    result.ok = false;
    QSqlQuery query(database());
    query.prepare(QStringLiteral("SELECT changed_by, to_char(changed_at, 'YYYY-MM-DD HH24:MI:SS') "
                                 "FROM %1 WHERE id = ?")
                          .arg(profilesTable));
    query.addBindValue(id);
    if (!query.exec()) {
        noteFailure(query.lastError(), result);
        return;
    }
    if (!query.next()) {
        // A delete of a row already gone has nothing left to refuse; an edit would be lost.
        if (!vanishedName.isNull())
            result.error = StoreFailure(
                    QStringLiteral("Profile '%1' was deleted from the team database.")
                            .arg(vanishedName),
                    ProfileStoreError::Conflict);
        return;
    }
    result.error = StoreFailure(
            conflictMessage
                    + QStringLiteral(" It was last changed by %1 at %2.")
                              .arg(query.value(0).toString(), query.value(1).toString()),
            ProfileStoreError::Conflict);
}

TeamReply TeamDatabaseWorker::updateProfile(const Profile &profile)
{
    return statement(Access::Write, [&](TeamReply &result) {
        QSqlQuery query(database());
        query.prepare(updateStatement);
        bindProfileWriteForm(query, profile);
        query.addBindValue(profile.id);
        // The profile's own revision wins, since it is the one the user edited; the last one read
        // stands in when it has none. If the profile carries 7 and the row is at 8, nothing
        // matches and the edit is refused instead of overwriting the newer row.
        query.addBindValue(profile.revision > 0 ? profile.revision : m_revisions.value(profile.id));
        if (!beginProfileWrite(query, result))
            return;
        QSqlDatabase db = database();
        if (!query.next()) {
            query.finish();
            // The transaction is ended first, so that the lookup in explainConflict() runs outside
            // it.
            db.rollback();
            explainConflict(profile.id, profile.name.trimmed(), result);
            return;
        }
        // Has to be read before finish(), which discards the row.
        const qint64 revision = query.value(0).toLongLong();
        query.finish();
        const ProfileSettings settings = profileWriteForm(profile).settings;
        if (const QSqlError error = saveSettings(db, profile.id, settings); error.isValid()) {
            noteFailure(error, result);
            return;
        }
        m_revisions.insert(profile.id, revision);
        result.ok = true;
    });
}

// A single statement, so no transaction is opened here. It names the revision last read, which
// keeps a profile changed since then from being deleted unseen.
TeamReply TeamDatabaseWorker::deleteProfile(qint64 id)
{
    return statement(Access::Write, [&](TeamReply &result) {
        QSqlQuery query(database());
        query.prepare(
                QStringLiteral("DELETE FROM %1 WHERE id = ? AND revision = ?").arg(profilesTable));
        query.addBindValue(id);
        // An id this worker has not read gives 0.
        query.addBindValue(m_revisions.value(id));
        if (!query.exec()) {
            noteFailure(query.lastError(), result);
            return;
        }
        if (query.numRowsAffected() > 0) {
            m_revisions.remove(id);
            result.ok = true;
            return;
        }
        query.finish();
        explainConflict(id, QString(), result);
    });
}

// Paths are normalised on reading as well, and one that normalises to nothing is left out.
TeamReply TeamDatabaseWorker::listFolders()
{
    return statement(Access::Read, [&](TeamReply &result) {
        QSqlQuery query(database());
        query.setForwardOnly(true);
        if (!query.exec(dialect.selectFolders())) {
            noteFailure(query.lastError(), result);
            return;
        }
        while (query.next()) {
            const QString path = normalizeFolderPath(query.value(0).toString());
            if (!path.isEmpty())
                result.folders.append(path);
        }
        result.ok = true;
    });
}

// Binds the path as it comes; the store has normalised and checked it before posting the call.
TeamReply TeamDatabaseWorker::createFolder(const QString &path)
{
    return statement(Access::Write, [&](TeamReply &result) {
        QSqlQuery query(database());
        query.prepare(dialect.insertFolder());
        query.addBindValue(path);
        if (!query.exec()) {
            noteFailure(query.lastError(), result);
            return;
        }
        result.ok = true;
    });
}
