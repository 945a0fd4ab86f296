#include "ProfileListPanel.h"

#include "BackgroundImport.h"
#include "EmptyProfilesHint.h"
#include "PlainMessageBox.h"
#include "ProfileFilterControls.h"
#include "ProfileRepository.h"
#include "ProfileStoreKeeper.h"
#include "ProfileTreeItems.h"
#include "ProfilesTreeWidget.h"
#include "ProtocolIcon.h"

#include <QHeaderView>
#include <QScrollBar>
#include <QSet>
#include <QStackedLayout>
#include <QStyle>
#include <QTreeWidgetItemIterator>

#include <algorithm>

using namespace ProfileTreeItems;

namespace {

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

ProfileListPanel::ProfileListPanel(ProfileStoreKeeper &keeper, ProfileFilterControls &filters,
                                   QWidget *parent)
    : QWidget(parent)
    , m_keeper(keeper)
    , m_filters(filters)
    , m_tree(new ProfilesTreeWidget(this))
{
    m_tree->setObjectName(QStringLiteral("profileTree"));
    m_tree->setSelectionMode(QAbstractItemView::SingleSelection);
    m_tree->setColumnCount(5);
    m_tree->setHeaderLabels({QStringLiteral("Name"), QStringLiteral("Protocol"),
                             QStringLiteral("Server"), QStringLiteral("Tags"),
                             QStringLiteral("Last Used")});
    m_tree->setRootIsDecorated(true);
    m_tree->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    m_tree->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    m_tree->header()->setSectionResizeMode(2, QHeaderView::ResizeToContents);
    m_tree->header()->setSectionResizeMode(3, QHeaderView::Stretch);
    m_tree->header()->setSectionResizeMode(LastUsedColumn, QHeaderView::ResizeToContents);
    // A click on a column header sorts by it, as the Sort box does.
    m_tree->header()->setSectionsClickable(true);
    connect(m_tree->header(), &QHeaderView::sectionClicked, this, [this](int column) {
        static constexpr int sortOfColumn[]
                = {int(ProfileSortOrder::Name), int(ProfileSortOrder::Protocol),
                   int(ProfileSortOrder::Host), -1, ProfileFilterControls::lastUsedSortValue};
        if (column >= 0 && column < int(std::size(sortOfColumn)) && sortOfColumn[column] >= 0)
            m_filters.selectSort(sortOfColumn[column]);
    });
    // Sizing to contents measures up to 1000 rows per column on every rebuild; the rows on
    // screen and a few around them give the same widths at a fraction of the cost.
    m_tree->header()->setResizeContentsPrecision(100);
    m_tree->setContextMenuPolicy(Qt::CustomContextMenu);
    m_tree->setDragEnabled(true);
    m_tree->setAcceptDrops(true);
    m_tree->viewport()->setAcceptDrops(true);
    m_tree->setDropIndicatorShown(true);
    m_tree->setDragDropMode(QAbstractItemView::InternalMove);
    m_tree->setDefaultDropAction(Qt::MoveAction);
    // A double-click on a folder toggles it when it is activated; the view must not toggle it
    // back.
    m_tree->setExpandsOnDoubleClick(false);

    m_emptyHint = new EmptyProfilesHint(this);
    m_emptyHint->setEnabled(false);
    m_stack = new QStackedLayout(this);
    m_stack->setContentsMargins(0, 0, 0, 0);
    m_stack->addWidget(m_tree);
    m_stack->addWidget(m_emptyHint);
    setFocusProxy(m_tree);
}

ProfileListPanel::~ProfileListPanel()
{
    // The tree outlives the members, and its items point into the listing.
    m_tree->clear();
}

void ProfileListPanel::refresh()
{
    // While the file is locked, only the retry timer asks again: every keystroke would wait for
    // the lock.
    if (m_keeper.isLocked() || !m_keeper.isUsable())
        return;
    ProfileStore &store = m_keeper.store();
    const QString searchText = m_filters.searchText();
    QList<Profile> profiles = store.listProfiles(searchText, m_filters.sortOrder());
    if (!store.lastError().isEmpty()) {
        if (m_keeper.localStore() && store.lastErrorIsBusy()) {
            m_keeper.noteLocked();
            return;
        }
        // A store that cannot list at all shows nothing rather than rows it may no longer hold.
        m_tree->clear();
        m_listed.clear();
        PlainMessageBox::warning(
                this, QStringLiteral("Load Profiles"),
                QStringLiteral("Failed to load profiles: %1").arg(store.lastError()));
        return;
    }

    const UpdatesSuspender suspended(m_tree);
    // The items point into the listing, so they go before it does.
    m_tree->clear();
    m_listed = std::move(profiles);
    m_filters.rebuildTagFilter(m_listed);
    const ProfileFilterControls::Criteria criteria = m_filters.criteria();

    const bool folderView = m_filters.folderViewOn();
    m_tree->setDragEnabled(folderView && m_keeper.isWritable());
    m_tree->setAcceptDrops(folderView);
    m_tree->viewport()->setAcceptDrops(folderView);
    m_tree->setDropIndicatorShown(folderView);
    m_tree->setDragDropMode(folderView ? QAbstractItemView::InternalMove
                                       : QAbstractItemView::NoDragDrop);

    const QIcon sshIcon = protocolIcon(protocolText(Protocol::Ssh));
    const QIcon rdpIcon = protocolIcon(protocolText(Protocol::Rdp));
    const QIcon vncIcon = protocolIcon(protocolText(Protocol::Vnc));
    const auto iconOf = [&](const Profile &profile) -> const QIcon & {
        const std::optional<Protocol> protocol = protocolFromText(profile.protocol);
        if (protocol == Protocol::Ssh)
            return sshIcon;
        if (protocol == Protocol::Rdp)
            return rdpIcon;
        return vncIcon;
    };
    const QHash<qint64, QDateTime> lastUsed = store.lastConnections();
    if (m_filters.sortsByLastUse()) {
        // Most recent first; never-used profiles keep the name order after them.
        std::stable_sort(m_listed.begin(), m_listed.end(),
                         [&lastUsed](const Profile &a, const Profile &b) {
                             return lastUsed.value(a.id) > lastUsed.value(b.id);
                         });
    }
    const QIcon folderIcon = style()->standardIcon(QStyle::SP_DirIcon);
    FolderBuilder folders(folderIcon);
    if (folderView) {
        const QString search = searchText.trimmed();
        for (const QString &path : store.listFolders()) {
            if (search.isEmpty() || path.contains(search, Qt::CaseInsensitive))
                folders.ensure(path);
        }
    }

    // Items are built detached and inserted at once; inserting one by one lays out every time.
    QList<QTreeWidgetItem *> &topLevel = folders.topLevelItems();
    for (const Profile &profile : std::as_const(m_listed)) {
        if (!criteria.matches(profile))
            continue;
        QTreeWidgetItem *item
                = makeProfileItem(profile, iconOf(profile), lastUsed.value(profile.id));
        QTreeWidgetItem *folder = folderView ? folders.ensure(profile.folderPath) : nullptr;
        if (folder)
            folder->addChild(item);
        else
            topLevel << item;
    }
    m_tree->addTopLevelItems(topLevel);
    if (folderView)
        m_tree->expandAll();
    updateEmptyHint();
    Q_EMIT refreshed();
}

void ProfileListPanel::refreshAfterManyChanges()
{
    // 100,000 fresh rows take long enough to read to be felt as a frozen window. They are read
    // over a connection of their own and handed to the store; no store is opened in place of
    // this one meanwhile, as only the lock watch or the user would, and input waits.
    ProfileRepository *local = m_keeper.localStore();
    const std::optional<qint64> version = local && m_keeper.isUsable() && !m_keeper.isLocked()
            ? local->dataVersion()
            : std::nullopt;
    if (version) {
        const ProfileSortOrder order = m_filters.sortOrder();
        std::optional<QList<Profile>> read;
        BackgroundImport::runOffGuiThread([&read, order] {
            ProfileRepository reader(QStringLiteral("kestrune_listing"));
            QList<Profile> profiles = reader.listProfiles(QString(), order);
            if (reader.initError().isEmpty() && reader.lastError().isEmpty())
                read = std::move(profiles);
        });
        if (read)
            local->adoptListing(order, *version, std::move(*read));
    }
    refresh();
}

void ProfileListPanel::refreshKeepingView()
{
    QTreeWidgetItem *current = m_tree->currentItem();
    const bool profileSelected = isProfileItem(current);
    const qint64 selectedId = profileSelected ? profileId(current) : -1;
    const QString selectedFolder
            = current && !profileSelected ? current->data(0, FolderPathRole).toString() : QString();
    const int scrolled = m_tree->verticalScrollBar()->value();

    refresh();

    for (QTreeWidgetItemIterator it(m_tree); *it; ++it) {
        QTreeWidgetItem *item = *it;
        const bool match = profileSelected ? isProfileItem(item) && profileId(item) == selectedId
                                           : current && !isProfileItem(item)
                        && item->data(0, FolderPathRole).toString() == selectedFolder;
        if (match) {
            m_tree->setCurrentItem(item);
            break;
        }
    }
    m_tree->verticalScrollBar()->setValue(scrolled);
}

void ProfileListPanel::clearItems()
{
    m_tree->clear();
}

void ProfileListPanel::updateEmptyHint()
{
    // Only a store that holds nothing at all gets the first-start hint; an empty search result
    // is still the list.
    const bool nothingStored = m_keeper.isWritable() && m_listed.isEmpty()
            && m_filters.searchText().trimmed().isEmpty() && m_tree->topLevelItemCount() == 0;
    m_emptyHint->setEnabled(nothingStored);
    m_stack->setCurrentWidget(nothingStored ? static_cast<QWidget *>(m_emptyHint) : m_tree);
    // The tab's keyboard starts where its content is.
    setFocusProxy(nothingStored ? static_cast<QWidget *>(m_emptyHint) : m_tree);
}

void ProfileListPanel::updateDragState()
{
    m_tree->setDragEnabled(m_keeper.isWritable() && m_filters.folderViewOn());
}

QTreeWidgetItem *ProfileListPanel::currentItem() const
{
    return m_tree->currentItem();
}

QTreeWidgetItem *ProfileListPanel::findProfileItem(qint64 id) const
{
    for (QTreeWidgetItemIterator it(m_tree); *it; ++it) {
        if (isProfileItem(*it) && profileId(*it) == id)
            return *it;
    }
    return nullptr;
}

void ProfileListPanel::selectProfileItem(qint64 id)
{
    if (QTreeWidgetItem *item = findProfileItem(id)) {
        m_tree->setCurrentItem(item);
        m_tree->scrollToItem(item);
    }
}

QString ProfileListPanel::folderPathForItem(QTreeWidgetItem *item) const
{
    if (!item)
        return QString();
    if (const Profile *profile = profileOf(item))
        return normalizeFolderPath(profile->folderPath);
    return normalizeFolderPath(item->data(0, FolderPathRole).toString());
}

std::optional<Profile> ProfileListPanel::selectedProfile() const
{
    QTreeWidgetItem *item = m_tree->currentItem();
    if (!isProfileItem(item))
        return std::nullopt;
    if (const Profile *profile = profileOf(item))
        return *profile;
    return m_keeper.store().findProfile(profileId(item));
}

QStringList ProfileListPanel::listedFolders() const
{
    QStringList folders;
    QSet<QString> seen;
    for (QTreeWidgetItemIterator it(m_tree); *it; ++it) {
        const Profile *listed = profileOf(*it);
        const QString folder = listed ? normalizeFolderPath(listed->folderPath) : QString();
        if (!folder.isEmpty() && !seen.contains(folder)) {
            seen.insert(folder);
            folders << folder;
        }
    }
    return folders;
}
