/*
 * Installs the tab bar before any tab is added, as Qt requires.
 */
#include "SessionTabWidget.h"

#include "SessionTabBar.h"

SessionTabWidget::SessionTabWidget(QWidget *parent)
    : QTabWidget(parent)
{
    setTabBar(new SessionTabBar(this));
}
