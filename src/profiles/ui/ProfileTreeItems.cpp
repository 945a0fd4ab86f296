/*
 * Makes the detached items of the Profiles tree and tells from an item which profile it stands
 * for. A profile item holds a pointer into the listing and works out its answers when asked, so
 * the listing must neither go away nor move its elements while items exist. Folder items are plain
 * tree items that store their text and path. Both kinds answer FolderPathRole in column 0, but
 * only profile items answer ProfileIdRole, which tells them apart. FolderBuilder fills in the
 * missing folders of a path and leaves new top-level ones to its caller to insert.
 */
#include "ProfileTreeItems.h"

#include "PlainText.h"
#include "VisibleText.h"

#include <QLocale>
#include <QTreeWidgetItem>

namespace ProfileTreeItems {

namespace {

// Qt keeps the types below UserType for itself. profileOf() relies on no other class using this
// number, because its cast is unchecked.
constexpr int profileItemType = QTreeWidgetItem::UserType + 1;

} // namespace

bool isProfileItem(const QTreeWidgetItem *item)
{
    // A folder item never gets data for this role, so it answers with an invalid QVariant.
    return item && item->data(0, ProfileIdRole).isValid();
}

qint64 profileId(const QTreeWidgetItem *item)
{
    // The item must not be null. A folder gives 0, which looks like an id, so ask isProfileItem()
    // first.
    return item->data(0, ProfileIdRole).toLongLong();
}

QString toolTip(const Profile &profile)
{
    // The protocol decides which lines follow: ssh adds the known hosts policy, rdp its security
    // and performance settings, and any other protocol neither.
    const bool ssh = protocolFromText(profile.protocol) == Protocol::Ssh;
    const bool rdp = protocolFromText(profile.protocol) == Protocol::Rdp;

    QString user = visibleText(profile.username.trimmed());
    if (user.isEmpty())
        user = QStringLiteral("<none>");
    const QString domain = visibleText(profile.domain.trimmed());
    // User bob in domain CORP becomes CORP\bob. A domain left in a profile of another protocol is
    // not shown.
    if (rdp && !domain.isEmpty())
        user = QStringLiteral("%1\\%2").arg(domain, user);

    // The form of arg() with several strings fills all places in one pass, so a %1 inside a host
    // name stays as typed. It takes strings only, hence the converted port.
    QString tip = QStringLiteral("%1://%2@%3:%4\nAuth: %5")
                          .arg(profile.protocol, user, visibleText(profile.host),
                               QString::number(profile.port), profile.authMode);
    if (ssh) {
        tip += QStringLiteral("\nKnown Hosts: %1").arg(profile.knownHostsPolicy);
    } else if (rdp) {
        tip += QStringLiteral("\nRDP Security: %1\nRDP Performance: %2")
                       .arg(profile.rdpSecurityMode, profile.rdpPerformanceProfile);
    }
    const QString folder = visibleText(profile.folderPath.trimmed());
    if (!folder.isEmpty())
        tip += QStringLiteral("\nFolder: %1").arg(folder);
    if (!profile.tags.trimmed().isEmpty())
        tip += QStringLiteral("\nTags: %1").arg(visibleText(profile.tags));
    return tip;
}

QString displayedToolTip(const Profile &profile)
{
    return PlainText::forMarkupGuess(toolTip(profile));
}

namespace {

// Answers its texts, icon, data and tool tip from its profile when the view asks: a refresh
// creates thousands of items and the view reads a few dozen of them. The items are never edited,
// and refer to the listing instead of copying a profile each.
class ProfileItem : public QTreeWidgetItem
{
public:
    ProfileItem(const Profile &profile, const QIcon &icon, const QDateTime &lastUsed)
        : QTreeWidgetItem(profileItemType)
        , m_profile(&profile)
        , m_icon(icon)
        , m_lastUsed(lastUsed)
    { }

    QVariant data(int column, int role) const override
    {
        switch (role) {
        case Qt::DisplayRole:
        case Qt::EditRole:
            return columnText(column);
        case Qt::ToolTipRole:
            // The four profile columns share one tool tip; the last used column falls through to
            // the base class.
            if (column >= 0 && column < 4)
                return displayedToolTip(*m_profile);
            break;
        case Qt::DecorationRole:
            if (column == 0)
                return m_icon;
            break;
        case ProfileIdRole:
            if (column == 0)
                return m_profile->id;
            break;
        case FolderPathRole:
            // Normalized here so that it can be compared with the cleaned paths that FolderBuilder
            // gives its folder items.
            if (column == 0)
                return normalizeFolderPath(m_profile->folderPath);
            break;
        }
        // Other roles and columns are served from what was stored with setData().
        return QTreeWidgetItem::data(column, role);
    }

    const Profile &profile() const { return *m_profile; }

private:
    QVariant columnText(int column) const
    {
        switch (column) {
        case 0:
            return visibleText(m_profile->name);
        case 1:
            return m_profile->protocol;
        case 2:
            return visibleText(hostWithPort(m_profile->host, m_profile->port));
        case 3:
            return visibleText(m_profile->tags);
        case LastUsedColumn:
            return m_lastUsed.isValid()
                    ? QLocale().toString(m_lastUsed.toLocalTime(), QLocale::ShortFormat)
                    : QString();
        }
        return QVariant();
    }

    const Profile *m_profile;
    QIcon m_icon;
    QDateTime m_lastUsed;
};

} // namespace

const Profile *profileOf(const QTreeWidgetItem *item)
{
    // The type is checked rather than the id role, since only the type proves that the cast below
    // is valid.
    if (!item || item->type() != profileItemType)
        return nullptr;
    return &static_cast<const ProfileItem *>(item)->profile();
}

QTreeWidgetItem *makeProfileItem(const Profile &profile, const QIcon &icon,
                                 const QDateTime &lastUsed)
{
    auto *item = new ProfileItem(profile, icon, lastUsed);
    // Profiles can be dragged but take no drops, so one never ends up inside another; folders are
    // set the other way round.
    item->setFlags((item->flags() & ~Qt::ItemIsDropEnabled) | Qt::ItemIsSelectable
                   | Qt::ItemIsDragEnabled);
    return item;
}

QTreeWidgetItem *makeFolderItem(const QString &segment, const QString &path, const QIcon &icon)
{
    auto *item = new QTreeWidgetItem(QStringList {visibleText(segment)});
    item->setIcon(0, icon);
    item->setData(0, FolderPathRole, path);
    item->setFlags((item->flags() & ~Qt::ItemIsDragEnabled) | Qt::ItemIsDropEnabled);
    return item;
}

FolderBuilder::FolderBuilder(const QIcon &icon)
    : m_icon(icon)
{ }

QTreeWidgetItem *FolderBuilder::ensure(const QString &path)
{
    // Keys are whole walked paths whose folders all exist, so a hit ends the walk at once.
    if (QTreeWidgetItem *existing = m_folders.value(path))
        return existing;
    QTreeWidgetItem *parent = nullptr;
    QString accumulated;
    // Empty and blank pieces are skipped: "Work// Web /" walks Work, then Work/Web. A path of
    // slashes alone creates nothing and returns null.
    for (const QString &piece : path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        const QString segment = piece.trimmed();
        if (segment.isEmpty())
            continue;
        accumulated = accumulated.isEmpty() ? segment
                                            : QStringLiteral("%1/%2").arg(accumulated, segment);
        // Only the missing end of a path is created: with Work present, Work/Web/DB adds two
        // items.
        if (QTreeWidgetItem *existing = m_folders.value(accumulated)) {
            parent = existing;
            continue;
        }
        QTreeWidgetItem *folder = makeFolderItem(segment, accumulated, m_icon);
        // A nested folder belongs to its parent item from here on. A top-level one has no owner
        // until the caller takes it from the list.
        if (parent)
            parent->addChild(folder);
        else
            m_topLevel << folder;
        // Stored under the cleaned path, so "Work//Web" takes the walk each time but ends at the
        // same item as "Work/Web".
        m_folders.insert(accumulated, folder);
        parent = folder;
    }
    return parent;
}

} // namespace ProfileTreeItems
