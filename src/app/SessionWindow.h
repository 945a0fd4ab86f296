#pragma once

#include "Profile.h"
#include "SessionPreferences.h"
#include "SessionState.h"
#include "TabDisplayNames.h"

#include <QMainWindow>

class DetachedSessionWindow;
class ProfilesWindow;
class QAction;
class QMenu;
class QTabWidget;
class SessionTab;
class SessionWorkspace;

// The application's only top-level window: the Profiles tab first, one tab per session after it.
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
    // Connecting or connected: closing such a tab ends a session the user may still want.
    int liveSessionCount() const;
    // A session tab goes to a window of its own and back, its session going on.
    void moveToNewWindow(SessionTab *tab);
    void moveToMainWindow(SessionTab *tab);
    QList<DetachedSessionWindow *> detachedWindows() const;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void buildMenus();
    void restoreWindowGeometry();
    void updateStoreActions();
    int indexOfTab(const SessionTab *tab) const;
    QString tabLabel(const SessionTab *tab, const QString &title) const;
    void fillSessionMenu(QMenu *menu, SessionTab *tab);
    void updateSessionMenu();
    void fillRecentMenu();
    void updateWindowTitle();
    // New tabs open their event log only when the user chose so; the tab follows at once.
    void setEventsPanelAlwaysOpen(bool open, SessionTab *tab);

    QTabWidget *m_tabWidget = nullptr;
    ProfilesWindow *m_profilesTab = nullptr;
    // Disabled, as the Profiles tab's own controls, while the store cannot be opened.
    // The File menu's writes to the profile store, off while it may only be read.
    QList<QAction *> m_storeActions;
    QMenu *m_recentMenu = nullptr;
    QMenu *m_sessionMenu = nullptr;
    SessionWorkspace *m_workspace = nullptr;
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
