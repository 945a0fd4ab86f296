#pragma once

#include "Profile.h"

#include <QList>
#include <QWidget>

#include <optional>

class EmptyProfilesHint;
class ProfileFilterControls;
class ProfileStoreKeeper;
class ProfilesTreeWidget;
class QStackedLayout;
class QTreeWidgetItem;

// The profile list: the store's profiles as the filters narrow them, in a flat list or a
// folder tree, or the first-start hint in its place while the store holds nothing.
class ProfileListPanel : public QWidget
{
    Q_OBJECT

public:
    ProfileListPanel(ProfileStoreKeeper &keeper, ProfileFilterControls &filters,
                     QWidget *parent = nullptr);
    ~ProfileListPanel() override;

    ProfilesTreeWidget *tree() const { return m_tree; }
    EmptyProfilesHint *emptyHint() const { return m_emptyHint; }

    void refresh();
    // A change made elsewhere: the same selection, scroll position and filters afterwards.
    void refreshKeepingView();
    // After a change of many rows, such as an import: reading them all again is done off the
    // GUI thread where the store allows it.
    void refreshAfterManyChanges();
    // Drops the rows, for a store that could not be opened.
    void clearItems();
    void updateEmptyHint();
    // Drags move profiles between folders, which only the folder view shows.
    void updateDragState();

    QTreeWidgetItem *currentItem() const;
    QTreeWidgetItem *findProfileItem(qint64 id) const;
    void selectProfileItem(qint64 id);
    QString folderPathForItem(QTreeWidgetItem *item) const;
    std::optional<Profile> selectedProfile() const;
    // The folders the listed profiles are in, which the store need not know as folders.
    QStringList listedFolders() const;

Q_SIGNALS:
    // The rows were rebuilt from the store.
    void refreshed();

private:
    ProfileStoreKeeper &m_keeper;
    ProfileFilterControls &m_filters;
    ProfilesTreeWidget *m_tree;
    EmptyProfilesHint *m_emptyHint = nullptr;
    QStackedLayout *m_stack = nullptr;
    // What the tree shows. Its profile items point into it: replaced only after they are gone.
    QList<Profile> m_listed;
};
