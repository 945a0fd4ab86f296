#pragma once

#include "Profile.h"
#include "SqlDialect.h"

#include <QList>
#include <QSqlDatabase>
#include <QSqlError>
#include <QString>

// The profile_settings table beside the profiles table, in the local file and in the team
// database alike: one row per setting that differs from its default. The caller owns the
// transaction that keeps a profile and its settings together. A local file gets the table with
// its first setting, so that opening an older file leaves it as it was.
class ProfileSettingsTable
{
public:
    ProfileSettingsTable(const QSqlDatabase &db, SqlDialect dialect);

    [[nodiscard]] static QString createStatement(SqlDialect dialect);

    // Fills in the settings of each profile, by id.
    [[nodiscard]] bool load(QList<Profile> &profiles);
    [[nodiscard]] bool load(Profile &profile);
    // Replaces what is stored for the profile with these settings.
    [[nodiscard]] bool save(qint64 profileId, const ProfileSettings &settings);
    // Drops rows whose profile is gone, as a program that knew no settings left them in a local
    // file. The team database's foreign key removes them itself.
    [[nodiscard]] bool dropOrphans();

    [[nodiscard]] QSqlError lastError() const { return m_error; }

private:
    bool exists();

    QSqlDatabase m_db;
    SqlDialect m_dialect;
    QSqlError m_error;
};
