#pragma once

#include <QString>

// The main window's defaults for new session tabs, persisted in the settings store.
struct SessionPreferences
{
    QString defaultTerminalTheme = QStringLiteral("Dark");
    bool eventsPanelExpanded = false;
    int terminalFontPointSize = 0;
};
