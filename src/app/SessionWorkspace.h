#pragma once

#include <QList>
#include <QObject>

class InputBroadcast;
class KodoTerm;
class QAction;
class QLabel;
class QMenu;
class QMainWindow;
class QTabWidget;
class QWidget;
class SessionTab;
class UrlOpener;
struct SessionPreferences;

// The window's "Workspace" menu: input broadcast between its terminals, with the set marked on
// the tabs and in the status bar, and the defaults of session logs.
class SessionWorkspace : public QObject
{
    Q_OBJECT

public:
    SessionWorkspace(QMainWindow *window, QTabWidget *tabs, SessionPreferences *preferences);
    ~SessionWorkspace() override;

    QMenu *menu() const { return m_menu; }
    InputBroadcast *broadcast() const { return m_broadcast; }
    // A new tab of the window: it joins a broadcast to all terminals and is marked if it logs.
    void addSession(SessionTab *tab);

    void broadcastToAll();
    void broadcastTo(const QList<SessionTab *> &tabs);
    void stopBroadcast();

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
    void updateMarks();

    QMainWindow *m_window;
    QTabWidget *m_tabs;
    SessionPreferences *m_preferences;
    InputBroadcast *m_broadcast;
    UrlOpener *m_opener;
    QMenu *m_menu;
    QAction *m_broadcastAll;
    QAction *m_stopBroadcast;
    QAction *m_logSessions;
    QAction *m_rawLogs;
    QLabel *m_broadcastLabel;
    bool m_toAll = false;
    bool m_marksPending = false;
};
