#pragma once

#include "Profile.h"
#include "ProfileStore.h"

#include <QLatin1StringView>
#include <QList>
#include <QString>

#include <span>

// How every store lists profiles, whether its database does the work or a listing it holds: the
// fields a search looks in and the order of each sort. The SQLite store filters its cached
// listing, the team store asks its server and filters its snapshot while the server is away;
// all three go by these rules, so that the same search shows the same rows.
namespace ProfileListing {

// The columns a search looks in, by their names in the field table.
std::span<const QLatin1StringView> searchedColumns();
// The columns a listing sorts by, each by its lower-case form; the id decides last.
QList<QLatin1StringView> sortColumns(ProfileSortOrder order);

// The profiles a search finds, as the database's LIKE '%search%' finds them, in their order.
QList<Profile> search(const QList<Profile> &profiles, const QString &search);
// Sorts a listing held without the database as the database would.
void sort(QList<Profile> &profiles, ProfileSortOrder order);

} // namespace ProfileListing
