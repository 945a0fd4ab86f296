/*
 * Turns the tabs of a window into compact JSON and back, and drops what cannot be reopened. A tab
 * enters through addTab, where storedOnly prunes its tree; toJson then writes the trees
 * recursively, and fromJson rebuilds them with one session counter running through the tabs.
 * Reading is strict about structure: one bad node rejects the whole text. It is lenient about
 * sizes and the current tab, which fall back to defaults.
 */
#include "SessionLayout.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

namespace {

// A tab's root has depth 0, so a leaf at depth 8 is still read and one at depth 9 is refused. This
// bounds the recursion whatever the text holds.
constexpr int maxDepth = 8;
// Counted over the whole text and not per tab: the 256th session is read, the 257th refuses the
// layout.
constexpr int maxSessions = 256;

QJsonObject nodeToJson(const SessionLayoutNode &node)
{
    QJsonObject object;
    if (!node.isSplit()) {
        object[QStringLiteral("profile")] = node.profileId;
        return object;
    }
    object[QStringLiteral("split")] = node.orientation == Qt::Horizontal
            ? QStringLiteral("horizontal")
            : QStringLiteral("vertical");
    QJsonArray children;
    for (const SessionLayoutNode &child : node.children)
        children.append(nodeToJson(child));
    object[QStringLiteral("children")] = children;
    QJsonArray sizes;
    for (int size : node.sizes)
        sizes.append(size);
    object[QStringLiteral("sizes")] = sizes;
    return object;
}

// The key "profile" alone makes a node a leaf; any "children" beside it are ignored. The counter
// is a reference, so siblings and later tabs go on from the same count.
std::optional<SessionLayoutNode> nodeFromJson(const QJsonValue &value, int depth, int &sessions)
{
    if (!value.isObject() || depth > maxDepth)
        return std::nullopt;
    const QJsonObject object = value.toObject();
    SessionLayoutNode node;
    if (object.contains(QStringLiteral("profile"))) {
        const QJsonValue id = object.value(QStringLiteral("profile"));
        // The increment comes last in the chain, so a node is counted once its id has passed as a
        // number of zero or more.
        if (!id.isDouble() || id.toDouble() < 0 || ++sessions > maxSessions)
            return std::nullopt;
        node.profileId = id.toInteger();
        return node;
    }
    const QString split = object.value(QStringLiteral("split")).toString();
    if (split != QLatin1String("horizontal") && split != QLatin1String("vertical"))
        return std::nullopt;
    node.orientation = split == QLatin1String("horizontal") ? Qt::Horizontal : Qt::Vertical;
    // A missing or mistyped "children" reads as an empty array and is refused by the count check
    // below.
    for (const QJsonValue &child : object.value(QStringLiteral("children")).toArray()) {
        std::optional<SessionLayoutNode> read = nodeFromJson(child, depth + 1, sessions);
        if (!read)
            return std::nullopt;
        node.children << *read;
    }
    // A split of one is no split; the program never writes one.
    if (node.children.size() < 2)
        return std::nullopt;
    const QJsonArray sizes = object.value(QStringLiteral("sizes")).toArray();
    // Sizes that do not match the children one to one are dropped whole, leaving the list empty.
    // Otherwise they are clamped, so 0 becomes 1 and 70000 becomes 65536; a text entry counts as
    // 1.
    if (sizes.size() == node.children.size())
        for (const QJsonValue &size : sizes)
            node.sizes << qBound(1, size.toInt(1), 1 << 16);
    return node;
}

// Works from the leaves up: a split of profiles 5, -1 and 7 with sizes 300, 400 and 500 becomes 5
// and 7 with 300 and 500.
std::optional<SessionLayoutNode> storedOnly(const SessionLayoutNode &node)
{
    if (!node.isSplit())
        return node.profileId >= 0 ? std::optional(node) : std::nullopt;
    SessionLayoutNode split;
    split.orientation = node.orientation;
    for (qsizetype i = 0; i < node.children.size(); ++i) {
        if (std::optional<SessionLayoutNode> child = storedOnly(node.children.at(i))) {
            split.children << *child;
            // The filler keeps both lists in step while children are skipped; it is thrown away
            // below when the sizes did not match.
            split.sizes << (i < node.sizes.size() ? node.sizes.at(i) : 1);
        }
    }
    if (split.children.isEmpty())
        return std::nullopt;
    // The remaining part takes the split's whole place, so its share no longer matters.
    if (split.children.size() == 1)
        return split.children.constFirst();
    // Compares the counts of the node as given, because the pruned lists match each other by
    // construction.
    if (node.sizes.size() != node.children.size())
        split.sizes.clear();
    return split;
}

} // namespace

bool operator==(const SessionLayoutNode &a, const SessionLayoutNode &b)
{
    // Not QList's own comparison: for an empty list that was cleared against one never filled
    // it hands a null pointer to memcmp, which the sanitizers stop at.
    const bool sameSizes
            = std::equal(a.sizes.cbegin(), a.sizes.cend(), b.sizes.cbegin(), b.sizes.cend());
    if (a.profileId != b.profileId || a.isSplit() != b.isSplit() || !sameSizes
        || a.children.size() != b.children.size())
        return false;
    // A leaf's orientation means nothing, so it is not compared.
    if (a.isSplit() && a.orientation != b.orientation)
        return false;
    // This form of std::equal has no end for the second list; the count comparison above must come
    // first.
    return std::equal(a.children.cbegin(), a.children.cend(), b.children.cbegin());
}

void SessionLayout::addTab(const SessionLayoutNode &tab)
{
    if (std::optional<SessionLayoutNode> stored = storedOnly(tab))
        tabs << *stored;
}

QByteArray SessionLayout::toJson() const
{
    QJsonArray array;
    for (const SessionLayoutNode &tab : tabs)
        array.append(nodeToJson(tab));
    QJsonObject object;
    object[QStringLiteral("tabs")] = array;
    object[QStringLiteral("current")] = currentTab;
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

std::optional<SessionLayout> SessionLayout::fromJson(const QByteArray &json)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    SessionLayout layout;
    int sessions = 0;
    for (const QJsonValue &tab : object.value(QStringLiteral("tabs")).toArray()) {
        std::optional<SessionLayoutNode> node = nodeFromJson(tab, 0, sessions);
        if (!node)
            return std::nullopt;
        layout.tabs << *node;
    }
    const int current = object.value(QStringLiteral("current")).toInt(-1);
    // An index outside the tabs read becomes -1, which stands for no current tab.
    layout.currentTab = current >= 0 && current < layout.tabs.size() ? current : -1;
    return layout;
}
