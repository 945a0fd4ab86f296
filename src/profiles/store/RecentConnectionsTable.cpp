#include "RecentConnectionsTable.h"

#include "ProfileRowForm.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>

namespace {

// With profile_id as the primary key a profile has at most one row.
const QString createTable = QStringLiteral(
        "CREATE TABLE IF NOT EXISTS recent_connections (profile_id INTEGER PRIMARY KEY NOT NULL, "
        "connected_at TEXT NOT NULL)");

} // namespace

RecentConnectionsTable::RecentConnectionsTable(const QString &connectionName)
    : m_connectionName(connectionName)
{ }

bool RecentConnectionsTable::tableExists()
{
    QSqlQuery query(QSqlDatabase::database(m_connectionName));
    query.prepare(QStringLiteral(
            "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'recent_connections'"));
    // A failed query also returns false, and then m_lastError is set; a table that is simply
    // missing leaves it empty.
    if (!query.exec()) {
        m_lastError = query.lastError().text();
        return false;
    }
    return query.next();
}

bool RecentConnectionsTable::note(qint64 profileId, const QDateTime &when)
{
    m_lastError.clear();
    QSqlQuery query(QSqlDatabase::database(m_connectionName));
    if (!query.exec(createTable)) {
        m_lastError = query.lastError().text();
        return false;
    }
    query.prepare(QStringLiteral("INSERT OR REPLACE INTO recent_connections (profile_id, "
                                 "connected_at) VALUES (?, ?)"));
    query.addBindValue(profileId);
    // Millisecond UTC text sorts in time order and reads the same in any time zone.
    query.addBindValue(when.toUTC().toString(Qt::ISODateWithMs));
    if (!query.exec()) {
        m_lastError = query.lastError().text();
        return false;
    }
    // One row per profile that was ever connected, which the "Last used" column shows; deleted
    // profiles go.
    if (!query.exec(QStringLiteral("DELETE FROM recent_connections WHERE profile_id NOT IN (SELECT "
                                   "id FROM profiles)"))) {
        m_lastError = query.lastError().text();
        return false;
    }
    return true;
}

QList<Profile> RecentConnectionsTable::recent(int limit)
{
    m_lastError.clear();
    // The limit is tested because SQLite takes a negative LIMIT as no limit at all.
    if (limit <= 0 || !tableExists())
        return {};

    // Turns "id, name" into "p.id, p.name" and keeps the order, which readProfileRow() relies on.
    QStringList columns;
    for (const QString &column : profileColumnList().split(QLatin1Char(',')))
        columns << QStringLiteral("p.") + column.trimmed();
    QSqlQuery query(QSqlDatabase::database(m_connectionName));
    // Must be set before exec(); the rows are read once from first to last, so the driver need not
    // keep them.
    query.setForwardOnly(true);
    // The inner join leaves out entries whose profile is gone. For equal times rowid decides,
    // which here is the profile_id itself, so the higher id comes first.
    query.prepare(QStringLiteral("SELECT %1 FROM recent_connections r JOIN profiles p ON p.id = "
                                 "r.profile_id ORDER BY r.connected_at DESC, r.rowid DESC LIMIT ?")
                          .arg(columns.join(QStringLiteral(", "))));
    query.addBindValue(limit);
    if (!query.exec()) {
        m_lastError = query.lastError().text();
        return {};
    }
    QList<Profile> profiles;
    while (query.next())
        profiles << readProfileRow(query);
    return profiles;
}

QHash<qint64, QDateTime> RecentConnectionsTable::lastConnections()
{
    m_lastError.clear();
    if (!tableExists())
        return {};
    QSqlQuery query(QSqlDatabase::database(m_connectionName));
    query.setForwardOnly(true);
    if (!query.exec(QStringLiteral("SELECT r.profile_id, r.connected_at FROM recent_connections r "
                                   "JOIN profiles p ON p.id = r.profile_id"))) {
        m_lastError = query.lastError().text();
        return {};
    }
    QHash<qint64, QDateTime> when;
    while (query.next())
        when.insert(query.value(0).toLongLong(),
                    QDateTime::fromString(query.value(1).toString(), Qt::ISODateWithMs));
    return when;
}
