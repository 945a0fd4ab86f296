/*
 * Builds the tab widget around its own bar and a menu of open tabs, and takes drags that are over
 * the widget instead of the bar. Such a drag is first judged by its height, then its position is
 * turned into the bar's coordinates, and the bar does the marking and dropping. The bar's mark is
 * cleared whenever the drag goes out of the strip or off the widget.
 */
#include "SessionTabWidget.h"

#include "SessionTabBar.h"

#include <QDropEvent>
#include <QMenu>
#include <QToolButton>

SessionTabWidget::SessionTabWidget(QWidget *parent)
    : QTabWidget(parent)
{
    setTabBar(new SessionTabBar(this));
    setElideMode(Qt::ElideRight);
    setAcceptDrops(true);

    auto *listButton = new QToolButton(this);
    listButton->setObjectName(QStringLiteral("tabListButton"));
    listButton->setToolTip(QStringLiteral("All tabs"));
    listButton->setArrowType(Qt::DownArrow);
    listButton->setAutoRaise(true);
    listButton->setPopupMode(QToolButton::InstantPopup);
    m_tabListMenu = new QMenu(listButton);
    listButton->setMenu(m_tabListMenu);
    connect(m_tabListMenu, &QMenu::aboutToShow, this, &SessionTabWidget::fillTabList);
    setCornerWidget(listButton, Qt::TopRightCorner);
}

void SessionTabWidget::fillTabList()
{
    // Filled anew at each opening, so nothing has to keep the entries in step with the tabs.
    m_tabListMenu->clear();
    for (int i = 0; i < count(); ++i) {
        // Tab texts are already escaped for mnemonics, which a menu entry shares.
        QAction *action = m_tabListMenu->addAction(tabIcon(i), tabText(i));
        action->setCheckable(true);
        action->setChecked(i == currentIndex());
        action->setToolTip(tabToolTip(i));
        // Holds the page, not its index, which may have changed by the time of the click; a page
        // no longer here gives -1.
        connect(action, &QAction::triggered, this, [this, page = widget(i)] {
            const int index = indexOf(page);
            if (index >= 0)
                setCurrentIndex(index);
        });
    }
}

SessionTabBar *SessionTabWidget::sessionTabBar() const
{
    // The cast holds because the constructor installs this type of bar.
    return static_cast<SessionTabBar *>(tabBar());
}

bool SessionTabWidget::inTabStrip(const QPoint &position) const
{
    const QRect bar = tabBar()->geometry();
    // Only the height counts, so the empty stretch beside the last tab belongs to the strip too.
    return position.y() >= bar.top() && position.y() <= bar.bottom();
}

void SessionTabWidget::dragEnterEvent(QDragEnterEvent *event)
{
    if (!sessionTabBar()->acceptsDrop(event->mimeData())) {
        event->ignore();
        return;
    }
    // Accepted everywhere, so that moves over the pages below still arrive to be judged.
    event->setDropAction(Qt::MoveAction);
    event->accept();
}

void SessionTabWidget::dragMoveEvent(QDragMoveEvent *event)
{
    const QPoint position = event->position().toPoint();
    if (!inTabStrip(position) || !sessionTabBar()->acceptsDrop(event->mimeData())) {
        sessionTabBar()->clearDropMark();
        event->ignore();
        return;
    }
    sessionTabBar()->markDropAt(tabBar()->mapFrom(this, position));
    event->setDropAction(Qt::MoveAction);
    event->accept();
}

void SessionTabWidget::dragLeaveEvent(QDragLeaveEvent *event)
{
    sessionTabBar()->clearDropMark();
    QTabWidget::dragLeaveEvent(event);
}

void SessionTabWidget::dropEvent(QDropEvent *event)
{
    const QPoint position = event->position().toPoint();
    if (!inTabStrip(position)
        || !sessionTabBar()->dropPage(event->mimeData(), tabBar()->mapFrom(this, position))) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::MoveAction);
    event->accept();
}
