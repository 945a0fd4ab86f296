#pragma once

#include "Profile.h"

#include <QString>
#include <QStringList>

#include <functional>

class ProfileStore;

// One entry of an import as the writer meets it.
struct ImportEntry
{
    enum class Kind {
        Write,
        // Reported under the failures without being written.
        Fail,
        // Reported as left out by choice.
        LeaveOut,
        // Counted, never reported.
        Ignore,
    };
    Kind kind = Kind::Ignore;
    Profile profile;
    // How the entry is named in a report line.
    QString label;
    // Why it fails or is left out.
    QString reason;
};

struct ImportWriteResult
{
    int created = 0;
    // One line per entry that was meant to be stored and was not.
    QStringList failures;
    QStringList leftOut;
    bool cancelled = false;
    // Another program kept the store locked, and the import was given up there.
    bool lockedOut = false;

    // "Imported N of M profile(s) from source." or why it stopped early.
    QString summary(qsizetype total, const QString &source) const;
    bool isWarning() const { return !failures.isEmpty() || cancelled || lockedOut; }
    // The failed and the left-out lines under their headings; with maxLines, each list is cut
    // to that many lines and says how many more there are.
    static QString details(const QStringList &failures, const QStringList &leftOut,
                           qsizetype maxLines = -1);
    QString details(qsizetype maxLines = -1) const { return details(failures, leftOut, maxLines); }
    // The summary with the details below it.
    QString text(qsizetype total, const QString &source, qsizetype maxLines = -1) const;
};

// The writes of every import: the folders, then the profiles in batches that become durable
// together, while each profile still fails or succeeds alone. An import that is cancelled or
// cut short keeps the profiles of the batches before, and only whole profiles.
//
// A lock that another program holds longer than the store waits for is no fault of the rows:
// what the batch wrote is rolled back, and the same batch is tried again when the lock answer
// says so, so a lock never turns into one failure per row.
class ImportBatchWriter
{
public:
    static constexpr int batchSize = 1000;
    // How many entries pass between two reports of progress.
    static constexpr qsizetype progressStep = 100;

    // Entries are asked for by index, possibly more than once, from the thread that runs the
    // writer.
    using EntryAt = std::function<ImportEntry(qsizetype index)>;
    // Told how many entries are done; answering false cancels the import.
    using Progress = std::function<bool(qsizetype done, qsizetype total)>;
    // Asked when the store stays locked, with the number of profiles stored so far; true tries
    // again, false gives up. Without an answer the import gives up at the first lock.
    using LockedAnswer = std::function<bool(int created)>;

    ImportBatchWriter(const QStringList &folders, qsizetype count, EntryAt entryAt);

    void setProgress(Progress progress) { m_progress = std::move(progress); }
    void setLockedAnswer(LockedAnswer answer) { m_lockedAnswer = std::move(answer); }
    qsizetype count() const { return m_count; }

    [[nodiscard]] ImportWriteResult run(ProfileStore &store) const;

private:
    QStringList m_folders;
    qsizetype m_count = 0;
    EntryAt m_entryAt;
    Progress m_progress;
    LockedAnswer m_lockedAnswer;
};
