#include "PrivateFiles.h"

#include "ProfilesLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace PrivateFiles {

bool makeDirectory(const QString &path)
{
    const QFileInfo info(path);
    if (info.isDir())
        return true;
    const QString absolute = info.absoluteFilePath();
    const QString parent = QFileInfo(absolute).path();
    // mkdir makes one level only, so missing parents come first: for /home/u/a/b with only /home/u
    // present, a is made, then b. The root is its own parent, which ends the recursion.
    if (parent != absolute && !makeDirectory(parent))
        return false;
    if (QDir().mkdir(absolute, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
        return true;
    // Another process may have made it meanwhile.
    if (QFileInfo(absolute).isDir())
        return true;
    qCWarning(lcProfiles) << "Cannot create folder" << absolute;
    return false;
}

namespace {

const QFile::Permissions othersAccess = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup
        | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;

// Takes group and other access away; the owner keeps what it had.
bool takeAwayOthersAccess(const QString &path)
{
    const QFile::Permissions permissions = QFile::permissions(path);
    if (!(permissions & othersAccess))
        return true;
    // Qt reports the owner's bits twice, as owner and as user; only the owner's are set.
    const QFile::Permissions kept
            = permissions & (QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    if (QFile::setPermissions(path, kept)) {
        qCInfo(lcProfiles) << "Took group and other access away from" << path;
        return true;
    }
    qCWarning(lcProfiles) << "Cannot restrict access to" << path;
    return false;
}

} // namespace

bool makePrivateDirectory(const QString &path)
{
    return makeDirectory(path) && takeAwayOthersAccess(path);
}

bool restrictExistingFile(const QString &path)
{
    return !QFileInfo::exists(path) || restrictFile(path);
}

bool restrictFile(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists()) {
        QFile file(path);
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly,
                      QFile::ReadOwner | QFile::WriteOwner))
            return true;
        // Lost a race with another creator: tighten what it made.
        if (!QFileInfo::exists(path)) {
            qCWarning(lcProfiles) << "Cannot create" << path << file.errorString();
            return false;
        }
    }
    if (!QFileInfo(path).isFile()) {
        qCWarning(lcProfiles) << path << "is not a regular file";
        return false;
    }
    return takeAwayOthersAccess(path);
}

} // namespace PrivateFiles
