#pragma once

#include "Profile.h"
#include "SessionLayout.h"
#include "SessionPreferences.h"
#include "SessionState.h"
#include "TabDisplayNames.h"

#include <QMainWindow>

class DetachedSessionWindow;
class ProfilesWindow;
class SessionSplitPage;
class QAction;
class QMenu;
class QTabWidget;
class SessionTab;
class SessionReopener;
class SessionTabsArea;
class SessionWorkspace;

// The application's main window: the Profiles tab first, one tab per session after it. Sessions
// can move on to windows of their own, which this window keeps and ends with it.
class SessionWindow : public QMainWindow
{
    Q_OBJECT

public:
    SessionWindow();

    QTabWidget *tabWidget() const { return m_tabWidget; }
    ProfilesWindow *profilesTab() const { return m_profilesTab; }
    const SessionPreferences &sessionPreferences() const { return m_preferences; }

    void loadSessionPreferences();
    void saveSessionPreferences();

    void openSession(const Profile &profile);
    // What the tab's label reads, as text rather than as a label with shortcut marks.
    QString tabTitle(const SessionTab *tab) const;
    // For a request from outside: the window comes up from the task bar and to the front.
    void bringToFront();
    void closeSessionTab(int index);
    void showTabContextMenu(const QPoint &position);
    void updateTabStateColour(SessionTab *tab, SessionState state);
    // Connecting or connected, in every window: closing such a tab ends a session the user may
    // still want.
    int liveSessionCount() const;
    // A session goes to a window of its own, to another window and back, its session going on.
    void moveToNewWindow(SessionTab *tab);
    void moveToMainWindow(SessionTab *tab);
    // To the window's tabs at the index (after the last when out of range); the main window when
    // the window is null.
    void moveToWindow(SessionTab *tab, DetachedSessionWindow *window, int index = -1);
    QList<DetachedSessionWindow *> detachedWindows() const;
    // The tabs of the window the session is in, or null.
    SessionTabsArea *areaOf(const SessionTab *tab) const;
    // Every session of every window: this one's first, then each detached window's.
    QList<SessionTab *> allSessionTabs() const;
    SessionWorkspace *workspace() const { return m_workspace; }
    // Sessions shown side by side in one page of the tabs; a session in a split is in no tab.
    void splitWith(SessionTab *tab, SessionTab *other, Qt::Orientation orientation);
    void backToTabs(SessionTab *tab);
    QList<SessionSplitPage *> splitPages() const;
    SessionSplitPage *splitPageOf(const SessionTab *tab) const;
    // The current tab's session, or the split's session the keyboard was in last.
    SessionTab *currentSession() const;
    // Every session of this window, in tabs and in splits; those of detached windows are apart.
    QList<SessionTab *> sessionTabs() const;
    // The tabs and splits of stored profiles in every window, as they would be reopened.
    SessionLayout sessionLayout() const;
    // Sessions just opened as tabs go into one split as the node describes; gives its page.
    QWidget *arrangeSplit(const SessionLayoutNode &node, const QList<SessionTab *> &tabs);

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void buildMenus();
    void restoreWindowGeometry();
    void updateStoreActions();
    void fillSessionMenu(QMenu *menu, SessionTab *tab);
    void addMoveMenu(QMenu *menu, SessionTab *tab, SessionTabsArea *area);
    void updateSessionMenu();
    void fillRecentMenu();
    DetachedSessionWindow *newDetachedWindow();
    // A page is a session tab or a split page, as the tab bars move them.
    SessionTabsArea *areaOfPage(const QWidget *page) const;
    void placeInNewWindow(QWidget *page, const QPoint *position);
    void movePage(QWidget *page, DetachedSessionWindow *window, int index);
    void watchArea(SessionTabsArea *area);
    // Moves the page to the target's tabs at the index; a session goes on into a split beside
    // `beside` when one is named.
    void onPageDropped(QWidget *page, SessionTabsArea *target, int index,
                       SessionTab *beside = nullptr, Qt::Orientation orientation = {});
    void updateWindowTitle();
    // New tabs open their event log only when the user chose so; the tab follows at once.
    void setEventsPanelAlwaysOpen(bool open, SessionTab *tab);

    SessionTabsArea *m_area = nullptr;
    QTabWidget *m_tabWidget = nullptr;
    ProfilesWindow *m_profilesTab = nullptr;
    // Disabled, as the Profiles tab's own controls, while the store cannot be opened.
    // The File menu's writes to the profile store, off while it may only be read.
    QList<QAction *> m_storeActions;
    QMenu *m_recentMenu = nullptr;
    QMenu *m_sessionMenu = nullptr;
    SessionWorkspace *m_workspace = nullptr;
    SessionReopener *m_reopener = nullptr;
    // What the title says while a session tab is shown: the last opened one's name, or that
    // several are open.
    QString m_sessionsTitle;
    QAction *m_exportAction = nullptr;
    QAction *m_copyToTeamAction = nullptr;
    // Their keys are the Profiles tab's: in a session tab the program there gets them.
    QList<QAction *> m_profilesTabActions;
    SessionPreferences m_preferences;
    TabDisplayNames m_tabNames;
};
