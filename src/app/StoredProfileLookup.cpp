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
        std::optional<Profile> match;
        // The search narrows by substring; only the exact name, unique in the store, counts.
        for (const Profile &profile : store.listProfiles(name, ProfileSortOrder::Name)) {
            if (profile.name == name)
                match = profile;
        }
        if (!store.lastError().isEmpty()) {
            lookup.error = QStringLiteral("Failed to read the profiles: %1").arg(store.lastError());
            return lookup;
        }
        if (!match) {
            lookup.error = QStringLiteral("No profile named \"%1\".").arg(name);
            return lookup;
        }
        lookup.profiles << *match;
    }
    return lookup;
}
