#include "SqlDialect.h"

#include "ProfileListing.h"

#include <QSqlError>
#include <QStringList>

#include <algorithm>

namespace {

constexpr int sqliteBusy = 5;
constexpr int sqliteLocked = 6;
constexpr int sqliteConstraintUnique = 2067;
// SQLSTATE unique_violation.
const QString postgresUniqueViolation = QStringLiteral("23505");

bool isSearched(QLatin1StringView column)
{
    const auto columns = ProfileListing::searchedColumns();
    return std::find(columns.begin(), columns.end(), column) != columns.end();
}

} // namespace

QString SqlDialect::table(QLatin1StringView name) const
{
    return isPostgres() ? QStringLiteral("kestrune.") + name : QString(name);
}

QString SqlDialect::lowerForm(QLatin1StringView column) const
{
    if (isPostgres() && isSearched(column))
        return keyColumn(column);
    return QStringLiteral("lower(%1)").arg(column);
}

// Byte order of lower() in both, as SQLite sorts, whatever collation the team database has.
QString SqlDialect::sortKey(QLatin1StringView column) const
{
    return isPostgres() ? lowerForm(column) + QStringLiteral(" COLLATE \"C\"") : lowerForm(column);
}

QString SqlDialect::profileOrder(ProfileSortOrder order) const
{
    QStringList keys;
    for (const QLatin1StringView column : ProfileListing::sortColumns(order))
        keys << sortKey(column) + QStringLiteral(" ASC");
    keys << QStringLiteral("id ASC");
    return QStringLiteral("ORDER BY ") + keys.join(QStringLiteral(", "));
}

QString SqlDialect::searchCondition() const
{
    // ESCAPE '': a backslash is a plain character in PostgreSQL too, as SQLite has it.
    const QString match = isPostgres() ? QStringLiteral(" LIKE lower(?) ESCAPE ''")
                                       : QStringLiteral(" LIKE lower(?)");
    QStringList conditions;
    for (const QLatin1StringView column : ProfileListing::searchedColumns())
        conditions << lowerForm(column) + match;
    return conditions.join(QStringLiteral(" OR "));
}

QString SqlDialect::selectFolders() const
{
    return QStringLiteral("SELECT path FROM %1 ORDER BY %2 ASC")
            .arg(table(QLatin1StringView("profile_folders")), sortKey(QLatin1StringView("path")));
}

QString SqlDialect::insertFolder() const
{
    return QStringLiteral("INSERT INTO %1 (path) VALUES (?) ON CONFLICT DO NOTHING")
            .arg(table(QLatin1StringView("profile_folders")));
}

QString SqlDialect::errorText(const QSqlError &error) const
{
    if (!isPostgres())
        return error.text();
    // A server that went away leaves the driver without words of its own.
    const QString text = error.text().trimmed();
    return text.isEmpty() ? QStringLiteral("connection lost") : text;
}

ProfileStoreError SqlDialect::errorKind(const QSqlError &error) const
{
    const QString code = error.nativeErrorCode();
    // The profile name is the schema's only unique column a write can collide on.
    if (isPostgres())
        return code == postgresUniqueViolation ? ProfileStoreError::DuplicateName
                                               : ProfileStoreError::None;
    bool ok = false;
    const int extended = code.toInt(&ok);
    if (!ok)
        return ProfileStoreError::None;
    if (extended == sqliteConstraintUnique)
        return ProfileStoreError::DuplicateName;
    // Extended result codes keep the primary code in their low byte.
    const int primary = extended & 0xff;
    return primary == sqliteBusy || primary == sqliteLocked ? ProfileStoreError::Busy
                                                            : ProfileStoreError::None;
}
