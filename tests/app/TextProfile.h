#pragma once

#include "Profile.h"

// A session of a protocol without a backend: its tab shows text and connects nowhere, so tests
// of tabs, panes and windows need no server for it.
inline Profile textProfile(const QString &name)
{
    Profile p;
    p.name = name;
    p.host = QStringLiteral("127.0.0.1");
    p.port = 5900;
    p.protocol = QStringLiteral("VNC");
    return p;
}
