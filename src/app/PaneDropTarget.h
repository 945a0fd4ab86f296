#pragma once

#include <QObject>

#include <functional>
#include <optional>

class QDropEvent;
class QWidget;
class SessionTab;

// Takes a session tab of this program dragged onto a pane: let go over the pane's right half it
// goes beside it, over the bottom half below it (in the lower right quarter, whichever edge is
// nearer). The half is tinted while the drag is over it. Widgets inside the pane that take drops
// of their own, as a text view does, see such a drag only through here.
class PaneDropTarget : public QObject
{
    Q_OBJECT

public:
    // `own` names the pane's session, which cannot be dropped beside itself.
    PaneDropTarget(QWidget *pane, std::function<const SessionTab *()> own);

    // Where a drop of the session at the position, in the pane's coordinates, would go.
    std::optional<Qt::Orientation> sideFor(const SessionTab *dropped, const QPoint &at) const;

Q_SIGNALS:
    void sessionDropped(SessionTab *dropped, Qt::Orientation orientation);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void watch(QWidget *widget);
    bool takeDrag(QDropEvent *event, QWidget *receiver);
    void showHint(std::optional<Qt::Orientation> side);

    QWidget *m_pane;
    std::function<const SessionTab *()> m_own;
    QWidget *m_hint;
};
