/*
 * Saves which stored profiles are open in which tabs and splits, and opens them again at a later
 * start. The constructor tries at once and then on each change of the profile store, until the
 * store has an identity; m_tried ends the waiting, so the reopening runs at most once. keep()
 * saves the result of layoutOf() under the store's identity, and the reopening asks for the layout
 * by that same identity.
 */
#include "SessionReopener.h"

#include "DetachedSessionWindow.h"
#include "ProfilesWindow.h"
#include "SessionSplitPage.h"
#include "SessionTab.h"
#include "SessionTabWidget.h"
#include "SessionTabsArea.h"
#include "SessionWindow.h"
#include "WindowSettings.h"

#include <QTabWidget>

namespace {

// Visits the leaves depth first in child order; a node that is no split is visited itself.
void forEachSession(const SessionLayoutNode &node, const std::function<void(qint64)> &visit)
{
    if (!node.isSplit()) {
        visit(node.profileId);
        return;
    }
    for (const SessionLayoutNode &child : node.children)
        forEachSession(child, visit);
}

} // namespace

SessionReopener::SessionReopener(SessionWindow *window)
    : QObject(window)
    , m_window(window)
{
    if (!WindowSettings::reopenSessions()) {
        // With the setting off nothing is connected, so turning it on later in this run reopens
        // nothing.
        m_tried = true;
        return;
    }
    // The team database opens in the background; the local file is open already.
    connect(window->profilesTab(), &ProfilesWindow::storeStateChanged, this,
            &SessionReopener::reopenOnce);
    // Covers a store that is open by now and may send no further change.
    reopenOnce();
}

SessionLayout SessionReopener::layoutOf(const SessionWindow &window)
{
    const auto idOf = [](const SessionTab *tab) {
        return tab->profile().id;
    };
    SessionLayout layout;
    const auto addTabs = [&](const QTabWidget *tabs, bool main) {
        for (int i = 0; i < tabs->count(); ++i) {
            QWidget *page = tabs->widget(i);
            // Positions in the layout can lag behind those in the tab widget, as some pages add
            // nothing. With a page that is no session, a session without a stored profile and then
            // a stored one, the last is tab 2 in the widget but 0 in the layout.
            const qsizetype before = layout.tabs.size();
            if (auto *split = qobject_cast<SessionSplitPage *>(page))
                layout.addTab(split->layoutNode(idOf));
            else if (auto *tab = qobject_cast<SessionTab *>(page))
                layout.addTab(SessionLayoutNode {idOf(tab)});
            // If the current page added nothing, currentTab stays -1 and the Profiles tab is shown
            // after the reopening.
            if (main && page == tabs->currentWidget() && layout.tabs.size() > before)
                layout.currentTab = int(before);
        }
    };
    addTabs(window.tabWidget(), true);
    // Windows of their own are not kept; their sessions come back as tabs of the main window.
    for (const DetachedSessionWindow *detached : window.detachedWindows())
        addTabs(detached->area()->tabWidget(), false);
    return layout;
}

void SessionReopener::keep()
{
    if (!WindowSettings::reopenSessions())
        return;
    // Without an open store the sessions of stored profiles cannot be named; the last kept stay.
    const QString identity = m_window->profilesTab()->storeIdentity();
    if (!identity.isEmpty())
        WindowSettings::setOpenSessions(layoutOf(*m_window), identity);
}

void SessionReopener::reopenOnce()
{
    if (m_tried)
        return;
    const QString identity = m_window->profilesTab()->storeIdentity();
    // m_tried stays false here, so the next change of the store tries again.
    if (identity.isEmpty())
        return;
    // Set before any session opens, so that a store change during the reopening cannot start a
    // second round.
    m_tried = true;
    disconnect(m_window->profilesTab(), nullptr, this, nullptr);
    reopen(WindowSettings::openSessions(identity));
}

void SessionReopener::reopen(const SessionLayout &layout)
{
    ProfilesWindow *profiles = m_window->profilesTab();
    QWidget *current = nullptr;
    bool openedAny = false;
    for (qsizetype i = 0; i < layout.tabs.size(); ++i) {
        const SessionLayoutNode &node = layout.tabs.at(i);
        QList<SessionTab *> opened;
        // A profile deleted since is left out; a split may be left with one session or none.
        forEachSession(node, [this, profiles, &opened](qint64 id) {
            if (const std::optional<Profile> profile = profiles->storedProfile(id)) {
                m_window->openSession(*profile);
                // The session just opened is picked up as the window's current one, so this must
                // happen before the next is opened.
                opened << m_window->currentSession();
            }
        });
        openedAny = openedAny || !opened.isEmpty();
        QWidget *page = opened.value(0);
        // With a single session left there is nothing to arrange, and it keeps the tab it was
        // opened in.
        if (node.isSplit() && opened.size() > 1)
            page = m_window->arrangeSplit(node, opened);
        // Compares positions in the saved layout, where a tab that opened nothing still counts.
        if (i == layout.currentTab)
            current = page;
    }
    // Leaves the window's current tab alone when no session came back.
    if (!openedAny)
        return;
    m_window->tabWidget()->setCurrentWidget(current ? current : profiles);
    if (auto *split = qobject_cast<SessionSplitPage *>(current); split && split->currentSession())
        split->focusSession(split->currentSession());
}
