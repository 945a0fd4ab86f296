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

    [[nodiscard]] QList<Profile> listProfiles(const QString &searchText,
                                              ProfileSortOrder sortOrder) override;
    [[nodiscard]] std::optional<Profile> findProfile(qint64 id) override;
    [[nodiscard]] std::optional<Profile> createProfile(const Profile &profile) override;
    [[nodiscard]] bool updateProfile(const Profile &profile) override;
    [[nodiscard]] bool deleteProfile(qint64 id) override;
    [[nodiscard]] QStringList listFolders() override;
    [[nodiscard]] bool createFolder(const QString &folderPath) override;

    bool canEditFolders() const override { return true; }
    bool renameFolder(const QString &folderPath, const QString &newPath) override;
    std::optional<int> countProfilesUnder(const QString &folderPath) override;
    std::optional<int> deleteFolder(const QString &folderPath) override;

    bool keepsRecentConnections() const override { return true; }
    bool noteConnection(qint64 profileId) override;
    QList<Profile> recentProfiles(int limit) override;

private:
    bool isUsable() const;
    bool migrateSchema();

    QString m_connectionName;
    QString m_initError;
    QString m_lastError;
};
