#pragma once

#include <QByteArray>

// The main window's own entries in the per-user settings store, under "window/".
class WindowSettings
{
public:
    static QByteArray geometry();
    static void setGeometry(const QByteArray &geometry);
    // Whether closing a tab with a live session, or quitting with some, asks first.
    static bool confirmCloseSession();
    static void setConfirmCloseSession(bool confirm);
    static bool confirmQuit();
    static void setConfirmQuit(bool confirm);
};
