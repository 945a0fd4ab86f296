#include "SessionTabBar.h"

#include "SessionTabRegistry.h"

#include <QDropEvent>
#include <QMouseEvent>
#include <QPainter>

namespace {

// How far above or below the bar a tab is pulled before it leaves it rather than moves along it:
// a hand moving a tab sideways wanders a little, a hand taking it out goes well clear.
constexpr int DragOutDistance = 40;

} // namespace

SessionTabBar::SessionTabBar(QWidget *parent)
    : QTabBar(parent)
{
    setMovable(true);
    setAcceptDrops(true);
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
    m_mayDragOut = false;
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
    m_mayDragOut = event->button() == Qt::LeftButton && index >= 0;
    QTabBar::mousePressEvent(event);
}

void SessionTabBar::mouseMoveEvent(QMouseEvent *event)
{
    const int y = event->position().toPoint().y();
    if (m_mayDragOut && (event->buttons() & Qt::LeftButton)
        && (y < -DragOutDistance || y > height() + DragOutDistance)) {
        m_mayDragOut = false;
        // The bar's own move of the tab ends here, or it would go on under the drag.
        QMouseEvent release(QEvent::MouseButtonRelease, event->position(), event->scenePosition(),
                            event->globalPosition(), Qt::LeftButton, Qt::NoButton,
                            event->modifiers());
        QTabBar::mouseReleaseEvent(&release);
        // The pressed tab is the current one, wherever the bar's move left it.
        Q_EMIT tabDragRequested(currentIndex());
        return;
    }
    QTabBar::mouseMoveEvent(event);
}

void SessionTabBar::mouseReleaseEvent(QMouseEvent *event)
{
    m_mayDragOut = false;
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

bool SessionTabBar::acceptsDrop(const QMimeData *data) const
{
    return SessionTabRegistry::pageFrom(data) != nullptr;
}

void SessionTabBar::markDropAt(const QPoint &position)
{
    const int index = insertionIndex(position);
    if (index != m_dropIndex) {
        m_dropIndex = index;
        update();
    }
}

void SessionTabBar::clearDropMark()
{
    if (m_dropIndex >= 0) {
        m_dropIndex = -1;
        update();
    }
}

void SessionTabBar::paintEvent(QPaintEvent *event)
{
    QTabBar::paintEvent(event);
    if (m_dropIndex < 0 || count() == 0)
        return;
    const int x
            = m_dropIndex < count() ? tabRect(m_dropIndex).left() : tabRect(count() - 1).right();
    QPainter painter(this);
    painter.fillRect(QRect(x - 1, 0, 3, height()), palette().color(QPalette::Highlight));
}

bool SessionTabBar::dropPage(const QMimeData *data, const QPoint &position)
{
    clearDropMark();
    QWidget *page = SessionTabRegistry::pageFrom(data);
    if (!page)
        return false;
    Q_EMIT pageDropped(page, insertionIndex(position));
    return true;
}

int SessionTabBar::insertionIndex(const QPoint &position) const
{
    int index = tabAt(position);
    if (index < 0)
        index = position.x() < 0 ? 0 : count();
    else if (position.x() > tabRect(index).center().x())
        ++index;
    // Nothing goes before a pinned tab.
    while (index < count() && isPinned(index))
        ++index;
    return index;
}

void SessionTabBar::dragEnterEvent(QDragEnterEvent *event)
{
    if (!acceptsDrop(event->mimeData())) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::MoveAction);
    event->accept();
}

void SessionTabBar::dragMoveEvent(QDragMoveEvent *event)
{
    if (!acceptsDrop(event->mimeData())) {
        event->ignore();
        return;
    }
    markDropAt(event->position().toPoint());
    event->setDropAction(Qt::MoveAction);
    event->accept();
}

void SessionTabBar::dragLeaveEvent(QDragLeaveEvent *event)
{
    clearDropMark();
    QTabBar::dragLeaveEvent(event);
}

void SessionTabBar::dropEvent(QDropEvent *event)
{
    if (!dropPage(event->mimeData(), event->position().toPoint())) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::MoveAction);
    event->accept();
}
