/*
 * Puts the Profiles tab together: it creates the parts, connects their signals and hands the
 * public calls to the part that does the work. The parts share one ProfileStoreKeeper, and its
 * signals lead here to enable or disable controls and to refill or empty the list. Buttons, keys,
 * the context menu and the hint of an empty list mostly end in the same forwarding methods, so an
 * action behaves alike wherever it starts. The store is opened last in the constructor, when every
 * part and connection is ready for its signals.
 */
#include "ProfilesWindow.h"

#include "EmptyProfilesHint.h"
#include "ProfileEditActions.h"
#include "ProfileFilterControls.h"
#include "ProfileFolderActions.h"
#include "ProfileListPanel.h"
#include "ProfileStoreKeeper.h"
#include "ProfileTransferActions.h"
#include "ProfileTreeItems.h"
#include "ProfilesTreeWidget.h"
#include "QuickConnectControls.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

using namespace ProfileTreeItems;

ProfilesWindow::ProfilesWindow(QWidget *parent)
    : QWidget(parent)
    , m_keeper(new ProfileStoreKeeper(this))
{
    // The order of creation follows the references: the list needs the keeper and the filters, and
    // the action objects further down need the list.
    m_filters = new ProfileFilterControls(this);
    m_list = new ProfileListPanel(*m_keeper, *m_filters, this);
    m_newButton = new QPushButton(QStringLiteral("New"), this);
    m_editButton = new QPushButton(QStringLiteral("Edit"), this);
    m_deleteButton = new QPushButton(QStringLiteral("Delete"), this);
    // Nothing is chosen yet; updateActionButtons() turns these on once a profile is current and
    // the store can be written.
    m_editButton->setEnabled(false);
    m_deleteButton->setEnabled(false);
    m_quickConnect = new QuickConnectControls(this);

    m_storeStatusLabel = new QLabel(this);
    m_storeStatusLabel->setObjectName(QStringLiteral("storeStatusLabel"));
    // It quotes servers' own error texts.
    m_storeStatusLabel->setTextFormat(Qt::PlainText);
    m_storeStatusLabel->setWordWrap(true);
    m_storeStatusLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Takes no room in the layout until updateStoreState() has a text to show.
    m_storeStatusLabel->hide();

    m_connector = new ProfileConnector(*m_keeper, *m_quickConnect, this);
    m_editing = new ProfileEditActions(*m_keeper, *m_list, this);
    m_folders = new ProfileFolderActions(*m_keeper, *m_list, *m_filters, this);
    m_transfers = new ProfileTransferActions(*m_keeper, *m_list, this);

    auto *controls = new QHBoxLayout;
    m_quickConnect->addTo(controls);
    m_filters->addTo(controls);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_newButton);
    buttons->addWidget(m_editButton);
    buttons->addWidget(m_deleteButton);
    buttons->addStretch();

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_storeStatusLabel);
    layout->addLayout(controls);
    // The stretch factor gives the list all the spare height.
    layout->addWidget(m_list, 1);
    layout->addLayout(buttons);

    installKeys();

    connect(m_filters, &ProfileFilterControls::changed, m_list, &ProfileListPanel::refresh);
    // Moving from the filters to the list picks the first row when none is current, so that Return
    // and the arrow keys have an item to work from.
    connect(m_filters, &ProfileFilterControls::listFocusRequested, this, [this] {
        ProfilesTreeWidget *tree = m_list->tree();
        if (!tree->currentItem() && tree->topLevelItemCount() > 0)
            tree->setCurrentItem(tree->topLevelItem(0));
        tree->setFocus(Qt::ShortcutFocusReason);
    });
    ProfilesTreeWidget *tree = m_list->tree();
    connect(tree, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem *item) { connectItem(item); });
    connect(tree, &QWidget::customContextMenuRequested, this, &ProfilesWindow::showContextMenu);
    // Saving refreshes the tree, which deletes every item: never inside the view's drop handling.
    connect(tree, &ProfilesTreeWidget::itemsDropped, this, &ProfilesWindow::applyDroppedMoves,
            Qt::QueuedConnection);
    connect(tree, &QTreeWidget::currentItemChanged, this, &ProfilesWindow::updateActionButtons);
    // The lambda drops the checked flag of clicked() and passes an empty folder, as the button has
    // no place in the tree to refer to; the context menu passes the clicked folder instead.
    connect(m_newButton, &QPushButton::clicked, this, [this] { newProfile(QString()); });
    connect(m_editButton, &QPushButton::clicked, this, &ProfilesWindow::editSelectedProfile);
    connect(m_deleteButton, &QPushButton::clicked, this, &ProfilesWindow::deleteSelectedProfile);
    EmptyProfilesHint *hint = m_list->emptyHint();
    connect(hint, &EmptyProfilesHint::newProfileRequested, this, [this] { newProfile(QString()); });
    connect(hint, &EmptyProfilesHint::sshConfigImportRequested, this,
            &ProfilesWindow::importSshConfiguration);
    connect(hint, &EmptyProfilesHint::rdpImportRequested, this, &ProfilesWindow::importRdpFiles);
    connect(hint, &EmptyProfilesHint::jsonImportRequested, this, &ProfilesWindow::importProfiles);
    connect(hint, &EmptyProfilesHint::quickConnectRequested, this,
            &ProfilesWindow::focusQuickConnect);

    connect(m_connector, &ProfileConnector::connectRequested, this,
            &ProfilesWindow::connectRequested);
    connect(m_connector, &ProfileConnector::recentConnectionsChanged, this,
            &ProfilesWindow::recentConnectionsChanged);
    // The editor asks by id, so connecting after an edit takes the same way as any other
    // connection by id.
    connect(m_editing, &ProfileEditActions::connectRequested, this,
            &ProfilesWindow::connectProfile);
    connect(m_keeper, &ProfileStoreKeeper::installed, this, &ProfilesWindow::onStoreInstalled);
    connect(m_keeper, &ProfileStoreKeeper::stateChanged, this, &ProfilesWindow::updateStoreState);
    // These changes come from outside the tab, so the view is kept rather than rebuilt under the
    // user's hands.
    connect(m_keeper, &ProfileStoreKeeper::profilesChanged, m_list,
            &ProfileListPanel::refreshKeepingView);

    // Must stay behind the connections above: an installed signal sent earlier would reach nobody,
    // and the list would stay empty.
    m_keeper->openChosenStore();
}

ProfilesWindow::~ProfilesWindow()
{
    m_filters->savePendingSearch();
    // Clearing the items reports a new current item, to parts that must all be there still.
    m_list->clearItems();
}

void ProfilesWindow::installKeys()
{
    // The tab's keys need the keyboard inside it; the list is where they start.
    setFocusProxy(m_list);
    ProfilesTreeWidget *tree = m_list->tree();
    // Ties the keys to a widget that both owns the shortcut and limits where it works. With
    // Qt::WidgetShortcut the tree itself must have the focus, so Return or Delete typed in the
    // search field keeps its usual meaning there.
    const auto onKeys = [this](QWidget *scope, const QList<QKeySequence> &keys,
                               Qt::ShortcutContext context, auto &&action) {
        auto *shortcut = new QShortcut(scope);
        shortcut->setKeys(keys);
        shortcut->setContext(context);
        connect(shortcut, &QShortcut::activated, this, action);
    };
    // Return and the keypad's Enter are two different keys to Qt. The current item may be null
    // here and is passed on as it is.
    onKeys(tree, {QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)}, Qt::WidgetShortcut,
           [this, tree] { connectItem(tree->currentItem()); });
    // Through the buttons, which are off while the store may not be written.
    onKeys(tree, {QKeySequence(Qt::Key_F2)}, Qt::WidgetShortcut, [this] { m_editButton->click(); });
    onKeys(tree, {QKeySequence(QKeySequence::Delete)}, Qt::WidgetShortcut,
           [this] { m_deleteButton->click(); });
    // Find works from any widget in the tab, so its scope is the window with its children rather
    // than the tree.
    onKeys(this, {QKeySequence(QKeySequence::Find)}, Qt::WidgetWithChildrenShortcut,
           [this] { m_filters->focusSearch(); });
}

void ProfilesWindow::onStoreInstalled()
{
    // Usable and writable are separate: a read-only store can still be searched and browsed, while
    // one that could not be opened has its search field and tree turned off.
    const bool usable = m_keeper->isUsable();
    m_filters->searchEdit()->setEnabled(usable);
    m_list->tree()->setEnabled(usable);
    // Called directly, so the buttons and the status line fit the new store without waiting for a
    // stateChanged signal.
    updateStoreState();
    if (usable) {
        m_list->refresh();
        m_connector->refreshSuggestions();
        return;
    }
    // What is still listed came from the store before this one and must not stay on show.
    m_list->clearItems();
}

void ProfilesWindow::updateStoreState()
{
    // New needs only a writable store; Edit and Delete also need a current profile, which
    // updateActionButtons() checks.
    m_newButton->setEnabled(m_keeper->isWritable());
    updateActionButtons();
    m_list->updateEmptyHint();
    m_list->updateDragState();

    const QString status = m_keeper->statusText();
    m_storeStatusLabel->setText(status);
    // An empty status means the store is fully usable, and the label then gives its space back.
    m_storeStatusLabel->setVisible(!status.isEmpty());
    // Sent last, so a listener finds the tab's own controls already up to date.
    Q_EMIT storeStateChanged();
}

void ProfilesWindow::updateActionButtons()
{
    // A current folder, or no current item, leaves both buttons off, and with them the F2 and
    // Delete keys that click them.
    const bool profileChosen = m_keeper->isWritable() && isProfileItem(m_list->currentItem());
    m_editButton->setEnabled(profileChosen);
    m_deleteButton->setEnabled(profileChosen);
}

void ProfilesWindow::showContextMenu(const QPoint &position)
{
    ProfilesTreeWidget *tree = m_list->tree();
    QTreeWidgetItem *item = tree->itemAt(position);
    // The item under the mouse becomes current because Edit and Delete act on the current one. A
    // click on empty space leaves the current item alone.
    if (item)
        tree->setCurrentItem(item);
    // Kept as text, so the folder actions below need no item that may be gone once the menu
    // closes.
    const QString targetFolder = folderPathForItem(item);

    QMenu menu(this);
    QAction *newConnection = menu.addAction(QStringLiteral("&New Connection"));
    QAction *newFolderAction = menu.addAction(QStringLiteral("New &Folder"));
    QAction *connectAction = nullptr;
    QAction *editAction = nullptr;
    QAction *deleteAction = nullptr;
    QAction *copyCommandAction = nullptr;
    QAction *renameFolderAction = nullptr;
    QAction *deleteFolderAction = nullptr;
    // A copy of the profile, so copying the command after the menu closes does not depend on the
    // item either.
    std::optional<Profile> profile;
    if (isProfileItem(item)) {
        menu.addSeparator();
        connectAction = menu.addAction(QStringLiteral("&Connect"));
        editAction = menu.addAction(QStringLiteral("&Edit"));
        deleteAction = menu.addAction(QStringLiteral("&Delete"));
        // Reads the clicked profile, as it was made current above. It can come back empty, and
        // then the command entry is left out.
        profile = selectedProfile();
        if (profile && m_connector->canCopySshCommand(*profile))
            copyCommandAction = menu.addAction(QStringLiteral("Copy &SSH Command"));
    } else if (item && m_keeper->store().canEditFolders()) {
        // A folder gets its entries only when the store can edit folders; otherwise the menu has
        // just the two for new things.
        menu.addSeparator();
        renameFolderAction = menu.addAction(QStringLiteral("&Rename Folder..."));
        deleteFolderAction = menu.addAction(QStringLiteral("Delete F&older..."));
    }

    // Entries not in this menu are still null. Connect and Copy SSH Command are missing from the
    // list on purpose of use: they change no profile and stay enabled for a read-only store.
    for (QAction *write : {newConnection, newFolderAction, editAction, deleteAction,
                           renameFolderAction, deleteFolderAction}) {
        if (write)
            write->setEnabled(isStoreWritable());
    }

    // The id is read before the menu runs, since item may be deleted while it is open. The -1 for
    // a folder or empty space is never looked up, as the actions that use the id exist only for
    // profiles.
    const qint64 chosenId = isProfileItem(item) ? profileId(item) : -1;
    // The position is relative to the viewport, not to the tree with its header, so the viewport
    // has to map it.
    QAction *chosen = menu.exec(tree->viewport()->mapToGlobal(position));
    if (!chosen)
        return;
    // A change by another team member while the menu was open has rebuilt every item.
    if (chosen == connectAction || chosen == editAction || chosen == deleteAction) {
        // The old pointer is replaced by the item that now shows this id. When the profile is
        // gone, the chosen action is dropped.
        item = m_list->findProfileItem(chosenId);
        if (!item)
            return;
        // Edit and Delete take their profile from the current item, which a rebuild may have
        // changed.
        tree->setCurrentItem(item);
    }
    // chosen is not null here, so it cannot match an action that was never added.
    if (chosen == newConnection)
        newProfile(targetFolder);
    else if (chosen == newFolderAction)
        newFolder(targetFolder);
    else if (chosen == connectAction)
        connectItem(item);
    else if (chosen == editAction)
        editSelectedProfile();
    else if (chosen == deleteAction)
        deleteSelectedProfile();
    else if (chosen == copyCommandAction)
        copySshCommand(*profile);
    else if (chosen == renameFolderAction)
        renameFolder(targetFolder);
    else if (chosen == deleteFolderAction)
        deleteFolder(targetFolder);
}

bool ProfilesWindow::isStoreUsable() const
{
    return m_keeper->isUsable();
}

bool ProfilesWindow::isStoreWritable() const
{
    return m_keeper->isWritable();
}

bool ProfilesWindow::isTeamStore() const
{
    return m_keeper->teamStore() != nullptr;
}

void ProfilesWindow::refreshProfiles()
{
    m_list->refresh();
}

QTreeWidgetItem *ProfilesWindow::currentTreeItem() const
{
    return m_list->currentItem();
}

QString ProfilesWindow::folderPathForItem(QTreeWidgetItem *item) const
{
    return m_list->folderPathForItem(item);
}

std::optional<Profile> ProfilesWindow::selectedProfile()
{
    return m_list->selectedProfile();
}

std::optional<Profile> ProfilesWindow::storedProfile(const QString &name)
{
    if (!isStoreUsable() || name.isEmpty())
        return std::nullopt;
    // The search narrows by substring; only the exact name, unique in the store, counts.
    for (const Profile &profile : m_keeper->store().listProfiles(name, ProfileSortOrder::Name)) {
        if (profile.name == name)
            return profile;
    }
    return std::nullopt;
}

std::optional<Profile> ProfilesWindow::storedProfile(qint64 id)
{
    // A negative id stands for no profile and is answered without asking the store.
    if (!isStoreUsable() || id < 0)
        return std::nullopt;
    return m_keeper->store().findProfile(id);
}

QString ProfilesWindow::storeIdentity() const
{
    // Empty when no store could be opened, so callers must not take an empty identity for that of
    // a store.
    return isStoreUsable() ? m_keeper->identity() : QString();
}

void ProfilesWindow::newProfile(const QString &targetFolder)
{
    m_editing->newProfile(targetFolder);
}

void ProfilesWindow::saveAsProfile(const Profile &profile)
{
    m_editing->saveAsProfile(profile);
}

void ProfilesWindow::editSelectedProfile()
{
    m_editing->editSelectedProfile();
}

void ProfilesWindow::editProfile(qint64 id)
{
    m_editing->editProfile(id);
}

void ProfilesWindow::deleteSelectedProfile()
{
    m_editing->deleteSelectedProfile();
}

void ProfilesWindow::newFolder(const QString &parentFolder)
{
    m_folders->newFolder(parentFolder);
}

void ProfilesWindow::renameFolder(const QString &folderPath)
{
    m_folders->renameFolder(folderPath);
}

void ProfilesWindow::deleteFolder(const QString &folderPath)
{
    m_folders->deleteFolder(folderPath);
}

void ProfilesWindow::applyDroppedMoves()
{
    // Reached through a queued connection, so the tree's drop handling is over and its items may
    // be deleted.
    m_folders->applyDroppedMoves();
}

void ProfilesWindow::importProfiles()
{
    m_transfers->importProfiles();
}

void ProfilesWindow::importExportFile(const QString &path)
{
    // Goes in past the file dialog, so the remembered transfer folder stays as it was; the preview
    // and its question still follow.
    m_transfers->importExportFile(path);
}

void ProfilesWindow::importSshConfiguration()
{
    m_transfers->importSshConfiguration();
}

void ProfilesWindow::importRdpFiles()
{
    m_transfers->importRdpFiles();
}

void ProfilesWindow::importFromSource(const ImportSource &source, const QString &title)
{
    m_transfers->importFromSource(source, title);
}

void ProfilesWindow::exportProfiles()
{
    m_transfers->exportProfiles();
}

void ProfilesWindow::setSshConfigParser(const SshConfigParser &parser)
{
    // Counts from the next import on, as one that is already reading works with its own copy.
    m_transfers->setSshConfigParser(parser);
}

void ProfilesWindow::chooseProfileStore()
{
    // The tab does not update here: a newly opened store announces itself through the keeper's
    // installed signal.
    m_keeper->chooseStore();
}

void ProfilesWindow::copyLocalProfilesToTeam()
{
    m_keeper->copyLocalProfilesToTeam();
}

void ProfilesWindow::connectItem(QTreeWidgetItem *item)
{
    // Double click, Return and the menu's Connect all arrive here.
    m_connector->activateItem(item);
}

void ProfilesWindow::connectProfile(qint64 id)
{
    // For callers that hold an id rather than an item, so the profile need not be visible in the
    // tree.
    m_connector->connectProfile(id);
}

void ProfilesWindow::quickConnect()
{
    m_connector->quickConnect();
}

void ProfilesWindow::focusQuickConnect()
{
    m_quickConnect->focusField();
}

bool ProfilesWindow::keepsRecentConnections() const
{
    return m_connector->keepsRecentConnections();
}

QList<Profile> ProfilesWindow::recentProfiles()
{
    return m_connector->recentProfiles();
}

void ProfilesWindow::noteConnected(const Profile &profile)
{
    m_connector->noteConnected(profile);
}

void ProfilesWindow::setSshCommandBuilder(SshCommandBuilder builder)
{
    // The builder comes by value and is moved on, which spares a second copy.
    m_connector->setSshCommandBuilder(std::move(builder));
}

void ProfilesWindow::copySshCommand(const Profile &profile)
{
    m_connector->copySshCommand(profile);
}
