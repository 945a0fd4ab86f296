/*
 * Copies one store into another by exporting to a temporary file and importing that file.
 * preview() only reads both stores and words the question; run() reads the local store afresh, so
 * its result can differ from the preview if either store changed in between.
 */
#include "LocalProfileCopy.h"

#include "ProfileExporter.h"
#include "ProfileStore.h"

#include <QSet>
#include <QTemporaryDir>

LocalProfileCopy::LocalProfileCopy(ProfileStore &local, ProfileStore &team)
    : m_local(local)
    , m_team(team)
{ }

QString LocalProfileCopy::preview()
{
    const QList<Profile> local = m_local.listProfiles(QString(), ProfileSortOrder::Name);
    const QStringList folders = m_local.listFolders();
    QSet<QString> teamNames;
    for (const Profile &profile : m_team.listProfiles(QString(), ProfileSortOrder::Name))
        teamNames.insert(profile.name);
    int taken = 0;
    for (const Profile &profile : local) {
        // Only the local name is trimmed, and the comparison is case-sensitive: " web " counts as
        // taken by "web", but not by "Web".
        if (teamNames.contains(profile.name.trimmed()))
            ++taken;
    }
    QString text = QStringLiteral("Copy %1 profile(s) and %2 folder(s) from the local database to "
                                  "the team database?")
                           .arg(local.size())
                           .arg(folders.size());
    if (taken > 0)
        text += QStringLiteral("\n\n%1 profile name(s) are already used in the team database; "
                               "those profiles are not copied and are listed in the report.")
                        .arg(taken);
    text += QStringLiteral("\n\nThe local database stays as it is.");
    return text;
}

ProfileImportResult LocalProfileCopy::run()
{
    // The export file is the import's input, so it is kept where only this user can read it.
    QTemporaryDir directory;
    // The same shape of result as the importer's own refusals, so callers handle both alike.
    if (!directory.isValid())
        return {true, QStringLiteral("Failed to copy profiles: %1").arg(directory.errorString()),
                false};
    const QString path = directory.filePath(QStringLiteral("local-profiles.json"));
    const ProfileExportResult exported = ProfileExporter(m_local).exportFile(path);
    // A failed export ends here, before anything is written to the team store.
    if (!exported.ok)
        return {true, exported.message, false};
    ProfileImportResult result = ProfileImporter(m_team).importFile(path);
    // The importer's messages name the temporary file, which is removed when directory goes out of
    // scope on return.
    result.message.replace(path, QStringLiteral("the local database"));
    return result;
}
