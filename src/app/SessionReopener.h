#pragma once

#include "SessionLayout.h"

#include <QObject>

class SessionWindow;

// "Reopen my sessions at start": at the quit the window's tabs and splits of stored profiles
// are kept, and at the next start, once the profile store is open, they open and connect again.
// Passwords are never kept, so they are asked again.
class SessionReopener : public QObject
{
    Q_OBJECT

public:
    explicit SessionReopener(SessionWindow *window);

    static SessionLayout layoutOf(const SessionWindow &window);
    // At the quit, after the user agreed to end the sessions.
    void keep();

private:
    void reopenOnce();
    void reopen(const SessionLayout &layout);

    SessionWindow *m_window;
    bool m_tried = false;
};
