#pragma once

#include <QObject>

class QTabWidget;
class SessionTab;

// The keys that belong to the application in every tab, a session's terminal or remote desktop
// included: switching, picking and closing tabs. They live on the window, so that they work
// wherever the keyboard is in it; the widgets of a session leave them alone.
class TabShortcuts : public QObject
{
    Q_OBJECT

public:
    TabShortcuts(QTabWidget *tabs, QWidget *window);

    // The font size keys of a session tab with a terminal surface, active while the keyboard is
    // in that tab. A remote desktop keeps them: they mean something there too.
    static void addSessionTabKeys(SessionTab *tab);

Q_SIGNALS:
    void closeCurrentTabRequested();

private:
    void step(int delta);

    QTabWidget *m_tabs;
};
