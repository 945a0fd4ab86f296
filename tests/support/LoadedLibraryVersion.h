#pragma once

#include <QString>

// The version in the file name of a shared library mapped into this process ("3.15.0" for
// libfreerdp3.so.3.15.0), as the dynamic loader found it; empty when none is mapped.
QString loadedLibraryVersion(const QString &soname);
