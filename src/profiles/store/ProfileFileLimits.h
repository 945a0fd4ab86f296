#pragma once

#include <QtGlobal>

// What one profile export file may hold. The import refuses a file beyond these, and the export
// checks the same limits before it writes, so that an export made here always imports back.
namespace ProfileFileLimits {

// Room for an export of 300,000 profiles with long tags; the parsed file takes about twice its
// size in memory besides.
constexpr qint64 maxFileBytes = 192 * 1024 * 1024;
constexpr int maxProfiles = 300000;
constexpr int maxFolders = maxProfiles;
constexpr int maxTextLength = 4096;

} // namespace ProfileFileLimits
