#pragma once

#include "Profile.h"
#include "ProfileStore.h"
#include "SshConfigParser.h"

#include <QHash>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QComboBox;
class QLineEdit;
class QStringListModel;
struct ImportSource;
class QPoint;
class QPushButton;
class QTreeWidgetItem;
class ProfileDialog;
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
    void connectProfile(qint64 id);

    static constexpr int recentCount = 10;

Q_SIGNALS:
    void connectRequested(Profile profile);
    void recentConnectionsChanged();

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
    void updateActionButtons();
    void selectProfileItem(qint64 id);
    void emitConnect(const Profile &profile);
    void refreshQuickConnectSuggestions();
    // Runs the dialog until it is cancelled or the store took the profile; the stored id.
    std::optional<qint64> runProfileDialog(ProfileDialog &dialog, std::optional<qint64> editedId);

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
    std::unique_ptr<ProfileStore> repository;
    QHash<qint64, Profile> profileCache;
    QString pendingTagFilter;
};
