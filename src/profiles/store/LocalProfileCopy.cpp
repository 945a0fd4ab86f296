/*
 * Copies every folder and profile of one store into another, with a separate text to confirm
 * beforehand. preview() reads both stores and counts name clashes; run() lists the local store
 * again and feeds its profiles one by one to an ImportBatchWriter, which writes to the team store.
 * The two calls share no result, so the counts shown earlier do not bind the copy.
 */
#include "LocalProfileCopy.h"

#include "ImportBatchWriter.h"
#include "ProfileStore.h"

#include <QSet>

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
    const QString source = QStringLiteral("the local database");
    // Reads lastError() when it is called, so it has to be used before the next call on the local
    // store.
    const auto readFailure = [this] {
        return ProfileImportResult {
                true,
                QStringLiteral("Failed to copy profiles: the local database cannot be read (%1).")
                        .arg(m_local.lastError()),
                false};
    };
    const QStringList folders = m_local.listFolders();
    // Checked after each listing, so that a failed read is not taken for an empty store.
    if (!m_local.lastError().isEmpty())
        return readFailure();
    const QList<Profile> profiles = m_local.listProfiles(QString(), ProfileSortOrder::Name);
    if (!m_local.lastError().isEmpty())
        return readFailure();
    // The writer asks for entries by index while it runs, and the callback holds profiles by
    // reference, so the list must outlive run(). Each call changes its own copy.
    ImportBatchWriter writer(folders, profiles.size(), [&profiles](qsizetype index) {
        Profile profile = profiles.at(index);
        // The team database counts its own ids and revisions.
        profile.id = -1;
        profile.revision = 0;
        return ProfileImporter::entryFor(profile);
    });
    writer.setProgress(m_progress);
    return ProfileImportResult::of(writer.run(m_team), profiles.size(), source);
}
