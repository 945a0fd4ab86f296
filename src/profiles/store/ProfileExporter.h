#pragma once

#include <QString>

class ProfileStore;

struct ProfileExportResult
{
    bool ok = false;
    QString message;
};

// Writes every stored folder and profile to one JSON export file. The file is replaced only by
// a complete export: a store that cannot list, or a write that falls short, leaves it as it was.
class ProfileExporter
{
public:
    explicit ProfileExporter(ProfileStore &store);

    [[nodiscard]] ProfileExportResult exportFile(const QString &path);

private:
    ProfileStore &m_store;
};
