#pragma once

#include "TerminalTheme.h"

#include <QFont>
#include <QString>

// Font and colour schemes shared by every terminal surface of a session tab.
namespace TerminalStyle {

// The system's fixed-width font set up for a character grid; pointSize 0 keeps its default size.
QFont terminalFont(int pointSize);

// The colour-scheme resource for a theme name; unknown names get the dark scheme.
QString colorSchemeResource(const QString &themeName);

TerminalTheme::ThemeInfo terminalThemeFor(const QString &themeName);

} // namespace TerminalStyle
