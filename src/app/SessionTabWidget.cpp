#include "SessionTabWidget.h"

#include "SessionTabBar.h"

#include <QMenu>
#include <QToolButton>

SessionTabWidget::SessionTabWidget(QWidget *parent)
    : QTabWidget(parent)
{
    setTabBar(new SessionTabBar(this));
    setElideMode(Qt::ElideRight);

    auto *listButton = new QToolButton(this);
    listButton->setObjectName(QStringLiteral("tabListButton"));
    listButton->setToolTip(QStringLiteral("All tabs"));
    listButton->setArrowType(Qt::DownArrow);
    listButton->setAutoRaise(true);
    listButton->setPopupMode(QToolButton::InstantPopup);
    m_tabListMenu = new QMenu(listButton);
    listButton->setMenu(m_tabListMenu);
    connect(m_tabListMenu, &QMenu::aboutToShow, this, &SessionTabWidget::fillTabList);
    setCornerWidget(listButton, Qt::TopRightCorner);
}

void SessionTabWidget::fillTabList()
{
    m_tabListMenu->clear();
    for (int i = 0; i < count(); ++i) {
        // Tab texts are already escaped for mnemonics, which a menu entry shares.
        QAction *action = m_tabListMenu->addAction(tabIcon(i), tabText(i));
        action->setCheckable(true);
        action->setChecked(i == currentIndex());
        action->setToolTip(tabToolTip(i));
        connect(action, &QAction::triggered, this, [this, page = widget(i)] {
            const int index = indexOf(page);
            if (index >= 0)
                setCurrentIndex(index);
        });
    }
}
