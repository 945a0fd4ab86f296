#pragma once

#include <QString>

// The main window's defaults for new session tabs, persisted in the settings store.
struct SessionPreferences
{
    QString defaultTerminalTheme = QStringLiteral("Dark");
    bool eventsPanelExpanded = false;
    int terminalFontPointSize = 0;
    // How long an RDP connect may wait for the server before it fails.
    int rdpConnectTimeoutSeconds = 30;
};
