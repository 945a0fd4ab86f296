#include "StoredProfileLookup.h"

#include "ProfileRepository.h"

StoredProfileLookup StoredProfileLookup::find(const QStringList &names)
{
    StoredProfileLookup lookup;
    if (names.isEmpty())
        return lookup;
    ProfileRepository store(QStringLiteral("kestrune_lookup"));
    if (!store.initError().isEmpty()) {
        lookup.error
                = QStringLiteral("Failed to open the profile database: %1").arg(store.initError());
        return lookup;
    }
    for (const QString &name : names) {
        QList<Profile> named;
        // The search narrows by substring; only the exact name counts.
        for (const Profile &profile : store.listProfiles(name, ProfileSortOrder::Name)) {
            if (profile.name == name)
                named << profile;
        }
        if (!store.lastError().isEmpty()) {
            lookup.error = QStringLiteral("Failed to read the profiles: %1").arg(store.lastError());
            return lookup;
        }
        if (named.isEmpty()) {
            lookup.error = QStringLiteral("No profile named \"%1\".").arg(name);
            return lookup;
        }
        if (named.size() > 1) {
            lookup.error = QStringLiteral("%1 profiles are named \"%2\"; rename all but one.")
                                   .arg(named.size())
                                   .arg(name);
            return lookup;
        }
        lookup.profiles << named.first();
    }
    return lookup;
}
