#pragma once

#include "TeamDatabaseSettings.h"

// Which store the Profiles tab opens, kept in the settings file. Switching only changes this
// choice; no profile is copied or removed by it.
struct ProfileStoreChoice
{
    enum class Kind { Local, Team };

    Kind kind = Kind::Local;
    TeamDatabaseSettings team;

    static ProfileStoreChoice load();
    void save() const;

    bool operator==(const ProfileStoreChoice &other) const = default;
};
