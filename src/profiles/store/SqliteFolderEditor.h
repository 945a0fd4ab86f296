#pragma once

#include <QString>

#include <optional>

// Renames and deletes folders in the SQLite profile file. A folder is a path prefix of profiles
// and of registered folders, so each change rewrites every path under it in one transaction.
class SqliteFolderEditor
{
public:
    explicit SqliteFolderEditor(const QString &connectionName);

    // Paths are canonical; newPath must name no folder that exists yet.
    bool rename(const QString &folderPath, const QString &newPath);
    std::optional<int> countProfilesUnder(const QString &folderPath);
    // What the folder held moves to its parent; how many profiles moved.
    std::optional<int> remove(const QString &folderPath);

    QString lastError() const { return m_lastError; }

private:
    // Rewrites every path at or under `from` to lie at or under `to` (empty is the root).
    bool movePaths(const QString &from, const QString &to);
    bool folderExists(const QString &path);

    QString m_connectionName;
    QString m_lastError;
};
