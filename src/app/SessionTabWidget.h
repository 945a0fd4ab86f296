#pragma once

#include <QTabWidget>

class QMenu;

// The main window's tabs, on a SessionTabBar. Labels shorten before the bar scrolls, and a
// button beside the bar lists every tab, so that the Profiles tab and each session stay one
// click away however many are open.
class SessionTabWidget : public QTabWidget
{
    Q_OBJECT

public:
    explicit SessionTabWidget(QWidget *parent = nullptr);

    QMenu *tabListMenu() const { return m_tabListMenu; }

private:
    void fillTabList();

    QMenu *m_tabListMenu = nullptr;
};
