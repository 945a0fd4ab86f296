/*
 * Runs the Workspace menu: sending typed input to several terminals at once, and the defaults for
 * session logs. The broadcast set lives in m_broadcast, while m_toAll remembers whether terminals
 * opened later should join it. The broadcast methods end in updateMarks(), which redraws tab
 * icons, tooltips, split marks and status bar labels from the current state and then refreshes the
 * menu. Log choices go straight into the preferences object handed in by the window, and
 * preferencesChanged() announces them.
 */
#include "SessionWorkspace.h"

#include "BroadcastMark.h"
#include "FileChooser.h"
#include "InputBroadcast.h"
#include "KodoTerm.h"
#include "PlainMessageBox.h"
#include "SessionLogger.h"
#include "SessionPreferences.h"
#include "SessionSplitPage.h"
#include "SessionSurface.h"
#include "SessionTab.h"
#include "SessionTabWidget.h"
#include "SessionTabsArea.h"
#include "SessionWindow.h"
#include "UrlOpener.h"
#include "WindowSettings.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QEvent>
#include <QLabel>
#include <QListWidget>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QUrl>
#include <QVBoxLayout>

// The window's tab widget must exist before this runs, because the closing updateMenu() call
// reaches it through currentSplit(). The preferences are kept as a pointer, so they must stay
// valid as long as the menu can be used.
SessionWorkspace::SessionWorkspace(SessionWindow *window, SessionPreferences *preferences)
    : QObject(window)
    , m_window(window)
    , m_preferences(preferences)
    , m_broadcast(new InputBroadcast(window, this))
    , m_opener(new UrlOpener(this))
    , m_menu(new QMenu(tr("&Workspace"), window))
{
    m_broadcastAll = m_menu->addAction(tr("&Broadcast Input to All Terminals"));
    m_broadcastAll->setCheckable(true);
    m_broadcastAll->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_B));
    m_broadcastAll->setShortcutContext(Qt::WindowShortcut);
    // Held by the window itself, so the shortcut does not depend on where the menu is attached.
    m_window->addAction(m_broadcastAll);
    // Connected to triggered, which only a user's action emits. With toggled, the setChecked()
    // call in updateMenu() would start or stop a broadcast.
    connect(m_broadcastAll, &QAction::triggered, this,
            [this](bool on) { on ? broadcastToAll() : stopBroadcast(); });
    connect(m_menu->addAction(tr("Broadcast Input to &Chosen Terminals...")), &QAction::triggered,
            this, [this] {
                // After the menu has closed: a dialog opened inside its loop runs nested in it.
                QMetaObject::invokeMethod(this, &SessionWorkspace::chooseBroadcastTerminals,
                                          Qt::QueuedConnection);
            });
    m_broadcastSplit = m_menu->addAction(tr("Broadcast Input to T&his Split"));
    m_broadcastSplit->setToolTip(tr("The terminals in the panes of the split you are in."));
    connect(m_broadcastSplit, &QAction::triggered, this, [this] {
        if (SessionSplitPage *page = currentSplit())
            broadcastTo(page->sessions());
    });
    m_stopBroadcast = m_menu->addAction(tr("&Stop Broadcasting"));
    connect(m_stopBroadcast, &QAction::triggered, this, &SessionWorkspace::stopBroadcast);
    // This first separator is a boundary: addBroadcastActions() copies only the entries above it,
    // so a broadcast entry added further down would be missing from the other windows' menus.
    m_menu->addSeparator();
    m_logSessions = m_menu->addAction(tr("&Log New Sessions"));
    m_logSessions->setCheckable(true);
    m_logSessions->setToolTip(tr("Sessions opened from now on write a log, unless their profile "
                                 "says otherwise."));
    // toggled also fires on setChecked(), which is why updateMenu() blocks this action's signals
    // while it copies the preference into the tick.
    connect(m_logSessions, &QAction::toggled, this, [this](bool on) {
        m_preferences->logSessions = on;
        Q_EMIT preferencesChanged();
    });
    m_rawLogs = m_menu->addAction(tr("Raw Logs for &Replay"));
    m_rawLogs->setCheckable(true);
    m_rawLogs->setToolTip(tr("Keep the terminal's bytes as they came, escape sequences and all, "
                             "instead of plain time-stamped lines."));
    connect(m_rawLogs, &QAction::toggled, this, [this](bool on) {
        m_preferences->rawSessionLogs = on;
        Q_EMIT preferencesChanged();
    });
    connect(m_menu->addAction(tr("Session Log &Folder...")), &QAction::triggered, this, [this] {
        QMetaObject::invokeMethod(this, &SessionWorkspace::chooseLogFolder, Qt::QueuedConnection);
    });
    connect(m_menu->addAction(tr("&Open Session Log Folder")), &QAction::triggered, this,
            &SessionWorkspace::openLogFolder);
    m_menu->addSeparator();
    QAction *reopen = m_menu->addAction(tr("R&eopen my sessions at start"));
    reopen->setCheckable(true);
    // Set before the connection below, so that loading the stored choice does not write it back.
    reopen->setChecked(WindowSettings::reopenSessions());
    reopen->setToolTip(tr("At the next start the tabs and splits of stored profiles open now "
                          "connect again; passwords are asked again."));
    connect(reopen, &QAction::toggled, this, &WindowSettings::setReopenSessions);
    connect(m_menu, &QMenu::aboutToShow, this, &SessionWorkspace::updateMenu);
    connect(m_opener, &UrlOpener::openFailed, this, [this](const QUrl &url, const QString &reason) {
        PlainMessageBox::warning(m_window, tr("Open Session Log Folder"),
                                 tr("Nothing could open %1: %2.")
                                         .arg(QDir::toNativeSeparators(url.toLocalFile()), reason));
    });

    m_broadcastLabel = addBroadcastLabel(m_window);
    // Queued: a terminal leaves as its tab is deleted, and while the window is torn down there
    // are no marks left to update.
    connect(m_broadcast, &InputBroadcast::terminalsChanged, this, &SessionWorkspace::updateMarks,
            Qt::QueuedConnection);
    updateMenu();
}

SessionWorkspace::~SessionWorkspace() = default;

// Watches the session tabs for a change of parent. m_marksPending folds a burst of moves into one
// update: three tabs going into a split before the event loop runs again cause a single
// updateMarks(). The event itself is passed on unchanged.
bool SessionWorkspace::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::ParentChange && !m_marksPending) {
        // After the move has finished: mid-way the tab is in no tab and no pane.
        m_marksPending = true;
        QMetaObject::invokeMethod(
                this,
                [this] {
                    // Cleared before the update, so that a move during it can queue another one.
                    m_marksPending = false;
                    updateMarks();
                },
                Qt::QueuedConnection);
    }
    return QObject::eventFilter(watched, event);
}

QList<SessionTab *> SessionWorkspace::sessions() const
{
    return m_window->allSessionTabs();
}

// Keeps the window's order and leaves out sessions whose surface has no terminal, since those
// cannot take part in a broadcast.
QList<SessionTab *> SessionWorkspace::terminalSessions() const
{
    QList<SessionTab *> result;
    for (SessionTab *tab : sessions())
        if (tab->surface()->terminal())
            result << tab;
    return result;
}

// The tab must already be among the window's sessions: broadcastToAll() and updateMarks() both
// collect tabs from there and not from the argument. While m_toAll is set, a new terminal makes
// the whole set be built again; with a chosen set the newcomer stays out.
void SessionWorkspace::addSession(SessionTab *tab)
{
    connect(tab, &SessionTab::sessionLogChanged, this, &SessionWorkspace::updateMarks);
    // A tab that moves into a split or back gets a new place for its mark.
    tab->installEventFilter(this);
    if (m_toAll && tab->surface()->terminal())
        broadcastToAll();
    else
        updateMarks();
}

// Replaces the set with the terminals open now, and leaves m_toAll set so that addSession()
// repeats this for later ones.
void SessionWorkspace::broadcastToAll()
{
    m_toAll = true;
    QList<KodoTerm *> terminals;
    for (SessionTab *tab : terminalSessions())
        terminals << tab->surface()->terminal();
    m_broadcast->setTerminals(terminals);
    updateMarks();
}

// Fixes the set to the given sessions, so later ones do not join. Sessions without a terminal are
// skipped: a split with two terminals and one remote desktop gives a set of two.
void SessionWorkspace::broadcastTo(const QList<SessionTab *> &tabs)
{
    m_toAll = false;
    QList<KodoTerm *> terminals;
    for (SessionTab *tab : tabs)
        if (KodoTerm *terminal = tab->surface()->terminal())
            terminals << terminal;
    m_broadcast->setTerminals(terminals);
    updateMarks();
}

void SessionWorkspace::stopBroadcast()
{
    m_toAll = false;
    m_broadcast->clear();
    updateMarks();
}

// Adds the same QAction objects rather than copies, so ticks, enabled states and handlers are
// shared by all menus that show them.
void SessionWorkspace::addBroadcastActions(QMenu *menu, QWidget *window)
{
    menu->addSeparator();
    for (QAction *action : m_menu->actions()) {
        if (action->isSeparator())
            break;
        menu->addAction(action);
    }
    window->addAction(m_broadcastAll);
    // Either menu may be the one opened, so each refreshes the shared entries before it shows.
    connect(menu, &QMenu::aboutToShow, this, &SessionWorkspace::updateMenu);
    if (auto *mainWindow = qobject_cast<QMainWindow *>(window)) {
        QLabel *label = addBroadcastLabel(mainWindow);
        // The window closes with the label; the main window's goes on.
        connect(label, &QObject::destroyed, this,
                [this, label] { m_extraLabels.removeAll(label); });
        // The list holds plain pointers that updateMarks() dereferences; the connection above
        // takes a label out once it is destroyed.
        m_extraLabels << label;
        updateMarks();
    }
}

QLabel *SessionWorkspace::addBroadcastLabel(QMainWindow *window)
{
    auto *label = new QLabel(window);
    label->setStyleSheet(
            QStringLiteral("QLabel { color: white; background: #e65100; padding: 1px 8px; }"));
    label->hide();
    window->statusBar()->addPermanentWidget(label);
    // statusBar() creates the bar on first use. It stays hidden until updateMarks() has a
    // broadcast to report, so it takes no room before that.
    window->statusBar()->hide();
    return label;
}

// Lets the user tick the members of the set, starting from the current one. Cancelling leaves a
// running broadcast as it is, while accepting replaces it, even with an empty choice.
void SessionWorkspace::chooseBroadcastTerminals()
{
    const QList<SessionTab *> candidates = terminalSessions();
    if (candidates.size() < 2) {
        PlainMessageBox::information(m_window, tr("Broadcast Input"),
                                     tr("Broadcast needs at least two terminal sessions."));
        return;
    }
    QDialog dialog(m_window);
    dialog.setWindowTitle(tr("Broadcast Input"));
    auto *layout = new QVBoxLayout(&dialog);
    layout->addWidget(new QLabel(tr("What is typed into one of the ticked terminals goes to all "
                                    "of them. Remote desktops never receive it."),
                                 &dialog));
    auto *list = new QListWidget(&dialog);
    // Row i of the list stands for candidates.at(i); the loop after the dialog relies on this
    // order.
    for (SessionTab *tab : candidates) {
        auto *item = new QListWidgetItem(m_window->tabTitle(tab), list);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        item->setCheckState(m_broadcast->contains(tab->surface()->terminal()) ? Qt::Checked
                                                                              : Qt::Unchecked);
    }
    layout->addWidget(list);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    if (dialog.exec() != QDialog::Accepted)
        return;
    QList<SessionTab *> chosen;
    // Sessions can close while the dialog runs its event loop, which leaves stale pointers in
    // candidates. They are only compared by address here, and used once found among the open
    // sessions: with rows 0 and 2 ticked and session 2 closed meanwhile, only session 0 is chosen.
    const QList<SessionTab *> stillOpen = terminalSessions();
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->checkState() == Qt::Checked && stillOpen.contains(candidates.at(i)))
            chosen << candidates.at(i);
    broadcastTo(chosen);
}

void SessionWorkspace::chooseLogFolder()
{
    // An empty preference stands for the default folder, which is resolved at each use and not
    // stored.
    const QString current = m_preferences->sessionLogFolder.isEmpty()
            ? SessionLogger::defaultFolder()
            : m_preferences->sessionLogFolder;
    const QString folder = FileChooser::openFolder(m_window, tr("Session Log Folder"), current);
    if (folder.isEmpty())
        return;
    m_preferences->sessionLogFolder = folder;
    Q_EMIT preferencesChanged();
}

void SessionWorkspace::openLogFolder()
{
    QString folder = m_preferences->sessionLogFolder.isEmpty() ? SessionLogger::defaultFolder()
                                                               : m_preferences->sessionLogFolder;
    // The current session's own log folder, when it has one, wins over the preference.
    if (SessionTab *tab = m_window->currentSession())
        if (!tab->sessionLogFolder().isEmpty())
            folder = tab->sessionLogFolder();
    // mkpath() also succeeds when the folder already exists, so this fails only if it cannot be
    // made.
    if (!QDir().mkpath(folder)) {
        PlainMessageBox::warning(
                m_window, tr("Open Session Log Folder"),
                tr("The folder %1 could not be created.").arg(QDir::toNativeSeparators(folder)));
        return;
    }
    m_opener->open(QUrl::fromLocalFile(folder));
}

// Copies the state into the menu entries. The blockers keep the two log ticks from being taken for
// user choices, which would emit preferencesChanged() each time a menu opens.
void SessionWorkspace::updateMenu()
{
    const QSignalBlocker logBlocker(m_logSessions);
    const QSignalBlocker rawBlocker(m_rawLogs);
    m_logSessions->setChecked(m_preferences->logSessions);
    m_rawLogs->setChecked(m_preferences->rawSessionLogs);
    // Follows m_toAll and not the members, so a chosen set that happens to cover every terminal
    // leaves this unticked.
    m_broadcastAll->setChecked(m_toAll && m_broadcast->isActive());
    m_stopBroadcast->setEnabled(m_broadcast->isActive());
    m_broadcastSplit->setEnabled(currentSplit() != nullptr);
}

// Climbs from the focused widget through its parents to the nearest split page. Gives null when
// neither the focus nor the main window's current tab is in a split.
SessionSplitPage *SessionWorkspace::currentSplit() const
{
    // Whichever window the keyboard is in; the main window's split tab otherwise.
    for (QWidget *widget = QApplication::focusWidget(); widget; widget = widget->parentWidget())
        if (auto *page = qobject_cast<SessionSplitPage *>(widget))
            return page;
    return qobject_cast<SessionSplitPage *>(m_window->tabWidget()->currentWidget());
}

// Works out each mark afresh instead of tracking changes, so it can be called at any time and as
// often as needed.
void SessionWorkspace::updateMarks()
{
    const bool active = m_broadcast->isActive();
    const QIcon mark = broadcastMark();
    for (SessionTab *tab : sessions()) {
        const bool member = active && m_broadcast->contains(tab->surface()->terminal());
        if (SessionSplitPage *page = SessionSplitPage::pageOf(tab))
            page->setSessionMarked(tab, member);
        // A session in a split has no tab of its own to mark.
        SessionTabsArea *area = m_window->areaOf(tab);
        QTabWidget *tabs = area ? area->tabWidget() : nullptr;
        const int index = tabs ? tabs->indexOf(tab) : -1;
        if (index < 0)
            continue;
        // An empty icon, like an empty tooltip below, clears what an earlier update left on the
        // tab.
        tabs->setTabIcon(index, member ? mark : QIcon());
        QStringList tips;
        if (member)
            tips << tr("Receives broadcast input.");
        if (tab->isLogging())
            tips << tr("Logging to %1").arg(QDir::toNativeSeparators(tab->sessionLogPath()));
        tabs->setTabToolTip(index, tips.join(QLatin1Char('\n')));
    }
    const QString status
            = tr("Broadcasting input to %1 terminals").arg(m_broadcast->terminals().size());
    // The status bar is shown and hidden together with its label, in the main window and in the
    // detached ones.
    for (QLabel *label : QList<QLabel *>({m_broadcastLabel}) + m_extraLabels) {
        auto *window = qobject_cast<QMainWindow *>(label->window());
        label->setText(status);
        label->setVisible(active);
        if (window)
            window->statusBar()->setVisible(active);
    }
    updateMenu();
}
