#pragma once

#include "SessionLayout.h"
#include "SessionState.h"

#include <QList>
#include <QObject>
#include <QPoint>

#include <functional>

class QMenu;
class QWidget;
class SessionSplitPage;
class SessionTab;
class SessionTabWidget;
class TabDisplayNames;

// The tabs of one Kestrune window: session tabs and split pages, their labels in state colours,
// closing them with the question for live sessions, splitting and going back to tabs, and the
// drag of a tab out of the bar. The main window and every detached window have one; a session
// moves from one to another as it is, its widgets only reparented.
class SessionTabsArea : public QObject
{
    Q_OBJECT

public:
    using MenuFiller = std::function<void(QMenu *menu, SessionTab *tab)>;

    // The names are shared by every window, so that no two labels read alike anywhere.
    SessionTabsArea(QWidget *window, TabDisplayNames *names, MenuFiller fillMenu);

    SessionTabWidget *tabWidget() const { return m_tabs; }
    QWidget *window() const { return m_window; }

    // Shows the session as a tab at the index (after the last when out of range), made current.
    void addSession(SessionTab *tab, int index = -1);
    // Takes the session out of its tab or pane to be placed elsewhere; a split of one dissolves.
    bool takeSession(SessionTab *tab);
    bool contains(const SessionTab *tab) const;
    // The same for a session or a whole split page, as a tab is dragged or moved.
    void addPage(QWidget *page, int index = -1);
    bool takePage(QWidget *page);
    bool hasPage(const QWidget *page) const;
    // The index of the session's own tab; -1 when it is in a split or elsewhere.
    int indexOfTab(const SessionTab *tab) const;
    // Every session, in tabs and in splits, in the order of the tabs.
    QList<SessionTab *> sessionTabs() const;
    // Sessions with a tab of their own, the ones a split can take.
    QList<SessionTab *> tabbedSessions() const;
    int liveSessionCount() const;
    // The current tab's session, or the split's session the keyboard was in last.
    SessionTab *currentSession() const;

    void splitWith(SessionTab *tab, SessionTab *other, Qt::Orientation orientation);
    void backToTabs(SessionTab *tab);
    // Ends a split's session, asking first while it is live, and closes its pane.
    void closePane(SessionTab *tab);
    // Sessions just opened as tabs go into one split as the node describes; gives its page, or
    // the tab of the one session placed when no split was left.
    QWidget *arrangeSplit(const SessionLayoutNode &node, const QList<SessionTab *> &tabs);
    QList<SessionSplitPage *> splitPages() const;
    SessionSplitPage *splitPageOf(const SessionTab *tab) const;

    void closeSessionTab(int index);
    // Ends every session without asking, for a window whose closing was already confirmed.
    void endAllSessions();
    void showTabContextMenu(const QPoint &position);
    void updateTabStateColour(SessionTab *tab, SessionState state);
    // What the tab's label reads, as text rather than as a label with shortcut marks.
    QString tabTitle(const SessionTab *tab) const;
    QString tabLabel(const SessionTab *tab, const QString &title) const;
    // A tab of this window is being dragged; it may go anywhere once the drag is over.
    bool isDragging() const { return m_dragging; }
    // The session's own entries, as its label's menu has them.
    void fillMenu(QMenu *menu, SessionTab *tab) const { m_fillMenu(menu, tab); }
    // The window's Session menu: the current session's entries after what `lead` adds, rebuilt
    // as it opens so that its checks are the tab's of the moment.
    void fillCurrentSessionMenu(QMenu *menu, const MenuFiller &lead = {}) const;
    // F11 on the window switches the current session's fullscreen.
    void addFullscreenKey();
    // The keys for splitting, unsplitting and moving between panes, on the window.
    void addSplitActions(QMenu *menu);

Q_SIGNALS:
    // A session came, left or closed here.
    void sessionsChanged();
    // A session or split page dragged off the bar and let go away from every tab bar of the
    // program.
    void pageDraggedOut(QWidget *page, QPoint globalPosition);
    // A session or split page of this program dropped on the bar, to go to the index.
    void pageDropped(QWidget *page, int index);
    // A session tab dropped on a pane, to be split in beside that pane's session.
    void sessionDroppedBeside(SessionTab *tab, SessionTab *beside, Qt::Orientation orientation);
    void dragFinished();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void dragTab(int index);
    void watchSession(SessionTab *tab);
    void insertSplitPage(SessionSplitPage *page, int index);
    void closeSplitPage(SessionSplitPage *page);
    // A split of one is no split: its last session gets its tab back where the split was. Gives
    // the index of the split's place.
    int dissolveSplitOfOne(SessionSplitPage *page);
    void endSession(SessionTab *tab);
    void focusCurrentPage();

    QWidget *m_window;
    TabDisplayNames *m_names;
    MenuFiller m_fillMenu;
    SessionTabWidget *m_tabs;
    bool m_dragging = false;
    bool m_dragCancelled = false;
};
