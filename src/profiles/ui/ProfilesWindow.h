#pragma once

#include "Profile.h"
#include "ProfileStore.h"

#include <QHash>
#include <QWidget>

#include <memory>
#include <optional>

class QComboBox;
class QLineEdit;
class QPoint;
class QPushButton;
class QTreeWidgetItem;
class ProfilesTreeWidget;

// The Profiles tab: owns the profile store and shows its profiles as a list or a folder tree,
// narrowed by search, protocol and tag filters; the view settings persist across restarts.
class ProfilesWindow : public QWidget
{
    Q_OBJECT

public:
    explicit ProfilesWindow(QWidget *parent = nullptr);
    ~ProfilesWindow() override;

    // False when the store could not be opened; every action on it is then disabled.
    bool isStoreUsable() const;
    void refreshProfiles();
    QTreeWidgetItem *currentTreeItem() const;
    QString folderPathForItem(QTreeWidgetItem *item) const;
    std::optional<Profile> selectedProfile();

    void newProfile(const QString &targetFolder);
    void editSelectedProfile();
    void deleteSelectedProfile();
    void connectItem(QTreeWidgetItem *item);
    void newFolder(const QString &parentFolder);
    void showContextMenu(const QPoint &position);
    void applyDroppedMoves();

    void importProfiles();
    void exportProfiles();

Q_SIGNALS:
    void connectRequested(Profile profile);

private:
    void buildControls();
    void loadViewSettings();
    void saveViewSettings();
    void onViewControlChanged();
    bool folderViewOn() const;
    ProfileSortOrder currentSortOrder() const;
    void rebuildTagFilter(const QList<Profile> &profiles);
    void collectDroppedMoves(QTreeWidgetItem *item, const QString &parentPath,
                             QHash<qint64, QString> &moves) const;

    QLineEdit *searchEdit = nullptr;
    QComboBox *viewModeCombo = nullptr;
    QComboBox *sortCombo = nullptr;
    QComboBox *protocolFilterCombo = nullptr;
    QComboBox *tagFilterCombo = nullptr;
    ProfilesTreeWidget *profileTree = nullptr;
    QPushButton *newButton = nullptr;
    QPushButton *editButton = nullptr;
    QPushButton *deleteButton = nullptr;
    std::unique_ptr<ProfileStore> repository;
    QHash<qint64, Profile> profileCache;
    QString pendingTagFilter;
};
