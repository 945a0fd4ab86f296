#pragma once

#include <QList>
#include <QObject>

class InputBroadcast;
class KodoTerm;
class QAction;
class QLabel;
class QMenu;
class QMainWindow;
class QWidget;
class SessionSplitPage;
class SessionTab;
class SessionWindow;
class UrlOpener;
struct SessionPreferences;

// The "Workspace" menu: input broadcast between the terminals of every window, with the set
// marked on their tabs and in the main window's status bar, and the defaults of session logs.
class SessionWorkspace : public QObject
{
    Q_OBJECT

public:
    SessionWorkspace(SessionWindow *window, SessionPreferences *preferences);
    ~SessionWorkspace() override;

    QMenu *menu() const { return m_menu; }
    InputBroadcast *broadcast() const { return m_broadcast; }
    // A new tab of the window: it joins a broadcast to all terminals and is marked if it logs.
    void addSession(SessionTab *tab);

    void broadcastToAll();
    void broadcastTo(const QList<SessionTab *> &tabs);
    void stopBroadcast();
    // The broadcast entries and their keys in another window's menu too.
    void addBroadcastActions(QMenu *menu, QWidget *window);
    // Sessions came, left or moved between windows: each tab shows its marks where it is now.
    void updateMarks();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

Q_SIGNALS:
    // The log defaults changed; the window keeps them.
    void preferencesChanged();

private:
    QList<SessionTab *> sessions() const;
    QList<SessionTab *> terminalSessions() const;
    void chooseBroadcastTerminals();
    void chooseLogFolder();
    void openLogFolder();
    void updateMenu();
    // The split the keyboard is in, for broadcasting to its panes.
    SessionSplitPage *currentSplit() const;
    QLabel *addBroadcastLabel(QMainWindow *window);

    SessionWindow *m_window;
    SessionPreferences *m_preferences;
    InputBroadcast *m_broadcast;
    UrlOpener *m_opener;
    QMenu *m_menu;
    QAction *m_broadcastAll;
    QAction *m_broadcastSplit;
    QAction *m_stopBroadcast;
    QAction *m_logSessions;
    QAction *m_rawLogs;
    QLabel *m_broadcastLabel;
    // The same mark in the status bars of the detached windows.
    QList<QLabel *> m_extraLabels;
    bool m_toAll = false;
    bool m_marksPending = false;
};
