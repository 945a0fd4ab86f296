#pragma once

#include <QFrame>

class QLabel;
class SessionSplitPage;
class SessionTab;

// One session of a split page, under a header that reads as its tab label would: the broadcast
// mark, the title in the state's colour and a way back to the tabs.
class SessionPane : public QFrame
{
    Q_OBJECT

public:
    SessionPane(SessionTab *tab, SessionSplitPage *page, QWidget *parent = nullptr);

    // Null once the session has left the pane by other means than release().
    SessionTab *tab() const { return m_tab; }
    void setMarked(bool marked);
    bool isMarked() const;
    // The pane the keyboard is in, or was in last, has its header tinted.
    void setCurrent(bool current);
    bool isCurrent() const { return m_current; }
    // Hands the session back, unparented; the pane is empty then.
    SessionTab *release();

Q_SIGNALS:
    void backToTabsRequested();
    void closeRequested();
    void contextMenuRequested(const QPoint &globalPosition);
    // The session was deleted or moved into another widget behind the page's back.
    void sessionLost();
    // A session tab let go over the pane's right or bottom half, to go there.
    void sessionDropped(SessionTab *dropped, Qt::Orientation orientation);

protected:
    bool event(QEvent *event) override;

private:
    void updateHeader();

    SessionSplitPage *m_page;
    SessionTab *m_tab;
    QWidget *m_header = nullptr;
    QLabel *m_mark = nullptr;
    QLabel *m_title = nullptr;
    bool m_current = false;
};
