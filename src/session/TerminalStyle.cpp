/*
 * Supplies the font and colours for terminal surfaces; a theme name is first mapped to a resource
 * path, which the Konsole theme loader then reads.
 */
#include "TerminalStyle.h"

#include <QFontDatabase>

namespace TerminalStyle {

QFont terminalFont(int pointSize)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setStyleHint(QFont::Monospace);
    font.setFixedPitch(true);
    // Kerning and extra letter spacing would shift glyphs off the columns of the character grid.
    font.setKerning(false);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0);
    if (pointSize > 0)
        font.setPointSize(pointSize);
    return font;
}

QString colorSchemeResource(const QString &themeName)
{
    // Matching ignores case and outer spaces, so " light " also selects the light scheme.
    const QString name = themeName.trimmed();
    if (name.compare(QLatin1String("Light"), Qt::CaseInsensitive) == 0)
        return QStringLiteral(":/KodoTermThemes/konsole/BlackOnWhite.colorscheme");
    if (name.compare(QLatin1String("Solarized Dark"), Qt::CaseInsensitive) == 0)
        return QStringLiteral(":/KodoTermThemes/konsole/Solarized.colorscheme");
    return QStringLiteral(":/KodoTermThemes/konsole/Breeze.colorscheme");
}

TerminalTheme::ThemeInfo terminalThemeFor(const QString &themeName)
{
    return TerminalTheme::loadKonsoleTheme(colorSchemeResource(themeName));
}

} // namespace TerminalStyle
