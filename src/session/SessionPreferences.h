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
    // Whether a session that drops by itself is connected again, per protocol.
    bool autoReconnectRdp = true;
    bool autoReconnectSsh = false;
    // Whether sessions write a log unless their profile says otherwise, how, and where; an
    // empty folder is the "logs" folder in the program's data folder.
    bool logSessions = false;
    bool rawSessionLogs = false;
    QString sessionLogFolder;
};
