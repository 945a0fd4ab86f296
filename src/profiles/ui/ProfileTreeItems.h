#pragma once

#include "Profile.h"

#include <QDateTime>
#include <QHash>
#include <QIcon>
#include <QString>

class QTreeWidgetItem;

// Builds the items of the Profiles tree. Items are made detached from any tree, so that a
// refresh of thousands of profiles inserts them in one step instead of one layout per item.
namespace ProfileTreeItems {

// Column 0 data: a profile item carries its id, every item its canonical folder path.
constexpr int ProfileIdRole = Qt::UserRole;
constexpr int FolderPathRole = Qt::UserRole + 1;

bool isProfileItem(const QTreeWidgetItem *item);
qint64 profileId(const QTreeWidgetItem *item);
// The listed profile a profile item shows; null for a folder or no item.
const Profile *profileOf(const QTreeWidgetItem *item);

QString toolTip(const Profile &profile);
// The tool tip as the toolkit must be given it so that it shows the literal text.
QString displayedToolTip(const Profile &profile);

constexpr int LastUsedColumn = 4;

// The item refers to the profile, which must outlive it. An invalid lastUsed shows as never.
QTreeWidgetItem *makeProfileItem(const Profile &profile, const QIcon &icon,
                                 const QDateTime &lastUsed = {});
QTreeWidgetItem *makeFolderItem(const QString &segment, const QString &path, const QIcon &icon);

// Creates the folder items of each path once, keyed by exact path.
class FolderBuilder
{
public:
    explicit FolderBuilder(const QIcon &icon);

    // The deepest folder item of the path; null for an empty path. New top-level folders go to
    // topLevelItems().
    QTreeWidgetItem *ensure(const QString &path);
    QList<QTreeWidgetItem *> &topLevelItems() { return m_topLevel; }

private:
    QIcon m_icon;
    QHash<QString, QTreeWidgetItem *> m_folders;
    QList<QTreeWidgetItem *> m_topLevel;
};

} // namespace ProfileTreeItems
