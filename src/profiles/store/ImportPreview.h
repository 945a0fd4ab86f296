#pragma once

#include "ImportBatchWriter.h"
#include "ImportCandidate.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>

class ProfileStore;

enum class ImportAction { Create, Skip, NameExists };

struct ImportRow
{
    ImportCandidate candidate;
    ImportAction action = ImportAction::Create;
    // Whether the user wants the entry; a row that must be skipped is never checked.
    bool checked = false;
    // For a name that exists: store under copyName instead of skipping.
    bool importAsCopy = false;
    QString copyName;
    // The entry lacks only its user name, which the user may give here; until then it is left
    // out for candidate.problem.
    bool takesUser = false;
    // The domain the entry came with, for a user given without one.
    QString readDomain;
};

struct ImportOutcome
{
    int created = 0;
    QString summary;
    // One line per entry that was wanted or had to be skipped but was not stored.
    QStringList failures;
    // One line per entry the user left out or whose name exists.
    QStringList leftOut;
    bool applied = false;
    bool cancelled = false;
};

// What an import would do, row by row, decided against the names already stored; nothing is
// written until apply(). Existing profiles are never touched: a name that exists is skipped or
// stored as a numbered copy.
class ImportPreview
{
public:
    // total counts every entry of the source, also those that gave no candidate.
    ImportPreview(const QList<ImportCandidate> &candidates, const QSet<QString> &existingNames,
                  int total, const QString &sourceName);

    void setFolders(const QStringList &folders) { m_folders = folders; }

    int rowCount() const { return int(m_rows.size()); }
    // A row that still needs a user counts as skipped.
    int countOf(ImportAction action) const;
    const ImportRow &row(int index) const { return m_rows.at(index); }
    void setChecked(int index, bool checked);
    void setImportAsCopy(int index, bool asCopy);

    // A row that takes a user and has none yet.
    bool needsUser(int index) const;
    int needsUserCount() const;
    // The user for a row that takes one, "DOMAIN\user" as in the files. A blank user puts the
    // row back to needing one; a user the rules refuse changes nothing and gives the reason.
    [[nodiscard]] QString setUser(int index, const QString &user);

    // "Create", "Skip: <reason>", "Name exists" or "Needs a user".
    QString actionText(int index) const;
    // The name the row would be stored under; empty when it would not be stored.
    QString nameToStore(int index) const;
    int wantedCount() const;

    // Told how many rows are done; answering false stops the import, keeping what it stored.
    using Progress = ImportBatchWriter::Progress;

    ImportOutcome apply(ProfileStore &store, const Progress &progress = {}) const;
    // The writes apply() makes, for running them elsewhere; valid while the preview lives and
    // stays unchanged.
    ImportBatchWriter writer() const;
    ImportOutcome outcomeOf(const ImportWriteResult &written) const;

    // The name as it may be shown: control characters would break a table cell or a message.
    static QString displayName(const QString &name);
    // "name (2)", "name (3)" ... : the first not in taken.
    static QString copyNameFor(const QString &name, const QSet<QString> &taken);

private:
    QList<ImportRow> m_rows;
    QStringList m_folders;
    int m_total = 0;
    QString m_sourceName;
};
