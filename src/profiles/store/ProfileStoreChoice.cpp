/*
 * Loads and saves the choice through ProfilesTabSettings, keeping no copy of its own.
 */
#include "ProfileStoreChoice.h"

#include "ProfilesTabSettings.h"

ProfileStoreChoice ProfileStoreChoice::load()
{
    return ProfilesTabSettings::storeChoice();
}

void ProfileStoreChoice::save() const
{
    ProfilesTabSettings::setStoreChoice(*this);
}
