#pragma once

#include <QString>

// Profiles, settings and exports name hosts and users of the whole estate: they are kept for the
// user alone, as ssh keeps its own files.
namespace PrivateFiles {

// Creates the folder and any missing parents with mode 0700; existing folders stay as they are.
[[nodiscard]] bool makeDirectory(const QString &path);

// As makeDirectory(), and an existing folder of that path loses group and other access; its
// parents stay as they are. For the program's own folders.
[[nodiscard]] bool makePrivateDirectory(const QString &path);

// Creates an empty file with mode 0600 when none exists, else takes group and other access away
// from it. Anything but a regular file is left alone and reported as a failure.
[[nodiscard]] bool restrictFile(const QString &path);

// As restrictFile() for a file that exists; no file is created.
[[nodiscard]] bool restrictExistingFile(const QString &path);

} // namespace PrivateFiles
