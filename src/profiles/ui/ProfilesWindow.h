#pragma once

#include "Profile.h"
#include "ProfileStore.h"

#include <QHash>
#include <QWidget>

#include <memory>
#include <optional>
#include <utility>

class QComboBox;
class QLabel;
class QLineEdit;
class QPoint;
class QPushButton;
class QTimer;
class QTreeWidgetItem;
class ProfileRepository;
class ProfilesTreeWidget;
class TeamProfileRepository;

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

    // "Profile Store...": the choice is saved and the chosen store opened in place of this one.
    void chooseProfileStore();
    void copyLocalProfilesToTeam();
    bool isTeamStore() const { return teamStore != nullptr; }
    // False for a read-only team member and while the team database is away.
    bool isStoreWritable() const;

Q_SIGNALS:
    void connectRequested(Profile profile);
    void storeStateChanged();

private:
    void buildControls();
    void installKeys();
    void loadViewSettings();
    void saveViewSettings();
    void onViewControlChanged();
    bool folderViewOn() const;
    ProfileSortOrder currentSortOrder() const;
    void rebuildTagFilter(const QList<Profile> &profiles);
    void installStore(std::unique_ptr<ProfileStore> store);
    // A change made elsewhere: the same selection, scroll position and filters afterwards.
    void refreshKeepingView();
    void updateStoreState();
    // After a refused save: true when the user chose to reload and edit again.
    bool offerReloadAfterConflict(const QString &title, const QString &conflict);
    // After a refused write: when the profile is gone, says so, drops its row and answers true.
    bool reportVanishedProfile(const QString &title, const QString &name);
    QString changedElsewhereText() const;
    void collectDroppedMoves(QTreeWidgetItem *item, const QString &parentPath,
                             QHash<qint64, std::pair<Profile, QString>> &moves) const;
    // Another process holds the SQLite file: the last listing stays, and the store is tried
    // again by the retry timer until the lock is gone.
    void noteStoreLocked();
    void retryLockedStore();

    QLineEdit *searchEdit = nullptr;
    QComboBox *viewModeCombo = nullptr;
    QComboBox *sortCombo = nullptr;
    QComboBox *protocolFilterCombo = nullptr;
    QComboBox *tagFilterCombo = nullptr;
    ProfilesTreeWidget *profileTree = nullptr;
    QPushButton *newButton = nullptr;
    QPushButton *editButton = nullptr;
    QPushButton *deleteButton = nullptr;
    QLabel *storeStatusLabel = nullptr;
    std::unique_ptr<ProfileStore> repository;
    // The same store as repository when it is the team's, for its states and notifications.
    TeamProfileRepository *teamStore = nullptr;
    // The same store as repository when it is the local SQLite file.
    ProfileRepository *localStore = nullptr;
    bool storeLocked = false;
    QTimer *storeRetryTimer = nullptr;
    QString pendingTagFilter;
};
