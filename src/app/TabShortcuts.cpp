/*
 * Turns key presses into tab changes, a close request and terminal font size changes. The
 * constructor hangs the window-wide shortcuts on the window and switches tabs on the tab widget
 * itself, but for closing it only emits a signal. addSessionTabKeys() needs no instance and binds
 * a session tab's keys directly to that tab.
 */
#include "TabShortcuts.h"

#include "SessionTab.h"

#include <QShortcut>
#include <QTabWidget>

namespace {

constexpr int pickableTabs = 9;

QShortcut *addShortcut(QWidget *parent, const QList<QKeySequence> &keys,
                       Qt::ShortcutContext context)
{
    auto *shortcut = new QShortcut(parent);
    shortcut->setKeys(keys);
    shortcut->setContext(context);
    return shortcut;
}

} // namespace

TabShortcuts::TabShortcuts(QTabWidget *tabs, QWidget *window)
    : QObject(window)
    , m_tabs(tabs)
{
    connect(addShortcut(window,
                        {QKeySequence(Qt::CTRL | Qt::Key_PageDown),
                         QKeySequence(Qt::CTRL | Qt::Key_Tab)},
                        Qt::WindowShortcut),
            &QShortcut::activated, this, [this] { step(1); });
    // Shift+Tab arrives as Backtab from some keyboards and as Shift+Tab from others.
    connect(addShortcut(window,
                        {QKeySequence(Qt::CTRL | Qt::Key_PageUp),
                         QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab),
                         QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab)},
                        Qt::WindowShortcut),
            &QShortcut::activated, this, [this] { step(-1); });
    // Alt+1 picks index 0 and Alt+9 index 8. The count is compared at the key press, since tabs
    // come and go after this loop has run; a number past the last tab does nothing.
    for (int i = 0; i < pickableTabs; ++i) {
        connect(addShortcut(window, {QKeySequence(Qt::ALT | Qt::Key(Qt::Key_1 + i))},
                            Qt::WindowShortcut),
                &QShortcut::activated, this, [this, i] {
                    if (i < m_tabs->count())
                        m_tabs->setCurrentIndex(i);
                });
    }
    connect(addShortcut(window, {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_W)},
                        Qt::WindowShortcut),
            &QShortcut::activated, this, &TabShortcuts::closeCurrentTabRequested);
}

void TabShortcuts::step(int delta)
{
    const int count = m_tabs->count();
    // Adding count keeps the dividend from going negative: with 4 tabs, a step back from index 0
    // gives (0 - 1 + 4) % 4 = 3.
    if (count > 1)
        m_tabs->setCurrentIndex((m_tabs->currentIndex() + delta + count) % count);
}

void TabShortcuts::addSessionTabKeys(SessionTab *tab)
{
    // Call this once per tab: a second set of the same keys would be ambiguous, and Qt then does
    // not emit activated. The tab is the parent of its shortcuts, so they are destroyed with it.
    if (!tab->hasTerminalSurface())
        return;
    // Ctrl+= is Ctrl++ without Shift on keyboards where plus shares the key with equals.
    connect(addShortcut(
                    tab,
                    {QKeySequence(QKeySequence::ZoomIn), QKeySequence(Qt::CTRL | Qt::Key_Equal)},
                    Qt::WidgetWithChildrenShortcut),
            &QShortcut::activated, tab, &SessionTab::increaseTerminalFontSize);
    connect(addShortcut(tab, {QKeySequence(QKeySequence::ZoomOut)}, Qt::WidgetWithChildrenShortcut),
            &QShortcut::activated, tab, &SessionTab::decreaseTerminalFontSize);
    connect(addShortcut(tab, {QKeySequence(Qt::CTRL | Qt::Key_0)}, Qt::WidgetWithChildrenShortcut),
            &QShortcut::activated, tab, &SessionTab::resetTerminalFontSize);
}
