#pragma once

#include "Profile.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

enum class ProfileSortOrder { Name = 0, Protocol = 1, Host = 2 };

// Where profiles and explicitly created folders are kept. Failures are values: an empty or false
// result with the reason in lastError(). A store whose initError() is set stays unusable.
class ProfileStore
{
public:
    virtual ~ProfileStore() = default;

    virtual QString initError() const = 0;
    virtual QString lastError() const = 0;

    [[nodiscard]] virtual QList<Profile> listProfiles(const QString &searchText,
                                                      ProfileSortOrder sortOrder)
            = 0;
    [[nodiscard]] virtual std::optional<Profile> findProfile(qint64 id) = 0;
    [[nodiscard]] virtual std::optional<Profile> createProfile(const Profile &profile) = 0;
    [[nodiscard]] virtual bool updateProfile(const Profile &profile) = 0;
    [[nodiscard]] virtual bool deleteProfile(qint64 id) = 0;
    [[nodiscard]] virtual QStringList listFolders() = 0;
    [[nodiscard]] virtual bool createFolder(const QString &folderPath) = 0;

protected:
    ProfileStore() = default;
    ProfileStore(const ProfileStore &) = delete;
    ProfileStore &operator=(const ProfileStore &) = delete;
};
