#pragma once

#include <QString>

// Paths in profiles are kept as the user typed them, "~/.ssh/id_ed25519" included, so that a
// profile shared by a team names each member's own file. They are expanded for the user who
// connects, at the moment of connecting.
namespace HomePath {

// "~" and "~/…" in the given home; any other path unchanged.
[[nodiscard]] QString expand(const QString &path, const QString &home);
// In the current user's home.
[[nodiscard]] QString expand(const QString &path);
// A path inside home as "~/…", so that it travels; any other path unchanged.
[[nodiscard]] QString abbreviate(const QString &path, const QString &home);
[[nodiscard]] QString abbreviate(const QString &path);

} // namespace HomePath
