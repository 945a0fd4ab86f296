#pragma once

#include <QString>

// Which FreeRDP the program runs on: the shared library loaded now, which a system update can
// change without a rebuild, and the one it was built against.
namespace RdpLibraryVersion {

QString runtime();
QString built();
// "FreeRDP Version: 3.15.0", naming the build's version too when the two differ.
QString line();

} // namespace RdpLibraryVersion
