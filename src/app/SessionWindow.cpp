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
#include "SessionSettings.h"
#include "SessionSplitPage.h"
#include "SessionStateColour.h"
#include "SessionTab.h"
#include "SessionTabWidget.h"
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
    m_tabWidget = new SessionTabWidget(this);
    loadSessionPreferences();

    setWindowTitle(QStringLiteral("Kestrune"));
    resize(1080, 760);
    restoreWindowGeometry();
    setWindowIcon(QApplication::windowIcon());

    m_tabWidget->setTabsClosable(true);
    connect(m_tabWidget, &QTabWidget::tabCloseRequested, this, &SessionWindow::closeSessionTab);
    m_tabWidget->tabBar()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_tabWidget->tabBar(), &QWidget::customContextMenuRequested, this,
            &SessionWindow::showTabContextMenu);

    buildMenus();
    setCentralWidget(m_tabWidget);
    auto *fullscreen = new QAction(this);
    fullscreen->setShortcut(QKeySequence(Qt::Key_F11));
    addAction(fullscreen);
    connect(fullscreen, &QAction::triggered, this, [this] {
        if (SessionTab *tab = currentSession())
            tab->kind().toggleFullscreen(tab);
    });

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
}

void SessionWindow::restoreWindowGeometry()
{
    const QByteArray geometry = WindowSettings::geometry();
    if (!geometry.isEmpty())
        restoreGeometry(geometry);
}

int SessionWindow::liveSessionCount() const
{
    int live = 0;
    for (int i = 0; i < m_tabWidget->count(); ++i) {
        const auto *tab = qobject_cast<const SessionTab *>(m_tabWidget->widget(i));
        live += tab && tab->isLive() ? 1 : 0;
    }
    for (const DetachedSessionWindow *window : detachedWindows())
        live += window->tab() && window->tab()->isLive() ? 1 : 0;
    for (const SessionSplitPage *page : splitPages())
        for (const SessionTab *tab : page->sessions())
            live += tab->isLive() ? 1 : 0;
    return live;
}

QList<SessionSplitPage *> SessionWindow::splitPages() const
{
    QList<SessionSplitPage *> pages;
    for (int i = 0; i < m_tabWidget->count(); ++i)
        if (auto *page = qobject_cast<SessionSplitPage *>(m_tabWidget->widget(i)))
            pages << page;
    return pages;
}

SessionSplitPage *SessionWindow::splitPageOf(const SessionTab *tab) const
{
    for (SessionSplitPage *page : splitPages())
        if (page->contains(tab))
            return page;
    return nullptr;
}

SessionTab *SessionWindow::currentSession() const
{
    QWidget *page = m_tabWidget->currentWidget();
    if (auto *split = qobject_cast<SessionSplitPage *>(page))
        return split->currentSession();
    return qobject_cast<SessionTab *>(page);
}

QList<SessionTab *> SessionWindow::sessionTabs() const
{
    QList<SessionTab *> tabs;
    for (int i = 0; i < m_tabWidget->count(); ++i) {
        QWidget *page = m_tabWidget->widget(i);
        if (auto *split = qobject_cast<SessionSplitPage *>(page))
            tabs << split->sessions();
        else if (auto *tab = qobject_cast<SessionTab *>(page))
            tabs << tab;
    }
    return tabs;
}

void SessionWindow::splitWith(SessionTab *tab, SessionTab *other, Qt::Orientation orientation)
{
    const int otherIndex = indexOfTab(other);
    if (tab == other || otherIndex < 0)
        return;
    SessionSplitPage *page = splitPageOf(tab);
    if (!page) {
        const int index = indexOfTab(tab);
        if (index < 0)
            return;
        page = new SessionSplitPage(orientation);
        page->setTitleSource([this](const SessionTab *t) { return tabTitle(t); });
        m_tabWidget->removeTab(index);
        page->addSession(tab);
        m_tabWidget->insertTab(index, page, QString());
        connect(page, &SessionSplitPage::titleChanged, this, [this, page] {
            const int i = m_tabWidget->indexOf(page);
            if (i >= 0)
                m_tabWidget->setTabText(i, PlainText::forMnemonicLabel(page->title()));
        });
        connect(page, &SessionSplitPage::backToTabsRequested, this, &SessionWindow::backToTabs);
        connect(page, &SessionSplitPage::contextMenuRequested, this,
                [this](SessionTab *t, const QPoint &position) {
                    QMenu menu(this);
                    fillSessionMenu(&menu, t);
                    menu.exec(position);
                });
    }
    m_tabWidget->removeTab(m_tabWidget->indexOf(other));
    page->splitSession(tab, other, orientation);
    m_tabWidget->setTabText(m_tabWidget->indexOf(page), PlainText::forMnemonicLabel(page->title()));
    m_tabWidget->setCurrentWidget(page);
    page->focusSession(tab);
}

void SessionWindow::backToTabs(SessionTab *tab)
{
    SessionSplitPage *page = splitPageOf(tab);
    if (!page)
        return;
    int index = m_tabWidget->indexOf(page);
    page->takeSession(tab);
    // A split of one is no split: its last session gets its tab back too, where the split was.
    if (page->sessions().size() == 1) {
        SessionTab *last = page->takeSession(page->sessions().constFirst());
        m_tabWidget->removeTab(index);
        delete page;
        index = m_tabWidget->insertTab(index, last, tabLabel(last, last->tabTitle()));
        updateTabStateColour(last, last->state());
    }
    const int tabIndex = m_tabWidget->insertTab(index + 1, tab, tabLabel(tab, tab->tabTitle()));
    updateTabStateColour(tab, tab->state());
    m_tabWidget->setCurrentIndex(tabIndex);
}

// Keys for splitting without the mouse: the current session with the next tab's.
void SessionWindow::addSplitActions(QMenu *menu)
{
    const auto nextTab = [this]() -> SessionTab * {
        const int count = m_tabWidget->count();
        for (int step = 1; step < count; ++step) {
            const int i = (m_tabWidget->currentIndex() + step) % count;
            if (auto *tab = qobject_cast<SessionTab *>(m_tabWidget->widget(i)))
                return tab;
        }
        return nullptr;
    };
    const auto addEntry = [this, menu](const QString &text, const QKeySequence &keys, auto act) {
        QAction *action = menu->addAction(text);
        action->setShortcut(keys);
        action->setShortcutContext(Qt::WindowShortcut);
        addAction(action);
        connect(action, &QAction::triggered, this, act);
    };
    menu->addSeparator();
    addEntry(QStringLiteral("Split Right With &Next Tab"),
             QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S), [this, nextTab] {
                 SessionTab *tab = currentSession();
                 SessionTab *other = nextTab();
                 if (tab && other && other != tab)
                     splitWith(tab, other, Qt::Horizontal);
             });
    addEntry(QStringLiteral("Split Down With Next &Tab"),
             QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_D), [this, nextTab] {
                 SessionTab *tab = currentSession();
                 SessionTab *other = nextTab();
                 if (tab && other && other != tab)
                     splitWith(tab, other, Qt::Vertical);
             });
    addEntry(QStringLiteral("Next &Pane"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O), [this] {
        if (auto *page = qobject_cast<SessionSplitPage *>(m_tabWidget->currentWidget()))
            page->focusNextPane();
    });
    addEntry(QStringLiteral("&Unsplit"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_U), [this] {
        auto *page = qobject_cast<SessionSplitPage *>(m_tabWidget->currentWidget());
        if (!page)
            return;
        const QList<SessionTab *> tabs = page->sessions();
        for (SessionTab *tab : tabs)
            if (splitPageOf(tab))
                backToTabs(tab);
    });
}

void SessionWindow::closeSplitPage(SessionSplitPage *page)
{
    const QList<SessionTab *> tabs = page->sessions();
    const auto live = std::count_if(tabs.cbegin(), tabs.cend(),
                                    [](const SessionTab *t) { return t->isLive(); });
    if (live > 0 && !CloseConfirmation::confirmQuit(this, int(live)))
        return;
    for (SessionTab *tab : tabs) {
        page->takeSession(tab);
        tab->disconnectSession();
        m_tabNames.remove(tab);
        delete tab;
    }
    m_tabWidget->removeTab(m_tabWidget->indexOf(page));
    delete page;
    if (m_tabWidget->count() == 1)
        m_sessionsTitle.clear();
    updateWindowTitle();
}

QList<DetachedSessionWindow *> SessionWindow::detachedWindows() const
{
    return findChildren<DetachedSessionWindow *>(Qt::FindDirectChildrenOnly);
}

void SessionWindow::moveToNewWindow(SessionTab *tab)
{
    const int index = indexOfTab(tab);
    if (index < 0)
        return;
    const QRect screenArea = geometry();
    m_tabWidget->removeTab(index);
    auto *window = new DetachedSessionWindow(
            tab, m_tabNames.displayName(tab),
            [this](QMenu *menu, SessionTab *t) { fillSessionMenu(menu, t); }, this);
    connect(window, &DetachedSessionWindow::moveBackRequested, this,
            &SessionWindow::moveToMainWindow);
    connect(window, &DetachedSessionWindow::sessionClosing, this,
            [this](SessionTab *t) { m_tabNames.remove(t); });
    window->resize(size());
    window->move(screenArea.topLeft() + QPoint(40, 40));
    window->show();
    window->activateWindow();
}

void SessionWindow::moveToMainWindow(SessionTab *tab)
{
    for (DetachedSessionWindow *window : detachedWindows()) {
        if (window->tab() != tab)
            continue;
        window->takeTab();
        window->close();
        const int index = m_tabWidget->addTab(tab, tabLabel(tab, tab->tabTitle()));
        updateTabStateColour(tab, tab->state());
        m_tabWidget->setCurrentIndex(index);
        bringToFront();
        return;
    }
}

void SessionWindow::closeEvent(QCloseEvent *event)
{
    if (!CloseConfirmation::confirmQuit(this, liveSessionCount())) {
        event->ignore();
        return;
    }
    WindowSettings::setGeometry(saveGeometry());
    // Their sessions were counted in the question just answered.
    for (DetachedSessionWindow *window : detachedWindows()) {
        if (SessionTab *tab = window->takeTab()) {
            m_tabNames.remove(tab);
            tab->disconnectSession();
            delete tab;
        }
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

    m_workspace = new SessionWorkspace(this, m_tabWidget, &m_preferences);
    menuBar()->addMenu(m_workspace->menu());
    connect(m_workspace, &SessionWorkspace::preferencesChanged, this,
            &SessionWindow::saveSessionPreferences);
    addSplitActions(m_workspace->menu());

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
    const int index = m_tabWidget->addTab(tab, tabLabel(tab, tab->tabTitle()));
    m_tabWidget->setCurrentIndex(index);
    m_sessionsTitle = m_tabWidget->count() > 2
            ? QStringLiteral("Kestrune Sessions")
            : QStringLiteral("Kestrune Session - %1").arg(visibleText(profile.name));
    updateWindowTitle();
    m_tabWidget->tabBar()->setTabTextColor(index,
                                           m_tabWidget->palette().color(QPalette::WindowText));
    m_workspace->addSession(tab);

    connect(tab, &SessionTab::tabTitleChanged, this, [this, tab](const QString &title) {
        const int i = indexOfTab(tab);
        if (i >= 0)
            m_tabWidget->setTabText(i, tabLabel(tab, title));
    });
    connect(tab, &SessionTab::tabStateChanged, this, [this, tab](SessionState state) {
        updateTabStateColour(tab, state);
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
    return visibleText(m_tabNames.label(tab, tab->tabTitle()));
}

QString SessionWindow::tabLabel(const SessionTab *tab, const QString &title) const
{
    return PlainText::forMnemonicLabel(visibleText(m_tabNames.label(tab, title)));
}

void SessionWindow::bringToFront()
{
    setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    show();
    raise();
    activateWindow();
}

int SessionWindow::indexOfTab(const SessionTab *tab) const
{
    for (int i = 0; i < m_tabWidget->count(); ++i) {
        if (m_tabWidget->widget(i) == tab)
            return i;
    }
    return -1;
}

void SessionWindow::updateTabStateColour(SessionTab *tab, SessionState state)
{
    const int index = indexOfTab(tab);
    if (index < 0)
        return;
    m_tabWidget->tabBar()->setTabTextColor(index,
                                           sessionStateColour(state, m_tabWidget->palette()));
}

void SessionWindow::closeSessionTab(int index)
{
    if (auto *page = qobject_cast<SessionSplitPage *>(m_tabWidget->widget(index))) {
        closeSplitPage(page);
        return;
    }
    // The Profiles tab lives as long as the window: menus and the opener reach it.
    auto *tab = qobject_cast<SessionTab *>(m_tabWidget->widget(index));
    if (!tab)
        return;
    if (tab->isLive() && !CloseConfirmation::confirmCloseSession(this, m_tabNames.displayName(tab)))
        return;
    tab->disconnectSession();
    m_tabWidget->removeTab(index);
    m_tabNames.remove(tab);
    delete tab;
    // The keyboard would otherwise be left on the tab bar, away from the next session.
    if (QWidget *page = m_tabWidget->currentWidget())
        (page->focusWidget() ? page->focusWidget() : page)->setFocus(Qt::OtherFocusReason);
    if (m_tabWidget->count() == 1)
        m_sessionsTitle.clear();
    updateWindowTitle();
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
    const int index = m_tabWidget->tabBar()->tabAt(position);
    auto *tab = index < 0 ? nullptr : qobject_cast<SessionTab *>(m_tabWidget->widget(index));
    if (!tab)
        return;
    QMenu menu(this);
    fillSessionMenu(&menu, tab);
    menu.exec(m_tabWidget->tabBar()->mapToGlobal(position));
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
    if (indexOfTab(tab) >= 0)
        onTab(menu->addAction(QStringLiteral("Move to &New Window")), [this](SessionTab *t, bool) {
            // After the menu has closed: the tab's widgets move out from under it.
            QTimer::singleShot(0, this, [this, t] { moveToNewWindow(t); });
        });
    if (splitPageOf(tab))
        onTab(menu->addAction(QStringLiteral("Bac&k to Tabs")), [this](SessionTab *t, bool) {
            QTimer::singleShot(0, this, [this, t] { backToTabs(t); });
        });
    if (indexOfTab(tab) >= 0 || splitPageOf(tab)) {
        QList<SessionTab *> others;
        for (int i = 0; i < m_tabWidget->count(); ++i)
            if (auto *other = qobject_cast<SessionTab *>(m_tabWidget->widget(i));
                other && other != tab)
                others << other;
        const auto addSplitMenu = [&](const QString &title, Qt::Orientation orientation) {
            QMenu *submenu = menu->addMenu(title);
            submenu->setEnabled(!others.isEmpty());
            for (SessionTab *other : std::as_const(others)) {
                QAction *action = submenu->addAction(tabLabel(other, other->tabTitle()));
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

// Follows the current tab; rebuilt as it opens, so that its checks are the tab's of the moment.
void SessionWindow::updateSessionMenu()
{
    for (QMenu *submenu : m_sessionMenu->findChildren<QMenu *>(Qt::FindDirectChildrenOnly))
        submenu->deleteLater();
    m_sessionMenu->clear();
    if (SessionTab *tab = currentSession()) {
        fillSessionMenu(m_sessionMenu, tab);
        return;
    }
    m_sessionMenu->addAction(QStringLiteral("No Session in This Tab"))->setEnabled(false);
}
