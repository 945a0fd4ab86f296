#pragma once

#include <QString>

#include <functional>

class ProfileStore;

struct ProfileExportResult
{
    bool ok = false;
    QString message;
};

// Writes every stored folder and profile to one JSON export file. The file is replaced only by
// a complete export: a store that cannot list, or a write that falls short, leaves it as it was.
// A store whose export the import would refuse, in whole or in part, is not exported at all.
class ProfileExporter
{
public:
    // Told how many profiles are written; answering false cancels the export.
    using Progress = std::function<bool(qsizetype done, qsizetype total)>;

    explicit ProfileExporter(ProfileStore &store);

    void setProgress(Progress progress) { m_progress = std::move(progress); }
    [[nodiscard]] ProfileExportResult exportFile(const QString &path);

private:
    ProfileStore &m_store;
    Progress m_progress;
};
