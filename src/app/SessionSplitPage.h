#pragma once

#include "SessionLayout.h"

#include <QList>
#include <QPointer>
#include <QWidget>
#include <functional>

class PaneSplitter;
class QSplitter;
class SessionPane;
class SessionTab;

// A page of the window's tabs that shows several sessions side by side and one above the other,
// each in a pane with its title and state; splits nest, so panes can form a grid. The sessions'
// widgets are only moved here: nothing reconnects, and each terminal or remote desktop follows
// its pane's size.
class SessionSplitPage : public QWidget
{
    Q_OBJECT

public:
    explicit SessionSplitPage(Qt::Orientation orientation = Qt::Horizontal,
                              QWidget *parent = nullptr);
    ~SessionSplitPage() override;

    // Places a page's sessions as the node describes, with its shares. Sessions are asked for
    // in the order of the node's leaves; ids sessionFor gives no session for are left out and
    // the splits around them close up. Fewer than two sessions make no split: then nothing is
    // moved and the result is null.
    static SessionSplitPage *fromLayout(const SessionLayoutNode &node,
                                        const std::function<SessionTab *(qint64)> &sessionFor,
                                        QWidget *parent = nullptr);

    // A pane at the end of the outermost split.
    void addSession(SessionTab *tab);
    // A pane for `added` right of or below the pane of `existing`, nesting a split of the other
    // direction where needed; beside the whole page when `existing` is not here.
    void splitSession(SessionTab *existing, SessionTab *added, Qt::Orientation orientation);
    // Takes the session's widget out of its pane, which closes; the tab is then unparented.
    SessionTab *takeSession(SessionTab *tab);
    QList<SessionTab *> sessions() const;
    bool contains(const SessionTab *tab) const;
    // The split page a session's widget is shown in, if any.
    static SessionSplitPage *pageOf(const SessionTab *tab);
    // The splits and panes as they stand, leaves named by idOf; sessions it gives a negative id
    // are left out as if they had been taken out.
    SessionLayoutNode layoutNode(const std::function<qint64(const SessionTab *)> &idOf) const;

    // The pane the keyboard was in last.
    SessionTab *currentSession() const;
    // Row by row, left to right, as the panes are seen.
    void focusNextPane();
    void focusSession(SessionTab *tab);
    QString title() const;
    // How a pane names its session; the tab's own title when not set.
    void setTitleSource(std::function<QString(const SessionTab *)> source);
    QString paneTitle(const SessionTab *tab) const;
    // The broadcast mark in the session's pane header.
    void setSessionMarked(SessionTab *tab, bool marked);
    bool isSessionMarked(const SessionTab *tab) const;

Q_SIGNALS:
    void titleChanged();
    void backToTabsRequested(SessionTab *tab);
    void contextMenuRequested(SessionTab *tab, QPoint globalPosition);

private:
    SessionPane *newPane(SessionTab *tab);
    QList<SessionPane *> panes() const;
    QList<SessionPane *> panesInReadingOrder() const;
    SessionPane *paneOf(const SessionTab *tab) const;
    void removePane(SessionPane *pane);
    void closeUp(QSplitter *splitter);
    void build(const SessionLayoutNode &node, const QList<SessionTab *> &tabs,
               PaneSplitter *splitter);
    void noteFocus(QWidget *now);

    PaneSplitter *m_splitter;
    QPointer<SessionTab> m_current;
    std::function<QString(const SessionTab *)> m_titleSource;
};
