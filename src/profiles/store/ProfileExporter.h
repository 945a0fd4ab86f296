#pragma once

#include <QString>

class ProfileRepository;

struct ProfileExportResult
{
    bool ok = false;
    QString message;
};

// Writes every stored folder and profile to one JSON export file.
class ProfileExporter
{
public:
    explicit ProfileExporter(ProfileRepository &repository);

    ProfileExportResult exportFile(const QString &path);

private:
    ProfileRepository &m_repository;
};
