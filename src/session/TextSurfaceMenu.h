#pragma once

class QMenu;
class SessionTab;

// The tab menu's entries for a surface that shows text: theme, clearing and font size.
namespace TextSurfaceMenu {

void addEntries(QMenu *menu, SessionTab *tab);

} // namespace TextSurfaceMenu
