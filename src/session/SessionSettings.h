#pragma once

#include "SessionPreferences.h"

// The defaults for new session tabs in the per-user settings store, under "session/". The RDP
// connect timeout and both reconnect choices are only read: nothing in the program sets them.
class SessionSettings
{
public:
    static SessionPreferences load();
    // Writes what the window lets the user change: theme, events panel, font size and logs.
    static void save(const SessionPreferences &preferences);
};
