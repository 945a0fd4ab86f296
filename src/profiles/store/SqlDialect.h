#pragma once

#include "ProfileStore.h"
#include "StoreFailure.h"

#include <QLatin1StringView>
#include <QString>

class QSqlError;

// Where the SQLite file and the team's PostgreSQL database differ in their SQL and in what
// their drivers' errors mean. The statements both stores share are built here from the shared
// listing rules, so that a difference shows in one place rather than in two copies of a query.
class SqlDialect
{
public:
    static SqlDialect sqlite() { return SqlDialect(Kind::Sqlite); }
    static SqlDialect postgres() { return SqlDialect(Kind::Postgres); }

    bool isPostgres() const { return m_kind == Kind::Postgres; }
    // The team database's lower-case copy of a searched column, kept for its indexes.
    static QString keyColumn(QLatin1StringView column) { return column + QStringLiteral("_key"); }

    // A table under the name the store's connection reaches it by.
    QString table(QLatin1StringView name) const;
    // "ORDER BY …" of a profile listing.
    QString profileOrder(ProfileSortOrder order) const;
    // The search condition, one positional value per searched column, each bound to
    // "%search%".
    QString searchCondition() const;
    QString selectFolders() const;
    // Creates a folder; one that exists already is no error.
    QString insertFolder() const;

    // The driver's words for a failure.
    QString errorText(const QSqlError &error) const;
    // What a caller may answer in a way of its own.
    ProfileStoreError errorKind(const QSqlError &error) const;
    StoreFailure failure(const QSqlError &error) const
    {
        return StoreFailure(errorText(error), errorKind(error));
    }

private:
    enum class Kind { Sqlite, Postgres };

    explicit SqlDialect(Kind kind)
        : m_kind(kind)
    { }

    QString lowerForm(QLatin1StringView column) const;
    QString sortKey(QLatin1StringView column) const;

    Kind m_kind;
};
