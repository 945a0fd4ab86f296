#include "ProfilesWindow.h"

#include "BackgroundImport.h"
#include "EmptyProfilesHint.h"
#include "FileChooser.h"
#include "ImportPreview.h"
#include "ImportPreviewDialog.h"
#include "ImportResultBox.h"
#include "ImportSource.h"
#include "LocalProfileCopy.h"
#include "PlainMessageBox.h"
#include "PlainText.h"
#include "ProfileDialog.h"
#include "ProfileExporter.h"
#include "ProfileImporter.h"
#include "ProfileRepository.h"
#include "ProfileStoreDialog.h"
#include "ProfileStoreOpener.h"
#include "ProfileTreeItems.h"
#include "ProfileValidation.h"
#include "ProfilesTreeWidget.h"
#include "ProtocolIcon.h"
#include "QuickConnectTarget.h"
#include "ShellQuoting.h"
#include "StoreLockWatch.h"
#include "TeamProfileRepository.h"
#include "TeamStoreStatus.h"
#include "UnfinishedImport.h"
#include "WorkProgress.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QCompleter>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressDialog>
#include <QPushButton>
#include <QScrollBar>
#include <QSet>
#include <QSettings>
#include <QShortcut>
#include <QSignalBlocker>
#include <QStackedLayout>
#include <QStandardPaths>
#include <QStringListModel>
#include <QStyle>
#include <QThread>
#include <QTimer>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>

#include <algorithm>

using namespace ProfileTreeItems;

namespace {

const QString searchTextKey = QStringLiteral("profiles/searchText");
const QString viewModeKey = QStringLiteral("profiles/viewMode");
const QString sortOrderKey = QStringLiteral("profiles/sortOrder");
const QString protocolFilterKey = QStringLiteral("profiles/protocolFilter");
const QString tagFilterKey = QStringLiteral("profiles/tagFilter");
const QString transferFolderKey = QStringLiteral("profiles/lastTransferFolder");

QString orFallback(const QString &error, const QString &fallback)
{
    return error.isEmpty() ? fallback : error;
}

// Each trimmed, non-empty tag of a comma-separated list, as a view into it: a refresh looks at
// every tag of thousands of profiles and keeps only a few dozen.
template<typename Visit>
bool anyOfTags(const QString &tags, Visit visit)
{
    for (QStringView piece : QStringView(tags).tokenize(u',', Qt::SkipEmptyParts)) {
        const QStringView tag = piece.trimmed();
        if (!tag.isEmpty() && visit(tag))
            return true;
    }
    return false;
}

// Writes the lower-case form of tag into key, reusing key's buffer when the tag is ASCII.
void lowerCaseKey(QStringView tag, QString &key)
{
    const bool ascii
            = std::all_of(tag.begin(), tag.end(), [](QChar c) { return c.unicode() < 0x80; });
    if (!ascii) {
        key = tag.toString().toLower();
        return;
    }
    key.resize(tag.size());
    QChar *out = key.data();
    for (const QChar c : tag)
        *out++ = c.toLower();
}

bool isAll(const QString &filter)
{
    return filter.compare(QLatin1String("All"), Qt::CaseInsensitive) == 0;
}

// Rebuilding thousands of rows with repaints in between costs far more than the rows themselves.
class UpdatesSuspender
{
public:
    explicit UpdatesSuspender(QWidget *widget)
        : m_widget(widget)
        , m_wasEnabled(widget->updatesEnabled())
    {
        m_widget->setUpdatesEnabled(false);
    }
    ~UpdatesSuspender() { m_widget->setUpdatesEnabled(m_wasEnabled); }

    UpdatesSuspender(const UpdatesSuspender &) = delete;
    UpdatesSuspender &operator=(const UpdatesSuspender &) = delete;

private:
    QWidget *m_widget;
    bool m_wasEnabled;
};

} // namespace

ProfilesWindow::ProfilesWindow(QWidget *parent)
    : QWidget(parent)
{
    storeLockWatch = new StoreLockWatch(this);
    connect(storeLockWatch, &StoreLockWatch::released, this, &ProfilesWindow::retryLockedStore);
    buildControls();
    loadViewSettings();
    installStore(openProfileStore(ProfileStoreChoice::load(), this));
}

void ProfilesWindow::installStore(std::unique_ptr<ProfileStore> store)
{
    if (teamStore)
        teamStore->disconnect(this);
    // The old store gives its connection name back before the new one is used.
    repository.reset();
    repository = std::move(store);
    teamStore = dynamic_cast<TeamProfileRepository *>(repository.get());
    localStore = dynamic_cast<ProfileRepository *>(repository.get());
    storeLocked = false;
    storeLockWatch->stop();
    if (teamStore) {
        connect(teamStore, &TeamProfileRepository::profilesChanged, this,
                &ProfilesWindow::refreshKeepingView);
        connect(teamStore, &TeamProfileRepository::availabilityChanged, this,
                &ProfilesWindow::updateStoreState);
    }

    for (QWidget *widget : std::initializer_list<QWidget *> {searchEdit, profileTree})
        widget->setEnabled(repository->initError().isEmpty());
    updateStoreState();
    if (repository->initError().isEmpty()) {
        refreshProfiles();
        refreshQuickConnectSuggestions();
        reportUnfinishedImport();
        return;
    }
    profileTree->clear();
    if (localStore && localStore->initErrorIsBusy()) {
        noteStoreLocked();
        return;
    }
    PlainMessageBox::critical(this, QStringLiteral("Database Error"),
                              (teamStore
                                       ? QStringLiteral("Failed to open the team database: %1")
                                       : QStringLiteral("Failed to initialize SQLite database: %1"))
                                      .arg(repository->initError()));
}

QString ProfilesWindow::storeIdentity() const
{
    if (teamStore)
        return QStringLiteral("team:") + teamStore->displayName();
    return localStore ? localStore->databasePath() : QString();
}

void ProfilesWindow::reportUnfinishedImport()
{
    const std::optional<UnfinishedImport> import = UnfinishedImport::take(storeIdentity());
    if (!import)
        return;
    qsizetype stored = 0;
    for (const Profile &profile : repository->listProfiles(QString(), ProfileSortOrder::Name))
        stored += profile.id > import->lastIdBefore ? 1 : 0;
    const QString text
            = QStringLiteral("The import of %1 did not finish: Kestrune ended before it was "
                             "done. %2 of its %3 profile(s) were stored and are kept. "
                             "Importing the file again skips the names that exist.")
                      .arg(import->source)
                      .arg(stored)
                      .arg(import->total);
    // Said once the window is up: a box inside the start would hold up the main window.
    QTimer::singleShot(0, this, [this, text] {
        PlainMessageBox::information(this, QStringLiteral("Import Profiles"), text);
    });
}

bool ProfilesWindow::isStoreWritable() const
{
    return isStoreUsable() && !(teamStore && teamStore->isReadOnly())
            && !(localStore && localStore->isReadOnly());
}

void ProfilesWindow::noteStoreLocked()
{
    storeLocked = true;
    storeLockWatch->start();
    updateStoreState();
}

void ProfilesWindow::retryLockedStore()
{
    if (!isStoreUsable()) {
        installStore(openProfileStore(ProfileStoreChoice::load(), this));
        return;
    }
    storeLocked = false;
    refreshKeepingView();
    if (!storeLocked)
        updateStoreState();
}

void ProfilesWindow::updateStoreState()
{
    const bool writable = isStoreWritable();
    newButton->setEnabled(writable);
    updateActionButtons();
    updateEmptyHint();
    profileTree->setDragEnabled(writable && folderViewOn());

    QString status;
    if (teamStore && teamStore->initError().isEmpty()) {
        status = teamStoreStatus(*teamStore);
    } else if (localStore && storeLocked) {
        status = (isStoreUsable() ? QStringLiteral("The profile database %1 is locked by another "
                                                   "program. Showing the last listing; Kestrune "
                                                   "lists again by itself when the lock is gone.")
                                  : QStringLiteral("The profile database %1 is locked by another "
                                                   "program. Kestrune opens it by itself when the "
                                                   "lock is gone."))
                         .arg(localStore->databasePath());
    } else if (localStore && localStore->isReadOnly()) {
        status = QStringLiteral("The profile database %1 is read-only: profiles can be listed "
                                "and connected, not created, changed or deleted.")
                         .arg(localStore->databasePath());
    }
    storeStatusLabel->setText(status);
    storeStatusLabel->setVisible(!status.isEmpty());
    Q_EMIT storeStateChanged();
}

QTreeWidgetItem *ProfilesWindow::findProfileItem(qint64 id) const
{
    for (QTreeWidgetItemIterator it(profileTree); *it; ++it) {
        if (isProfileItem(*it) && profileId(*it) == id)
            return *it;
    }
    return nullptr;
}

void ProfilesWindow::refreshKeepingView()
{
    QTreeWidgetItem *current = profileTree->currentItem();
    const bool profileSelected = isProfileItem(current);
    const qint64 selectedId = profileSelected ? profileId(current) : -1;
    const QString selectedFolder
            = current && !profileSelected ? current->data(0, FolderPathRole).toString() : QString();
    const int scrolled = profileTree->verticalScrollBar()->value();

    refreshProfiles();

    for (QTreeWidgetItemIterator it(profileTree); *it; ++it) {
        QTreeWidgetItem *item = *it;
        const bool match = profileSelected ? isProfileItem(item) && profileId(item) == selectedId
                                           : current && !isProfileItem(item)
                        && item->data(0, FolderPathRole).toString() == selectedFolder;
        if (match) {
            profileTree->setCurrentItem(item);
            break;
        }
    }
    profileTree->verticalScrollBar()->setValue(scrolled);
}

bool ProfilesWindow::offerReloadAfterConflict(const QString &title, const QString &conflict)
{
    const auto answer = PlainMessageBox::show(
            this, QMessageBox::Warning, title,
            QStringLiteral("%1\n\nReload it from the %2? Your changes are not saved.")
                    .arg(conflict,
                         teamStore ? QStringLiteral("team database")
                                   : QStringLiteral("profile database")),
            QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes);
    refreshKeepingView();
    return answer == QMessageBox::Yes;
}

bool ProfilesWindow::reportVanishedProfile(const QString &title, const QString &name)
{
    if (!repository->lastError().isEmpty())
        return false;
    PlainMessageBox::warning(this, title,
                             QStringLiteral("Profile '%1' no longer exists: it was deleted "
                                            "elsewhere, for example in another Kestrune window.")
                                     .arg(name));
    refreshKeepingView();
    return true;
}

QString ProfilesWindow::changedElsewhereText() const
{
    return teamStore ? QStringLiteral("This profile was changed in the team database since you "
                                      "opened it.")
                     : QStringLiteral("This profile was changed by another program since you "
                                      "opened it.");
}

ProfilesWindow::~ProfilesWindow()
{
    // The tree outlives the members, and its items point into the listing.
    profileTree->clear();
}

bool ProfilesWindow::isStoreUsable() const
{
    return repository->initError().isEmpty();
}

void ProfilesWindow::buildControls()
{
    searchEdit = new QLineEdit(this);
    searchEdit->setObjectName(QStringLiteral("searchEdit"));
    searchEdit->setPlaceholderText(QStringLiteral("Filter by name, host, folder, or tags..."));

    viewModeCombo = new QComboBox(this);
    viewModeCombo->setObjectName(QStringLiteral("viewModeCombo"));
    viewModeCombo->addItems({QStringLiteral("List"), QStringLiteral("Folders")});

    sortCombo = new QComboBox(this);
    sortCombo->setObjectName(QStringLiteral("sortCombo"));
    sortCombo->addItem(QStringLiteral("Name"), int(ProfileSortOrder::Name));
    sortCombo->addItem(QStringLiteral("Protocol"), int(ProfileSortOrder::Protocol));
    sortCombo->addItem(QStringLiteral("Host"), int(ProfileSortOrder::Host));
    sortCombo->addItem(QStringLiteral("Last Used"), lastUsedSortValue);

    protocolFilterCombo = new QComboBox(this);
    protocolFilterCombo->setObjectName(QStringLiteral("protocolFilterCombo"));
    protocolFilterCombo->addItems({QStringLiteral("All"), QStringLiteral("SSH"),
                                   QStringLiteral("RDP"), QStringLiteral("VNC")});

    tagFilterCombo = new QComboBox(this);
    tagFilterCombo->setObjectName(QStringLiteral("tagFilterCombo"));
    tagFilterCombo->addItem(QStringLiteral("All"));
    // The box grows with its longest tag rather than cutting it.
    for (QComboBox *combo : {viewModeCombo, sortCombo, protocolFilterCombo, tagFilterCombo})
        combo->setSizeAdjustPolicy(QComboBox::AdjustToContents);

    profileTree = new ProfilesTreeWidget(this);
    profileTree->setObjectName(QStringLiteral("profileTree"));
    profileTree->setSelectionMode(QAbstractItemView::SingleSelection);
    profileTree->setColumnCount(5);
    profileTree->setHeaderLabels({QStringLiteral("Name"), QStringLiteral("Protocol"),
                                  QStringLiteral("Server"), QStringLiteral("Tags"),
                                  QStringLiteral("Last Used")});
    profileTree->setRootIsDecorated(true);
    profileTree->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    profileTree->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    profileTree->header()->setSectionResizeMode(2, QHeaderView::ResizeToContents);
    profileTree->header()->setSectionResizeMode(3, QHeaderView::Stretch);
    profileTree->header()->setSectionResizeMode(LastUsedColumn, QHeaderView::ResizeToContents);
    // A click on a column header sorts by it, as the Sort box does.
    profileTree->header()->setSectionsClickable(true);
    connect(profileTree->header(), &QHeaderView::sectionClicked, this, [this](int column) {
        static constexpr int sortOfColumn[]
                = {int(ProfileSortOrder::Name), int(ProfileSortOrder::Protocol),
                   int(ProfileSortOrder::Host), -1, lastUsedSortValue};
        if (column >= 0 && column < int(std::size(sortOfColumn)) && sortOfColumn[column] >= 0)
            sortCombo->setCurrentIndex(sortCombo->findData(sortOfColumn[column]));
    });
    // Sizing to contents measures up to 1000 rows per column on every rebuild; the rows on
    // screen and a few around them give the same widths at a fraction of the cost.
    profileTree->header()->setResizeContentsPrecision(100);
    profileTree->setContextMenuPolicy(Qt::CustomContextMenu);
    profileTree->setDragEnabled(true);
    profileTree->setAcceptDrops(true);
    profileTree->viewport()->setAcceptDrops(true);
    profileTree->setDropIndicatorShown(true);
    profileTree->setDragDropMode(QAbstractItemView::InternalMove);
    profileTree->setDefaultDropAction(Qt::MoveAction);
    // A double-click on a folder toggles it in connectItem; the view must not toggle it back.
    profileTree->setExpandsOnDoubleClick(false);

    newButton = new QPushButton(QStringLiteral("New"), this);
    editButton = new QPushButton(QStringLiteral("Edit"), this);
    deleteButton = new QPushButton(QStringLiteral("Delete"), this);
    editButton->setEnabled(false);
    deleteButton->setEnabled(false);

    quickConnectEdit = new QLineEdit(this);
    quickConnectEdit->setObjectName(QStringLiteral("quickConnectEdit"));
    quickConnectEdit->setPlaceholderText(QStringLiteral("user@host:port or link"));
    quickConnectEdit->setToolTip(QStringLiteral("Quick connect without a profile (Ctrl+K); "
                                                "recent connections are suggested."));
    quickConnectProtocol = new QComboBox(this);
    quickConnectProtocol->setObjectName(QStringLiteral("quickConnectProtocol"));
    quickConnectProtocol->addItems({QStringLiteral("SSH"), QStringLiteral("RDP")});
    auto *quickConnectButton = new QPushButton(QStringLiteral("Connect"), this);
    quickConnectButton->setObjectName(QStringLiteral("quickConnectButton"));
    quickConnectSuggestions = new QStringListModel(this);
    auto *completer = new QCompleter(quickConnectSuggestions, this);
    completer->setCaseSensitivity(Qt::CaseInsensitive);
    completer->setFilterMode(Qt::MatchContains);
    quickConnectEdit->setCompleter(completer);

    auto *controls = new QHBoxLayout;
    controls->addWidget(new QLabel(QStringLiteral("Quick Connect"), this));
    controls->addWidget(quickConnectEdit, 1);
    controls->addWidget(quickConnectProtocol);
    controls->addWidget(quickConnectButton);
    controls->addWidget(new QLabel(QStringLiteral("Search"), this));
    controls->addWidget(searchEdit, 1);
    controls->addWidget(new QLabel(QStringLiteral("View"), this));
    controls->addWidget(viewModeCombo);
    controls->addWidget(new QLabel(QStringLiteral("Protocol"), this));
    controls->addWidget(protocolFilterCombo);
    controls->addWidget(new QLabel(QStringLiteral("Tag"), this));
    controls->addWidget(tagFilterCombo);
    controls->addWidget(new QLabel(QStringLiteral("Sort"), this));
    controls->addWidget(sortCombo);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(newButton);
    buttons->addWidget(editButton);
    buttons->addWidget(deleteButton);
    buttons->addStretch();

    storeStatusLabel = new QLabel(this);
    storeStatusLabel->setObjectName(QStringLiteral("storeStatusLabel"));
    // It quotes servers' own error texts.
    storeStatusLabel->setTextFormat(Qt::PlainText);
    storeStatusLabel->setWordWrap(true);
    storeStatusLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    storeStatusLabel->hide();

    emptyHint = new EmptyProfilesHint(this);
    emptyHint->setEnabled(false);
    auto *listArea = new QWidget(this);
    listStack = new QStackedLayout(listArea);
    listStack->setContentsMargins(0, 0, 0, 0);
    listStack->addWidget(profileTree);
    listStack->addWidget(emptyHint);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(storeStatusLabel);
    layout->addLayout(controls);
    layout->addWidget(listArea, 1);
    layout->addLayout(buttons);

    installKeys();

    connect(searchEdit, &QLineEdit::textChanged, this, &ProfilesWindow::onViewControlChanged);
    for (QComboBox *combo : {viewModeCombo, sortCombo, protocolFilterCombo, tagFilterCombo})
        connect(combo, &QComboBox::currentIndexChanged, this,
                &ProfilesWindow::onViewControlChanged);
    connect(profileTree, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem *item) { connectItem(item); });
    connect(profileTree, &QWidget::customContextMenuRequested, this,
            &ProfilesWindow::showContextMenu);
    // Saving refreshes the tree, which deletes every item: never inside the view's drop handling.
    connect(profileTree, &ProfilesTreeWidget::itemsDropped, this,
            &ProfilesWindow::applyDroppedMoves, Qt::QueuedConnection);
    connect(profileTree, &QTreeWidget::currentItemChanged, this,
            &ProfilesWindow::updateActionButtons);
    connect(quickConnectEdit, &QLineEdit::returnPressed, this, &ProfilesWindow::quickConnect);
    connect(quickConnectButton, &QPushButton::clicked, this, &ProfilesWindow::quickConnect);
    connect(newButton, &QPushButton::clicked, this, [this] { newProfile(QString()); });
    connect(editButton, &QPushButton::clicked, this, &ProfilesWindow::editSelectedProfile);
    connect(deleteButton, &QPushButton::clicked, this, &ProfilesWindow::deleteSelectedProfile);
    connect(emptyHint, &EmptyProfilesHint::newProfileRequested, this,
            [this] { newProfile(QString()); });
    connect(emptyHint, &EmptyProfilesHint::sshConfigImportRequested, this,
            &ProfilesWindow::importSshConfiguration);
    connect(emptyHint, &EmptyProfilesHint::rdpImportRequested, this,
            &ProfilesWindow::importRdpFiles);
    connect(emptyHint, &EmptyProfilesHint::jsonImportRequested, this,
            &ProfilesWindow::importProfiles);
    connect(emptyHint, &EmptyProfilesHint::quickConnectRequested, this,
            &ProfilesWindow::focusQuickConnect);
}

void ProfilesWindow::installKeys()
{
    // The tab's keys need the keyboard inside it; the list is where they start.
    setFocusProxy(profileTree);
    const auto onKeys = [this](QWidget *scope, const QList<QKeySequence> &keys,
                               Qt::ShortcutContext context, auto &&action) {
        auto *shortcut = new QShortcut(scope);
        shortcut->setKeys(keys);
        shortcut->setContext(context);
        connect(shortcut, &QShortcut::activated, this, action);
    };
    onKeys(profileTree, {QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)},
           Qt::WidgetShortcut, [this] { connectItem(profileTree->currentItem()); });
    // Through the buttons, which are off while the store may not be written.
    onKeys(profileTree, {QKeySequence(Qt::Key_F2)}, Qt::WidgetShortcut,
           [this] { editButton->click(); });
    onKeys(profileTree, {QKeySequence(QKeySequence::Delete)}, Qt::WidgetShortcut,
           [this] { deleteButton->click(); });
    onKeys(this, {QKeySequence(QKeySequence::Find)}, Qt::WidgetWithChildrenShortcut, [this] {
        searchEdit->setFocus(Qt::ShortcutFocusReason);
        searchEdit->selectAll();
    });
    onKeys(searchEdit, {QKeySequence(Qt::Key_Escape)}, Qt::WidgetShortcut,
           [this] { searchEdit->clear(); });
    // From the search straight into what it found.
    onKeys(searchEdit, {QKeySequence(Qt::Key_Down)}, Qt::WidgetShortcut, [this] {
        if (!profileTree->currentItem() && profileTree->topLevelItemCount() > 0)
            profileTree->setCurrentItem(profileTree->topLevelItem(0));
        profileTree->setFocus(Qt::ShortcutFocusReason);
    });
}

void ProfilesWindow::loadViewSettings()
{
    const QSettings settings;
    const auto selectText = [](QComboBox *combo, const QString &text) {
        const QSignalBlocker blocker(combo);
        const int index = combo->findText(text, Qt::MatchFixedString);
        combo->setCurrentIndex(std::max(index, 0));
    };
    {
        const QSignalBlocker blocker(searchEdit);
        searchEdit->setText(settings.value(searchTextKey).toString());
    }
    selectText(viewModeCombo, settings.value(viewModeKey, QStringLiteral("List")).toString());
    {
        const QSignalBlocker blocker(sortCombo);
        const int index = sortCombo->findData(settings.value(sortOrderKey, 0).toInt());
        sortCombo->setCurrentIndex(std::max(index, 0));
    }
    selectText(protocolFilterCombo,
               settings.value(protocolFilterKey, QStringLiteral("All")).toString());
    const QString tagFilter = settings.value(tagFilterKey, QStringLiteral("All")).toString();
    pendingTagFilter = tagFilter.trimmed();
    selectText(tagFilterCombo, tagFilter);
}

void ProfilesWindow::saveViewSettings()
{
    QSettings settings;
    settings.setValue(searchTextKey, searchEdit->text());
    settings.setValue(viewModeKey, viewModeCombo->currentText());
    settings.setValue(sortOrderKey, sortCombo->currentData().toInt());
    settings.setValue(protocolFilterKey, protocolFilterCombo->currentText());
    settings.setValue(tagFilterKey, tagFilterCombo->currentText());
}

void ProfilesWindow::onViewControlChanged()
{
    saveViewSettings();
    refreshProfiles();
}

bool ProfilesWindow::folderViewOn() const
{
    return viewModeCombo->currentText().compare(QLatin1String("Folders"), Qt::CaseInsensitive) == 0;
}

ProfileSortOrder ProfilesWindow::currentSortOrder() const
{
    switch (sortCombo->currentData().toInt()) {
    case 1:
        return ProfileSortOrder::Protocol;
    case 2:
        return ProfileSortOrder::Host;
    default:
        return ProfileSortOrder::Name;
    }
}

void ProfilesWindow::refreshProfiles()
{
    // While the file is locked, only the retry timer asks again: every keystroke would wait for
    // the lock.
    if (storeLocked || !isStoreUsable())
        return;
    const QString searchText = searchEdit->text();
    QList<Profile> profiles = repository->listProfiles(searchText, currentSortOrder());
    if (!repository->lastError().isEmpty()) {
        if (localStore && localStore->lastErrorIsBusy()) {
            noteStoreLocked();
            return;
        }
        // A store that cannot list at all shows nothing rather than rows it may no longer hold.
        profileTree->clear();
        listedProfiles.clear();
        PlainMessageBox::warning(
                this, QStringLiteral("Load Profiles"),
                QStringLiteral("Failed to load profiles: %1").arg(repository->lastError()));
        return;
    }

    const UpdatesSuspender suspended(profileTree);
    // The items point into the listing, so they go before it does.
    profileTree->clear();
    listedProfiles = std::move(profiles);
    rebuildTagFilter(listedProfiles);
    const QString protocolFilter = protocolFilterCombo->currentText().trimmed();
    const QString tagFilter = tagFilterCombo->currentText().trimmed();
    const bool anyProtocol = isAll(protocolFilter);
    const bool anyTag = isAll(tagFilter);

    const bool folderView = folderViewOn();
    profileTree->setDragEnabled(folderView && isStoreWritable());
    profileTree->setAcceptDrops(folderView);
    profileTree->viewport()->setAcceptDrops(folderView);
    profileTree->setDropIndicatorShown(folderView);
    profileTree->setDragDropMode(folderView ? QAbstractItemView::InternalMove
                                            : QAbstractItemView::NoDragDrop);

    const auto matchesTag = [&tagFilter](const Profile &profile) {
        return anyOfTags(profile.tags, [&tagFilter](QStringView tag) {
            return tag.compare(tagFilter, Qt::CaseInsensitive) == 0;
        });
    };

    const QIcon sshIcon = protocolIcon(QStringLiteral("SSH"));
    const QIcon rdpIcon = protocolIcon(QStringLiteral("RDP"));
    const QIcon vncIcon = protocolIcon(QStringLiteral("VNC"));
    const auto iconOf = [&](const Profile &profile) -> const QIcon & {
        if (profile.protocol.compare(QLatin1String("SSH"), Qt::CaseInsensitive) == 0)
            return sshIcon;
        if (profile.protocol.compare(QLatin1String("RDP"), Qt::CaseInsensitive) == 0)
            return rdpIcon;
        return vncIcon;
    };
    const QHash<qint64, QDateTime> lastUsed = repository->lastConnections();
    if (sortCombo->currentData().toInt() == lastUsedSortValue) {
        // Most recent first; never-used profiles keep the name order after them.
        std::stable_sort(listedProfiles.begin(), listedProfiles.end(),
                         [&lastUsed](const Profile &a, const Profile &b) {
                             return lastUsed.value(a.id) > lastUsed.value(b.id);
                         });
    }
    const QIcon folderIcon = style()->standardIcon(QStyle::SP_DirIcon);
    FolderBuilder folders(folderIcon);
    if (folderView) {
        const QString search = searchText.trimmed();
        for (const QString &path : repository->listFolders()) {
            if (search.isEmpty() || path.contains(search, Qt::CaseInsensitive))
                folders.ensure(path);
        }
    }

    // Items are built detached and inserted at once; inserting one by one lays out every time.
    QList<QTreeWidgetItem *> &topLevel = folders.topLevelItems();
    for (const Profile &profile : std::as_const(listedProfiles)) {
        if (!anyProtocol && profile.protocol.compare(protocolFilter, Qt::CaseInsensitive) != 0)
            continue;
        if (!anyTag && !matchesTag(profile))
            continue;
        QTreeWidgetItem *item
                = makeProfileItem(profile, iconOf(profile), lastUsed.value(profile.id));
        QTreeWidgetItem *folder = folderView ? folders.ensure(profile.folderPath) : nullptr;
        if (folder)
            folder->addChild(item);
        else
            topLevel << item;
    }
    profileTree->addTopLevelItems(topLevel);
    if (folderView)
        profileTree->expandAll();
    updateEmptyHint();
}

void ProfilesWindow::updateEmptyHint()
{
    // Only a store that holds nothing at all gets the first-start hint; an empty search result
    // is still the list.
    const bool nothingStored = isStoreWritable() && listedProfiles.isEmpty()
            && searchEdit->text().trimmed().isEmpty() && profileTree->topLevelItemCount() == 0;
    emptyHint->setEnabled(nothingStored);
    listStack->setCurrentWidget(nothingStored ? static_cast<QWidget *>(emptyHint) : profileTree);
    // The tab's keyboard starts where its content is.
    setFocusProxy(nothingStored ? static_cast<QWidget *>(emptyHint) : profileTree);
}

void ProfilesWindow::rebuildTagFilter(const QList<Profile> &profiles)
{
    QString wanted = tagFilterCombo->currentText().trimmed();
    if (!pendingTagFilter.trimmed().isEmpty())
        wanted = pendingTagFilter.trimmed();

    QStringList tags;
    QSet<QString> seen;
    // Tags repeat in the same spelling across thousands of profiles; those seen already skip
    // the case folding. The views point into profiles, which outlive the set.
    QSet<QStringView> seenSpellings;
    QString key;
    for (const Profile &profile : profiles) {
        anyOfTags(profile.tags, [&](QStringView tag) {
            if (seenSpellings.contains(tag))
                return false;
            seenSpellings.insert(tag);
            lowerCaseKey(tag, key);
            if (!seen.contains(key)) {
                seen.insert(key);
                tags << tag.toString();
            }
            return false;
        });
    }
    std::sort(tags.begin(), tags.end(), [](const QString &a, const QString &b) {
        return a.compare(b, Qt::CaseInsensitive) < 0;
    });

    const QSignalBlocker blocker(tagFilterCombo);
    tagFilterCombo->clear();
    tagFilterCombo->addItem(QStringLiteral("All"));
    tagFilterCombo->addItems(tags);
    const int index = tagFilterCombo->findText(wanted, Qt::MatchFixedString);
    tagFilterCombo->setCurrentIndex(std::max(index, 0));
    pendingTagFilter.clear();
}

QTreeWidgetItem *ProfilesWindow::currentTreeItem() const
{
    return profileTree->currentItem();
}

QString ProfilesWindow::folderPathForItem(QTreeWidgetItem *item) const
{
    if (!item)
        return QString();
    if (const Profile *profile = profileOf(item))
        return normalizeFolderPath(profile->folderPath);
    return normalizeFolderPath(item->data(0, FolderPathRole).toString());
}

std::optional<Profile> ProfilesWindow::storedProfile(const QString &name)
{
    if (!isStoreUsable() || name.isEmpty())
        return std::nullopt;
    // The search narrows by substring; only the exact name, unique in the store, counts.
    for (const Profile &profile : repository->listProfiles(name, ProfileSortOrder::Name)) {
        if (profile.name == name)
            return profile;
    }
    return std::nullopt;
}

std::optional<Profile> ProfilesWindow::selectedProfile()
{
    QTreeWidgetItem *item = profileTree->currentItem();
    if (!isProfileItem(item))
        return std::nullopt;
    if (const Profile *profile = profileOf(item))
        return *profile;
    return repository->findProfile(profileId(item));
}

void ProfilesWindow::newProfile(const QString &targetFolder)
{
    ProfileDialog dialog(this);
    dialog.setWindowTitle(QStringLiteral("New Profile"));
    dialog.setTargetFolder(targetFolder);
    runProfileDialog(dialog, std::nullopt);
}

void ProfilesWindow::saveAsProfile(const Profile &profile)
{
    ProfileDialog dialog(this);
    dialog.setWindowTitle(QStringLiteral("New Profile"));
    dialog.setProfile(profile);
    runProfileDialog(dialog, std::nullopt);
}

void ProfilesWindow::editSelectedProfile()
{
    const QString title = QStringLiteral("Edit Profile");
    const std::optional<Profile> listed = selectedProfile();
    if (!listed) {
        PlainMessageBox::information(this, title, QStringLiteral("Select a profile first."));
        return;
    }
    // The editor starts from what is stored now: the listing may be older than a change made
    // in another window.
    std::optional<Profile> selected = repository->findProfile(listed->id);
    if (!selected) {
        if (!reportVanishedProfile(title, listed->name))
            PlainMessageBox::warning(this, title,
                                     QStringLiteral("Failed to load profile: %1")
                                             .arg(orFallback(repository->lastError(),
                                                             QStringLiteral("unknown error"))));
        return;
    }

    // A save refused as a conflict offers to reload; the editor then opens again on the stored
    // profile.
    for (;;) {
        ProfileDialog dialog(this);
        dialog.setWindowTitle(title);
        dialog.setProfile(*selected);
        const DialogOutcome outcome = runProfileDialog(dialog, selected);
        if (!outcome.conflict)
            return;
        selected = repository->findProfile(selected->id);
        if (!selected) {
            if (!reportVanishedProfile(title, dialog.profile().name))
                PlainMessageBox::warning(this, title,
                                         QStringLiteral("Failed to update profile: %1")
                                                 .arg(orFallback(repository->lastError(),
                                                                 QStringLiteral("unknown error"))));
            return;
        }
        if (!offerReloadAfterConflict(title, outcome.conflictText))
            return;
    }
}

ProfilesWindow::DialogOutcome ProfilesWindow::runProfileDialog(ProfileDialog &dialog,
                                                               const std::optional<Profile> &edited)
{
    QStringList folders = repository->listFolders();
    for (QTreeWidgetItemIterator it(profileTree); *it; ++it) {
        const Profile *listed = profileOf(*it);
        const QString folder = listed ? normalizeFolderPath(listed->folderPath) : QString();
        if (!folder.isEmpty() && !folders.contains(folder))
            folders << folder;
    }
    // Every stored SSH profile, whatever the search shows.
    QStringList sshProfiles;
    for (const Profile &stored : repository->listProfiles(QString(), ProfileSortOrder::Name)) {
        if (stored.protocol == QLatin1String("SSH"))
            sshProfiles << stored.name;
    }
    dialog.setJumpProfiles(sshProfiles);
    std::sort(folders.begin(), folders.end(), [](const QString &a, const QString &b) {
        return a.compare(b, Qt::CaseInsensitive) < 0;
    });
    dialog.setFolders(folders);

    DialogOutcome outcome;
    // The dialog stays open with the input and the reason until the store takes the profile.
    dialog.setSaveHandler([&](const Profile &entered) -> ProfileDialog::SaveFailure {
        Profile profile = entered;
        // The folder is registered for the tree only; the profile's own save reports failures.
        if (!profile.folderPath.trimmed().isEmpty())
            static_cast<void>(repository->createFolder(profile.folderPath));
        bool saved = false;
        if (edited) {
            profile.id = edited->id;
            profile.revision = edited->revision;
            saved = repository->updateProfile(profile);
            if (saved)
                outcome.storedId = profile.id;
        } else if (const std::optional<Profile> created = repository->createProfile(profile)) {
            saved = true;
            outcome.storedId = created->id;
        }
        if (saved)
            return {};
        const QString error = repository->lastError();
        // A change made elsewhere is settled outside the dialog, against the stored profile.
        if (edited && repository->lastErrorIsConflict()) {
            outcome.conflict = true;
            outcome.conflictText = error;
            return {};
        }
        const QString action = edited ? QStringLiteral("update") : QStringLiteral("create");
        // Both stores name the violated unique constraint of the name column.
        if (error.contains(QLatin1String("unique"), Qt::CaseInsensitive)
            && error.contains(QLatin1String("name"), Qt::CaseInsensitive))
            return {QStringLiteral("Failed to %1 profile: a profile named \"%2\" already exists.")
                            .arg(action, profile.name),
                    true};
        return {QStringLiteral("Failed to %1 profile: %2")
                        .arg(action, orFallback(error, QStringLiteral("unknown error"))),
                false};
    });
    if (dialog.exec() != QDialog::Accepted || !outcome.storedId)
        return outcome;
    refreshProfiles();
    selectProfileItem(*outcome.storedId);
    if (dialog.connectAfterSaving())
        connectProfile(*outcome.storedId);
    return outcome;
}

void ProfilesWindow::editProfile(qint64 id)
{
    if (!findProfileItem(id))
        return;
    selectProfileItem(id);
    editSelectedProfile();
}

void ProfilesWindow::selectProfileItem(qint64 id)
{
    if (QTreeWidgetItem *item = findProfileItem(id)) {
        profileTree->setCurrentItem(item);
        profileTree->scrollToItem(item);
    }
}

void ProfilesWindow::updateActionButtons()
{
    const bool profileChosen = isStoreWritable() && isProfileItem(profileTree->currentItem());
    editButton->setEnabled(profileChosen);
    deleteButton->setEnabled(profileChosen);
}

void ProfilesWindow::deleteSelectedProfile()
{
    const std::optional<Profile> selected = selectedProfile();
    if (!selected) {
        PlainMessageBox::information(this, QStringLiteral("Delete Profile"),
                                     QStringLiteral("Select a profile first."));
        return;
    }
    const auto answer
            = PlainMessageBox::show(this, QMessageBox::Question, QStringLiteral("Delete Profile"),
                                    QStringLiteral("Delete profile '%1'?").arg(selected->name),
                                    QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    if (answer != QMessageBox::Yes)
        return;

    // Someone may have changed the profile while the question was open: then ask again, naming
    // what changed, before removing their work.
    qint64 confirmedRevision = selected->revision;
    for (int attempt = 0; attempt < 3; ++attempt) {
        const std::optional<Profile> current = repository->findProfile(selected->id);
        if (current && current->revision != confirmedRevision) {
            const auto again = PlainMessageBox::show(
                    this, QMessageBox::Warning, QStringLiteral("Delete Profile"),
                    QStringLiteral("%1\n\nDelete profile '%2' anyway?")
                            .arg(changedElsewhereText(), current->name),
                    QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
            if (again != QMessageBox::Yes) {
                refreshKeepingView();
                return;
            }
            confirmedRevision = current->revision;
        }
        if (repository->deleteProfile(selected->id)) {
            refreshProfiles();
            return;
        }
        if (!repository->lastErrorIsConflict())
            break;
    }
    PlainMessageBox::warning(
            this, QStringLiteral("Delete Profile"),
            QStringLiteral("Failed to delete profile: %1")
                    .arg(orFallback(repository->lastError(), QStringLiteral("unknown error"))));
}

void ProfilesWindow::connectItem(QTreeWidgetItem *item)
{
    if (!item)
        return;
    if (!isProfileItem(item)) {
        item->setExpanded(!item->isExpanded());
        return;
    }
    connectProfile(profileId(item));
}

void ProfilesWindow::connectProfile(qint64 id)
{
    // The session must use the stored state, not the copy the view was built from.
    const std::optional<Profile> profile = repository->findProfile(id);
    if (profile) {
        emitConnect(*profile);
        return;
    }
    PlainMessageBox::warning(
            this, QStringLiteral("Connect"),
            QStringLiteral("Failed to load profile for session: %1")
                    .arg(orFallback(repository->lastError(), QStringLiteral("profile not found"))));
}

void ProfilesWindow::newFolder(const QString &parentFolder)
{
    bool accepted = false;
    const QString name = QInputDialog::getText(this, QStringLiteral("New Folder"),
                                               QStringLiteral("Folder name"), QLineEdit::Normal,
                                               QString(), &accepted);
    if (!accepted)
        return;

    const QString path = joinFolderPath(parentFolder, name);
    if (path.isEmpty()) {
        PlainMessageBox::information(this, QStringLiteral("New Folder"),
                                     QStringLiteral("Folder name is required."));
        return;
    }
    if (repository->createFolder(path)) {
        refreshProfiles();
        return;
    }
    PlainMessageBox::warning(
            this, QStringLiteral("New Folder"),
            QStringLiteral("Failed to create folder: %1")
                    .arg(orFallback(repository->lastError(), QStringLiteral("unknown error"))));
}

void ProfilesWindow::showContextMenu(const QPoint &position)
{
    QTreeWidgetItem *item = profileTree->itemAt(position);
    if (item)
        profileTree->setCurrentItem(item);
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
    std::optional<Profile> profile;
    if (isProfileItem(item)) {
        menu.addSeparator();
        connectAction = menu.addAction(QStringLiteral("&Connect"));
        editAction = menu.addAction(QStringLiteral("&Edit"));
        deleteAction = menu.addAction(QStringLiteral("&Delete"));
        profile = selectedProfile();
        if (profile && profile->protocol == QLatin1String("SSH") && sshCommandBuilder)
            copyCommandAction = menu.addAction(QStringLiteral("Copy &SSH Command"));
    } else if (item && repository->canEditFolders()) {
        menu.addSeparator();
        renameFolderAction = menu.addAction(QStringLiteral("&Rename Folder..."));
        deleteFolderAction = menu.addAction(QStringLiteral("Delete F&older..."));
    }

    for (QAction *write : {newConnection, newFolderAction, editAction, deleteAction,
                           renameFolderAction, deleteFolderAction}) {
        if (write)
            write->setEnabled(isStoreWritable());
    }

    const qint64 chosenId = isProfileItem(item) ? profileId(item) : -1;
    QAction *chosen = menu.exec(profileTree->viewport()->mapToGlobal(position));
    if (!chosen)
        return;
    // A change by another team member while the menu was open has rebuilt every item.
    if (chosen == connectAction || chosen == editAction || chosen == deleteAction) {
        item = findProfileItem(chosenId);
        if (!item)
            return;
        profileTree->setCurrentItem(item);
    }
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

void ProfilesWindow::collectDroppedMoves(QTreeWidgetItem *item, const QString &parentPath,
                                         QHash<qint64, std::pair<Profile, QString>> &moves) const
{
    if (isProfileItem(item)) {
        const Profile *listed = profileOf(item);
        const std::optional<Profile> profile
                = listed ? std::optional(*listed) : repository->findProfile(profileId(item));
        if (profile)
            moves.insert(profile->id, {*profile, normalizeFolderPath(parentPath)});
        return;
    }
    const QString path = joinFolderPath(parentPath, item->text(0));
    for (int i = 0; i < item->childCount(); ++i)
        collectDroppedMoves(item->child(i), path, moves);
}

void ProfilesWindow::applyDroppedMoves()
{
    if (!folderViewOn())
        return;

    QHash<qint64, std::pair<Profile, QString>> moves;
    for (int i = 0; i < profileTree->topLevelItemCount(); ++i)
        collectDroppedMoves(profileTree->topLevelItem(i), QString(), moves);

    int saved = 0;
    bool failed = false;
    // A move someone else overtook is worth naming; others keep the short message.
    QString firstError;
    for (auto [profile, folder] : std::as_const(moves)) {
        if (normalizeFolderPath(profile.folderPath) == folder)
            continue;

        profile.folderPath = folder;
        // As for a new profile: only the profile's own save counts.
        if (!folder.isEmpty())
            static_cast<void>(repository->createFolder(folder));
        if (repository->updateProfile(profile)) {
            ++saved;
        } else {
            if (repository->lastErrorIsConflict() && firstError.isEmpty())
                firstError = repository->lastError();
            failed = true;
        }
    }

    if (failed) {
        QString text = QStringLiteral("One or more profile moves could not be saved.");
        if (!firstError.isEmpty())
            text += QStringLiteral("\n\n") + firstError;
        PlainMessageBox::warning(this, QStringLiteral("Move Profile"), text);
    }
    if (saved > 0 || failed)
        refreshProfiles();
}

QString ProfilesWindow::transferFolder()
{
    // Imports and exports start where the last one was, else in the documents folder: never in
    // the working folder the program happened to be started in.
    const QString last = QSettings().value(transferFolderKey).toString();
    if (!last.isEmpty() && QFileInfo(last).isDir())
        return last;
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return QFileInfo(documents).isDir() ? documents : QDir::homePath();
}

void ProfilesWindow::rememberTransferFolder(const QString &chosenPath)
{
    QSettings().setValue(transferFolderKey, QFileInfo(chosenPath).absolutePath());
}

void ProfilesWindow::importProfiles()
{
    const QString path
            = FileChooser::openFile(this, QStringLiteral("Import Profiles"), transferFolder(),
                                    QStringLiteral("JSON Files (*.json)"));
    if (path.isEmpty())
        return;
    rememberTransferFolder(path);
    importExportFile(path);
}

void ProfilesWindow::importExportFile(const QString &path)
{
    // Parsing a large export takes long enough to be felt as a frozen window.
    ImportSource source;
    BackgroundImport::runOffGuiThread([&] { source = ImportSource::fromExportFile(path); });
    importFromSource(source, QStringLiteral("Import Profiles"));
}

void ProfilesWindow::setSshConfigParser(const SshConfigParser &parser)
{
    sshConfigParser = parser;
}

void ProfilesWindow::importSshConfiguration()
{
    const QString title = QStringLiteral("Import from SSH Configuration");
    // ssh -G runs once per host; with many hosts that takes seconds the window must not freeze.
    SshConfigImport import;
    QThread *reader
            = QThread::create([&import, parser = sshConfigParser] { import = parser.parse(); });
    QProgressDialog progress(QStringLiteral("Reading the SSH configuration..."), QString(), 0, 0,
                             this);
    progress.setWindowTitle(title);
    progress.setWindowModality(Qt::WindowModal);
    // Nothing to see for a short configuration; a busy indicator for a long one.
    progress.setMinimumDuration(WorkProgress::showAfterMs);
    QTimer showLater;
    showLater.setSingleShot(true);
    connect(&showLater, &QTimer::timeout, &progress, &QProgressDialog::show);
    showLater.start(WorkProgress::showAfterMs);
    QEventLoop loop;
    connect(reader, &QThread::finished, &loop, &QEventLoop::quit);
    reader->start();
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    reader->wait();
    delete reader;
    showLater.stop();
    progress.close();

    const QString configPath = sshConfigParser.configPath();
    importFromSource(ImportSource::fromSshConfig(import, configPath), title);
}

void ProfilesWindow::importRdpFiles()
{
    const QStringList paths = FileChooser::openFiles(
            this, QStringLiteral("Import from RDP Files"), transferFolder(),
            QStringLiteral("Remote Desktop Files (*.rdp);;All Files (*)"));
    if (paths.isEmpty())
        return;
    rememberTransferFolder(paths.constFirst());
    importFromSource(ImportSource::fromRdpFiles(paths), QStringLiteral("Import from RDP Files"));
}

void ProfilesWindow::importFromSource(const ImportSource &source, const QString &title)
{
    if (!source.error.isEmpty()) {
        PlainMessageBox::warning(this, title, source.error);
        return;
    }
    QSet<QString> existing;
    qint64 lastId = 0;
    for (const Profile &profile : repository->listProfiles(QString(), ProfileSortOrder::Name)) {
        existing.insert(profile.name);
        lastId = std::max(lastId, profile.id);
    }
    if (!repository->lastError().isEmpty()) {
        PlainMessageBox::warning(
                this, title,
                QStringLiteral("Failed to load profiles: %1").arg(repository->lastError()));
        return;
    }
    ImportPreview preview(source.candidates, existing, source.total, source.name);
    preview.setFolders(source.folders);

    if (preview.rowCount() <= ImportPreviewDialog::maxRows) {
        ImportPreviewDialog dialog(preview, title, this);
        dialog.setNotice(source.notice);
        if (dialog.exec() != QDialog::Accepted)
            return;
    } else {
        // A table of that many rows would take longer to build than the import; the same
        // decisions are summed up instead.
        const QString question
                = QStringLiteral("%1 holds %2 entries: %3 new, %4 whose name exists (skipped), "
                                 "%5 that cannot be imported. Import the new ones?")
                          .arg(source.name)
                          .arg(preview.rowCount())
                          .arg(preview.countOf(ImportAction::Create))
                          .arg(preview.countOf(ImportAction::NameExists))
                          .arg(preview.countOf(ImportAction::Skip))
                + (source.notice.isEmpty() ? QString() : QStringLiteral("\n\n") + source.notice);
        if (PlainMessageBox::show(this, QMessageBox::Question, title, question,
                                  QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
            != QMessageBox::Yes)
            return;
    }
    // The local file gets a connection of its own for the import's thread.
    BackgroundImport::StoreOpener openStore;
    if (localStore)
        openStore = [] {
            return std::make_unique<ProfileRepository>(QStringLiteral("kestrune_import"));
        };
    UnfinishedImport {source.name, source.total, storeIdentity(), lastId}.begin();
    const ImportOutcome outcome = preview.outcomeOf(
            BackgroundImport::run(preview.writer(), *repository, openStore, this, title));
    UnfinishedImport::end();
    refreshProfiles();
    ImportResultBox::show(this, title, outcome.summary, outcome.failures, outcome.leftOut);
}

void ProfilesWindow::exportProfiles()
{
    const QString path = FileChooser::saveFile(
            this, QStringLiteral("Export Profiles"),
            QDir(transferFolder()).filePath(QStringLiteral("kestrune-profiles.json")),
            QStringLiteral("JSON Files (*.json)"));
    if (path.isEmpty())
        return;
    rememberTransferFolder(path);

    ProfileExporter exporter(*repository);
    WorkProgress progress(this, QStringLiteral("Export Profiles"),
                          QStringLiteral("Exporting profiles..."));
    exporter.setProgress(progress.callback());
    const ProfileExportResult result = exporter.exportFile(path);
    progress.finish();
    PlainMessageBox::show(this, result.ok ? QMessageBox::Information : QMessageBox::Warning,
                          QStringLiteral("Export Profiles"), result.message);
}

void ProfilesWindow::chooseProfileStore()
{
    ProfileStoreDialog dialog(this);
    const ProfileStoreChoice current = ProfileStoreChoice::load();
    dialog.setChoice(current);
    if (dialog.exec() != QDialog::Accepted)
        return;
    const ProfileStoreChoice chosen = dialog.choice();
    chosen.save();
    if (chosen == current && isStoreUsable() && !(teamStore && !teamStore->isOnline()))
        return;
    installStore(openProfileStore(chosen, this));
}

void ProfilesWindow::copyLocalProfilesToTeam()
{
    const QString title = QStringLiteral("Copy Local Profiles");
    if (!teamStore || !isStoreWritable()) {
        PlainMessageBox::information(this, title,
                                     QStringLiteral("Choose a team database you may write to "
                                                    "under File > Profile Store... first."));
        return;
    }
    ProfileRepository local(QStringLiteral("kestrune_local_copy"));
    if (!local.initError().isEmpty()) {
        PlainMessageBox::warning(
                this, title,
                QStringLiteral("Failed to initialize SQLite database: %1").arg(local.initError()));
        return;
    }
    LocalProfileCopy copy(local, *repository);
    const auto answer = PlainMessageBox::show(this, QMessageBox::Question, title, copy.preview(),
                                              QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    if (answer != QMessageBox::Yes)
        return;
    const ProfileImportResult result = copy.run();
    if (result.applied)
        refreshKeepingView();
    PlainMessageBox::show(this, result.warning ? QMessageBox::Warning : QMessageBox::Information,
                          title, result.message);
}

void ProfilesWindow::renameFolder(const QString &folderPath)
{
    const QString path = normalizeFolderPath(folderPath);
    if (path.isEmpty())
        return;
    const QString parent = path.section(QLatin1Char('/'), 0, -2);
    bool accepted = false;
    const QString name = QInputDialog::getText(
            this, QStringLiteral("Rename Folder"),
            PlainText::forMarkupGuess(QStringLiteral("New name of %1").arg(path)),
            QLineEdit::Normal, path.section(QLatin1Char('/'), -1), &accepted);
    if (!accepted)
        return;
    const QString newPath = joinFolderPath(parent, name);
    if (newPath.isEmpty() || newPath == parent) {
        PlainMessageBox::information(this, QStringLiteral("Rename Folder"),
                                     QStringLiteral("Folder name is required."));
        return;
    }
    if (newPath == path)
        return;
    if (repository->renameFolder(path, newPath)) {
        refreshProfiles();
        return;
    }
    PlainMessageBox::warning(
            this, QStringLiteral("Rename Folder"),
            QStringLiteral("Failed to rename folder: %1")
                    .arg(orFallback(repository->lastError(), QStringLiteral("unknown error"))));
}

void ProfilesWindow::deleteFolder(const QString &folderPath)
{
    const QString path = normalizeFolderPath(folderPath);
    if (path.isEmpty())
        return;
    const std::optional<int> count = repository->countProfilesUnder(path);
    const QStringList folders = repository->listFolders();
    if (!count) {
        PlainMessageBox::warning(
                this, QStringLiteral("Delete Folder"),
                QStringLiteral("Failed to delete folder: %1")
                        .arg(orFallback(repository->lastError(), QStringLiteral("unknown error"))));
        return;
    }
    const QString below = path + QLatin1Char('/');
    bool hasSubfolders
            = std::any_of(folders.cbegin(), folders.cend(),
                          [&below](const QString &folder) { return folder.startsWith(below); });
    // Folders that only profiles imply count as well.
    for (QTreeWidgetItemIterator it(profileTree); !hasSubfolders && *it; ++it) {
        const Profile *listed = profileOf(*it);
        hasSubfolders = listed && normalizeFolderPath(listed->folderPath).startsWith(below);
    }
    if (*count > 0 || hasSubfolders) {
        const QString parent = path.section(QLatin1Char('/'), 0, -2);
        const QString where = parent.isEmpty() ? QStringLiteral("the top level") : parent;
        const QString question
                = QStringLiteral("Delete folder '%1'? %2 profile(s)%3 will move to %4.")
                          .arg(path)
                          .arg(*count)
                          .arg(hasSubfolders ? QStringLiteral(" and its subfolders") : QString())
                          .arg(where);
        const auto answer = PlainMessageBox::show(
                this, QMessageBox::Question, QStringLiteral("Delete Folder"), question,
                QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
        if (answer != QMessageBox::Yes)
            return;
    }
    if (repository->deleteFolder(path)) {
        refreshProfiles();
        return;
    }
    PlainMessageBox::warning(
            this, QStringLiteral("Delete Folder"),
            QStringLiteral("Failed to delete folder: %1")
                    .arg(orFallback(repository->lastError(), QStringLiteral("unknown error"))));
}

void ProfilesWindow::setSshCommandBuilder(SshCommandBuilder builder)
{
    sshCommandBuilder = std::move(builder);
}

void ProfilesWindow::copySshCommand(const Profile &profile)
{
    if (!sshCommandBuilder)
        return;
    // The command is for a terminal elsewhere: what a tab would refuse to run is not handed out.
    if (const QString problem = profileProblem(profile, ProfileCheck::Connect);
        !problem.isEmpty()) {
        PlainMessageBox::warning(this, QStringLiteral("Copy SSH Command"), problem);
        return;
    }
    QString error;
    const QStringList command = sshCommandBuilder(profile, &error);
    if (command.isEmpty()) {
        PlainMessageBox::warning(this, QStringLiteral("Copy SSH Command"),
                                 orFallback(error, QStringLiteral("unknown error")));
        return;
    }
    QApplication::clipboard()->setText(ShellQuoting::commandLine(command.first(), command.mid(1)));
}

void ProfilesWindow::focusQuickConnect()
{
    quickConnectEdit->setFocus(Qt::ShortcutFocusReason);
    quickConnectEdit->selectAll();
}

void ProfilesWindow::quickConnect()
{
    const QString text = quickConnectEdit->text().trimmed();
    if (isStoreUsable()) {
        for (const Profile &recent : recentProfiles()) {
            if (recent.name == text) {
                connectProfile(recent.id);
                return;
            }
        }
    }
    const QuickConnectTarget target
            = QuickConnectTarget::parse(text, quickConnectProtocol->currentText());
    if (!target.isValid()) {
        PlainMessageBox::warning(this, QStringLiteral("Quick Connect"), target.error);
        focusQuickConnect();
        return;
    }
    quickConnectEdit->clear();
    Q_EMIT connectRequested(target.profile);
}

bool ProfilesWindow::keepsRecentConnections() const
{
    return isStoreUsable() && repository->keepsRecentConnections();
}

QList<Profile> ProfilesWindow::recentProfiles()
{
    if (!keepsRecentConnections())
        return {};
    return repository->recentProfiles(recentCount);
}

void ProfilesWindow::emitConnect(const Profile &profile)
{
    Q_EMIT connectRequested(profile);
}

void ProfilesWindow::noteConnected(const Profile &profile)
{
    if (profile.id < 0 || !keepsRecentConnections())
        return;
    // A history that cannot be written is no reason to stop a session.
    static_cast<void>(repository->noteConnection(profile.id));
    refreshQuickConnectSuggestions();
    Q_EMIT recentConnectionsChanged();
}

void ProfilesWindow::refreshQuickConnectSuggestions()
{
    QStringList names;
    for (const Profile &profile : recentProfiles())
        names << profile.name;
    quickConnectSuggestions->setStringList(names);
}
