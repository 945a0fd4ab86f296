#pragma once

#include <QTabBar>

class QMimeData;

// The tab bar of a Kestrune window. Tabs without a close button are pinned: they stay in front of
// every other tab, whatever is dragged where, and never leave the bar. A middle click closes a tab
// that can be closed. A tab pulled well off the bar is offered for a drag of its own, and a page
// of this program's tabs dropped on the bar lands where it was dropped.
class SessionTabBar : public QTabBar
{
    Q_OBJECT

public:
    explicit SessionTabBar(QWidget *parent = nullptr);

    // For drops beside the tabs, where the tab widget rather than the bar is under the mouse.
    bool acceptsDrop(const QMimeData *data) const;
    bool dropPage(const QMimeData *data, const QPoint &position);
    // Where a drop at the position would land, marked on the bar while a drag is over it.
    void markDropAt(const QPoint &position);
    void clearDropMark();

Q_SIGNALS:
    void tabDragRequested(int index);
    void pageDropped(QWidget *page, int index);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    bool isPinned(int index) const;
    void keepPinnedTabsFirst();
    int insertionIndex(const QPoint &position) const;

    int m_middlePressedIndex = -1;
    bool m_mayDragOut = false;
    int m_dropIndex = -1;
};
