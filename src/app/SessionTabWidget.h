#pragma once

#include <QTabWidget>

class QMenu;
class SessionTabBar;

// A Kestrune window's tabs, on a SessionTabBar. Labels shorten before the bar scrolls, and a
// button beside the bar lists every tab, so that the Profiles tab and each session stay one
// click away however many are open. A tab of the program dropped in the strip beside the tabs goes
// to the end of the bar.
class SessionTabWidget : public QTabWidget
{
    Q_OBJECT

public:
    explicit SessionTabWidget(QWidget *parent = nullptr);

    QMenu *tabListMenu() const { return m_tabListMenu; }
    SessionTabBar *sessionTabBar() const;

protected:
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    bool inTabStrip(const QPoint &position) const;

    void fillTabList();

    QMenu *m_tabListMenu = nullptr;
};
