#pragma once

#include <QString>

// Keywords and stored words such as "Host" or "Password" match in any letter case, as people
// type them into configuration and import files.
inline bool sameText(const QString &a, const char *b)
{
    return a.compare(QLatin1String(b), Qt::CaseInsensitive) == 0;
}
