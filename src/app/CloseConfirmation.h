#pragma once

#include <QString>

class QWidget;

// Asks before live sessions are ended by closing their tab or quitting. Each question has a
// "Don't ask again" box; once it is ticked and the answer was yes, that question is not asked
// again.
namespace CloseConfirmation {

// True when the tab may close.
bool confirmCloseSession(QWidget *parent, const QString &tabName);
// True when a window of sessions, or a split's tab, may close with liveSessions of them still
// open; the title names which.
bool confirmCloseSessions(QWidget *parent, const QString &title, int liveSessions);
// True when the window may close with liveSessions sessions still open.
bool confirmQuit(QWidget *parent, int liveSessions);

} // namespace CloseConfirmation
