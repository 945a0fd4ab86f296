#pragma once

#include <QList>

#include <functional>

class ProfilesWindow;
class QAction;
class QMenu;

// The File menu's Import submenu, one entry per kind of file the Profiles tab reads.
namespace ImportMenu {

// profiles: the tab the entries act on, asked for when one is chosen; the menus are built before
// the tab. Returns the submenu's own action and its entries: all of them write to the store.
QList<QAction *> add(QMenu *fileMenu, const std::function<ProfilesWindow *()> &profiles);

} // namespace ImportMenu
