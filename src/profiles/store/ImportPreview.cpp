#include "ImportPreview.h"

#include "ProfileStore.h"
#include "ProfileValidation.h"

#include <algorithm>

namespace {

constexpr int maxShownNameLength = 80;

QString unnamed()
{
    return QStringLiteral("(unnamed profile)");
}

} // namespace

QString ImportPreview::displayName(const QString &name)
{
    if (name.isEmpty())
        return unnamed();
    QString shown;
    shown.reserve(name.size());
    for (const QChar c : name) {
        const bool hidden = c.category() == QChar::Other_Control
                || c.category() == QChar::Other_Format || c.isNonCharacter() || c.isSurrogate();
        shown += hidden ? QChar(QChar::ReplacementCharacter) : c;
    }
    if (shown.size() > maxShownNameLength)
        shown = shown.left(maxShownNameLength - 3) + QStringLiteral("...");
    return shown;
}

QString ImportPreview::copyNameFor(const QString &name, const QSet<QString> &taken)
{
    for (int number = 2;; ++number) {
        const QString candidate = QStringLiteral("%1 (%2)").arg(name).arg(number);
        if (!taken.contains(candidate))
            return candidate;
    }
}

ImportPreview::ImportPreview(const QList<ImportCandidate> &candidates,
                             const QSet<QString> &existingNames, int total,
                             const QString &sourceName)
    : m_total(total)
    , m_sourceName(sourceName)
{
    // The store trims names before it compares them; so must the preview.
    QSet<QString> taken = existingNames;
    QList<int> duplicates;
    for (const ImportCandidate &candidate : candidates) {
        ImportRow row;
        row.candidate = candidate;
        const QString name = candidate.profile.name.trimmed();
        if (candidate.problem.isEmpty()) {
            row.candidate.problem = profileProblem(candidate.profile, ProfileCheck::Save);
        }
        if (!row.candidate.problem.isEmpty()) {
            row.action = ImportAction::Skip;
        } else if (taken.contains(name)) {
            row.action = ImportAction::NameExists;
            duplicates << int(m_rows.size());
        } else {
            row.action = ImportAction::Create;
            row.checked = true;
            taken.insert(name);
        }
        m_rows << row;
    }
    // Copy names are fixed up front, so that switching one row never renames another.
    for (const int index : std::as_const(duplicates)) {
        ImportRow &row = m_rows[index];
        row.copyName = copyNameFor(row.candidate.profile.name.trimmed(), taken);
        taken.insert(row.copyName);
    }
}

void ImportPreview::setChecked(int index, bool checked)
{
    ImportRow &row = m_rows[index];
    if (row.action == ImportAction::Skip)
        return;
    row.checked = checked;
    if (row.action == ImportAction::NameExists)
        row.importAsCopy = checked;
}

void ImportPreview::setImportAsCopy(int index, bool asCopy)
{
    ImportRow &row = m_rows[index];
    if (row.action != ImportAction::NameExists)
        return;
    row.importAsCopy = asCopy;
    row.checked = asCopy;
}

QString ImportPreview::actionText(int index) const
{
    const ImportRow &row = m_rows.at(index);
    switch (row.action) {
    case ImportAction::Create:
        return QStringLiteral("Create");
    case ImportAction::NameExists:
        return QStringLiteral("Name exists");
    case ImportAction::Skip:
        break;
    }
    return QStringLiteral("Skip: %1").arg(row.candidate.problem);
}

QString ImportPreview::nameToStore(int index) const
{
    const ImportRow &row = m_rows.at(index);
    if (!row.checked)
        return {};
    if (row.action == ImportAction::Create)
        return row.candidate.profile.name.trimmed();
    if (row.action == ImportAction::NameExists && row.importAsCopy)
        return row.copyName;
    return {};
}

int ImportPreview::wantedCount() const
{
    int wanted = 0;
    for (int i = 0; i < rowCount(); ++i)
        wanted += nameToStore(i).isEmpty() ? 0 : 1;
    return wanted;
}

int ImportPreview::countOf(ImportAction action) const
{
    return int(std::count_if(m_rows.cbegin(), m_rows.cend(),
                             [action](const ImportRow &row) { return row.action == action; }));
}

ImportOutcome ImportPreview::apply(ProfileStore &store, const Progress &progress) const
{
    ImportOutcome outcome;
    outcome.applied = true;
    // Writes go in batches that become durable together; each profile still fails alone.
    int pending = 0;
    bool batchOpen = store.beginBatch();
    const auto commit = [&] {
        if (!batchOpen)
            return true;
        batchOpen = false;
        if (store.commitBatch()) {
            outcome.created += pending;
            pending = 0;
            return true;
        }
        const QString error = store.lastError();
        outcome.failures << QStringLiteral("%1 profile(s) could not be saved: %2")
                                    .arg(pending)
                                    .arg(error.isEmpty() ? QStringLiteral("unknown error") : error);
        pending = 0;
        return false;
    };

    for (const QString &folder : m_folders) {
        // An existing or refused folder is no reason to refuse the profiles.
        static_cast<void>(store.createFolder(folder));
    }
    bool stopped = false;
    for (int i = 0; i < rowCount(); ++i) {
        if (progress && i % 100 == 0 && !progress(i, rowCount())) {
            outcome.cancelled = true;
            break;
        }
        if (!batchOpen)
            batchOpen = store.beginBatch();
        const ImportRow &row = m_rows.at(i);
        const QString shown = displayName(row.candidate.profile.name);
        // The preview said "Skip" for these; the report says the same, and keeps "Failed" for
        // what the store refused.
        if (row.action == ImportAction::Skip) {
            outcome.leftOut << QStringLiteral("%1: %2").arg(shown, row.candidate.problem);
            continue;
        }
        const QString name = nameToStore(i);
        if (name.isEmpty()) {
            outcome.leftOut << QStringLiteral("%1: %2").arg(shown,
                                                            row.action == ImportAction::NameExists
                                                                    ? QStringLiteral("name exists")
                                                                    : QStringLiteral("not chosen"));
            continue;
        }
        Profile profile = row.candidate.profile;
        profile.id = -1;
        profile.name = name;
        if (store.createProfile(profile)) {
            (batchOpen ? pending : outcome.created) += 1;
        } else {
            const QString error = store.lastError();
            outcome.failures << QStringLiteral("%1: %2").arg(
                    displayName(name), error.isEmpty() ? QStringLiteral("unknown error") : error);
        }
        if (pending >= batchSize && !commit()) {
            stopped = true;
            break;
        }
    }
    if (!commit())
        stopped = true;
    if (progress && !outcome.cancelled && !stopped)
        static_cast<void>(progress(rowCount(), rowCount()));

    outcome.summary = outcome.cancelled
            ? QStringLiteral("Import cancelled: %1 of %2 profile(s) from %3 were imported before "
                             "it stopped; they are kept.")
                      .arg(outcome.created)
                      .arg(m_total)
                      .arg(m_sourceName)
            : QStringLiteral("Imported %1 of %2 profile(s) from %3.")
                      .arg(outcome.created)
                      .arg(m_total)
                      .arg(m_sourceName);
    return outcome;
}
