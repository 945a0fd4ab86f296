/*
 * Filters the events of a pane and all widgets inside it, so that a session dragged over any of
 * them is judged in the pane's coordinates. Drag events go through takeDrag, which asks sideFor
 * for the half, then shows the hint or emits the drop. Widgets added later are picked up from
 * child events.
 */
#include "PaneDropTarget.h"

#include "SessionTab.h"
#include "SessionTabRegistry.h"

#include <QChildEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QWidget>

PaneDropTarget::PaneDropTarget(QWidget *pane, std::function<const SessionTab *()> own)
    : QObject(pane)
    , m_pane(pane)
    , m_own(std::move(own))
    , m_hint(new QWidget(pane))
{
    m_hint->setObjectName(QStringLiteral("dropHint"));
    m_hint->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Fills with the palette's Window colour, which is why the translucent tint is set under that
    // role.
    m_hint->setAutoFillBackground(true);
    QPalette palette = m_hint->palette();
    QColor tint = palette.color(QPalette::Highlight);
    tint.setAlpha(70);
    palette.setColor(QPalette::Window, tint);
    m_hint->setPalette(palette);
    m_hint->hide();
    pane->setAcceptDrops(true);
    // Comes after the hint is made, which watch recognises and passes over.
    watch(pane);
}

std::optional<Qt::Orientation> PaneDropTarget::sideFor(const SessionTab *dropped,
                                                       const QPoint &at) const
{
    if (!dropped || dropped == m_own() || m_pane->width() <= 0 || m_pane->height() <= 0)
        return std::nullopt;
    // Fractions of the pane, so that "nearer edge" holds for any shape. In a pane of 200 by 100,
    // (150, 80) gives 0.75 and 0.8 and goes below; (150, 20) goes beside; (40, 40) goes nowhere. A
    // tie goes beside.
    const double x = double(at.x()) / m_pane->width();
    const double y = double(at.y()) / m_pane->height();
    if (x < 0.5 && y < 0.5)
        return std::nullopt;
    return x >= y ? Qt::Horizontal : Qt::Vertical;
}

void PaneDropTarget::watch(QWidget *widget)
{
    if (widget == m_hint)
        return;
    // Installing the same filter twice does not double it, so a widget may be watched again when
    // both child events report it.
    widget->installEventFilter(this);
    for (QObject *child : widget->children())
        if (child->isWidgetType())
            watch(static_cast<QWidget *>(child));
}

bool PaneDropTarget::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::ChildAdded:
    case QEvent::ChildPolished:
        // Widgets a session builds later, as a remote desktop once connected.
        if (QObject *child = static_cast<QChildEvent *>(event)->child(); child->isWidgetType())
            watch(static_cast<QWidget *>(child));
        return false;
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
        // Enter and move events derive from QDropEvent, so one cast serves all three.
        return takeDrag(static_cast<QDropEvent *>(event), static_cast<QWidget *>(watched));
    case QEvent::DragLeave:
        showHint(std::nullopt);
        return false;
    default:
        return false;
    }
}

bool PaneDropTarget::takeDrag(QDropEvent *event, QWidget *receiver)
{
    // Anything else dragged here goes its usual way, and so does a widget that has left the
    // pane, as a remote desktop gone fullscreen.
    if (!event->mimeData()->hasFormat(SessionTabRegistry::mimeType())
        || (receiver != m_pane && !m_pane->isAncestorOf(receiver)))
        return false;
    // A whole split dragged here has no one place beside a pane.
    auto *dropped = qobject_cast<SessionTab *>(SessionTabRegistry::pageFrom(event->mimeData()));
    // The position is relative to the widget under the pointer and is mapped to the pane; the
    // ancestor check above makes that mapping valid.
    const std::optional<Qt::Orientation> side
            = sideFor(dropped, receiver->mapTo(m_pane, event->position().toPoint()));
    if (!side) {
        showHint(std::nullopt);
        // Entering is accepted all the same, so that the moves over the other halves come here.
        if (event->type() == QEvent::DragEnter && dropped && dropped != m_own())
            event->acceptProposedAction();
        else
            event->ignore();
        // Taken even when refused, so the widget below does not handle the session drag itself.
        return true;
    }
    event->setDropAction(Qt::MoveAction);
    event->accept();
    if (event->type() == QEvent::Drop) {
        // Hidden before the signal, as its receivers may rearrange the panes.
        showHint(std::nullopt);
        Q_EMIT sessionDropped(dropped, *side);
    } else {
        showHint(side);
    }
    return true;
}

void PaneDropTarget::showHint(std::optional<Qt::Orientation> side)
{
    if (!side) {
        m_hint->hide();
        return;
    }
    const QRect whole = m_pane->rect();
    // For a pane 200 wide the centre is 99, so the hint starts there and is 100 wide.
    m_hint->setGeometry(*side == Qt::Horizontal
                                ? QRect(whole.center().x(), 0, whole.width() / 2, whole.height())
                                : QRect(0, whole.center().y(), whole.width(), whole.height() / 2));
    // Widgets added since the hint was made would otherwise cover it.
    m_hint->raise();
    m_hint->show();
}
