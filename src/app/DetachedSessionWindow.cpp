/*
 * Ties one SessionTabsArea to a top-level window of its own. Tab and session changes from the area
 * refresh the title and the Session menu, and the window closes itself when the last session
 * leaves. Closing by hand asks first if sessions are live, then ends them all; m_closing keeps
 * these two ways of closing from running into each other.
 */
#include "DetachedSessionWindow.h"

#include "CloseConfirmation.h"
#include "SessionTab.h"
#include "SessionTabWidget.h"
#include "TabDisplayNames.h"
#include "TabShortcuts.h"
#include "VisibleText.h"

#include <QAction>
#include <QCloseEvent>
#include <QMenu>
#include <QMenuBar>

DetachedSessionWindow::DetachedSessionWindow(TabDisplayNames *names,
                                             SessionTabsArea::MenuFiller fillMenu, QWidget *parent)
    : QMainWindow(parent, Qt::Window)
    , m_area(new SessionTabsArea(this, names, std::move(fillMenu)))
    , m_names(names)
{
    // The window deletes itself once closed, so a pointer to it must not be used after that.
    setAttribute(Qt::WA_DeleteOnClose);
    setCentralWidget(m_area->tabWidget());
    m_sessionMenu = menuBar()->addMenu(tr("&Session"));
    // Filled again at each opening, as well as on tab changes, so the entries fit the session's
    // state at that moment.
    connect(m_sessionMenu, &QMenu::aboutToShow, this, &DetachedSessionWindow::updateSessionMenu);
    m_workspaceMenu = menuBar()->addMenu(tr("&Workspace"));
    m_area->addSplitActions(m_workspaceMenu);

    SessionTabWidget *tabs = m_area->tabWidget();
    connect(tabs, &QTabWidget::currentChanged, this, &DetachedSessionWindow::updateTitle);
    connect(tabs, &QTabWidget::currentChanged, this, &DetachedSessionWindow::updateSessionMenu);
    connect(m_area, &SessionTabsArea::sessionsChanged, this, &DetachedSessionWindow::updateTitle);
    connect(m_area, &SessionTabsArea::sessionsChanged, this,
            &DetachedSessionWindow::closeWhenEmpty);

    m_area->addFullscreenKey();
    auto *tabShortcuts = new TabShortcuts(tabs, this);
    connect(tabShortcuts, &TabShortcuts::closeCurrentTabRequested, this,
            [this] { m_area->closeSessionTab(m_area->tabWidget()->currentIndex()); });
    updateSessionMenu();
}

// May be null, which updateTitle() takes as a reason to leave the title alone.
SessionTab *DetachedSessionWindow::tab() const
{
    return m_area->currentSession();
}

QList<SessionTab *> DetachedSessionWindow::sessionTabs() const
{
    return m_area->sessionTabs();
}

// Also hooks up sessions that joined since the last call. It runs often, and the unique
// connections keep a session from being connected twice.
void DetachedSessionWindow::updateTitle()
{
    SessionTab *current = tab();
    if (!current)
        return;
    // The title follows the current session and its state, as its tab label does.
    for (SessionTab *session : sessionTabs())
        connect(session, &SessionTab::tabTitleChanged, this, &DetachedSessionWindow::updateTitle,
                Qt::UniqueConnection);
    setWindowTitle(QStringLiteral("%1 - Kestrune").arg(m_area->tabTitle(current)));
}

// Follows the current tab.
void DetachedSessionWindow::updateSessionMenu()
{
    // The entry holds on to the session that was current when the menu was filled, so a later tab
    // change does not redirect it.
    m_area->fillCurrentSessionMenu(m_sessionMenu, [this](QMenu *menu, SessionTab *current) {
        connect(menu->addAction(tr("Move &Back to Main Window")), &QAction::triggered, this,
                [this, current] { Q_EMIT moveBackRequested(current); });
        menu->addSeparator();
    });
}

void DetachedSessionWindow::closeWhenEmpty()
{
    if (!m_closing && sessionTabs().isEmpty())
        close();
}

void DetachedSessionWindow::closeEvent(QCloseEvent *event)
{
    const QList<SessionTab *> sessions = sessionTabs();
    const int live = m_area->liveSessionCount();
    bool mayClose = true;
    // The question names the tab only if it is the sole one. One live session among three tabs is
    // asked about by count, and with none live the window closes unasked.
    if (live == 1 && sessions.size() == 1)
        mayClose = CloseConfirmation::confirmCloseSession(this,
                                                          m_names->displayName(sessions.first()));
    else if (live > 0)
        mayClose = CloseConfirmation::confirmCloseSessions(this, QStringLiteral("Close Window"),
                                                           live);
    if (!mayClose) {
        // Nothing has been ended yet, so a "No" leaves the window and its sessions as they were.
        event->ignore();
        return;
    }
    // Must come before the sessions end: a sessionsChanged sent meanwhile would otherwise make
    // closeWhenEmpty() call close() again inside this event.
    m_closing = true;
    m_area->endAllSessions();
    event->accept();
}
