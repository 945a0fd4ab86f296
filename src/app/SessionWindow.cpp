#include "SessionWindow.h"

#include "AboutDialog.h"
#include "BuiltInSessionKinds.h"
#include "CloseConfirmation.h"
#include "DetachedSessionWindow.h"
#include "ImportMenu.h"
#include "PlainText.h"
#include "PrivateFiles.h"
#include "ProfilesWindow.h"
#include "SessionKind.h"
#include "SessionKindWiring.h"
#include "SessionReopener.h"
#include "SessionSettings.h"
#include "SessionSplitPage.h"
#include "SessionStateColour.h"
#include "SessionTab.h"
#include "SessionTabWidget.h"
#include "SessionTabsArea.h"
#include "SessionWorkspace.h"
#include "TabShortcuts.h"
#include "UserGuideDialog.h"
#include "VisibleText.h"
#include "WindowSettings.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QSettings>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>

namespace {

// The settings name recent searches and folders, and the toolkit's file dialog keeps the folders
// and files last chosen; like the profiles, they are the user's alone. Both files keep the mode
// they have when they are written again.
void restrictSettingsFiles()
{
    const QFileInfo settings(QSettings().fileName());
    if (PrivateFiles::makePrivateDirectory(settings.path()))
        static_cast<void>(PrivateFiles::restrictFile(settings.filePath()));
    const QFileInfo dialogs(
            QSettings(QSettings::UserScope, QStringLiteral("QtProject")).fileName());
    if (PrivateFiles::makeDirectory(dialogs.path()))
        static_cast<void>(PrivateFiles::restrictFile(dialogs.filePath()));
}

} // namespace

SessionWindow::SessionWindow()
{
    registerBuiltInSessionKinds();
    restrictSettingsFiles();
    m_area = new SessionTabsArea(this, &m_tabNames, [this](QMenu *menu, SessionTab *tab) {
        fillSessionMenu(menu, tab);
    });
    m_tabWidget = m_area->tabWidget();
    watchArea(m_area);
    loadSessionPreferences();

    setWindowTitle(QStringLiteral("Kestrune"));
    resize(1080, 760);
    restoreWindowGeometry();
    setWindowIcon(QApplication::windowIcon());

    connect(m_area, &SessionTabsArea::sessionsChanged, this, [this] {
        if (m_area->sessionTabs().isEmpty())
            m_sessionsTitle.clear();
        updateWindowTitle();
    });

    buildMenus();
    setCentralWidget(m_tabWidget);
    m_area->addFullscreenKey();

    m_profilesTab = new ProfilesWindow(this);
    m_tabWidget->addTab(m_profilesTab, QStringLiteral("Profiles"));
    m_tabWidget->tabBar()->setTabButton(0, QTabBar::LeftSide, nullptr);
    m_tabWidget->tabBar()->setTabButton(0, QTabBar::RightSide, nullptr);
    connect(m_profilesTab, &ProfilesWindow::connectRequested, this, &SessionWindow::openSession);
    connect(m_tabWidget, &QTabWidget::currentChanged, this, &SessionWindow::updateWindowTitle);
    wireSessionKinds(m_profilesTab);
    connect(m_profilesTab, &ProfilesWindow::storeStateChanged, this,
            &SessionWindow::updateStoreActions);
    updateStoreActions();
    for (QAction *action : std::as_const(m_profilesTabActions)) {
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        m_profilesTab->addAction(action);
    }
    m_profilesTab->setFocus();

    auto *tabShortcuts = new TabShortcuts(m_tabWidget, this);
    connect(tabShortcuts, &TabShortcuts::closeCurrentTabRequested, this,
            [this] { closeSessionTab(m_tabWidget->currentIndex()); });
    m_reopener = new SessionReopener(this);
}

void SessionWindow::watchArea(SessionTabsArea *area)
{
    connect(area, &SessionTabsArea::pageDropped, this,
            [this, area](QWidget *page, int index) { onPageDropped(page, area, index); });
    connect(area, &SessionTabsArea::pageDraggedOut, this,
            [this](QWidget *page, const QPoint &position) { placeInNewWindow(page, &position); });
    connect(area, &SessionTabsArea::sessionDroppedBeside, this,
            [this, area](SessionTab *tab, SessionTab *beside, Qt::Orientation orientation) {
                onPageDropped(tab, area, -1, beside, orientation);
            });
}

void SessionWindow::restoreWindowGeometry()
{
    const QByteArray geometry = WindowSettings::geometry();
    if (!geometry.isEmpty())
        restoreGeometry(geometry);
}

int SessionWindow::liveSessionCount() const
{
    int live = m_area->liveSessionCount();
    for (const DetachedSessionWindow *window : detachedWindows())
        live += window->area()->liveSessionCount();
    return live;
}

QList<SessionSplitPage *> SessionWindow::splitPages() const
{
    return m_area->splitPages();
}

SessionSplitPage *SessionWindow::splitPageOf(const SessionTab *tab) const
{
    const SessionTabsArea *area = areaOf(tab);
    return area ? area->splitPageOf(tab) : nullptr;
}

SessionTab *SessionWindow::currentSession() const
{
    return m_area->currentSession();
}

QList<SessionTab *> SessionWindow::sessionTabs() const
{
    return m_area->sessionTabs();
}

QList<SessionTab *> SessionWindow::allSessionTabs() const
{
    QList<SessionTab *> tabs = m_area->sessionTabs();
    for (const DetachedSessionWindow *window : detachedWindows())
        tabs << window->sessionTabs();
    return tabs;
}

SessionTabsArea *SessionWindow::areaOf(const SessionTab *tab) const
{
    if (m_area->contains(tab))
        return m_area;
    for (const DetachedSessionWindow *window : detachedWindows())
        if (window->area()->contains(tab))
            return window->area();
    return nullptr;
}

void SessionWindow::splitWith(SessionTab *tab, SessionTab *other, Qt::Orientation orientation)
{
    if (SessionTabsArea *area = areaOf(tab))
        area->splitWith(tab, other, orientation);
}

void SessionWindow::backToTabs(SessionTab *tab)
{
    if (SessionTabsArea *area = areaOf(tab))
        area->backToTabs(tab);
}

QList<DetachedSessionWindow *> SessionWindow::detachedWindows() const
{
    QList<DetachedSessionWindow *> windows;
    // One that has let its last session go is closing, and no place for another.
    for (DetachedSessionWindow *window :
         findChildren<DetachedSessionWindow *>(Qt::FindDirectChildrenOnly))
        if (!window->sessionTabs().isEmpty())
            windows << window;
    return windows;
}

DetachedSessionWindow *SessionWindow::newDetachedWindow()
{
    auto *window = new DetachedSessionWindow(
            &m_tabNames, [this](QMenu *menu, SessionTab *t) { fillSessionMenu(menu, t); }, this);
    watchArea(window->area());
    connect(window, &DetachedSessionWindow::moveBackRequested, this,
            &SessionWindow::moveToMainWindow);
    connect(window->area(), &SessionTabsArea::sessionsChanged, m_workspace,
            &SessionWorkspace::updateMarks);
    m_workspace->addBroadcastActions(window->workspaceMenu(), window);
    return window;
}

void SessionWindow::moveToNewWindow(SessionTab *tab)
{
    placeInNewWindow(tab, nullptr);
}

// At the position where a dragged tab was let go; beside the window it leaves otherwise.
void SessionWindow::placeInNewWindow(QWidget *page, const QPoint *position)
{
    SessionTabsArea *source = areaOfPage(page);
    if (!source)
        return;
    const QRect fromGeometry = source->window()->geometry();
    source->takePage(page);
    DetachedSessionWindow *window = newDetachedWindow();
    window->area()->addPage(page);
    window->resize(fromGeometry.size());
    window->move(position ? *position - QPoint(40, 10) : fromGeometry.topLeft() + QPoint(40, 40));
    window->show();
    window->activateWindow();
    m_workspace->updateMarks();
    if (QWidget *focus = page->focusWidget())
        focus->setFocus(Qt::OtherFocusReason);
}

void SessionWindow::moveToMainWindow(SessionTab *tab)
{
    moveToWindow(tab, nullptr);
}

void SessionWindow::moveToWindow(SessionTab *tab, DetachedSessionWindow *window, int index)
{
    movePage(tab, window, index);
}

SessionTabsArea *SessionWindow::areaOfPage(const QWidget *page) const
{
    if (m_area->hasPage(page))
        return m_area;
    for (const DetachedSessionWindow *window : detachedWindows())
        if (window->area()->hasPage(page))
            return window->area();
    return nullptr;
}

void SessionWindow::movePage(QWidget *page, DetachedSessionWindow *window, int index)
{
    SessionTabsArea *source = areaOfPage(page);
    SessionTabsArea *target = window ? window->area() : m_area;
    if (!source || (window && !detachedWindows().contains(window)))
        return;
    if (source == target) {
        // Along its own bar: the index counts the tabs as they were, the moved one among them.
        const int from = source->tabWidget()->indexOf(page);
        if (index < 0 || (from >= 0 && (index == from || index == from + 1)))
            return;
        if (from >= 0 && index > from)
            --index;
    }
    source->takePage(page);
    target->addPage(page, index);
    m_workspace->updateMarks();
    if (window) {
        window->raise();
        window->activateWindow();
    } else {
        bringToFront();
    }
    if (QWidget *focus = page->focusWidget())
        focus->setFocus(Qt::OtherFocusReason);
}

void SessionWindow::onPageDropped(QWidget *page, SessionTabsArea *target, int index,
                                  SessionTab *beside, Qt::Orientation orientation)
{
    SessionTabsArea *source = areaOfPage(page);
    if (!source)
        return;
    const QPointer<QWidget> moved = page;
    const QPointer<SessionTabsArea> to = target;
    const QPointer<SessionTab> next = beside;
    const auto move = [this, moved, to, index, next, split = beside != nullptr, orientation] {
        if (!moved || !to)
            return;
        DetachedSessionWindow *window = nullptr;
        for (DetachedSessionWindow *detached : detachedWindows())
            if (detached->area() == to)
                window = detached;
        if (!window && to != m_area)
            return;
        movePage(moved, window, index);
        if (auto *tab = qobject_cast<SessionTab *>(moved.data());
            tab && split && next && to->contains(next))
            to->splitWith(next, tab, orientation);
    };
    // The dragging window may lose its last tab and close: not while its drag is still running.
    if (source->isDragging())
        connect(source, &SessionTabsArea::dragFinished, this, move, Qt::SingleShotConnection);
    else
        QTimer::singleShot(0, this, move);
}

SessionLayout SessionWindow::sessionLayout() const
{
    return SessionReopener::layoutOf(*this);
}

QWidget *SessionWindow::arrangeSplit(const SessionLayoutNode &node, const QList<SessionTab *> &tabs)
{
    return m_area->arrangeSplit(node, tabs);
}

void SessionWindow::closeEvent(QCloseEvent *event)
{
    if (!CloseConfirmation::confirmQuit(this, liveSessionCount())) {
        event->ignore();
        return;
    }
    WindowSettings::setGeometry(saveGeometry());
    m_reopener->keep();
    // Their sessions were counted in the question just answered.
    for (DetachedSessionWindow *window :
         findChildren<DetachedSessionWindow *>(Qt::FindDirectChildrenOnly)) {
        window->area()->endAllSessions();
        delete window;
    }
    event->accept();
}

void SessionWindow::updateStoreActions()
{
    for (QAction *action : std::as_const(m_storeActions))
        action->setEnabled(m_profilesTab->isStoreWritable());
    m_exportAction->setEnabled(m_profilesTab->isStoreUsable());
    const bool keepsRecent = m_profilesTab->keepsRecentConnections();
    m_recentMenu->menuAction()->setEnabled(keepsRecent);
    // A greyed entry must say why.
    m_recentMenu->menuAction()->setToolTip(
            keepsRecent ? QString()
                    : m_profilesTab->isTeamStore()
                    ? QStringLiteral("The team database keeps no recent connections; they are "
                                     "kept with the local profile store only.")
                    : QStringLiteral("The profile store cannot be opened."));
    m_copyToTeamAction->setEnabled(m_profilesTab->isTeamStore()
                                   && m_profilesTab->isStoreWritable());
}

void SessionWindow::buildMenus()
{
    QMenu *fileMenu = menuBar()->addMenu(QStringLiteral("&File"));
    fileMenu->setToolTipsVisible(true);
    QAction *newProfile = fileMenu->addAction(QStringLiteral("&New Profile"));
    connect(newProfile, &QAction::triggered, this, [this] {
        m_profilesTab->newProfile(
                m_profilesTab->folderPathForItem(m_profilesTab->currentTreeItem()));
    });
    QAction *newFolder = fileMenu->addAction(QStringLiteral("New &Folder"));
    connect(newFolder, &QAction::triggered, this, [this] {
        m_profilesTab->newFolder(
                m_profilesTab->folderPathForItem(m_profilesTab->currentTreeItem()));
    });
    fileMenu->addSeparator();
    QAction *quickConnect = fileMenu->addAction(QStringLiteral("Quic&k Connect..."));
    quickConnect->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_K));
    connect(quickConnect, &QAction::triggered, this, [this] {
        m_tabWidget->setCurrentWidget(m_profilesTab);
        m_profilesTab->focusQuickConnect();
    });
    m_recentMenu = fileMenu->addMenu(QStringLiteral("&Recent Connections"));
    // Built when opened: connections from the tab and from other starts change it.
    connect(m_recentMenu, &QMenu::aboutToShow, this, &SessionWindow::fillRecentMenu);
    fileMenu->addSeparator();
    const QList<QAction *> importActions
            = ImportMenu::add(fileMenu, [this] { return m_profilesTab; });
    m_exportAction = fileMenu->addAction(QStringLiteral("&Export Profiles..."));
    connect(m_exportAction, &QAction::triggered, this, [this] { m_profilesTab->exportProfiles(); });
    m_storeActions = QList<QAction *> {newProfile, newFolder} + importActions;
    newProfile->setShortcut(QKeySequence::New);
    fileMenu->addSeparator();
    connect(fileMenu->addAction(QStringLiteral("Profile &Store...")), &QAction::triggered, this,
            [this] { m_profilesTab->chooseProfileStore(); });
    m_copyToTeamAction
            = fileMenu->addAction(QStringLiteral("&Copy Local Profiles to Team Database..."));
    connect(m_copyToTeamAction, &QAction::triggered, this,
            [this] { m_profilesTab->copyLocalProfilesToTeam(); });
    fileMenu->addSeparator();
    QAction *quit = fileMenu->addAction(QStringLiteral("&Quit"));
    // Some platforms have no standard quit key; Ctrl+Q is everyone's second guess.
    QList<QKeySequence> quitKeys = QKeySequence::keyBindings(QKeySequence::Quit);
    if (quitKeys.isEmpty())
        quitKeys = {QKeySequence(Qt::CTRL | Qt::Key_Q)};
    quit->setShortcuts(quitKeys);
    // Through the window's close, which asks first while sessions are open.
    connect(quit, &QAction::triggered, this, [this] {
        if (close())
            QCoreApplication::quit();
    });

    m_sessionMenu = menuBar()->addMenu(QStringLiteral("&Session"));
    connect(m_sessionMenu, &QMenu::aboutToShow, this, &SessionWindow::updateSessionMenu);
    connect(m_tabWidget, &QTabWidget::currentChanged, this, &SessionWindow::updateSessionMenu);
    updateSessionMenu();

    m_workspace = new SessionWorkspace(this, &m_preferences);
    connect(m_area, &SessionTabsArea::sessionsChanged, m_workspace, &SessionWorkspace::updateMarks);
    menuBar()->addMenu(m_workspace->menu());
    connect(m_workspace, &SessionWorkspace::preferencesChanged, this,
            &SessionWindow::saveSessionPreferences);
    m_area->addSplitActions(m_workspace->menu());

    QMenu *helpMenu = menuBar()->addMenu(QStringLiteral("&Help"));
    QAction *userGuide = helpMenu->addAction(QStringLiteral("User &Guide"));
    userGuide->setShortcut(QKeySequence::HelpContents);
    connect(userGuide, &QAction::triggered, this, [this] {
        UserGuideDialog dialog(this);
        dialog.exec();
    });
    // Ctrl+K is a terminal key (kill to the end of the line): quick connect only takes it
    // while the Profiles tab has the focus.
    m_profilesTabActions = {newProfile, userGuide, quickConnect};
    connect(helpMenu->addAction(QStringLiteral("&About Kestrune")), &QAction::triggered, this,
            [this] {
                AboutDialog dialog(this);
                dialog.exec();
            });
}

void SessionWindow::fillRecentMenu()
{
    m_recentMenu->clear();
    const QList<Profile> recent = m_profilesTab->recentProfiles();
    if (recent.isEmpty()) {
        m_recentMenu->addAction(QStringLiteral("No recent connections"))->setEnabled(false);
        return;
    }
    for (const Profile &profile : recent) {
        QAction *action
                = m_recentMenu->addAction(PlainText::forMnemonicLabel(visibleText(profile.name)));
        action->setToolTip(
                PlainText::forMarkupGuess(QStringLiteral("%1 %2:%3")
                                                  .arg(profile.protocol, visibleText(profile.host))
                                                  .arg(profile.port)));
        connect(action, &QAction::triggered, this,
                [this, id = profile.id] { m_profilesTab->connectProfile(id); });
    }
}

void SessionWindow::loadSessionPreferences()
{
    m_preferences = SessionSettings::load();
}

void SessionWindow::saveSessionPreferences()
{
    SessionSettings::save(m_preferences);
}

void SessionWindow::openSession(const Profile &profile)
{
    auto *tab = new SessionTab(profile, m_preferences, this);
    m_tabNames.add(tab, profile.name);
    TabShortcuts::addSessionTabKeys(tab);
    m_sessionsTitle = m_tabWidget->count() > 1
            ? QStringLiteral("Kestrune Sessions")
            : QStringLiteral("Kestrune Session - %1").arg(visibleText(profile.name));
    m_area->addSession(tab);
    m_workspace->addSession(tab);

    connect(tab, &SessionTab::tabStateChanged, this, [this, tab](SessionState state) {
        // Recent means connected, whichever way the session was asked for.
        if (state == SessionState::Connected)
            m_profilesTab->noteConnected(tab->profile());
    });
    connect(tab, &SessionTab::editProfileRequested, this, [this, tab](qint64 id) {
        // A quick-connect session keeps what was typed: it is offered for saving, filled in.
        if (id < 0) {
            m_profilesTab->saveAsProfile(tab->profile());
            return;
        }
        bringToFront();
        m_tabWidget->setCurrentWidget(m_profilesTab);
        m_profilesTab->editProfile(id);
    });
    connect(tab, &SessionTab::terminalThemeChanged, this, [this](const QString &themeName) {
        const QString theme = themeName.trimmed();
        m_preferences.defaultTerminalTheme = theme.isEmpty() ? QStringLiteral("Dark") : theme;
        saveSessionPreferences();
    });
    connect(tab, &SessionTab::terminalFontSizeChanged, this, [this](int pointSize) {
        if (pointSize <= 0)
            return;
        m_preferences.terminalFontPointSize = pointSize;
        saveSessionPreferences();
    });
}

QString SessionWindow::tabTitle(const SessionTab *tab) const
{
    const SessionTabsArea *area = areaOf(tab);
    return (area ? area : m_area)->tabTitle(tab);
}

void SessionWindow::bringToFront()
{
    // Takes away only the minimized state, so a window that was maximized comes back maximized.
    setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    show();
    raise();
    activateWindow();
}

void SessionWindow::updateTabStateColour(SessionTab *tab, SessionState state)
{
    if (SessionTabsArea *area = areaOf(tab))
        area->updateTabStateColour(tab, state);
}

void SessionWindow::closeSessionTab(int index)
{
    m_area->closeSessionTab(index);
}

void SessionWindow::setEventsPanelAlwaysOpen(bool open, SessionTab *tab)
{
    m_preferences.eventsPanelExpanded = open;
    saveSessionPreferences();
    tab->setEventsPanelExpanded(open);
}

void SessionWindow::updateWindowTitle()
{
    // The Profiles tab is no session: its title must not name one.
    const bool onSession = m_tabWidget->currentWidget() != m_profilesTab;
    setWindowTitle(onSession && !m_sessionsTitle.isEmpty() ? m_sessionsTitle
                                                           : QStringLiteral("Kestrune"));
}

void SessionWindow::showTabContextMenu(const QPoint &position)
{
    m_area->showTabContextMenu(position);
}

// The one list of a tab's own entries, for its label's menu and for the Session menu.
void SessionWindow::fillSessionMenu(QMenu *menu, SessionTab *tab)
{
    const auto onTab = [tab](QAction *action, auto act) {
        QObject::connect(action, &QAction::triggered, tab,
                         [tab, act](bool checked) { act(tab, checked); });
    };
    onTab(menu->addAction(QStringLiteral("&Disconnect")),
          [](SessionTab *t, bool) { t->disconnectSession(); });
    onTab(menu->addAction(QStringLiteral("&Reconnect")),
          [](SessionTab *t, bool) { t->reconnectSession(); });
    SessionTabsArea *area = areaOf(tab);
    if (area) {
        // A window's only session already has a window of its own.
        const bool alone = area != m_area && area->sessionTabs().size() == 1;
        if (area->indexOfTab(tab) >= 0 && !alone)
            onTab(menu->addAction(QStringLiteral("Move to &New Window")),
                  [this](SessionTab *t, bool) {
                      // After the menu has closed: the tab's widgets move out from under it.
                      QTimer::singleShot(0, this, [this, t = QPointer(t)] {
                          if (t)
                              moveToNewWindow(t);
                      });
                  });
        addMoveMenu(menu, tab, area);
    }
    if (area && area->splitPageOf(tab))
        onTab(menu->addAction(QStringLiteral("Bac&k to Tabs")), [this](SessionTab *t, bool) {
            QTimer::singleShot(0, this, [this, t] { backToTabs(t); });
        });
    if (area) {
        QList<SessionTab *> others = area->tabbedSessions();
        others.removeAll(tab);
        const auto addSplitMenu = [&](const QString &title, Qt::Orientation orientation) {
            QMenu *submenu = menu->addMenu(title);
            submenu->setEnabled(!others.isEmpty());
            for (SessionTab *other : std::as_const(others)) {
                QAction *action = submenu->addAction(area->tabLabel(other, other->tabTitle()));
                connect(action, &QAction::triggered, this, [this, tab, other, orientation] {
                    QTimer::singleShot(0, this, [this, tab, other, orientation] {
                        splitWith(tab, other, orientation);
                    });
                });
            }
        };
        addSplitMenu(QStringLiteral("Split Rig&ht With"), Qt::Horizontal);
        addSplitMenu(QStringLiteral("Split D&own With"), Qt::Vertical);
    }
    // A quick-connect session has a profile that was never stored.
    if (tab->profile().id < 0 && m_profilesTab->isStoreWritable())
        onTab(menu->addAction(QStringLiteral("Save as &Profile...")), [this](SessionTab *t, bool) {
            // After the menu has closed: a dialog opened from inside its loop would run
            // nested in the menu's own event handling.
            QTimer::singleShot(0, m_profilesTab, [this, profile = t->profile()] {
                m_profilesTab->saveAsProfile(profile);
            });
        });
    const bool expanded = tab->isEventsPanelExpanded();
    onTab(menu->addAction(expanded ? QStringLiteral("Hide &Events")
                                   : QStringLiteral("Show &Events")),
          [expanded](SessionTab *t, bool) { t->setEventsPanelExpanded(!expanded); });
    onTab(menu->addAction(QStringLiteral("&Copy Events")),
          [](SessionTab *t, bool) { t->copyEvents(); });
    onTab(menu->addAction(QStringLiteral("E&xport Events")),
          [](SessionTab *t, bool) { t->exportEvents(); });
    onTab(menu->addAction(QStringLiteral("Clear E&vents")),
          [](SessionTab *t, bool) { t->clearEvents(); });
    // Opening one tab's log is about that tab; only this choice opens it in every new tab.
    QAction *eventsAlwaysOpen = menu->addAction(QStringLiteral("Al&ways Show Events"));
    eventsAlwaysOpen->setCheckable(true);
    eventsAlwaysOpen->setChecked(m_preferences.eventsPanelExpanded);
    onTab(eventsAlwaysOpen, [this](SessionTab *t, bool on) { setEventsPanelAlwaysOpen(on, t); });

    tab->kind().addMenuEntries(menu, tab);
}

// Every window but the session's own, then a new one.
void SessionWindow::addMoveMenu(QMenu *menu, SessionTab *tab, SessionTabsArea *area)
{
    QMenu *submenu = menu->addMenu(QStringLiteral("&Move to Window"));
    const QPointer<SessionTab> moved = tab;
    // After the menu has closed: the tab's widgets move out from under it.
    const auto addEntry = [this, submenu, moved](const QString &text, auto act) {
        connect(submenu->addAction(text), &QAction::triggered, this, [this, moved, act] {
            QTimer::singleShot(0, this, [moved, act] {
                if (moved)
                    act(moved.data());
            });
        });
    };
    if (area != m_area)
        addEntry(QStringLiteral("&Main Window"), [this](SessionTab *t) { moveToMainWindow(t); });
    for (DetachedSessionWindow *window : detachedWindows()) {
        if (window->area() == area)
            continue;
        addEntry(PlainText::forMnemonicLabel(window->windowTitle()),
                 [this, window = QPointer(window)](SessionTab *t) {
                     if (window)
                         moveToWindow(t, window);
                 });
    }
    if (area == m_area || area->sessionTabs().size() > 1)
        addEntry(QStringLiteral("&New Window"), [this](SessionTab *t) { moveToNewWindow(t); });
    submenu->setEnabled(!submenu->isEmpty());
}

// Follows the current tab.
void SessionWindow::updateSessionMenu()
{
    m_area->fillCurrentSessionMenu(m_sessionMenu);
}
