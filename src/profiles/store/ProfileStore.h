#pragma once

#include "Profile.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

enum class ProfileSortOrder { Name = 0, Protocol = 1, Host = 2 };

// The failures a caller answers in a way of its own; for any other, lastError() is all there is.
enum class ProfileStoreError {
    None,
    // Another program held the lock until the wait ran out: the same operation may succeed later.
    Busy,
    // The profile changed or vanished since it was read.
    Conflict,
    // Another profile already has the name.
    DuplicateName,
};

// Where profiles and explicitly created folders are kept. Failures are values: an empty or false
// result with the reason in lastError(). A store whose initError() is set stays unusable.
class ProfileStore
{
public:
    virtual ~ProfileStore() = default;

    virtual QString initError() const = 0;
    virtual QString lastError() const = 0;
    // Opening waited for another program's lock and gave up: opening again may succeed.
    virtual bool initErrorIsBusy() const { return false; }
    virtual ProfileStoreError lastErrorKind() const { return ProfileStoreError::None; }
    bool lastErrorIsConflict() const { return lastErrorKind() == ProfileStoreError::Conflict; }
    bool lastErrorIsBusy() const { return lastErrorKind() == ProfileStoreError::Busy; }

    [[nodiscard]] virtual QList<Profile> listProfiles(const QString &searchText,
                                                      ProfileSortOrder sortOrder)
            = 0;
    [[nodiscard]] virtual std::optional<Profile> findProfile(qint64 id) = 0;
    [[nodiscard]] virtual std::optional<Profile> createProfile(const Profile &profile) = 0;
    [[nodiscard]] virtual bool updateProfile(const Profile &profile) = 0;
    [[nodiscard]] virtual bool deleteProfile(qint64 id) = 0;
    [[nodiscard]] virtual QStringList listFolders() = 0;
    [[nodiscard]] virtual bool createFolder(const QString &folderPath) = 0;

    // Folder editing and recent connections. A store that does not offer them keeps these
    // defaults, and the Profiles tab leaves their entries out.
    virtual bool canEditFolders() const { return false; }
    // Moves every profile and subfolder under folderPath to newPath, all or nothing.
    [[nodiscard]] virtual bool renameFolder(const QString &folderPath, const QString &newPath);
    // How many profiles are in the folder or below it.
    [[nodiscard]] virtual std::optional<int> countProfilesUnder(const QString &folderPath);
    // Removes the folder and moves what it held to its parent, all or nothing; how many
    // profiles moved.
    [[nodiscard]] virtual std::optional<int> deleteFolder(const QString &folderPath);

    virtual bool keepsRecentConnections() const { return false; }
    // Many writes in a row, as an import makes them: what lies between beginBatch() and
    // commitBatch() becomes durable together, while each write still fails or succeeds alone.
    // Stores without batches keep these defaults and write each change at once.
    [[nodiscard]] virtual bool beginBatch() { return true; }
    [[nodiscard]] virtual bool commitBatch() { return true; }
    // Drops every write since beginBatch().
    virtual bool rollbackBatch() { return true; }

    // Remembers that the profile was connected just now.
    virtual bool noteConnection(qint64 profileId);
    // The profiles connected last, most recent first, each once.
    [[nodiscard]] virtual QList<Profile> recentProfiles(int limit);
    // When each profile was last connected, for those that ever were.
    [[nodiscard]] virtual QHash<qint64, QDateTime> lastConnections();

protected:
    ProfileStore() = default;
    ProfileStore(const ProfileStore &) = delete;
    ProfileStore &operator=(const ProfileStore &) = delete;
};
