#pragma once

#include "ProfileImporter.h"

#include <QString>

class ProfileStore;

// Copies the local store's folders and profiles into the team store through the import writer,
// so that validation, unique names and the report are those of a file import. Nothing in
// either store is changed or removed.
class LocalProfileCopy
{
public:
    LocalProfileCopy(ProfileStore &local, ProfileStore &team);

    // What a copy would do, for the user to confirm first.
    QString preview();
    ProfileImportResult run();

private:
    ProfileStore &m_local;
    ProfileStore &m_team;
};
