/*
 * Searches and sorts profile lists in memory by column name. The field table turns each name into
 * a pointer to a Profile member, which the loops then read directly. Searching returns a new list
 * in the given order; sorting reorders the caller's list.
 */
#include "ProfileListing.h"

#include "LikePattern.h"
#include "ProfileFields.h"

#include <algorithm>
#include <array>

namespace {

using namespace Qt::StringLiterals;

constexpr QLatin1StringView searched[] = {"name"_L1, "host"_L1, "tags"_L1, "folder_path"_L1};

// The column must be in the field table, or Q_UNREACHABLE() is reached; a field that is not text
// yields a null pointer, which callers would dereference.
QString Profile::*textOf(QLatin1StringView column)
{
    for (const ProfileField &field : profileFields()) {
        if (field.column == column)
            return field.text;
    }
    Q_UNREACHABLE();
    return nullptr;
}

// Looked up once: a search runs over every profile on each keystroke.
const std::array<QString Profile::*, std::size(searched)> &searchedTexts()
{
    static const auto texts = [] {
        std::array<QString Profile::*, std::size(searched)> result {};
        std::transform(std::cbegin(searched), std::cend(searched), result.begin(), textOf);
        return result;
    }();
    return texts;
}

} // namespace

std::span<const QLatin1StringView> ProfileListing::searchedColumns()
{
    return searched;
}

QList<QLatin1StringView> ProfileListing::sortColumns(ProfileSortOrder order)
{
    switch (order) {
    case ProfileSortOrder::Protocol:
        return {"protocol"_L1, "name"_L1};
    case ProfileSortOrder::Host:
        return {"host"_L1, "name"_L1};
    // Leaves the switch for the name-only key below.
    case ProfileSortOrder::Name:
        break;
    }
    return {"name"_L1};
}

QList<Profile> ProfileListing::search(const QList<Profile> &profiles, const QString &search)
{
    if (search.isEmpty())
        return profiles;
    const LikePattern pattern(search);
    const auto &texts = searchedTexts();
    QList<Profile> found;
    for (const Profile &profile : profiles) {
        // One matching field is enough, so a profile is added at most once.
        if (std::any_of(texts.cbegin(), texts.cend(),
                        [&](QString Profile::*text) { return pattern.matches(profile.*text); }))
            found.append(profile);
    }
    return found;
}

void ProfileListing::sort(QList<Profile> &profiles, ProfileSortOrder order)
{
    QList<QString Profile::*> keys;
    for (const QLatin1StringView column : sortColumns(order))
        keys << textOf(column);
    std::stable_sort(profiles.begin(), profiles.end(), [&keys](const Profile &a, const Profile &b) {
        for (QString Profile::*key : std::as_const(keys)) {
            // Lower-casing puts "beta" before "Gamma"; a plain comparison would not, as 'G' (71)
            // is below 'b' (98).
            const int order = (a.*key).toLower().compare((b.*key).toLower());
            if (order != 0)
                return order < 0;
        }
        // Reached when all keys tie, so equal names still get a fixed order.
        return a.id < b.id;
    });
}
