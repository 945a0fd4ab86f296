/*
 * Keeps pinned tabs in front and closes other tabs on a middle click. Presses on a pinned tab
 * never reach QTabBar's dragging, and moves of other tabs are put right afterwards.
 */
#include "SessionTabBar.h"

#include <QMouseEvent>

SessionTabBar::SessionTabBar(QWidget *parent)
    : QTabBar(parent)
{
    setMovable(true);
    // Queued: a move arrives from inside the bar's own drag handling.
    connect(this, &QTabBar::tabMoved, this, &SessionTabBar::keepPinnedTabsFirst,
            Qt::QueuedConnection);
}

bool SessionTabBar::isPinned(int index) const
{
    // Without the tabsClosable check, a bar that shows no close buttons at all would have every
    // tab pinned.
    return index >= 0 && index < count() && tabsClosable() && !tabButton(index, RightSide)
            && !tabButton(index, LeftSide);
}

// With pinned P and Q, the order A P B Q becomes P A B Q and then P Q A B. Each moveTab emits
// tabMoved and queues another pass, which finds nothing to move and so ends the chain.
void SessionTabBar::keepPinnedTabsFirst()
{
    int front = 0;
    for (int i = 0; i < count(); ++i) {
        if (!isPinned(i))
            continue;
        if (i != front)
            moveTab(i, front);
        ++front;
    }
}

void SessionTabBar::mousePressEvent(QMouseEvent *event)
{
    const int index = tabAt(event->position().toPoint());
    if (event->button() == Qt::MiddleButton) {
        m_middlePressedIndex = index;
        event->accept();
        return;
    }
    if (event->button() == Qt::LeftButton && isPinned(index)) {
        // A pinned tab is selected as usual but never dragged.
        setCurrentIndex(index);
        event->accept();
        return;
    }
    QTabBar::mousePressEvent(event);
}

void SessionTabBar::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::MiddleButton) {
        const int index = tabAt(event->position().toPoint());
        const bool sameTab = index >= 0 && index == m_middlePressedIndex;
        m_middlePressedIndex = -1;
        event->accept();
        if (sameTab && tabsClosable() && !isPinned(index))
            Q_EMIT tabCloseRequested(index);
        return;
    }
    QTabBar::mouseReleaseEvent(event);
}
