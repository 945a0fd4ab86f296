/*
 * Exports a whole store to a JSON file in stages that can each stop it: list the folders and
 * profiles, check them against the import limits, build the document in memory, check its size,
 * then write it through QSaveFile. The target path is not touched before the last stage, and the
 * old file is replaced at commit(). Failures come back as a message in the result.
 */
#include "ProfileExporter.h"

#include "ImportPreview.h"
#include "ProfileFileLimits.h"
#include "ProfileImporter.h"
#include "ProfileJson.h"
#include "ProfileStore.h"
#include "ProfilesLog.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <cerrno>
#include <cstring>

namespace {

// Both texts go in through one arg() call, so a "%2" inside the reason is not taken for the path's
// place.
QString storeFailure(const QString &path, const QString &reason)
{
    return QStringLiteral("Failed to export profiles: the profile store cannot be read (%1). "
                          "%2 was not changed.")
            .arg(reason.isEmpty() ? QStringLiteral("unknown error") : reason, path);
}

// The export is refused as a whole for what its import would refuse.
QString limitFailure(const QString &path, const QString &reason)
{
    return QStringLiteral("Failed to export profiles: %1, so the export could not be imported "
                          "back. %2 was not changed.")
            .arg(reason, path);
}

// Why an import would refuse the listing; empty when it would take every profile.
QString limitProblem(const QStringList &folders, const QList<Profile> &profiles)
{
    // The counts come first because they cost nothing, while the text check walks every field of
    // every profile. A store at exactly the limit passes, and the first problem found ends the
    // check.
    if (profiles.size() > ProfileFileLimits::maxProfiles)
        return QStringLiteral("the store holds %1 profiles, more than the %2 an import takes")
                .arg(profiles.size())
                .arg(ProfileFileLimits::maxProfiles);
    if (folders.size() > ProfileFileLimits::maxFolders)
        return QStringLiteral("the store holds %1 folders, more than the %2 an import takes")
                .arg(folders.size())
                .arg(ProfileFileLimits::maxFolders);
    for (const Profile &profile : profiles) {
        if (const QString problem = ProfileImporter::textProblem(profile); !problem.isEmpty())
            return QStringLiteral("in profile '%1', %2")
                    .arg(ImportPreview::displayName(profile.name), problem);
    }
    return {};
}

// QFileDevice's own description of a failed write is often "Unknown error"; errno names it.
QString writeFailureReason(const QSaveFile &file, int error)
{
    // errno was cleared before the failing call, so zero means that no system call named a cause
    // and Qt's text has to do.
    if (error != 0)
        return QString::fromLocal8Bit(std::strerror(error));
    return file.errorString();
}

// How many profiles pass between two reports of progress.
constexpr qsizetype progressStep = 100;

} // namespace

ProfileExporter::ProfileExporter(ProfileStore &store)
    : m_store(store)
{ }

ProfileExportResult ProfileExporter::exportFile(const QString &path)
{
    if (!m_store.initError().isEmpty())
        return {false, storeFailure(path, m_store.initError())};
    const QStringList folderPaths = m_store.listFolders();
    // An empty list is also a valid answer, so only lastError() tells a failed listing from an
    // empty store. Without the check a read failure would replace a good export with an empty one.
    if (!m_store.lastError().isEmpty())
        return {false, storeFailure(path, m_store.lastError())};
    const QList<Profile> storedProfiles = m_store.listProfiles(QString(), ProfileSortOrder::Name);
    if (!m_store.lastError().isEmpty())
        return {false, storeFailure(path, m_store.lastError())};

    if (const QString problem = limitProblem(folderPaths, storedProfiles); !problem.isEmpty())
        return {false, limitFailure(path, problem)};

    QJsonArray folders;
    for (const QString &folder : folderPaths)
        folders.append(folder);
    QJsonArray profiles;
    const QString cancelled = QStringLiteral("Export cancelled. %1 was not changed.").arg(path);
    for (const Profile &profile : storedProfiles) {
        // The array's size is the number done so far. With 250 profiles the callback hears 0, 100
        // and 200 here, and 250 after the commit. Cancelling here leaves nothing to undo, as no
        // file is open yet.
        if (m_progress && profiles.size() % progressStep == 0
            && !m_progress(profiles.size(), storedProfiles.size()))
            return {false, cancelled};
        profiles.append(profileToJson(profile));
    }

    QJsonObject root;
    root.insert(QLatin1String("kestruneProfileExport"), 1);
    root.insert(QLatin1String("folders"), folders);
    root.insert(QLatin1String("profiles"), profiles);
    // The whole text is built before the file is opened, so its real size can be checked first.
    const QByteArray document = QJsonDocument(root).toJson(QJsonDocument::Indented);
    constexpr qint64 mebibyte = 1024 * 1024;
    // The size is rounded up for the message: one byte over 192 MiB shows as 193, where plain
    // division would say 192 and contradict itself.
    if (document.size() > ProfileFileLimits::maxFileBytes)
        return {false,
                limitFailure(path,
                             QStringLiteral("the file would take %1 MiB, more than the %2 "
                                            "MiB an import takes")
                                     .arg((document.size() + mebibyte - 1) / mebibyte)
                                     .arg(ProfileFileLimits::maxFileBytes / mebibyte))};

    // Written aside and renamed into place; no direct-write fallback, which could leave half a
    // file where the old export was.
    const QString failure = QStringLiteral("Failed to write %1: %2");
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {false, failure.arg(path, file.errorString())};
    // Done before the first byte is written, so the contents do not sit in a file with wider
    // access. A failure is logged and the export goes on.
    if (!file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        qCWarning(lcProfiles) << "Cannot restrict access to" << path;
    // Successful calls do not reset errno, so a value left from earlier would otherwise be
    // reported as the reason.
    errno = 0;
    const qint64 written = file.write(document);
    // A short write skips the flush. Flushing here brings out errors such as a full disk while the
    // write can still be cancelled.
    const bool flushed = written == document.size() && file.flush();
    if (!flushed) {
        // Taken before cancelWriting(), whose own system calls could change errno.
        const QString reason = writeFailureReason(file, errno);
        file.cancelWriting();
        return {false, failure.arg(path, reason)};
    }
    errno = 0;
    if (!file.commit())
        return {false, failure.arg(path, writeFailureReason(file, errno))};
    // The answer is ignored because the new file is already in place and there is nothing left to
    // cancel.
    if (m_progress)
        static_cast<void>(m_progress(profiles.size(), profiles.size()));
    return {true, QStringLiteral("Exported %1 profile(s) to %2.").arg(profiles.size()).arg(path)};
}
