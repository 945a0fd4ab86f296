/*
 * Searches this process's memory map for a file named soname plus a three-part version.
 */
#include "LoadedLibraryVersion.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

QString loadedLibraryVersion(const QString &soname)
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return QString();
    const QRegularExpression versioned(
            QStringLiteral("^%1\\.(\\d+\\.\\d+\\.\\d+)$").arg(QRegularExpression::escape(soname)));
    for (const QByteArray &line : maps.readAll().split('\n')) {
        // Without a slash, indexOf() gives -1 and mid(-1) keeps the whole line, so the match alone
        // proves no path.
        const QString path = QString::fromLocal8Bit(line.mid(line.indexOf('/')));
        const QRegularExpressionMatch match = versioned.match(QFileInfo(path).fileName());
        if (line.contains('/') && match.hasMatch())
            return match.captured(1);
    }
    return QString();
}
