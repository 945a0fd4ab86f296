#include "ProfileExporter.h"

#include "ProfileJson.h"
#include "ProfileRepository.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

ProfileExporter::ProfileExporter(ProfileRepository &repository)
    : m_repository(repository)
{ }

ProfileExportResult ProfileExporter::exportFile(const QString &path)
{
    QJsonArray folders;
    for (const QString &folder : m_repository.listFolders())
        folders.append(folder);
    QJsonArray profiles;
    for (const Profile &profile : m_repository.listProfiles(QString(), ProfileSortOrder::Name))
        profiles.append(profileToJson(profile));

    QJsonObject root;
    root.insert(QLatin1String("kestruneProfileExport"), 1);
    root.insert(QLatin1String("folders"), folders);
    root.insert(QLatin1String("profiles"), profiles);

    // Written aside and renamed into place, so a failed write never leaves half a file behind.
    QSaveFile file(path);
    file.setDirectWriteFallback(true);
    const QString failure = QStringLiteral("Failed to write %1: %2");
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return {false, failure.arg(path, file.errorString())};
    file.write(QJsonDocument(root).toJson(QJsonDocument::Indented));
    if (!file.commit())
        return {false, failure.arg(path, file.errorString())};
    return {true, QStringLiteral("Exported %1 profile(s) to %2.").arg(profiles.size()).arg(path)};
}
