/*
 * Compares a key press with the enabled window-wide and application-wide keys of the shortcuts and
 * actions found below the widget's window at the time of the call.
 */
#include "ApplicationShortcuts.h"

#include <QAction>
#include <QKeyEvent>
#include <QShortcut>
#include <QWidget>

namespace {

bool windowWide(Qt::ShortcutContext context)
{
    return context == Qt::WindowShortcut || context == Qt::ApplicationShortcut;
}

} // namespace

bool ApplicationShortcuts::matches(const QWidget *widget, const QKeyEvent *event)
{
    if (!widget || event->key() == Qt::Key_unknown)
        return false;
    // Qt marks keys of the numeric pad with an extra modifier; without dropping it, Ctrl+PageDown
    // from the pad would not equal the registered sequence.
    const QKeySequence pressed(
            QKeyCombination(event->modifiers() & ~Qt::KeypadModifier, Qt::Key(event->key())));
    const QWidget *window = widget->window();
    for (const QShortcut *shortcut : window->findChildren<QShortcut *>()) {
        if (shortcut->isEnabled() && windowWide(shortcut->context())
            && shortcut->keys().contains(pressed))
            return true;
    }
    for (const QAction *action : window->findChildren<QAction *>()) {
        if (action->isEnabled() && windowWide(action->shortcutContext())
            && action->shortcuts().contains(pressed))
            return true;
    }
    return false;
}
