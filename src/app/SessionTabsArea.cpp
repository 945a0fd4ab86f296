/*
 * Keeps a window's sessions in the pages of a tab widget, where a page is one session or a split
 * of several. The tab widget is itself the record of what is open, so lookups walk its pages.
 * Sessions arrive through addSession and addPage, move between tabs and panes, and leave alive
 * through takeSession and takePage or are deleted by endSession. The connections made here are cut
 * on leaving, so that another area can make its own. When a session is taken out of a split that
 * stays open, dissolveSplitOfOne must follow, as it turns a split of one back into a tab.
 */
#include "SessionTabsArea.h"

#include "CloseConfirmation.h"
#include "PlainText.h"
#include "SessionKind.h"
#include "SessionSplitPage.h"
#include "SessionStateColour.h"
#include "SessionTab.h"
#include "SessionTabBar.h"
#include "SessionTabRegistry.h"
#include "SessionTabWidget.h"
#include "TabDisplayNames.h"
#include "VisibleText.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QDrag>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QTimer>

namespace {

// Drawn, not grabbed: while the bar still animates the tab back into place, a grab shows it
// half-way.
QPixmap tabPicture(const QTabBar *bar, int index)
{
    const QSize size = bar->tabRect(index).size();
    const qreal ratio = bar->devicePixelRatioF();
    // Sized in device pixels but painted in logical ones: a tab of 120 by 30 at ratio 2 needs 240
    // by 60 pixels, and the coordinates below stay the same.
    QPixmap pixmap(size * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(bar->palette().color(QPalette::Window));
    QPainter painter(&pixmap);
    painter.setPen(bar->palette().color(QPalette::Mid));
    // An outline is drawn one pixel past the rectangle's width and height, so the size is cut by
    // one to keep the right and bottom edges inside the picture.
    painter.drawRect(QRect(QPoint(0, 0), size - QSize(1, 1)));
    painter.setPen(bar->tabTextColor(index));
    painter.setFont(bar->font());
    const QRect text = QRect(QPoint(0, 0), size).adjusted(8, 0, -8, 0);
    painter.drawText(text, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextShowMnemonic,
                     bar->fontMetrics().elidedText(bar->tabText(index), Qt::ElideRight,
                                                   text.width(), Qt::TextShowMnemonic));
    return pixmap;
}

} // namespace

SessionTabsArea::SessionTabsArea(QWidget *window, TabDisplayNames *names, MenuFiller fillMenu)
    : QObject(window)
    , m_window(window)
    , m_names(names)
    , m_fillMenu(std::move(fillMenu))
    , m_tabs(new SessionTabWidget(window))
{
    m_tabs->setTabsClosable(true);
    connect(m_tabs, &QTabWidget::tabCloseRequested, this, &SessionTabsArea::closeSessionTab);
    SessionTabBar *bar = m_tabs->sessionTabBar();
    bar->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(bar, &QWidget::customContextMenuRequested, this, &SessionTabsArea::showTabContextMenu);
    // Queued: the bar is still inside its mouse handling.
    connect(bar, &SessionTabBar::tabDragRequested, this, &SessionTabsArea::dragTab,
            Qt::QueuedConnection);
    connect(bar, &SessionTabBar::pageDropped, this, &SessionTabsArea::pageDropped);
}

// A negative index appends. The colour is set once by hand, because watchSession only hears of
// later changes.
void SessionTabsArea::addSession(SessionTab *tab, int index)
{
    const int at = m_tabs->insertTab(index < 0 ? m_tabs->count() : index, tab,
                                     tabLabel(tab, tab->tabTitle()));
    updateTabStateColour(tab, tab->state());
    m_tabs->setCurrentIndex(at);
    watchSession(tab);
    Q_EMIT sessionsChanged();
}

// Kept while the session is in this window, in a tab or a pane, for when it has a tab.
void SessionTabsArea::watchSession(SessionTab *tab)
{
    connect(tab, &SessionTab::tabTitleChanged, this, [this, tab](const QString &title) {
        // Looked up at each change, as tabs move about. A session in a pane has no tab of its own
        // and gives -1.
        const int i = indexOfTab(tab);
        if (i >= 0)
            m_tabs->setTabText(i, tabLabel(tab, title));
    });
    connect(tab, &SessionTab::tabStateChanged, this,
            [this, tab](SessionState state) { updateTabStateColour(tab, state); });
}

// Takes in a session or a whole split, such as one that takePage released elsewhere; other widgets
// are ignored. A split's sessions already sit in their panes, so they are watched but get no tabs.
void SessionTabsArea::addPage(QWidget *page, int index)
{
    if (auto *tab = qobject_cast<SessionTab *>(page)) {
        addSession(tab, index);
        return;
    }
    auto *split = qobject_cast<SessionSplitPage *>(page);
    if (!split)
        return;
    for (SessionTab *tab : split->sessions())
        watchSession(tab);
    insertSplitPage(split, index < 0 ? m_tabs->count() : index);
    m_tabs->setCurrentWidget(split);
    if (SessionTab *current = split->currentSession())
        split->focusSession(current);
}

// Releases a page with its sessions still running. Removing a tab does not delete its widget, so
// the caller has to give the page a new home.
bool SessionTabsArea::takePage(QWidget *page)
{
    if (auto *tab = qobject_cast<SessionTab *>(page))
        return takeSession(tab);
    auto *split = qobject_cast<SessionSplitPage *>(page);
    const int index = split ? m_tabs->indexOf(split) : -1;
    if (index < 0)
        return false;
    // Both the page and its sessions carry connections to this area; left in place, they would go
    // on acting here after the page has moved to another window.
    disconnect(split, nullptr, this, nullptr);
    for (SessionTab *tab : split->sessions())
        disconnect(tab, nullptr, this, nullptr);
    m_tabs->removeTab(index);
    Q_EMIT sessionsChanged();
    return true;
}

bool SessionTabsArea::hasPage(const QWidget *page) const
{
    // A session in a split counts as well, though it has a pane and no page of its own.
    if (auto *tab = qobject_cast<const SessionTab *>(page))
        return contains(tab);
    return page && m_tabs->indexOf(const_cast<QWidget *>(page)) >= 0;
}

bool SessionTabsArea::takeSession(SessionTab *tab)
{
    // Out of a split by way of a tab of its own, so that a split of one dissolves as usual.
    if (splitPageOf(tab))
        backToTabs(tab);
    // Looked up only now, since backToTabs may just have made this tab.
    const int index = indexOfTab(tab);
    if (index < 0)
        return false;
    disconnect(tab, nullptr, this, nullptr);
    m_tabs->removeTab(index);
    Q_EMIT sessionsChanged();
    return true;
}

bool SessionTabsArea::contains(const SessionTab *tab) const
{
    return indexOfTab(tab) >= 0 || splitPageOf(tab);
}

int SessionTabsArea::indexOfTab(const SessionTab *tab) const
{
    // Sees the pages themselves and not the panes inside them, so -1 does not mean that the
    // session is absent from the window; contains asks about both.
    for (int i = 0; i < m_tabs->count(); ++i) {
        if (m_tabs->widget(i) == tab)
            return i;
    }
    return -1;
}

QList<SessionTab *> SessionTabsArea::sessionTabs() const
{
    // In tab order, with the sessions of a split standing together at the place of their page.
    QList<SessionTab *> tabs;
    for (int i = 0; i < m_tabs->count(); ++i) {
        QWidget *page = m_tabs->widget(i);
        if (auto *split = qobject_cast<SessionSplitPage *>(page))
            tabs << split->sessions();
        else if (auto *tab = qobject_cast<SessionTab *>(page))
            tabs << tab;
    }
    return tabs;
}

QList<SessionTab *> SessionTabsArea::tabbedSessions() const
{
    QList<SessionTab *> tabs;
    for (int i = 0; i < m_tabs->count(); ++i)
        if (auto *tab = qobject_cast<SessionTab *>(m_tabs->widget(i)))
            tabs << tab;
    return tabs;
}

int SessionTabsArea::liveSessionCount() const
{
    const QList<SessionTab *> tabs = sessionTabs();
    return int(std::count_if(tabs.cbegin(), tabs.cend(),
                             [](const SessionTab *t) { return t->isLive(); }));
}

SessionTab *SessionTabsArea::currentSession() const
{
    QWidget *page = m_tabs->currentWidget();
    if (auto *split = qobject_cast<SessionSplitPage *>(page))
        return split->currentSession();
    return qobject_cast<SessionTab *>(page);
}

QList<SessionSplitPage *> SessionTabsArea::splitPages() const
{
    QList<SessionSplitPage *> pages;
    for (int i = 0; i < m_tabs->count(); ++i)
        if (auto *page = qobject_cast<SessionSplitPage *>(m_tabs->widget(i)))
            pages << page;
    return pages;
}

SessionSplitPage *SessionTabsArea::splitPageOf(const SessionTab *tab) const
{
    for (SessionSplitPage *page : splitPages())
        if (page->contains(tab))
            return page;
    return nullptr;
}

// Here `tab` may have a tab or already be in a split, but `other` must have a tab of its own;
// otherwise nothing changes. With the tabs P, A, B, splitting A with B takes A out at 1, puts the
// new page in at 1, then takes B out at 2 and leaves P and the split.
void SessionTabsArea::splitWith(SessionTab *tab, SessionTab *other, Qt::Orientation orientation)
{
    const int otherIndex = indexOfTab(other);
    if (tab == other || otherIndex < 0)
        return;
    SessionSplitPage *page = splitPageOf(tab);
    if (!page) {
        const int index = indexOfTab(tab);
        if (index < 0)
            return;
        page = new SessionSplitPage(orientation);
        m_tabs->removeTab(index);
        page->addSession(tab);
        insertSplitPage(page, index);
    }
    m_tabs->removeTab(m_tabs->indexOf(other));
    page->splitSession(tab, other, orientation);
    // Set again because the title read when the page was inserted did not yet include `other`.
    m_tabs->setTabText(m_tabs->indexOf(page), PlainText::forMnemonicLabel(page->title()));
    m_tabs->setCurrentWidget(page);
    page->focusSession(tab);
}

void SessionTabsArea::fillCurrentSessionMenu(QMenu *menu, const MenuFiller &lead) const
{
    // Clearing a menu drops its entries but leaves submenus alive as its children, so without this
    // they would pile up with every filling.
    for (QMenu *submenu : menu->findChildren<QMenu *>(Qt::FindDirectChildrenOnly))
        submenu->deleteLater();
    menu->clear();
    SessionTab *current = currentSession();
    if (!current) {
        menu->addAction(tr("No Session in This Tab"))->setEnabled(false);
        return;
    }
    if (lead)
        lead(menu, current);
    m_fillMenu(menu, current);
}

void SessionTabsArea::addFullscreenKey()
{
    // It appears in no menu; belonging to the window is what makes its shortcut work. The session
    // is looked up at the key press, so the key follows the current tab or pane.
    auto *fullscreen = new QAction(m_window);
    fullscreen->setShortcut(QKeySequence(Qt::Key_F11));
    m_window->addAction(fullscreen);
    connect(fullscreen, &QAction::triggered, this, [this] {
        if (SessionTab *current = currentSession())
            current->kind().toggleFullscreen(current);
    });
}

// Gathers those of the given sessions that have tabs here into one split. Sessions already in a
// pane or in another window are passed over.
QWidget *SessionTabsArea::arrangeSplit(const SessionLayoutNode &node,
                                       const QList<SessionTab *> &tabs)
{
    QList<SessionTab *> waiting;
    for (SessionTab *tab : tabs)
        if (indexOfTab(tab) >= 0)
            waiting << tab;
    // One session alone stays where it is and is returned as it stands; with none, value(0) gives
    // null.
    if (waiting.size() < 2)
        return waiting.value(0);
    const int index = indexOfTab(waiting.constFirst());
    for (SessionTab *tab : std::as_const(waiting))
        m_tabs->removeTab(indexOfTab(tab));
    // Copied before the lookup below takes sessions off `waiting`, so that all of them can get
    // their tabs back if no split comes about.
    const QList<SessionTab *> all = waiting;
    SessionSplitPage *page
            = SessionSplitPage::fromLayout(node, [&waiting](qint64 id) -> SessionTab * {
                  for (SessionTab *tab : std::as_const(waiting))
                      if (tab->profile().id == id) {
                          // A session is used up once placed. Two sessions of the profile with id
                          // 5 thus fill two leaves that both name 5, instead of the first being
                          // handed out twice.
                          waiting.removeOne(tab);
                          return tab;
                      }
                  return nullptr;
              });
    // Without a split nothing was moved; with one, what the node found no place for keeps a tab
    // of its own.
    int at = index;
    for (SessionTab *tab : page ? std::as_const(waiting) : all) {
        m_tabs->insertTab(at++, tab, tabLabel(tab, tab->tabTitle()));
        updateTabStateColour(tab, tab->state());
    }
    if (!page)
        return m_tabs->widget(index);
    // Inserted after the leftovers but in front of them: with index 2 and one session left over,
    // that session was put at 2 and moves to 3 as the page takes its place.
    insertSplitPage(page, index);
    return page;
}

void SessionTabsArea::insertSplitPage(SessionSplitPage *page, int index)
{
    // Has to come before title() is read, so that the first label can already use this area's
    // names.
    page->setTitleSource([this](const SessionTab *t) { return tabTitle(t); });
    m_tabs->insertTab(index, page, PlainText::forMnemonicLabel(page->title()));
    connect(page, &SessionSplitPage::titleChanged, this, [this, page] {
        const int i = m_tabs->indexOf(page);
        if (i >= 0)
            m_tabs->setTabText(i, PlainText::forMnemonicLabel(page->title()));
    });
    connect(page, &SessionSplitPage::backToTabsRequested, this, &SessionTabsArea::backToTabs);
    connect(page, &SessionSplitPage::closeRequested, this, &SessionTabsArea::closePane);
    connect(page, &SessionSplitPage::sessionDropped, this,
            [this](SessionTab *beside, SessionTab *dropped, Qt::Orientation orientation) {
                Q_EMIT sessionDroppedBeside(dropped, beside, orientation);
            });
    connect(page, &SessionSplitPage::contextMenuRequested, this,
            [this](SessionTab *t, const QPoint &position) {
                QMenu menu(m_window);
                m_fillMenu(&menu, t);
                menu.exec(position);
            });
    // Speaks for arrangeSplit, for a split given to addPage and for a new split in splitWith, none
    // of which emit it themselves.
    Q_EMIT sessionsChanged();
}

// Returns where the page now stands or, if it held a single session, where that session's new tab
// stands. In the second case the page is deleted, so callers must not touch their pointer
// afterwards and go on with the index.
int SessionTabsArea::dissolveSplitOfOne(SessionSplitPage *page)
{
    int index = m_tabs->indexOf(page);
    if (page->sessions().size() != 1)
        return index;
    // Taken out first, as deleting the page would delete the widgets still inside it.
    SessionTab *last = page->takeSession(page->sessions().constFirst());
    m_tabs->removeTab(index);
    delete page;
    index = m_tabs->insertTab(index, last, tabLabel(last, last->tabTitle()));
    updateTabStateColour(last, last->state());
    return index;
}

void SessionTabsArea::closePane(SessionTab *tab)
{
    SessionSplitPage *page = splitPageOf(tab);
    if (!page
        || (tab->isLive()
            && !CloseConfirmation::confirmCloseSession(m_window, m_names->displayName(tab))))
        return;
    // Nothing is changed before the question is answered, so a refusal leaves the pane as it was.
    page->takeSession(tab);
    endSession(tab);
    const int index = dissolveSplitOfOne(page);
    m_tabs->setCurrentIndex(index);
    // The old page may be gone by now, so what is left is found again by its index: still a split,
    // or the last session in a tab.
    auto *rest = qobject_cast<SessionSplitPage *>(m_tabs->widget(index));
    if (rest && rest->currentSession())
        rest->focusSession(rest->currentSession());
    else
        focusCurrentPage();
    Q_EMIT sessionsChanged();
}

// The session lands just right of what it left. From a split of A, B and C at 2, taking B leaves A
// and C at 2 and puts B at 3; from a split of A and B, A becomes the tab at 2 and B the one at 3.
void SessionTabsArea::backToTabs(SessionTab *tab)
{
    SessionSplitPage *page = splitPageOf(tab);
    if (!page)
        return;
    page->takeSession(tab);
    const int index = dissolveSplitOfOne(page);
    const int tabIndex = m_tabs->insertTab(index + 1, tab, tabLabel(tab, tab->tabTitle()));
    updateTabStateColour(tab, tab->state());
    m_tabs->setCurrentIndex(tabIndex);
}

// Keys for splitting without the mouse: the current session with the next tab's.
void SessionTabsArea::addSplitActions(QMenu *menu)
{
    const auto nextTab = [this]() -> SessionTab * {
        const int count = m_tabs->count();
        // Starts after the current tab and wraps round, passing over splits and pages that are no
        // session. With four tabs and index 2 current, it tries 3, 0 and 1.
        for (int step = 1; step < count; ++step) {
            const int i = (m_tabs->currentIndex() + step) % count;
            if (auto *tab = qobject_cast<SessionTab *>(m_tabs->widget(i)))
                return tab;
        }
        return nullptr;
    };
    const auto addEntry = [this, menu](const QString &text, const QKeySequence &keys, auto act) {
        QAction *action = menu->addAction(text);
        action->setShortcut(keys);
        action->setShortcutContext(Qt::WindowShortcut);
        // Added to the window as well as the menu, so that the shortcut does not depend on where
        // the menu hangs.
        m_window->addAction(action);
        connect(action, &QAction::triggered, this, act);
    };
    menu->addSeparator();
    addEntry(QStringLiteral("Split Right With &Next Tab"),
             QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S), [this, nextTab] {
                 SessionTab *tab = currentSession();
                 SessionTab *other = nextTab();
                 if (tab && other && other != tab)
                     splitWith(tab, other, Qt::Horizontal);
             });
    addEntry(QStringLiteral("Split Down With Next &Tab"),
             QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_D), [this, nextTab] {
                 SessionTab *tab = currentSession();
                 SessionTab *other = nextTab();
                 if (tab && other && other != tab)
                     splitWith(tab, other, Qt::Vertical);
             });
    addEntry(QStringLiteral("Next &Pane"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O), [this] {
        if (auto *page = qobject_cast<SessionSplitPage *>(m_tabs->currentWidget()))
            page->focusNextPane();
    });
    addEntry(QStringLiteral("&Unsplit"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_U), [this] {
        auto *page = qobject_cast<SessionSplitPage *>(m_tabs->currentWidget());
        if (!page)
            return;
        // The list is fetched once, because the page does not outlive the loop. With A, B and C,
        // moving B out dissolves the split and gives C a tab, so the check below skips C and the
        // deleted page is not asked again.
        const QList<SessionTab *> tabs = page->sessions();
        for (SessionTab *tab : tabs)
            if (splitPageOf(tab))
                backToTabs(tab);
    });
}

// The session must be out of its tab or pane by now. Signals are cut first, so that whatever
// disconnecting sets off no longer reaches this area, and the name is removed while the pointer is
// still valid.
void SessionTabsArea::endSession(SessionTab *tab)
{
    disconnect(tab, nullptr, this, nullptr);
    tab->disconnectSession();
    m_names->remove(tab);
    delete tab;
}

void SessionTabsArea::closeSplitPage(SessionSplitPage *page)
{
    const QList<SessionTab *> tabs = page->sessions();
    const auto live = std::count_if(tabs.cbegin(), tabs.cend(),
                                    [](const SessionTab *t) { return t->isLive(); });
    // One question covers all the live sessions, and it comes before any is taken out, so a
    // refusal leaves the split whole.
    if (!CloseConfirmation::confirmCloseSessions(m_window, QStringLiteral("Close Tab"), int(live)))
        return;
    for (SessionTab *tab : tabs) {
        page->takeSession(tab);
        endSession(tab);
    }
    // The page goes even though it is empty by now, so there is no session left to give a tab and
    // no call to dissolveSplitOfOne.
    m_tabs->removeTab(m_tabs->indexOf(page));
    delete page;
    Q_EMIT sessionsChanged();
}

void SessionTabsArea::closeSessionTab(int index)
{
    if (auto *page = qobject_cast<SessionSplitPage *>(m_tabs->widget(index))) {
        closeSplitPage(page);
        return;
    }
    // A page that is no session (the Profiles tab) lives as long as its window.
    auto *tab = qobject_cast<SessionTab *>(m_tabs->widget(index));
    if (!tab)
        return;
    // Only a live session needs the question; one that has ended closes at once.
    if (tab->isLive()
        && !CloseConfirmation::confirmCloseSession(m_window, m_names->displayName(tab)))
        return;
    m_tabs->removeTab(index);
    endSession(tab);
    focusCurrentPage();
    Q_EMIT sessionsChanged();
}

// Asks nothing, unlike the closing of a single tab, so the caller has to settle that beforehand.
// Both loops run over lists made in advance, because the tabs are removed as they go.
void SessionTabsArea::endAllSessions()
{
    for (SessionSplitPage *page : splitPages()) {
        for (SessionTab *tab : page->sessions()) {
            page->takeSession(tab);
            endSession(tab);
        }
        m_tabs->removeTab(m_tabs->indexOf(page));
        delete page;
    }
    for (SessionTab *tab : tabbedSessions()) {
        m_tabs->removeTab(indexOfTab(tab));
        endSession(tab);
    }
    Q_EMIT sessionsChanged();
}

// Prefers the child that last had the focus within the page, and falls back on the page itself.
void SessionTabsArea::focusCurrentPage()
{
    // The keyboard would otherwise be left on the tab bar, away from the next session.
    if (QWidget *page = m_tabs->currentWidget())
        (page->focusWidget() ? page->focusWidget() : page)->setFocus(Qt::OtherFocusReason);
}

// The position is in the bar's coordinates. The tab of a split opens no menu here; its panes ask
// for theirs through contextMenuRequested.
void SessionTabsArea::showTabContextMenu(const QPoint &position)
{
    const int index = m_tabs->tabBar()->tabAt(position);
    auto *tab = index < 0 ? nullptr : qobject_cast<SessionTab *>(m_tabs->widget(index));
    if (!tab)
        return;
    QMenu menu(m_window);
    m_fillMenu(&menu, tab);
    menu.exec(m_tabs->tabBar()->mapToGlobal(position));
}

void SessionTabsArea::updateTabStateColour(SessionTab *tab, SessionState state)
{
    const int index = indexOfTab(tab);
    // Changes are passed over while a session is in a pane, which is why the code that gives it a
    // tab again also sets its colour.
    if (index < 0)
        return;
    m_tabs->tabBar()->setTabTextColor(index, sessionStateColour(state, m_tabs->palette()));
}

QString SessionTabsArea::tabTitle(const SessionTab *tab) const
{
    // Left without mnemonic escaping, since a split page's title is escaped as a whole when it
    // becomes a tab's text; doing both would show one ampersand as two.
    return visibleText(m_names->label(tab, tab->tabTitle()));
}

// The title is passed in so that a title change can use the text its signal brings.
QString SessionTabsArea::tabLabel(const SessionTab *tab, const QString &title) const
{
    return PlainText::forMnemonicLabel(visibleText(m_names->label(tab, title)));
}

void SessionTabsArea::dragTab(int index)
{
    // The index comes by a queued signal; if no page stands there any more, this is null and no
    // drag starts. Pages that are no session, such as the Profiles tab, stay put too.
    QWidget *page = m_tabs->widget(index);
    if (!qobject_cast<SessionTab *>(page) && !qobject_cast<SessionSplitPage *>(page))
        return;
    QTabBar *bar = m_tabs->tabBar();
    auto *drag = new QDrag(bar);
    drag->setMimeData(SessionTabRegistry::mimeData(page));
    drag->setPixmap(tabPicture(bar, index));
    drag->setHotSpot(QPoint(bar->tabRect(index).width() / 2, bar->tabRect(index).height() / 2));
    // The drag runs an event loop of its own, in which the page can close or the window can go;
    // these pointers then turn null.
    const QPointer<QWidget> dragged = page;
    const QPointer<QWidget> window = m_window;
    m_dragging = true;
    m_dragCancelled = false;
    // From inside the drag's own loop, so as to see its keys before the drag eats them.
    QTimer::singleShot(0, this, [this] {
        // If the drag is over before the timer fires, a filter installed now would stay on with no
        // drag to take it off.
        if (m_dragging)
            qApp->installEventFilter(this);
    });
    const Qt::DropAction action = drag->exec(Qt::MoveAction);
    // This area is a child of the window and has gone with it, so no member may be touched after
    // this point.
    if (!window)
        return;
    // Harmless if the filter was not installed, as Qt ignores such a request.
    qApp->removeEventFilter(this);
    m_dragging = false;
    Q_EMIT dragFinished();
    // A drop on a tab bar has moved the tab there; let go anywhere else but over this window,
    // the tab gets a window of its own, unless the drag was given up.
    if (action != Qt::IgnoreAction || !dragged || m_dragCancelled)
        return;
    const QPoint where = QCursor::pos();
    // The frame takes in the title bar and borders, so letting go there also leaves the tab where
    // it is.
    if (m_window->frameGeometry().contains(where))
        return;
    Q_EMIT pageDraggedOut(dragged, where);
}

// Only notes that Escape was pressed and passes the event on, so the drag still gets the key and
// ends itself. The note is needed because a cancelled drag and one let go over nothing both return
// IgnoreAction.
bool SessionTabsArea::eventFilter(QObject *watched, QEvent *event)
{
    if (m_dragging && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape)
        m_dragCancelled = true;
    return QObject::eventFilter(watched, event);
}
