/*
 * Writes the entries of an import to the store in batches and puts the result into words. Each
 * round of run() opens a batch, creates the folders unless they are known to be written, writes
 * entries from next on and commits. When the store is busy, the lock answer decides between
 * another round and giving up. The result gathers counts and report lines on the way, and
 * summary(), details() and text() turn them into messages.
 */
#include "ImportBatchWriter.h"

#include "ProfileStore.h"

namespace {

QString reportLine(const QString &label, const QString &reason)
{
    return QStringLiteral("%1: %2").arg(
            label, reason.isEmpty() ? QStringLiteral("unknown error") : reason);
}

QString section(const QString &heading, const QStringList &lines, qsizetype maxLines)
{
    // A negative maxLines means no cut. With 5 lines and a maxLines of 3, three lines are shown,
    // followed by "... and 2 more".
    if (maxLines < 0 || lines.size() <= maxLines)
        return heading + lines.join(QLatin1Char('\n'));
    return heading + lines.mid(0, maxLines).join(QLatin1Char('\n'))
            + QStringLiteral("\n... and %1 more").arg(lines.size() - maxLines);
}

} // namespace

QString ImportWriteResult::details(const QStringList &failures, const QStringList &leftOut,
                                   qsizetype maxLines)
{
    QStringList sections;
    if (!failures.isEmpty())
        sections << section(QStringLiteral("Failed:\n"), failures, maxLines);
    if (!leftOut.isEmpty())
        sections << section(QStringLiteral("Skipped:\n"), leftOut, maxLines);
    return sections.join(QStringLiteral("\n\n"));
}

QString ImportWriteResult::summary(qsizetype total, const QString &source) const
{
    // Tested before cancelled because both can be set: a cancelled import still commits its last
    // batch, and that commit may meet the lock.
    if (lockedOut)
        return QStringLiteral("Import stopped: the profile database stayed locked by another "
                              "program. %1 of %2 profile(s) from %3 were imported before; they "
                              "are kept.")
                .arg(created)
                .arg(total)
                .arg(source);
    if (cancelled)
        return QStringLiteral("Import cancelled: %1 of %2 profile(s) from %3 were imported before "
                              "it stopped; they are kept.")
                .arg(created)
                .arg(total)
                .arg(source);
    return QStringLiteral("Imported %1 of %2 profile(s) from %3.")
            .arg(created)
            .arg(total)
            .arg(source);
}

QString ImportWriteResult::text(qsizetype total, const QString &source, qsizetype maxLines) const
{
    const QString below = details(maxLines);
    const QString above = summary(total, source);
    return below.isEmpty() ? above : above + QStringLiteral("\n\n") + below;
}

ImportBatchWriter::ImportBatchWriter(const QStringList &folders, qsizetype count, EntryAt entryAt)
    : m_folders(folders)
    , m_count(count)
    , m_entryAt(std::move(entryAt))
{ }

ImportWriteResult ImportBatchWriter::run(ProfileStore &store) const
{
    ImportWriteResult result;
    // Asks whether to go on. With no answer set, or a false one, lockedOut becomes true and the
    // caller leaves the loop; otherwise it stays false and the caller starts another round.
    const auto giveUpOnLock = [&] {
        result.lockedOut = !(m_lockedAnswer && m_lockedAnswer(result.created));
        return result.lockedOut;
    };

    bool foldersWritten = false;
    bool stopped = false;
    // The first entry that no durable batch holds yet.
    qsizetype next = 0;
    // With no entries at all the loop still runs for the folders.
    while (!result.cancelled && (next < m_count || !foldersWritten)) {
        // A batch that is tried again asks for its entries again, so the lines it added must go
        // first, or they would be reported twice.
        const qsizetype failuresBefore = result.failures.size();
        const qsizetype leftOutBefore = result.leftOut.size();
        const auto forgetBatch = [&] {
            result.failures.resize(failuresBefore);
            result.leftOut.resize(leftOutBefore);
        };
        // Without a batch every write is durable on its own, only slower.
        const bool batchOpen = store.beginBatch();
        if (!batchOpen && store.lastErrorIsBusy()) {
            if (giveUpOnLock())
                break;
            continue;
        }
        if (!foldersWritten) {
            // An existing or refused folder is no reason to refuse the profiles.
            for (const QString &folder : m_folders)
                static_cast<void>(store.createFolder(folder));
            // Within a batch a rollback undoes the folders too, so they count as written only
            // after the commit below.
            foldersWritten = !batchOpen;
        }

        // Profiles written to the open batch but not yet durable. Without a batch it stays 0, so a
        // single round can run through to the last entry while created grows directly.
        int pending = 0;
        bool locked = false;
        qsizetype index = next;
        for (; index < m_count && pending < batchSize; ++index) {
            // Asked before the entry is handled, so index is the number already done. A cancel
            // leaves only the inner loop, and the commit below still keeps what is pending: when
            // every entry is written, a cancel at 1200 commits the 200 profiles of the second
            // batch, and created ends at 1200.
            if (m_progress && index % progressStep == 0 && !m_progress(index, m_count)) {
                result.cancelled = true;
                break;
            }
            const ImportEntry entry = m_entryAt(index);
            if (entry.kind == ImportEntry::Kind::Fail) {
                result.failures << reportLine(entry.label, entry.reason);
            } else if (entry.kind == ImportEntry::Kind::LeaveOut) {
                result.leftOut << reportLine(entry.label, entry.reason);
            } else if (entry.kind == ImportEntry::Kind::Write) {
                if (store.createProfile(entry.profile)) {
                    (batchOpen ? pending : result.created) += 1;
                } else if (store.lastErrorIsBusy()) {
                    locked = true;
                    break;
                } else {
                    result.failures << reportLine(entry.label, store.lastError());
                }
            }
        }
        if (locked) {
            // Written one by one, the profiles before the locked one are stored already.
            if (batchOpen) {
                static_cast<void>(store.rollbackBatch());
                forgetBatch();
            } else {
                // Only the locked entry and those after it are tried again, so the lines reported
                // so far stay.
                next = index;
            }
            if (giveUpOnLock())
                break;
            continue;
        }
        if (batchOpen && !store.commitBatch()) {
            if (store.lastErrorIsBusy()) {
                forgetBatch();
                if (giveUpOnLock())
                    break;
                continue;
            }
            // A batch that cannot be made durable loses its profiles; the import stops there,
            // since the next would most likely fail the same way.
            result.failures << QStringLiteral("%1 profile(s) could not be saved: %2")
                                       .arg(pending)
                                       .arg(store.lastError().isEmpty()
                                                    ? QStringLiteral("unknown error")
                                                    : store.lastError());
            stopped = true;
            break;
        }
        // Reached only when the round's writes are durable. next also passes the entries that
        // failed or were left out, so they are not asked for again.
        result.created += pending;
        foldersWritten = true;
        next = index;
    }
    // The loop reports only at multiples of progressStep: 250 entries would end at 200 without
    // this. The answer no longer matters, since nothing is left to cancel.
    if (m_progress && !result.cancelled && !result.lockedOut && !stopped)
        static_cast<void>(m_progress(m_count, m_count));
    return result;
}
