#include "TerminalTheme.h"

namespace TerminalTheme {

ThemeInfo defaultTheme()
{
    ThemeInfo theme;
    theme.name = QStringLiteral("Default");
    theme.foreground = QColor(0xfc, 0xfc, 0xfc);
    theme.background = QColor(0x23, 0x26, 0x27);
    for (int i = 0; i < 16; ++i)
        theme.palette.append(Qt::gray);
    return theme;
}

ThemeInfo loadKonsoleTheme(const QString &)
{
    return defaultTheme();
}

bool parseKonsoleTheme(const QString &, ThemeInfo *, QString *)
{
    return false;
}

QColor indexedColor(const ThemeInfo &, int)
{
    return {};
}

} // namespace TerminalTheme
