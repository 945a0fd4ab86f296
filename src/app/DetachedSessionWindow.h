#pragma once

#include "SessionTabsArea.h"

#include <QMainWindow>

class QMenu;
class SessionTab;
class TabDisplayNames;

// A window of its own for sessions moved out of another Kestrune window, with tabs and splits
// of its own. Sessions go on as they were: their widgets are only moved, never rebuilt. The
// window closes when its last session leaves; closing it ends its sessions, asking first while
// any is live.
class DetachedSessionWindow : public QMainWindow
{
    Q_OBJECT

public:
    DetachedSessionWindow(TabDisplayNames *names, SessionTabsArea::MenuFiller fillMenu,
                          QWidget *parent);

    SessionTabsArea *area() const { return m_area; }
    // The current session; null once the last one has left.
    SessionTab *tab() const;
    QList<SessionTab *> sessionTabs() const;
    // A menu of the window's own, for the entries every window shares.
    QMenu *workspaceMenu() const { return m_workspaceMenu; }

Q_SIGNALS:
    void moveBackRequested(SessionTab *tab);

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void updateTitle();
    void updateSessionMenu();
    void closeWhenEmpty();

    SessionTabsArea *m_area;
    TabDisplayNames *m_names;
    QMenu *m_sessionMenu;
    QMenu *m_workspaceMenu;
    bool m_closing = false;
};
