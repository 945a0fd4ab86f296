#pragma once

#include <QColor>
#include <QList>
#include <QString>

#include <optional>

namespace TerminalTheme {

struct ThemeInfo
{
    QString name;
    QColor foreground;
    QColor background;
    // 0-7 normal, 8-15 intense.
    QList<QColor> palette;
};

// Light grey on near-black with the classic sixteen colours.
ThemeInfo defaultTheme();

// Reads a ".colorscheme" INI file. A missing or malformed file, or single missing entries,
// fall back to the default theme's colours so the result is always usable.
ThemeInfo loadKonsoleTheme(const QString &path);

// As loadKonsoleTheme, but tells whether the file was read in full and why not.
[[nodiscard]] bool parseKonsoleTheme(const QString &path, ThemeInfo *theme, QString *errorString);

// The colour of a 256-colour palette index under this theme (16-231 cube, 232-255 grey ramp).
QColor indexedColor(const ThemeInfo &theme, int index);

} // namespace TerminalTheme
