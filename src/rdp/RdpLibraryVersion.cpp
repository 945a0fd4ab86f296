/*
 * Reports FreeRDP's version for display. The library loaded at run time is compared with the
 * version compiled in from the headers, and line() names both when they differ or the loaded one
 * is unknown.
 */
#include "RdpLibraryVersion.h"

#include <freerdp/freerdp.h>
#include <freerdp/version.h>

namespace RdpLibraryVersion {

QString runtime()
{
    const char *version = freerdp_get_version_string();
    return version ? QString::fromLatin1(version) : QString();
}

QString built()
{
    return QStringLiteral(FREERDP_VERSION_FULL);
}

QString line()
{
    const QString loaded = runtime();
    if (loaded.isEmpty())
        return QStringLiteral("FreeRDP Version: unknown (built with %1)").arg(built());
    if (loaded == built())
        return QStringLiteral("FreeRDP Version: %1").arg(loaded);
    return QStringLiteral("FreeRDP Version: %1 (built with %2)").arg(loaded, built());
}

} // namespace RdpLibraryVersion
