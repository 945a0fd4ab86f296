#pragma once

#include <QList>
#include <QWidget>
#include <functional>

class QSplitter;
class SessionTab;

// A page of the window's tabs that shows several sessions side by side or one above the other,
// each in a pane with its title and state. The sessions' widgets are only moved here: nothing
// reconnects, and each terminal or remote desktop follows its pane's size.
class SessionSplitPage : public QWidget
{
    Q_OBJECT

public:
    explicit SessionSplitPage(Qt::Orientation orientation, QWidget *parent = nullptr);
    ~SessionSplitPage() override;

    void addSession(SessionTab *tab);
    // Takes the session's widget out of its pane, which closes; the tab is then unparented.
    SessionTab *takeSession(SessionTab *tab);
    QList<SessionTab *> sessions() const;
    bool contains(const SessionTab *tab) const;
    // The pane the keyboard was in last.
    SessionTab *currentSession() const;
    void focusNextPane();
    QString title() const;
    // How a pane names its session; the tab's own title when not set.
    void setTitleSource(std::function<QString(const SessionTab *)> source);
    QString paneTitle(const SessionTab *tab) const;
    void focusSession(SessionTab *tab);

Q_SIGNALS:
    void titleChanged();
    void backToTabsRequested(SessionTab *tab);
    void contextMenuRequested(SessionTab *tab, QPoint globalPosition);

private:
    void noteFocus(QWidget *now);

    QSplitter *m_splitter;
    SessionTab *m_current = nullptr;
    std::function<QString(const SessionTab *)> m_titleSource;
};
