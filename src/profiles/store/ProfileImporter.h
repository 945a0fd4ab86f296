#pragma once

#include "ImportBatchWriter.h"
#include "ImportCandidate.h"
#include "ProfileFileLimits.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class ProfileStore;

struct ProfileImportResult
{
    // False for an information box, true for a warning.
    bool warning = true;
    QString message;
    // The file was read and applied, so the view must show the store again.
    bool applied = false;

    // The report of a finished import as one message, short enough for a message box.
    static ProfileImportResult of(const ImportWriteResult &written, qsizetype total,
                                  const QString &source);
};

// What an export file holds, read and checked but not yet stored.
struct ProfileImportFile
{
    // Why the file is refused as a whole; empty when it was read.
    QString error;
    QStringList folders;
    // One per object of the profile list, in file order.
    QList<ImportCandidate> candidates;
    // Every element of the profile list, objects or not.
    int total = 0;
};

// Reads an export file and creates its folders and profiles through the store's normal paths.
// Files come from other people, so size, shape and text lengths are bounded before anything is
// stored, and a refused file leaves the store untouched. Profiles are written in batches: an
// import that is cancelled or cut short keeps the profiles of the batches before, and only
// whole profiles.
class ProfileImporter
{
public:
    static constexpr qint64 maxFileBytes = ProfileFileLimits::maxFileBytes;
    static constexpr int maxProfiles = ProfileFileLimits::maxProfiles;
    static constexpr int maxFolders = ProfileFileLimits::maxFolders;
    static constexpr int maxTextLength = ProfileFileLimits::maxTextLength;
    static constexpr int batchSize = ImportBatchWriter::batchSize;
    static constexpr int maxShownFailures = 30;

    // Told how many of the file's profiles are done; answering false cancels the import.
    using Progress = std::function<bool(qsizetype done, qsizetype total)>;

    explicit ProfileImporter(ProfileStore &store);

    void setProgress(Progress progress) { m_progress = std::move(progress); }
    // Asked whether to try again while another program keeps the store locked; without one the
    // import stops at the first such lock.
    void setLockedAnswer(ImportBatchWriter::LockedAnswer answer)
    {
        m_lockedAnswer = std::move(answer);
    }
    [[nodiscard]] ProfileImportResult importFile(const QString &path);
    // Reads and checks without storing anything, for a preview.
    static ProfileImportFile readFile(const QString &path);
    // Why the profile's texts would be refused; empty when they would not.
    static QString textProblem(const Profile &profile);
    // Why a profile from outside the store is not even offered to it: no name, no host, or a
    // text the file limits refuse. Empty when the store's own checks decide.
    static QString entryProblem(const Profile &profile);
    // The profile as the import writer takes it: to be written, or failed with the problem.
    static ImportEntry entryFor(const Profile &profile);

private:
    ProfileStore &m_store;
    Progress m_progress;
    ImportBatchWriter::LockedAnswer m_lockedAnswer;
};
