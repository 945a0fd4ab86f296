#pragma once

#include "ProfileStore.h"
#include "StoreFailure.h"

#include <memory>

class QSqlError;
class QSqlQuery;

// The profile store in the user's SQLite file "kestrune_profiles.sqlite". Another process may
// use the same file: a lock it holds is waited for briefly and then reported as busy, and a row
// it changed since this store read it is not overwritten.
class ProfileRepository : public ProfileStore
{
public:
    // How long a statement waits for another process's lock before it fails as busy.
    static constexpr int busyTimeoutMs = 200;

    explicit ProfileRepository(const QString &connectionName);
    ~ProfileRepository() override;

    QString initError() const override { return m_initError; }
    QString lastError() const override { return m_lastError.text(); }
    ProfileStoreError lastErrorKind() const override { return m_lastError.kind(); }
    // Another process held the file locked: trying again later may well succeed.
    bool initErrorIsBusy() const override { return m_initBusy; }
    // The file can be read but not written (its permissions, a read-only mount).
    bool isReadOnly() const { return m_readOnly; }
    QString databasePath() const { return m_path; }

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
    QHash<qint64, QDateTime> lastConnections() override;

    bool beginBatch() override;
    bool commitBatch() override;
    bool rollbackBatch() override;

    // A full listing can be read over another connection to the same file, off this one's
    // thread, and then taken as this store's own: dataVersion() counts the commits this
    // connection saw from others, and adoptListing() takes the listing only while that count
    // is still the one read before it. This store must write nothing in between.
    [[nodiscard]] std::optional<qint64> dataVersion();
    void adoptListing(ProfileSortOrder sortOrder, qint64 dataVersion, QList<Profile> profiles);

private:
    bool isUsable() const;
    bool migrateSchema();
    // The profile of the query's current row with its settings; none when they cannot be read.
    std::optional<Profile> readStoredProfile(QSqlQuery &query);
    bool probeWritable();
    void clearError();
    void setError(const QSqlError &error);

    QString m_connectionName;
    QString m_path;
    QString m_initError;
    StoreFailure m_lastError;
    bool m_initBusy = false;
    bool m_readOnly = false;
    bool m_inBatch = false;
    std::unique_ptr<QSqlQuery> m_insertQuery;

    // The last full listing, valid while the file's data version stays and this store wrote
    // nothing. Writes of this connection leave the data version as it is.
    struct Listing
    {
        ProfileSortOrder order;
        qint64 dataVersion;
        QList<Profile> profiles;
    };
    std::optional<Listing> m_listing;
};
