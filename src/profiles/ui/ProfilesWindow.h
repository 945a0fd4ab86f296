#pragma once

#include "Profile.h"
#include "ProfileConnector.h"
#include "SshConfigParser.h"

#include <QWidget>

#include <optional>

struct ImportSource;
class ProfileEditActions;
class ProfileFilterControls;
class ProfileFolderActions;
class ProfileListPanel;
class ProfileStoreKeeper;
class ProfileTransferActions;
class QLabel;
class QPoint;
class QPushButton;
class QTreeWidgetItem;
class QuickConnectControls;

// The Profiles tab: the store's profiles as a list or a folder tree, narrowed by search,
// protocol and tag filters, with the actions on them. It puts together the parts that do the
// work: the store's life, the filters and the list, editing, folders, transfers, connecting.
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
    std::optional<Profile> storedProfile(qint64 id);
    // The same text for the same store after a restart; empty while no store is open.
    QString storeIdentity() const;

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
    using SshCommandBuilder = ProfileConnector::SshCommandBuilder;
    void setSshCommandBuilder(SshCommandBuilder builder);
    // Puts the command line a session of the profile runs on the clipboard, quoted for a POSIX
    // shell.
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

    // "Profile Store...": the choice is saved and the chosen store opened in place of this one.
    void chooseProfileStore();
    void copyLocalProfilesToTeam();
    bool isTeamStore() const;
    // False for a read-only team member and while the team database is away.
    bool isStoreWritable() const;

Q_SIGNALS:
    void connectRequested(Profile profile);
    void storeStateChanged();
    void recentConnectionsChanged();

private:
    void installKeys();
    void onStoreInstalled();
    void updateStoreState();
    void updateActionButtons();

    ProfileStoreKeeper *m_keeper;
    ProfileFilterControls *m_filters = nullptr;
    ProfileListPanel *m_list = nullptr;
    QPushButton *m_newButton = nullptr;
    QPushButton *m_editButton = nullptr;
    QPushButton *m_deleteButton = nullptr;
    QuickConnectControls *m_quickConnect = nullptr;
    QLabel *m_storeStatusLabel = nullptr;
    ProfileConnector *m_connector = nullptr;
    ProfileEditActions *m_editing = nullptr;
    ProfileFolderActions *m_folders = nullptr;
    ProfileTransferActions *m_transfers = nullptr;
};
