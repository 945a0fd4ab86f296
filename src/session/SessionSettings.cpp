/*
 * Copies the session preferences between their struct and the settings store, one key per field.
 * Loading falls back to the struct's own initial values, so a default is changed there and not
 * here.
 */
#include "SessionSettings.h"

#include <QSettings>

namespace {

// These strings name values already stored for users: under a renamed key the old value is no
// longer found and the default returns.
const QString themeKey = QStringLiteral("session/defaultTerminalTheme");
const QString eventsPanelKey = QStringLiteral("session/eventsPanelExpanded");
const QString fontSizeKey = QStringLiteral("session/terminalFontPointSize");
const QString autoReconnectRdpKey = QStringLiteral("session/autoReconnectRdp");
const QString autoReconnectSshKey = QStringLiteral("session/autoReconnectSsh");
const QString rdpConnectTimeoutKey = QStringLiteral("session/rdpConnectTimeoutSeconds");
const QString logSessionsKey = QStringLiteral("session/logSessions");
const QString rawLogsKey = QStringLiteral("session/rawSessionLogs");
const QString logFolderKey = QStringLiteral("session/sessionLogFolder");

} // namespace

SessionPreferences SessionSettings::load()
{
    const SessionPreferences defaults;
    SessionPreferences preferences;
    QSettings settings;
    // A stored theme of nothing but spaces counts as missing, so the result always names a theme
    // unless the default itself is empty.
    const QString theme
            = settings.value(themeKey, defaults.defaultTerminalTheme).toString().trimmed();
    preferences.defaultTerminalTheme = theme.isEmpty() ? defaults.defaultTerminalTheme : theme;
    preferences.eventsPanelExpanded
            = settings.value(eventsPanelKey, defaults.eventsPanelExpanded).toBool();
    preferences.terminalFontPointSize
            = settings.value(fontSizeKey, defaults.terminalFontPointSize).toInt();
    preferences.autoReconnectRdp
            = settings.value(autoReconnectRdpKey, defaults.autoReconnectRdp).toBool();
    preferences.autoReconnectSsh
            = settings.value(autoReconnectSshKey, defaults.autoReconnectSsh).toBool();
    // Keeps the wait between one second and one hour. Text that is no number reads as 0 and so
    // becomes 1; 5000 becomes 3600.
    preferences.rdpConnectTimeoutSeconds = qBound(
            1, settings.value(rdpConnectTimeoutKey, defaults.rdpConnectTimeoutSeconds).toInt(),
            3600);
    preferences.logSessions = settings.value(logSessionsKey, defaults.logSessions).toBool();
    preferences.rawSessionLogs = settings.value(rawLogsKey, defaults.rawSessionLogs).toBool();
    // Without a stored value this is empty, which SessionLogger takes as its default folder.
    preferences.sessionLogFolder = settings.value(logFolderKey).toString();
    return preferences;
}

void SessionSettings::save(const SessionPreferences &preferences)
{
    // Only the keys below are written; the values stored under the other keys stay as they are.
    QSettings settings;
    settings.setValue(themeKey, preferences.defaultTerminalTheme);
    settings.setValue(eventsPanelKey, preferences.eventsPanelExpanded);
    settings.setValue(fontSizeKey, preferences.terminalFontPointSize);
    settings.setValue(logSessionsKey, preferences.logSessions);
    settings.setValue(rawLogsKey, preferences.rawSessionLogs);
    settings.setValue(logFolderKey, preferences.sessionLogFolder);
}
