#include "SessionTabWidget.h"

#include "SessionTabBar.h"

SessionTabWidget::SessionTabWidget(QWidget *parent)
    : QTabWidget(parent)
{
    setTabBar(new SessionTabBar(this));
}

SessionTabBar *SessionTabWidget::sessionTabBar() const
{
    return static_cast<SessionTabBar *>(tabBar());
}
