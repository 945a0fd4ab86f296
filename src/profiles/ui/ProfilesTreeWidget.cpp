/*
 * Lets the base class move the items, then announces the drop.
 */
#include "ProfilesTreeWidget.h"

void ProfilesTreeWidget::dropEvent(QDropEvent *event)
{
    QTreeWidget::dropEvent(event);
    Q_EMIT itemsDropped();
}
