#pragma once

#include <QTreeWidget>

// The Profiles tab's tree. Its configuration is set by ProfileListPanel; it only reports drops so
// that the moves they made can be saved.
class ProfilesTreeWidget : public QTreeWidget
{
    Q_OBJECT

public:
    using QTreeWidget::QTreeWidget;

Q_SIGNALS:
    void itemsDropped();

protected:
    void dropEvent(QDropEvent *event) override;
};
