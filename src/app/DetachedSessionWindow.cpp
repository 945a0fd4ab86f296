#include "DetachedSessionWindow.h"

#include "CloseConfirmation.h"
#include "SessionKind.h"
#include "SessionTab.h"
#include "VisibleText.h"

#include <QAction>
#include <QCloseEvent>
#include <QMenu>
#include <QMenuBar>

DetachedSessionWindow::DetachedSessionWindow(SessionTab *tab, const QString &name,
                                             MenuFiller fillMenu, QWidget *parent)
    : QMainWindow(parent, Qt::Window)
    , m_tab(tab)
    , m_name(name)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setCentralWidget(tab);
    tab->show();
    updateTitle(tab->tabTitle());
    connect(tab, &SessionTab::tabTitleChanged, this, &DetachedSessionWindow::updateTitle);

    QMenu *sessionMenu = menuBar()->addMenu(tr("&Session"));
    connect(sessionMenu, &QMenu::aboutToShow, this, [this, sessionMenu, fillMenu] {
        sessionMenu->clear();
        if (!m_tab)
            return;
        connect(sessionMenu->addAction(tr("Move &Back to Main Window")), &QAction::triggered, this,
                [this] { Q_EMIT moveBackRequested(m_tab); });
        sessionMenu->addSeparator();
        fillMenu(sessionMenu, m_tab);
    });
    auto *fullscreen = new QAction(this);
    fullscreen->setShortcut(QKeySequence(Qt::Key_F11));
    addAction(fullscreen);
    connect(fullscreen, &QAction::triggered, this, [this] {
        if (m_tab)
            m_tab->kind().toggleFullscreen(m_tab);
    });
}

SessionTab *DetachedSessionWindow::takeTab()
{
    SessionTab *tab = m_tab;
    m_tab = nullptr;
    if (tab) {
        disconnect(tab, nullptr, this, nullptr);
        takeCentralWidget();
    }
    return tab;
}

void DetachedSessionWindow::updateTitle(const QString &tabTitle)
{
    setWindowTitle(QStringLiteral("%1 - Kestrune").arg(visibleText(tabTitle)));
}

void DetachedSessionWindow::closeEvent(QCloseEvent *event)
{
    if (m_tab && m_tab->isLive() && !CloseConfirmation::confirmCloseSession(this, m_name)) {
        event->ignore();
        return;
    }
    if (SessionTab *tab = takeTab()) {
        Q_EMIT sessionClosing(tab);
        tab->disconnectSession();
        delete tab;
    }
    event->accept();
}
