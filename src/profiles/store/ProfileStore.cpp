/*
 * Default answers for stores without folder editing or recent connections: each does nothing and
 * returns false or an empty result, without recording an error.
 */
#include "ProfileStore.h"

bool ProfileStore::renameFolder(const QString &, const QString &)
{
    return false;
}

std::optional<int> ProfileStore::countProfilesUnder(const QString &)
{
    return std::nullopt;
}

std::optional<int> ProfileStore::deleteFolder(const QString &)
{
    return std::nullopt;
}

bool ProfileStore::noteConnection(qint64)
{
    return false;
}

QList<Profile> ProfileStore::recentProfiles(int)
{
    return {};
}

QHash<qint64, QDateTime> ProfileStore::lastConnections()
{
    return {};
}
