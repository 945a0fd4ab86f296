/*
 * Gives the tab's operations empty bodies: actions do nothing, and the queries answer with a null
 * item or an empty path.
 */
#include "ProfilesWindow.h"

ProfilesWindow::ProfilesWindow(QWidget *parent)
    : QWidget(parent)
{
}

QTreeWidgetItem *ProfilesWindow::currentTreeItem() const { return nullptr; }

QString ProfilesWindow::folderPathForItem(QTreeWidgetItem *) const { return {}; }

void ProfilesWindow::newProfile(const QString &) { }

void ProfilesWindow::newFolder(const QString &) { }

void ProfilesWindow::importProfiles() { }

void ProfilesWindow::exportProfiles() { }
