/*
 * Converts between paths written with "~" and full paths by their text alone, without looking at
 * the file system. The forms without a home pass the current user's home to the others.
 */
#include "HomePath.h"

#include <QDir>

namespace HomePath {

QString expand(const QString &path, const QString &home)
{
    if (path == QLatin1String("~"))
        return home;
    if (path.startsWith(QLatin1String("~/")))
        return QDir::cleanPath(home + path.mid(1));
    return path;
}

QString expand(const QString &path)
{
    return expand(path, QDir::homePath());
}

QString abbreviate(const QString &path, const QString &home)
{
    const QString base = QDir::cleanPath(home);
    if (base.isEmpty() || base == QLatin1String("/"))
        return path;
    const QString clean = QDir::cleanPath(path);
    if (clean == base)
        return QStringLiteral("~");
    // The added slash keeps siblings out: with the home /home/u, /home/u/x becomes ~/x, but
    // /home/u2/x stays as it is.
    if (clean.startsWith(base + QLatin1Char('/')))
        return QLatin1Char('~') + clean.mid(base.size());
    return path;
}

QString abbreviate(const QString &path)
{
    return abbreviate(path, QDir::homePath());
}

} // namespace HomePath
