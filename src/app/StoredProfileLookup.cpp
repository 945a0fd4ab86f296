#include "StoredProfileLookup.h"

#include "ProfileRepository.h"
#include "ProfileStoreChoice.h"

StoredProfileLookup StoredProfileLookup::find(const QStringList &names)
{
    StoredProfileLookup lookup;
    if (names.isEmpty())
        return lookup;
    // The team database may want a password first; a name must not silently find a local profile
    // the Profiles tab does not show.
    if (ProfileStoreChoice::load().kind == ProfileStoreChoice::Kind::Team) {
        lookup.error = QStringLiteral("--connect reads only the local profile database, and the "
                                      "Profiles tab shows the team database; open \"%1\" there.")
                               .arg(names.first());
        return lookup;
    }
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
