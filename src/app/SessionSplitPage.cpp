/*
 * Shows several sessions at once as panes in a tree of nested splitters. fromLayout() and build()
 * create the tree from a description, addSession() and splitSession() grow it, and removePane()
 * with closeUp() shrinks it, whether a session was taken out or lost. Moving widgets between
 * splitters upsets their shares, so these methods read the shares first and set them again at the
 * end. m_current follows the keyboard focus and remembers the last session that had it.
 */
#include "SessionSplitPage.h"

#include "KodoTerm.h"
#include "PaneSplitter.h"
#include "SessionPane.h"
#include "SessionSurface.h"
#include "SessionTab.h"
#include "VisibleText.h"

#include <QApplication>
#include <QVBoxLayout>

#include <algorithm>
#include <optional>

namespace {

// Falls back to equal shares unless there is one positive size per child: two children with sizes
// 300 and 0 get 1000 each.
QList<int> sharesOf(const SessionLayoutNode &node)
{
    const bool valid = node.sizes.size() == node.children.size()
            && std::all_of(node.sizes.cbegin(), node.sizes.cend(), [](int s) { return s > 0; });
    return valid ? node.sizes : QList<int>(node.children.size(), 1000);
}

// The node without its leaves of negative id, closed up as the page closes up when a pane
// goes: a split left with one part is that part, and a part split the same way as its split
// joins it, dividing its share.
std::optional<SessionLayoutNode> closedUp(const SessionLayoutNode &node)
{
    if (!node.isSplit())
        return node.profileId >= 0 ? std::optional(node) : std::nullopt;
    const QList<int> shares = sharesOf(node);
    SessionLayoutNode result;
    result.orientation = node.orientation;
    for (int i = 0; i < node.children.size(); ++i) {
        // Children are closed up before their parent looks at them, so a child that has become a
        // leaf, or has turned into a split of this direction, is judged by its final form.
        const std::optional<SessionLayoutNode> child = closedUp(node.children.at(i));
        if (!child)
            continue;
        if (child->isSplit() && child->orientation == node.orientation) {
            result.children << child->children;
            // The child's share goes in whole and is then divided at that last position, so that
            // there is again one size for each part taken over.
            result.sizes << shares.at(i);
            result.sizes = PaneSplitter::sharedOut(result.sizes, int(result.sizes.size()) - 1,
                                                   child->sizes);
        } else {
            result.children << *child;
            result.sizes << shares.at(i);
        }
    }
    if (result.children.isEmpty())
        return std::nullopt;
    if (result.children.size() == 1)
        return result.children.constFirst();
    return result;
}

SessionLayoutNode describe(const QWidget *part,
                           const std::function<qint64(const SessionTab *)> &idOf)
{
    SessionLayoutNode node;
    if (const auto *splitter = qobject_cast<const PaneSplitter *>(part)) {
        node.orientation = splitter->orientation();
        node.sizes = splitter->shares();
        for (int i = 0; i < splitter->count(); ++i)
            node.children << describe(splitter->widget(i), idOf);
        return node;
    }
    // The cast rests on a rule of this page: whatever sits in its splitters is either a
    // PaneSplitter or a SessionPane.
    const SessionTab *tab = static_cast<const SessionPane *>(part)->tab();
    // A pane whose session has left becomes a leaf of -1, which closedUp() removes.
    node.profileId = tab ? idOf(tab) : -1;
    return node;
}

// Collects depth first, in the order of the tree and not by position on screen; panes without a
// session are included.
void collectPanes(const QSplitter *splitter, QList<SessionPane *> &panes)
{
    for (int i = 0; i < splitter->count(); ++i) {
        QWidget *part = splitter->widget(i);
        if (auto *pane = qobject_cast<SessionPane *>(part))
            panes << pane;
        else if (auto *inner = qobject_cast<const QSplitter *>(part))
            collectPanes(inner, panes);
    }
}

} // namespace

SessionSplitPage::SessionSplitPage(Qt::Orientation orientation, QWidget *parent)
    : QWidget(parent)
    , m_splitter(new PaneSplitter(orientation, this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_splitter);
    // With the page as context, the connection to the application ends when the page is destroyed.
    connect(qApp, &QApplication::focusChanged, this,
            [this](QWidget *, QWidget *now) { noteFocus(now); });
}

SessionSplitPage::~SessionSplitPage() = default;

SessionSplitPage *
SessionSplitPage::fromLayout(const SessionLayoutNode &node,
                             const std::function<SessionTab *(qint64)> &sessionFor, QWidget *parent)
{
    // Leaves are renumbered to their place in `tabs`, -1 where no session came.
    QList<SessionTab *> tabs;
    // A named std::function, because the lambda has to call itself for nested splits.
    const std::function<SessionLayoutNode(const SessionLayoutNode &)> place
            = [&](const SessionLayoutNode &part) {
                  SessionLayoutNode placed = part;
                  if (part.isSplit()) {
                      placed.children.clear();
                      for (const SessionLayoutNode &child : part.children)
                          placed.children << place(child);
                      return placed;
                  }
                  placed.profileId = -1;
                  SessionTab *tab = part.profileId >= 0 ? sessionFor(part.profileId) : nullptr;
                  // One widget can be in one pane only.
                  if (tab && !tabs.contains(tab)) {
                      // The number is taken before the append, so it is the session's index: the
                      // first found gets 0, the next 1. If two leaves yield the same session, the
                      // second stays at -1 and is closed up.
                      placed.profileId = tabs.size();
                      tabs << tab;
                  }
                  return placed;
              };
    const std::optional<SessionLayoutNode> placed = closedUp(place(node));
    // Fewer than two sessions make no split. No pane has been created by then, so no session has
    // been moved into one.
    if (!placed || !placed->isSplit())
        return nullptr;
    auto *page = new SessionSplitPage(placed->orientation, parent);
    page->build(*placed, tabs, page->m_splitter);
    return page;
}

void SessionSplitPage::build(const SessionLayoutNode &node, const QList<SessionTab *> &tabs,
                             PaneSplitter *splitter)
{
    splitter->setOrientation(node.orientation);
    for (const SessionLayoutNode &child : node.children) {
        if (child.isSplit()) {
            auto *inner = new PaneSplitter(child.orientation);
            splitter->addWidget(inner);
            build(child, tabs, inner);
        } else {
            // At this stage profileId is an index into `tabs`, not the id of a profile. Leaves of
            // -1 must have been removed before, as fromLayout() does.
            splitter->addWidget(newPane(tabs.at(child.profileId)));
        }
    }
    // Set after the parts are in, since there is one share for each of them.
    splitter->setShares(node.sizes);
}

SessionPane *SessionSplitPage::newPane(SessionTab *tab)
{
    auto *pane = new SessionPane(tab, this);
    // The session is looked up when the signal arrives, because the pane may have lost it since.
    connect(pane, &SessionPane::backToTabsRequested, this, [this, pane] {
        if (SessionTab *t = pane->tab())
            Q_EMIT backToTabsRequested(t);
    });
    connect(pane, &SessionPane::contextMenuRequested, this, [this, pane](const QPoint &at) {
        if (SessionTab *t = pane->tab())
            Q_EMIT contextMenuRequested(t, at);
    });
    connect(pane, &SessionPane::sessionLost, this, [this, pane] {
        // The pane has already let go of the session here, so listeners that ask for the title get
        // it without the lost name.
        Q_EMIT titleChanged();
        // Not inside the pane's own event handling: it closes on the next turn.
        QMetaObject::invokeMethod(
                this,
                [this, lost = QPointer<SessionPane>(pane)] {
                    if (lost)
                        removePane(lost);
                },
                Qt::QueuedConnection);
    });
    connect(tab, &SessionTab::tabTitleChanged, this, &SessionSplitPage::titleChanged);
    // The first session placed is the current one until the focus says otherwise.
    if (!m_current)
        m_current = tab;
    return pane;
}

void SessionSplitPage::addSession(SessionTab *tab)
{
    // A session has one pane on the page, so adding it a second time does nothing.
    if (!tab || contains(tab))
        return;
    const int end = m_splitter->count();
    // The new pane goes to the end of the outermost split, with the shares extended by a part for
    // it at that position.
    m_splitter->insertPart(end, newPane(tab),
                           PaneSplitter::withEqualPart(m_splitter->shares(), end));
    Q_EMIT titleChanged();
}

void SessionSplitPage::splitSession(SessionTab *existing, SessionTab *added,
                                    Qt::Orientation orientation)
{
    if (!added || added == existing || contains(added))
        return;
    // Null if no session was named or it is not on this page; the new pane then goes beside the
    // page as a whole.
    SessionPane *beside = existing ? paneOf(existing) : nullptr;
    // A splitter is the parent of its parts, so the pane's parent is the split it sits in.
    auto *splitter = beside ? static_cast<PaneSplitter *>(beside->parentWidget()) : m_splitter;
    if (!beside && m_splitter->orientation() != orientation && m_splitter->count() > 1) {
        // Beside the whole page: what was there moves into a split of its own.
        auto *inner = new PaneSplitter(m_splitter->orientation());
        const QList<int> shares = m_splitter->shares();
        // Inserting a part elsewhere takes it out of this splitter, so part 0 is a new one each
        // time and the loop ends when none is left.
        while (m_splitter->count() > 0)
            inner->insertPart(inner->count(), m_splitter->widget(0), {});
        inner->setShares(shares);
        // The outermost split now holds one part, which lets the check below turn it to the wanted
        // direction.
        m_splitter->insertPart(0, inner, {1000});
    }
    // Only the outermost split holds a single pane; it turns as it is split.
    if (splitter->count() < 2)
        splitter->setOrientation(orientation);
    SessionPane *pane = newPane(added);
    if (splitter->orientation() == orientation) {
        // The new pane follows its neighbour directly: splitting A in A | B the same way gives A |
        // C | B.
        const int index = beside ? splitter->indexOf(beside) + 1 : splitter->count();
        splitter->insertPart(index, pane, PaneSplitter::withEqualPart(splitter->shares(), index));
    } else {
        // Reached only with a neighbour, as a split without one has the wanted direction by now.
        // The pair takes over the neighbour's place and share: splitting B in A | B the other way
        // leaves A as wide as it was.
        const QList<int> shares = splitter->shares();
        auto *inner = new PaneSplitter(orientation);
        // Inserted while the neighbour still marks the place; the neighbour then moves into it and
        // the number of parts is as before.
        splitter->insertPart(splitter->indexOf(beside), inner, {});
        inner->insertPart(0, beside, {});
        inner->insertPart(1, pane, {1000, 1000});
        splitter->setShares(shares);
    }
    Q_EMIT titleChanged();
}

SessionTab *SessionSplitPage::takeSession(SessionTab *tab)
{
    SessionPane *pane = paneOf(tab);
    if (!pane)
        return nullptr;
    // Undoes the title connection made in newPane(), so the session no longer reports to a page it
    // has left.
    disconnect(tab, nullptr, this, nullptr);
    // Must come before the pane is removed: deleting the pane would delete a session that is still
    // its child.
    pane->release();
    removePane(pane);
    Q_EMIT titleChanged();
    // The session has no parent now, and the caller has to give it a new place.
    return tab;
}

void SessionSplitPage::removePane(SessionPane *pane)
{
    auto *splitter = static_cast<PaneSplitter *>(pane->parentWidget());
    // Read while the pane is still in the splitter, so that its index fits the list.
    QList<int> shares = splitter->shares();
    shares.removeAt(splitter->indexOf(pane));
    // Deleted at once and not later, so that the count closeUp() looks at is already right. This
    // must therefore not run inside one of the pane's own events.
    delete pane;
    splitter->setShares(shares);
    closeUp(splitter);
    // Picks a new current session if the old one went with the pane, but does not move the
    // keyboard focus.
    if (!m_current || !contains(m_current)) {
        const QList<SessionPane *> order = panesInReadingOrder();
        m_current = order.isEmpty() ? nullptr : order.constFirst()->tab();
    }
}

// A split left with one part gives way to it; the outermost one takes over the parts of a split
// it is left with.
void SessionSplitPage::closeUp(QSplitter *emptied)
{
    auto *splitter = static_cast<PaneSplitter *>(emptied);
    if (splitter->count() != 1)
        return;
    // Null when the remaining part is a pane and not another split.
    auto *only = qobject_cast<PaneSplitter *>(splitter->widget(0));
    if (splitter == m_splitter) {
        // A single pane may stay in the outermost split, which has no parent to hand it to.
        if (!only)
            return;
        const QList<int> shares = only->shares();
        m_splitter->setOrientation(only->orientation());
        while (only->count() > 0)
            m_splitter->insertPart(m_splitter->count(), only->widget(0), {});
        // Deleted after it has been emptied, as it would take parts still inside it along.
        delete only;
        m_splitter->setShares(shares);
        return;
    }
    auto *outer = static_cast<PaneSplitter *>(splitter->parentWidget());
    const int index = outer->indexOf(splitter);
    // Taken while the emptied split is still in place, so index and shares belong together.
    QList<int> shares = outer->shares();
    // The remaining part takes the position and pushes the emptied split one further, from where
    // the deletion removes it.
    outer->insertPart(index, splitter->widget(0), {});
    delete splitter;
    // A split of the outer direction is dissolved into it. With index 1 and two parts, these go to
    // 1 and 2, and the empty shell pushed to 3 is deleted.
    if (only && only->orientation() == outer->orientation()) {
        shares = PaneSplitter::sharedOut(shares, index, only->shares());
        for (int i = 0; only->count() > 0; ++i)
            outer->insertPart(index + i, only->widget(0), {});
        delete only;
    }
    outer->setShares(shares);
}

QList<SessionPane *> SessionSplitPage::panes() const
{
    QList<SessionPane *> result;
    collectPanes(m_splitter, result);
    return result;
}

QList<SessionPane *> SessionSplitPage::panesInReadingOrder() const
{
    QList<SessionPane *> result = panes();
    // Rows from top to bottom, then left to right: a pane at (400, 0) comes before one at (0,
    // 300). Panes at equal positions keep the order of the tree.
    std::stable_sort(result.begin(), result.end(), [this](SessionPane *a, SessionPane *b) {
        const QPoint pa = a->mapTo(this, QPoint());
        const QPoint pb = b->mapTo(this, QPoint());
        return pa.y() != pb.y() ? pa.y() < pb.y() : pa.x() < pb.x();
    });
    // Leaves out panes waiting to be removed, so callers can use tab() without a null check.
    result.removeIf([](const SessionPane *pane) { return !pane->tab(); });
    return result;
}

SessionPane *SessionSplitPage::paneOf(const SessionTab *tab) const
{
    for (SessionPane *pane : panes())
        if (tab && pane->tab() == tab)
            return pane;
    return nullptr;
}

QList<SessionTab *> SessionSplitPage::sessions() const
{
    QList<SessionTab *> result;
    for (const SessionPane *pane : panes())
        if (pane->tab())
            result << pane->tab();
    return result;
}

bool SessionSplitPage::contains(const SessionTab *tab) const
{
    return paneOf(tab) != nullptr;
}

SessionSplitPage *SessionSplitPage::pageOf(const SessionTab *tab)
{
    // The nearest page above the session decides, and it counts only if one of its panes holds the
    // session.
    for (QWidget *w = tab ? tab->parentWidget() : nullptr; w; w = w->parentWidget())
        if (auto *page = qobject_cast<SessionSplitPage *>(w))
            return page->contains(tab) ? page : nullptr;
    return nullptr;
}

SessionLayoutNode
SessionSplitPage::layoutNode(const std::function<qint64(const SessionTab *)> &idOf) const
{
    // A page with no session left gives a default node with id -1, which SessionLayout::addTab()
    // leaves out.
    return closedUp(describe(m_splitter, idOf)).value_or(SessionLayoutNode());
}

SessionTab *SessionSplitPage::currentSession() const
{
    return m_current;
}

void SessionSplitPage::focusNextPane()
{
    const QList<SessionPane *> order = panesInReadingOrder();
    if (order.isEmpty())
        return;
    qsizetype at = 0;
    while (at < order.size() && order.at(at)->tab() != m_current)
        ++at;
    // Wraps around: from the last of three panes, (2 + 1) % 3 leads back to the first.
    focusSession(order.at((at + 1) % order.size())->tab());
}

void SessionSplitPage::setTitleSource(std::function<QString(const SessionTab *)> source)
{
    m_titleSource = std::move(source);
}

QString SessionSplitPage::paneTitle(const SessionTab *tab) const
{
    // A title source that has been set takes over completely; the session's own title is then not
    // consulted.
    return m_titleSource ? m_titleSource(tab) : visibleText(tab->tabTitle());
}

void SessionSplitPage::setSessionMarked(SessionTab *tab, bool marked)
{
    if (SessionPane *pane = paneOf(tab))
        pane->setMarked(marked);
}

bool SessionSplitPage::isSessionMarked(const SessionTab *tab) const
{
    const SessionPane *pane = paneOf(tab);
    // A session that is not on this page counts as unmarked.
    return pane && pane->isMarked();
}

void SessionSplitPage::focusSession(SessionTab *tab)
{
    // Recorded directly and not left to noteFocus(), because a window that is not active may get
    // no focus change. The session must not be null.
    m_current = tab;
    // Where the session has a terminal, that widget takes the keys, so it gets the focus itself.
    if (KodoTerm *terminal = tab->surface()->terminal())
        terminal->setFocus(Qt::OtherFocusReason);
    else
        tab->setFocus(Qt::OtherFocusReason);
}

QString SessionSplitPage::title() const
{
    QStringList names;
    // Uses the profile names in tree order, not the pane titles: two sessions give "first |
    // second".
    for (const SessionTab *tab : sessions())
        names << visibleText(tab->profile().name);
    return names.join(QStringLiteral(" | "));
}

void SessionSplitPage::noteFocus(QWidget *now)
{
    // The focus is null when the application loses it, and may go to widgets elsewhere; in both
    // cases the last session stays current.
    if (!now || !isAncestorOf(now))
        return;
    // Climbs from the focused widget to the pane around it. A pane that has lost its session
    // leaves the current one unchanged.
    for (QWidget *w = now; w && w != this; w = w->parentWidget())
        if (auto *pane = qobject_cast<SessionPane *>(w)) {
            if (pane->tab())
                m_current = pane->tab();
            return;
        }
}
