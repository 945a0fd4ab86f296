#pragma once

#include <QString>

// Stored words such as "SSH" or "Password" match in any letter case, as a user may have typed
// them into an import file.
inline bool sameText(const QString &a, const char *b)
{
    return a.compare(QLatin1String(b), Qt::CaseInsensitive) == 0;
}
