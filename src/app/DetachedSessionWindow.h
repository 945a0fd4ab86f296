#pragma once

#include <QMainWindow>

#include <functional>

class QMenu;
class SessionTab;

// A window of its own for one session moved out of the main window's tabs. The session goes on
// as it was: the tab widget is only moved, never rebuilt. Closing the window ends the session,
// asking first while it is live, as closing its tab would.
class DetachedSessionWindow : public QMainWindow
{
    Q_OBJECT

public:
    using MenuFiller = std::function<void(QMenu *menu, SessionTab *tab)>;

    DetachedSessionWindow(SessionTab *tab, const QString &name, MenuFiller fillMenu,
                          QWidget *parent);

    SessionTab *tab() const { return m_tab; }
    // Gives the tab back to be placed elsewhere; the window then closes without asking.
    SessionTab *takeTab();

Q_SIGNALS:
    void moveBackRequested(SessionTab *tab);
    // Before the tab is deleted with its session ended.
    void sessionClosing(SessionTab *tab);

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void updateTitle(const QString &tabTitle);

    SessionTab *m_tab;
    QString m_name;
};
