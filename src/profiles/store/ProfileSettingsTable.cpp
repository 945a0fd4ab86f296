/*
 * Reads and writes profile settings as rows of profile id, name and text. The public operations
 * clear m_error first and then ask exists(), whose false means either a missing table or a failed
 * query; only m_error tells the two apart. Loading without a table succeeds and leaves the
 * profiles as they were. Saving deletes the profile's rows and inserts the current ones, creating
 * the table when the first setting needs it.
 */
#include "ProfileSettingsTable.h"

#include <QHash>
#include <QSqlQuery>
#include <QVariant>

ProfileSettingsTable::ProfileSettingsTable(const QSqlDatabase &db, SqlDialect dialect)
    : m_db(db)
    , m_dialect(dialect)
{ }

namespace {

const QLatin1StringView settingsTable("profile_settings");

} // namespace

QString ProfileSettingsTable::createStatement(SqlDialect dialect)
{
    // The local table has no foreign key, so rows can outlive their profile until dropOrphans()
    // runs.
    if (!dialect.isPostgres())
        return QStringLiteral("CREATE TABLE IF NOT EXISTS profile_settings (profile_id INTEGER NOT "
                              "NULL, name TEXT NOT NULL, value TEXT NOT NULL, PRIMARY KEY "
                              "(profile_id, name))");
    return QStringLiteral("CREATE TABLE IF NOT EXISTS kestrune.profile_settings (profile_id bigint "
                          "NOT NULL REFERENCES kestrune.profiles (id) ON DELETE CASCADE, name "
                          "text NOT NULL, value text NOT NULL, PRIMARY KEY (profile_id, name))");
}

bool ProfileSettingsTable::exists()
{
    // The team schema has it from the start.
    if (m_dialect.isPostgres())
        return true;
    QSqlQuery query(m_db);
    query.setForwardOnly(true);
    if (!query.exec(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = "
                                   "'profile_settings'"))) {
        // The error is recorded but not cleared on success, so callers must reset m_error before
        // they call.
        m_error = query.lastError();
        return false;
    }
    return query.next();
}

bool ProfileSettingsTable::load(QList<Profile> &profiles)
{
    m_error = QSqlError();
    if (profiles.isEmpty() || !exists())
        return !m_error.isValid();
    // Maps each profile id to its place in the list, so a row finds its profile without a search
    // through the list.
    QHash<qint64, qsizetype> index;
    index.reserve(profiles.size());
    for (qsizetype i = 0; i < profiles.size(); ++i)
        index.insert(profiles.at(i).id, i);
    // Settings are sparse, one row per changed value: reading them all is cheaper than naming
    // thousands of ids in the statement.
    QSqlQuery query(m_db);
    query.setForwardOnly(true);
    if (!query.exec(QStringLiteral("SELECT profile_id, name, value FROM %1")
                            .arg(m_dialect.table(settingsTable)))) {
        m_error = query.lastError();
        return false;
    }
    while (query.next()) {
        const auto found = index.constFind(query.value(0).toLongLong());
        // Rows for profiles outside the list are skipped. setText() adds to the settings already
        // there; nothing is cleared first.
        if (found != index.cend())
            profiles[*found].settings.setText(query.value(1).toString(), query.value(2).toString());
    }
    // next() returns false at the end of the rows and on a failure alike, so the error has to be
    // checked to tell a full result from a broken one.
    if (query.lastError().isValid()) {
        m_error = query.lastError();
        return false;
    }
    return true;
}

bool ProfileSettingsTable::load(Profile &profile)
{
    m_error = QSqlError();
    if (!exists())
        return !m_error.isValid();
    QSqlQuery query(m_db);
    query.setForwardOnly(true);
    query.prepare(QStringLiteral("SELECT name, value FROM %1 WHERE profile_id = ?")
                          .arg(m_dialect.table(settingsTable)));
    query.addBindValue(profile.id);
    if (!query.exec()) {
        m_error = query.lastError();
        return false;
    }
    while (query.next())
        profile.settings.setText(query.value(0).toString(), query.value(1).toString());
    return true;
}

bool ProfileSettingsTable::save(qint64 profileId, const ProfileSettings &settings)
{
    m_error = QSqlError();
    const bool found = exists();
    // A failed lookup must stop here, or it would pass for a missing table.
    if (m_error.isValid())
        return false;
    if (!found && settings.isEmpty())
        return true;
    QSqlQuery query(m_db);
    if (!found && !query.exec(createStatement(m_dialect))) {
        m_error = query.lastError();
        return false;
    }
    // Deleting first also removes settings that went back to their default. If a later insert
    // fails, the old rows are already gone, so the caller has to roll back.
    query.prepare(QStringLiteral("DELETE FROM %1 WHERE profile_id = ?")
                          .arg(m_dialect.table(settingsTable)));
    query.addBindValue(profileId);
    if (!query.exec()) {
        m_error = query.lastError();
        return false;
    }
    if (settings.isEmpty())
        return true;
    query.prepare(QStringLiteral("INSERT INTO %1 (profile_id, name, value) VALUES (?, ?, ?)")
                          .arg(m_dialect.table(settingsTable)));
    const QMap<QString, QString> &entries = settings.entries();
    for (auto it = entries.cbegin(); it != entries.cend(); ++it) {
        // Positional binding starts again after each exec(), so one prepared statement serves all
        // entries.
        query.addBindValue(profileId);
        query.addBindValue(it.key());
        // A null QString would be bound as SQL NULL, which the NOT NULL value column refuses.
        query.addBindValue(it->isNull() ? QStringLiteral("") : *it);
        if (!query.exec()) {
            m_error = query.lastError();
            return false;
        }
    }
    return true;
}

bool ProfileSettingsTable::dropOrphans()
{
    m_error = QSqlError();
    if (!exists())
        return !m_error.isValid();
    QSqlQuery query(m_db);
    if (!query.exec(
                QStringLiteral("DELETE FROM profile_settings WHERE profile_id NOT IN (SELECT id "
                               "FROM profiles)"))) {
        m_error = query.lastError();
        return false;
    }
    return true;
}
