#pragma once

#include "Profile.h"

#include <QHash>
#include <QObject>

#include <utility>

class ProfileFilterControls;
class ProfileListPanel;
class ProfileStoreKeeper;
class QTreeWidgetItem;
class QWidget;

// Folders of the folder view: creating, renaming and deleting them, and saving the moves that
// dragging profiles between them made.
class ProfileFolderActions : public QObject
{
    Q_OBJECT

public:
    ProfileFolderActions(ProfileStoreKeeper &keeper, ProfileListPanel &list,
                         const ProfileFilterControls &filters, QWidget *window);

    void newFolder(const QString &parentFolder);
    void renameFolder(const QString &folderPath);
    void deleteFolder(const QString &folderPath);
    void applyDroppedMoves();

private:
    void collectDroppedMoves(QTreeWidgetItem *item, const QString &parentPath,
                             QHash<qint64, std::pair<Profile, QString>> &moves) const;

    ProfileStoreKeeper &m_keeper;
    ProfileListPanel &m_list;
    const ProfileFilterControls &m_filters;
    QWidget *m_window;
};
