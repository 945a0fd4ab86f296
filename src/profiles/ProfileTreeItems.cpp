/*
 * Builds the tree items for profiles and folders and reads back what they carry. Both kinds store
 * a folder path, but only profile items store an id, and that difference is how they are told
 * apart. FolderBuilder creates folder items on demand and remembers them by full path, so profiles
 * in the same folder share one item. Items are created without a tree, and the caller has to place
 * them in one.
 */
#include "ProfileTreeItems.h"

#include <QTextDocument>
#include <QTreeWidgetItem>

namespace ProfileTreeItems {

bool isProfileItem(const QTreeWidgetItem *item)
{
    return item && item->data(0, ProfileIdRole).isValid();
}

qint64 profileId(const QTreeWidgetItem *item)
{
    // The item must not be null. A folder item has no id and would give 0, so check isProfileItem
    // first.
    return item->data(0, ProfileIdRole).toLongLong();
}

QString toolTip(const Profile &profile)
{
    const bool ssh = profile.protocol.compare(QLatin1String("SSH"), Qt::CaseInsensitive) == 0;
    const bool rdp = profile.protocol.compare(QLatin1String("RDP"), Qt::CaseInsensitive) == 0;

    QString user = profile.username.trimmed();
    if (user.isEmpty())
        user = QStringLiteral("<none>");
    const QString domain = profile.domain.trimmed();
    if (rdp && !domain.isEmpty())
        user = QStringLiteral("%1\\%2").arg(domain, user);

    QString tip = QStringLiteral("%1://%2@%3:%4\nAuth: %5")
                          .arg(profile.protocol, user, profile.host, QString::number(profile.port),
                               profile.authMode);
    if (ssh) {
        tip += QStringLiteral("\nKnown Hosts: %1").arg(profile.knownHostsPolicy);
    } else if (rdp) {
        tip += QStringLiteral("\nRDP Security: %1\nRDP Performance: %2")
                       .arg(profile.rdpSecurityMode, profile.rdpPerformanceProfile);
    }
    const QString folder = profile.folderPath.trimmed();
    if (!folder.isEmpty())
        tip += QStringLiteral("\nFolder: %1").arg(folder);
    if (!profile.tags.trimmed().isEmpty())
        tip += QStringLiteral("\nTags: %1").arg(profile.tags);
    return tip;
}

QString displayedToolTip(const Profile &profile)
{
    const QString tip = toolTip(profile);
    // The tool tip renders anything that looks like markup as HTML; such a tip is handed over
    // escaped, so that it still shows the literal text.
    if (!Qt::mightBeRichText(tip))
        return tip;
    return Qt::convertFromPlainText(tip, Qt::WhiteSpacePre);
}

namespace {

// Builds its tool tip only when one is asked for: a refresh creates thousands of items, and the
// user hovers over a few.
class ProfileItem : public QTreeWidgetItem
{
public:
    ProfileItem(const Profile &profile, const QStringList &texts)
        : QTreeWidgetItem(texts)
        , m_profile(profile)
    { }

    QVariant data(int column, int role) const override
    {
        // The four columns are those makeProfileItem fills. Their tip comes from the profile here,
        // so a tool tip set with setData would not show.
        if (role == Qt::ToolTipRole && column >= 0 && column < 4)
            return displayedToolTip(m_profile);
        return QTreeWidgetItem::data(column, role);
    }

private:
    // A copy from when the item was made; a changed profile needs a new item before its tip
    // follows.
    Profile m_profile;
};

} // namespace

QTreeWidgetItem *makeProfileItem(const Profile &profile, const QIcon &icon)
{
    auto *item = new ProfileItem(
            profile,
            QStringList {profile.name, profile.protocol,
                         profile.host + QLatin1Char(':') + QString::number(profile.port),
                         profile.tags});
    item->setIcon(0, icon);
    item->setData(0, ProfileIdRole, profile.id);
    item->setData(0, FolderPathRole, normalizeFolderPath(profile.folderPath));
    // Nothing can be dropped onto a profile, while the profile itself can be dragged; folder items
    // have it the other way round.
    item->setFlags((item->flags() & ~Qt::ItemIsDropEnabled) | Qt::ItemIsSelectable
                   | Qt::ItemIsDragEnabled);
    return item;
}

QTreeWidgetItem *makeFolderItem(const QString &segment, const QString &path, const QIcon &icon)
{
    auto *item = new QTreeWidgetItem(QStringList {segment});
    item->setIcon(0, icon);
    item->setData(0, FolderPathRole, path);
    item->setFlags((item->flags() & ~Qt::ItemIsDragEnabled) | Qt::ItemIsDropEnabled);
    return item;
}

FolderBuilder::FolderBuilder(const QIcon &icon)
    : m_icon(icon)
{ }

// Returns the item of the deepest folder, or null when the path has no segments. Splits at "/"
// only, so backslashes must have been normalized before.
QTreeWidgetItem *FolderBuilder::ensure(const QString &path)
{
    QTreeWidgetItem *parent = nullptr;
    QString accumulated;
    for (const QString &piece : path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        const QString segment = piece.trimmed();
        if (segment.isEmpty())
            continue;
        accumulated = accumulated.isEmpty() ? segment
                                            : QStringLiteral("%1/%2").arg(accumulated, segment);
        // Keyed by the path so far, not the segment, so "A/X" and "B/X" stay separate. After
        // "A/B", a call with "A/C" finds "A" here and adds only "C" beneath it.
        if (QTreeWidgetItem *existing = m_folders.value(accumulated)) {
            parent = existing;
            continue;
        }
        QTreeWidgetItem *folder = makeFolderItem(segment, accumulated, m_icon);
        // A child belongs to its parent item; folders without a parent are collected for the
        // caller to add to the tree.
        if (parent)
            parent->addChild(folder);
        else
            m_topLevel << folder;
        m_folders.insert(accumulated, folder);
        parent = folder;
    }
    return parent;
}

} // namespace ProfileTreeItems
