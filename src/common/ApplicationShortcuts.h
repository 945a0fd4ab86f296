#pragma once

class QKeyEvent;
class QWidget;

// For widgets that take the whole keyboard for a remote side, such as a remote desktop: whether
// a key is one of the keys the application keeps for itself in every tab of the widget's window
// (switching and closing tabs, quitting), so that the widget can leave it to the window.
namespace ApplicationShortcuts {

bool matches(const QWidget *widget, const QKeyEvent *event);

} // namespace ApplicationShortcuts
