#include "ProfileStoreChoice.h"

#include "ProfilesSettings.h"

ProfileStoreChoice ProfileStoreChoice::load()
{
    return ProfilesSettings::storeChoice();
}

void ProfileStoreChoice::save() const
{
    ProfilesSettings::setStoreChoice(*this);
}
