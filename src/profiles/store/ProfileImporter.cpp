#include "ProfileImporter.h"

#include "ProfileJson.h"
#include "ProfileRepository.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

namespace {

ProfileImportResult refusal(const QString &message)
{
    return {true, message, false};
}

QString invalidExport(const QString &path, const QString &reason)
{
    return QStringLiteral("%1 is not a valid Kestrune profile export: %2").arg(path, reason);
}

bool hasOverlongText(const Profile &profile)
{
    for (const QString *text :
         {&profile.name, &profile.host, &profile.username, &profile.domain, &profile.folderPath,
          &profile.protocol, &profile.authMode, &profile.privateKeyPath, &profile.knownHostsPolicy,
          &profile.rdpSecurityMode, &profile.rdpPerformanceProfile, &profile.tags}) {
        if (text->size() > ProfileImporter::maxTextLength)
            return true;
    }
    return false;
}

QString shownName(const QString &name)
{
    if (name.size() <= ProfileImporter::maxShownNameLength)
        return name;
    return name.left(ProfileImporter::maxShownNameLength - 3) + QStringLiteral("...");
}

} // namespace

ProfileImporter::ProfileImporter(ProfileRepository &repository)
    : m_repository(repository)
{ }

ProfileImportResult ProfileImporter::importFile(const QString &path)
{
    const QString readFailure = QStringLiteral("Failed to read %1: %2");
    const QFileInfo info(path);
    // Opening a FIFO or a device would block or never end.
    if (info.exists() && !info.isFile())
        return refusal(readFailure.arg(path, QStringLiteral("not a regular file")));

    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return refusal(readFailure.arg(path, file.errorString()));
    const QString tooLarge
            = QStringLiteral("the file is larger than %1 MiB").arg(maxFileBytes / (1024 * 1024));
    if (file.size() > maxFileBytes)
        return refusal(readFailure.arg(path, tooLarge));
    const QByteArray data = file.read(maxFileBytes + 1);
    if (data.size() > maxFileBytes)
        return refusal(readFailure.arg(path, tooLarge));
    if (file.error() != QFileDevice::NoError)
        return refusal(readFailure.arg(path, file.errorString()));
    file.close();

    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(data, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        return refusal(invalidExport(path, parseError.errorString()));

    const QJsonObject root = document.object();
    const QJsonValue profilesValue = root.value(QLatin1String("profiles"));
    if (!profilesValue.isArray())
        return refusal(QStringLiteral("%1 does not contain a profile list.").arg(path));
    const QJsonArray profiles = profilesValue.toArray();
    const QJsonValue foldersValue = root.value(QLatin1String("folders"));
    const QJsonArray folders = foldersValue.isArray() ? foldersValue.toArray() : QJsonArray();
    if (profiles.size() > maxProfiles)
        return refusal(
                invalidExport(path, QStringLiteral("more than %1 profiles").arg(maxProfiles)));
    if (folders.size() > maxFolders)
        return refusal(invalidExport(path, QStringLiteral("more than %1 folders").arg(maxFolders)));

    for (const QJsonValue &folder : folders) {
        const QString folderPath = folder.toString();
        if (folder.isString() && !folderPath.isEmpty() && folderPath.size() <= maxTextLength)
            m_repository.createFolder(folderPath);
    }

    QStringList failures;
    int imported = 0;
    for (const QJsonValue &value : profiles) {
        if (!value.isObject())
            continue;
        const Profile profile = profileFromJson(value.toObject());
        if (profile.name.isEmpty() || profile.host.isEmpty()) {
            failures << QStringLiteral("(unnamed profile): missing name or host");
        } else if (hasOverlongText(profile)) {
            failures << QStringLiteral("%1: %2").arg(
                    shownName(profile.name),
                    QStringLiteral("a text is longer than %1 characters").arg(maxTextLength));
        } else if (m_repository.createProfile(profile)) {
            ++imported;
        } else {
            const QString error = m_repository.lastError();
            failures << QStringLiteral("%1: %2").arg(
                    shownName(profile.name),
                    error.isEmpty() ? QStringLiteral("unknown error") : error);
        }
    }

    QString message = QStringLiteral("Imported %1 of %2 profile(s) from %3.")
                              .arg(imported)
                              .arg(profiles.size())
                              .arg(path);
    if (failures.isEmpty())
        return {false, message, true};

    // A box with thousands of lines would push its OK button off the screen.
    QStringList shown = failures.mid(0, maxShownFailures);
    if (failures.size() > maxShownFailures)
        shown << QStringLiteral("... and %1 more").arg(failures.size() - maxShownFailures);
    message += QStringLiteral("\n\nFailed:\n%1").arg(shown.join(QLatin1Char('\n')));
    return {true, message, true};
}
