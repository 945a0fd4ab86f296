/*
 * Decides for each import candidate whether it is created, skipped or meets a name already taken,
 * lets the user change the choice row by row, and hands the result to an ImportBatchWriter. The
 * constructor sets the actions in a first pass and the copy names in a second; later calls change
 * check marks, copy choices and users, but never an action. nameToStore() reduces a row's state to
 * one answer, empty for a row that is not stored, and both wantedCount() and the writer rely on
 * it, so that the announced number and the attempted writes agree.
 */
#include "ImportPreview.h"

#include "ProfileValidation.h"
#include "RdpFileParser.h"

namespace {

constexpr int maxShownNameLength = 80;

QString unnamed()
{
    return QStringLiteral("(unnamed profile)");
}

// Some programs write RDP files without a user; everything else about such an entry may be fine.
bool lacksOnlyUser(const Profile &profile)
{
    return protocolFromText(normalizeProtocol(profile.protocol)) == Protocol::Rdp
            && profile.username.trimmed().isEmpty()
            && profileProblemBesidesUser(profile, ProfileCheck::Save).isEmpty();
}

} // namespace

QString ImportPreview::displayName(const QString &name)
{
    if (name.isEmpty())
        return unnamed();
    QString shown;
    shown.reserve(name.size());
    for (const QChar c : name) {
        // Hidden characters are replaced, not dropped, so that the name still shows something was
        // there. A character outside the basic plane consists of two surrogates and gives two
        // replacements.
        const bool hidden = c.category() == QChar::Other_Control
                || c.category() == QChar::Other_Format || c.isNonCharacter() || c.isSurrogate();
        shown += hidden ? QChar(QChar::ReplacementCharacter) : c;
    }
    // A name of 81 characters is cut to 77 and three dots, 80 in all.
    if (shown.size() > maxShownNameLength)
        shown = shown.left(maxShownNameLength - 3) + QStringLiteral("...");
    return shown;
}

// With "web (2)" taken, "web" gives "web (3)". The caller must add the result to taken before
// asking again, or two copies could get the same name.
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
    // Rows whose copy name is chosen after the loop, when taken holds the names of all rows to be
    // created. For the candidates "web", "web" and "web (2)" with none stored, the third keeps its
    // own name and the second becomes "web (3)".
    QList<int> duplicates;
    for (const ImportCandidate &candidate : candidates) {
        ImportRow row;
        row.candidate = candidate;
        const QString name = candidate.profile.name.trimmed();
        if (candidate.problem.isEmpty()) {
            row.candidate.problem = profileProblem(candidate.profile, ProfileCheck::Save);
            // Such a row keeps its problem text but still goes through the name check below, so it
            // has its final action ready once a user is given.
            row.takesUser = !row.candidate.problem.isEmpty() && lacksOnlyUser(candidate.profile);
            row.readDomain = candidate.profile.domain;
        }
        if (!row.candidate.problem.isEmpty() && !row.takesUser) {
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
    // For a name that exists, being checked and being stored as a copy are the same choice; both
    // setters keep the two flags equal.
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

bool ImportPreview::needsUser(int index) const
{
    const ImportRow &row = m_rows.at(index);
    // takesUser stays set after a user is given, so the user can still be changed or blanked
    // later.
    return row.takesUser && row.candidate.profile.username.trimmed().isEmpty();
}

int ImportPreview::needsUserCount() const
{
    int count = 0;
    for (int i = 0; i < rowCount(); ++i)
        count += needsUser(i) ? 1 : 0;
    return count;
}

QString ImportPreview::setUser(int index, const QString &user)
{
    ImportRow &row = m_rows[index];
    if (!row.takesUser)
        return {};
    // The work is done on a copy, so that a refused user leaves the row as it was.
    Profile changed = row.candidate.profile;
    // Starts from the domain that was read, so that one given with an earlier user does not stick
    // to the next.
    changed.domain = row.readDomain;
    RdpFileParser::applyUser(&changed, user.trimmed());
    if (const QString problem = rdpUserProblem(changed.username, changed.domain);
        !problem.isEmpty())
        return problem;
    // The checks of the profile dialog; a blank user only says the row needs one again.
    const QString problem = profileProblem(changed, ProfileCheck::Save);
    if (!problem.isEmpty() && !changed.username.trimmed().isEmpty())
        return problem;
    row.candidate.profile = changed;
    // Empty once the user is accepted; for a blank user it again holds the reason the row is left
    // out.
    row.candidate.problem = problem;
    return {};
}

QString ImportPreview::actionText(int index) const
{
    const ImportRow &row = m_rows.at(index);
    if (needsUser(index))
        return QStringLiteral("Needs a user");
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
    if (!row.checked || needsUser(index))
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
    int count = 0;
    // A row without its user counts as Skip whatever its action, so each row falls under exactly
    // one action.
    for (int i = 0; i < rowCount(); ++i)
        count += (needsUser(i) ? ImportAction::Skip : m_rows.at(i).action) == action ? 1 : 0;
    return count;
}

ImportBatchWriter ImportPreview::writer() const
{
    // The function reads the rows through this when the writer asks, and may be asked for the same
    // index again after a lock.
    return ImportBatchWriter(m_folders, rowCount(), [this](qsizetype index) {
        const ImportRow &row = m_rows.at(index);
        ImportEntry entry;
        entry.label = displayName(row.candidate.profile.name);
        // The preview said "Skip" for these, or asked for a user that was not given; the report
        // says why, as it would without the preview, and keeps "Failed" for what the store
        // refused.
        if (row.action == ImportAction::Skip || (row.checked && needsUser(int(index)))) {
            entry.kind = ImportEntry::Kind::LeaveOut;
            entry.reason = row.candidate.problem;
            return entry;
        }
        // An unchecked row that also lacks its user ends up here, and is reported as "name exists"
        // or "not chosen" instead of for the missing user.
        const QString name = nameToStore(int(index));
        if (name.isEmpty()) {
            entry.kind = ImportEntry::Kind::LeaveOut;
            entry.reason = row.action == ImportAction::NameExists ? QStringLiteral("name exists")
                                                                  : QStringLiteral("not chosen");
            return entry;
        }
        entry.kind = ImportEntry::Kind::Write;
        entry.profile = row.candidate.profile;
        entry.profile.id = -1;
        entry.profile.name = name;
        // From here on the report uses the name to be stored, which for a copy is the numbered
        // one.
        entry.label = displayName(name);
        return entry;
    });
}

ImportOutcome ImportPreview::outcomeOf(const ImportWriteResult &written) const
{
    ImportOutcome outcome;
    outcome.applied = true;
    outcome.created = written.created;
    outcome.failures = written.failures;
    outcome.leftOut = written.leftOut;
    // The outcome has no flag of its own for a lock, so giving up counts as cancelled; the summary
    // still names the lock.
    outcome.cancelled = written.cancelled || written.lockedOut;
    outcome.summary = written.summary(m_total, m_sourceName);
    return outcome;
}

ImportOutcome ImportPreview::apply(ProfileStore &store, const Progress &progress) const
{
    ImportBatchWriter batches = writer();
    // No lock answer is set here, so apply() gives up at the first lock the store reports.
    batches.setProgress(progress);
    return outcomeOf(batches.run(store));
}
