#pragma once

#include "Profile.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

enum class ProfileSortOrder { Name = 0, Protocol = 1, Host = 2 };

// The SQLite store of profiles and explicitly created folders. Failures are values: an empty or
// false result with the reason in lastError().
class ProfileRepository
{
public:
    explicit ProfileRepository(const QString &connectionName);
    ~ProfileRepository();

    ProfileRepository(const ProfileRepository &) = delete;
    ProfileRepository &operator=(const ProfileRepository &) = delete;

    QString initError() const { return m_initError; }
    QString lastError() const { return m_lastError; }

    QList<Profile> listProfiles(const QString &searchText, ProfileSortOrder sortOrder);
    std::optional<Profile> findProfile(qint64 id);
    std::optional<Profile> createProfile(const Profile &profile);
    bool updateProfile(const Profile &profile);
    bool deleteProfile(qint64 id);
    QStringList listFolders();
    bool createFolder(const QString &folderPath);

private:
    bool isUsable() const;
    bool migrateSchema();

    QString m_connectionName;
    QString m_initError;
    QString m_lastError;
};
