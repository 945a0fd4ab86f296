#pragma once

#include "ImportBatchWriter.h"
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

    // Told how many profiles are done; answering false stops the copy, keeping what it stored.
    void setProgress(ImportBatchWriter::Progress progress) { m_progress = std::move(progress); }
    // What a copy would do, for the user to confirm first.
    QString preview();
    ProfileImportResult run();

private:
    ProfileStore &m_local;
    ProfileStore &m_team;
    ImportBatchWriter::Progress m_progress;
};
