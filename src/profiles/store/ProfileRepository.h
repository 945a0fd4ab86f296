#pragma once

#include "ProfileStore.h"

// The profile store in the user's SQLite file "kestrune_profiles.sqlite".
class ProfileRepository : public ProfileStore
{
public:
    explicit ProfileRepository(const QString &connectionName);
    ~ProfileRepository() override;

    QString initError() const override { return m_initError; }
    QString lastError() const override { return m_lastError; }

    QList<Profile> listProfiles(const QString &searchText, ProfileSortOrder sortOrder) override;
    std::optional<Profile> findProfile(qint64 id) override;
    std::optional<Profile> createProfile(const Profile &profile) override;
    bool updateProfile(const Profile &profile) override;
    bool deleteProfile(qint64 id) override;
    QStringList listFolders() override;
    bool createFolder(const QString &folderPath) override;

private:
    bool isUsable() const;
    bool migrateSchema();

    QString m_connectionName;
    QString m_initError;
    QString m_lastError;
};
