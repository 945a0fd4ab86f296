/*
 * Builds the submenu once and ties its three entries to import methods of a window that is looked
 * up only on a click, so that window need not exist while the menus are made.
 */
#include "ImportMenu.h"

#include "ProfilesWindow.h"

#include <QMenu>

namespace ImportMenu {

QList<QAction *> add(QMenu *fileMenu, const std::function<ProfilesWindow *()> &profiles)
{
    QMenu *importMenu = fileMenu->addMenu(QStringLiteral("&Import"));
    const auto addEntry
            = [importMenu, profiles](const QString &text, void (ProfilesWindow::*import)()) {
                  QAction *action = importMenu->addAction(text);
                  QObject::connect(action, &QAction::triggered, importMenu,
                                   [profiles, import] { (profiles()->*import)(); });
                  return action;
              };
    // A braced list is evaluated left to right, so the entries enter the menu in the order written
    // here.
    return {importMenu->menuAction(),
            addEntry(QStringLiteral("&Import Profiles..."), &ProfilesWindow::importProfiles),
            addEntry(QStringLiteral("From &SSH Configuration..."),
                     &ProfilesWindow::importSshConfiguration),
            addEntry(QStringLiteral("From &RDP Files..."), &ProfilesWindow::importRdpFiles)};
}

} // namespace ImportMenu
