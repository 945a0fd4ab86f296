#pragma once

#include <QByteArray>
#include <QString>

struct SessionLayout;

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
    // "Reopen my sessions at start": the sessions open at the last quit, kept for the profile
    // store they came from, since another store's ids name other profiles.
    static bool reopenSessions();
    static void setReopenSessions(bool reopen);
    static SessionLayout openSessions(const QString &storeIdentity);
    static void setOpenSessions(const SessionLayout &layout, const QString &storeIdentity);
};
