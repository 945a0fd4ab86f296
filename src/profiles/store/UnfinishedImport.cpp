/*
 * Hands the import's record to the settings and back; take() clears what it returns, while a
 * record naming another store stays where it is.
 */
#include "UnfinishedImport.h"

#include "ProfilesTabSettings.h"

void UnfinishedImport::begin() const
{
    ProfilesTabSettings::setUnfinishedImport(*this);
}

void UnfinishedImport::end()
{
    ProfilesTabSettings::clearUnfinishedImport();
}

std::optional<UnfinishedImport> UnfinishedImport::take(const QString &store)
{
    const std::optional<UnfinishedImport> import = ProfilesTabSettings::unfinishedImport();
    if (!import || import->store != store)
        return std::nullopt;
    end();
    return import;
}
