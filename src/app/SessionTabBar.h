#pragma once

#include <QTabBar>

// The main window's tab bar. Tabs without a close button are pinned: they stay in front of
// every other tab, whatever is dragged where. A middle click closes a tab that can be closed.
class SessionTabBar : public QTabBar
{
    Q_OBJECT

public:
    explicit SessionTabBar(QWidget *parent = nullptr);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    bool isPinned(int index) const;
    void keepPinnedTabsFirst();

    int m_middlePressedIndex = -1;
};
