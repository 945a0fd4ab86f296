#pragma once

#include "Profile.h"
#include "ProfileStore.h"
#include "SshConfigParser.h"

#include <QHash>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

class EmptyProfilesHint;
class QComboBox;
class QLabel;
class QLineEdit;
class QStringListModel;
struct ImportSource;
class QPoint;
class QPushButton;
class QStackedLayout;
class QTreeWidgetItem;
class ProfileDialog;
class ProfileRepository;
class ProfilesTreeWidget;
class StoreLockWatch;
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
    // The stored profile of exactly this name, for a session that connects through it.
    std::optional<Profile> storedProfile(const QString &name);

    void newProfile(const QString &targetFolder);
    void editSelectedProfile();
    void deleteSelectedProfile();
    void connectItem(QTreeWidgetItem *item);
    void newFolder(const QString &parentFolder);
    void showContextMenu(const QPoint &position);
    void applyDroppedMoves();

    void importProfiles();
    // What importProfiles() does with the file chosen.
    void importExportFile(const QString &path);
    void importSshConfiguration();
    void importRdpFiles();
    // Shows what the source holds and stores only what the user confirms.
    void importFromSource(const ImportSource &source, const QString &title);
    void exportProfiles();

    // The ssh configuration that "From SSH Configuration..." reads.
    void setSshConfigParser(const SshConfigParser &parser);

    void renameFolder(const QString &folderPath);
    void deleteFolder(const QString &folderPath);
    // The program and arguments a session of the profile runs; an empty list with the reason in
    // error when it would refuse to start.
    using SshCommandBuilder = std::function<QStringList(const Profile &, QString *error)>;
    void setSshCommandBuilder(SshCommandBuilder builder);
    // Puts that command line on the clipboard, quoted for a POSIX shell.
    void copySshCommand(const Profile &profile);

    // Connects what the quick-connect field holds: a recent profile's name, a link or a host.
    void quickConnect();
    void focusQuickConnect();
    // Opens the New Profile dialog filled with a profile that is not stored yet.
    void saveAsProfile(const Profile &profile);
    bool keepsRecentConnections() const;
    QList<Profile> recentProfiles();
    // A session of a stored profile reached Connected: it becomes the most recent connection.
    void noteConnected(const Profile &profile);
    void connectProfile(qint64 id);
    // Selects the profile and opens its Edit dialog; nothing when it is not listed.
    void editProfile(qint64 id);

    static constexpr int recentCount = 10;
    // The Sort box's entry that orders by the last connection, kept on this side of the store.
    static constexpr int lastUsedSortValue = 3;

    // "Profile Store...": the choice is saved and the chosen store opened in place of this one.
    void chooseProfileStore();
    void copyLocalProfilesToTeam();
    bool isTeamStore() const { return teamStore != nullptr; }
    // False for a read-only team member and while the team database is away.
    bool isStoreWritable() const;

Q_SIGNALS:
    void connectRequested(Profile profile);
    void storeStateChanged();
    void recentConnectionsChanged();

private:
    void buildControls();
    void installKeys();
    void loadViewSettings();
    void saveViewSettings();
    void onViewControlChanged();
    bool folderViewOn() const;
    ProfileSortOrder currentSortOrder() const;
    void rebuildTagFilter(const QList<Profile> &profiles);
    void updateEmptyHint();
    static QString transferFolder();
    static void rememberTransferFolder(const QString &chosenPath);
    void installStore(std::unique_ptr<ProfileStore> store);
    // A change made elsewhere: the same selection, scroll position and filters afterwards.
    void refreshKeepingView();
    QTreeWidgetItem *findProfileItem(qint64 id) const;
    void updateStoreState();
    // After a refused save: true when the user chose to reload and edit again.
    bool offerReloadAfterConflict(const QString &title, const QString &conflict);
    // After a refused write: when the profile is gone, says so, drops its row and answers true.
    bool reportVanishedProfile(const QString &title, const QString &name);
    QString changedElsewhereText() const;
    void collectDroppedMoves(QTreeWidgetItem *item, const QString &parentPath,
                             QHash<qint64, std::pair<Profile, QString>> &moves) const;
    // Another process holds the SQLite file: the last listing stays, and the store is tried
    // again once the lock watch saw the lock go.
    void noteStoreLocked();
    void retryLockedStore();
    void updateActionButtons();
    // How an unfinished import names the store; the same for the same store after a restart.
    QString storeIdentity() const;
    // Says what an import that was cut short by the end of Kestrune left in this store.
    void reportUnfinishedImport();
    void selectProfileItem(qint64 id);
    void emitConnect(const Profile &profile);
    void refreshQuickConnectSuggestions();
    struct DialogOutcome
    {
        std::optional<qint64> storedId;
        // The edited profile changed elsewhere since it was read.
        bool conflict = false;
        QString conflictText;
    };
    // Runs the dialog until it is cancelled, the store took the profile or refused it as a
    // conflict; edited is the stored profile being edited, none for a new one.
    DialogOutcome runProfileDialog(ProfileDialog &dialog, const std::optional<Profile> &edited);

    QLineEdit *searchEdit = nullptr;
    QComboBox *viewModeCombo = nullptr;
    QComboBox *sortCombo = nullptr;
    QComboBox *protocolFilterCombo = nullptr;
    QComboBox *tagFilterCombo = nullptr;
    ProfilesTreeWidget *profileTree = nullptr;
    QPushButton *newButton = nullptr;
    QPushButton *editButton = nullptr;
    QPushButton *deleteButton = nullptr;
    QLineEdit *quickConnectEdit = nullptr;
    QComboBox *quickConnectProtocol = nullptr;
    QStringListModel *quickConnectSuggestions = nullptr;
    SshConfigParser sshConfigParser;
    SshCommandBuilder sshCommandBuilder;
    QLabel *storeStatusLabel = nullptr;
    EmptyProfilesHint *emptyHint = nullptr;
    QStackedLayout *listStack = nullptr;
    std::unique_ptr<ProfileStore> repository;
    // The same store as repository when it is the team's, for its states and notifications.
    TeamProfileRepository *teamStore = nullptr;
    // The same store as repository when it is the local SQLite file.
    ProfileRepository *localStore = nullptr;
    bool storeLocked = false;
    StoreLockWatch *storeLockWatch = nullptr;
    QString pendingTagFilter;
    // What the tree shows. Its profile items point into it: replaced only after they are gone.
    QList<Profile> listedProfiles;
};
