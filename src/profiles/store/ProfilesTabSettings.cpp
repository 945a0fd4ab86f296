/*
 * Reads and writes small records in the application's QSettings, creating a fresh QSettings object
 * in each call, so the class keeps no state of its own. Getters build a struct, take its own
 * initial values as fallbacks for some fields, and return it by value; setters write every field
 * they handle. The view, the transfer folder and the store choice are left to QSettings to save in
 * its own time. The record of an unfinished import is kept in a group of its own and synced at
 * once.
 */
#include "ProfilesTabSettings.h"

#include <QSettings>

namespace {

const QString searchTextKey = QStringLiteral("profiles/searchText");
const QString viewModeKey = QStringLiteral("profiles/viewMode");
const QString sortOrderKey = QStringLiteral("profiles/sortOrder");
const QString protocolFilterKey = QStringLiteral("profiles/protocolFilter");
const QString tagFilterKey = QStringLiteral("profiles/tagFilter");
const QString transferFolderKey = QStringLiteral("profiles/lastTransferFolder");

const QString storeKindKey = QStringLiteral("profileStore/kind");
const QString storeHostKey = QStringLiteral("profileStore/host");
const QString storePortKey = QStringLiteral("profileStore/port");
const QString storeDatabaseKey = QStringLiteral("profileStore/database");
const QString storeUserKey = QStringLiteral("profileStore/user");
const QString storeSslModeKey = QStringLiteral("profileStore/sslMode");
const QString storeServiceKey = QStringLiteral("profileStore/service");

// The four keys below are relative to this group. They must be used between beginGroup() and
// endGroup(), or they would land at the top level of the settings.
const QString unfinishedImportGroup = QStringLiteral("profiles/unfinishedImport");
const QString importSourceKey = QStringLiteral("source");
const QString importTotalKey = QStringLiteral("total");
const QString importStoreKey = QStringLiteral("store");
const QString importLastIdKey = QStringLiteral("lastIdBefore");

} // namespace

ProfilesTabSettings::View ProfilesTabSettings::view()
{
    const QSettings settings;
    View view;
    view.searchText = settings.value(searchTextKey).toString();
    // The fallback is the struct's own initial value, so a default is changed in View alone. It
    // covers a missing key only: a stored empty text is returned as empty.
    view.viewMode = settings.value(viewModeKey, view.viewMode).toString();
    view.sortOrder = settings.value(sortOrderKey, view.sortOrder).toInt();
    view.protocolFilter = settings.value(protocolFilterKey, view.protocolFilter).toString();
    view.tagFilter = settings.value(tagFilterKey, view.tagFilter).toString();
    return view;
}

void ProfilesTabSettings::setView(const View &view)
{
    QSettings settings;
    settings.setValue(searchTextKey, view.searchText);
    settings.setValue(viewModeKey, view.viewMode);
    settings.setValue(sortOrderKey, view.sortOrder);
    settings.setValue(protocolFilterKey, view.protocolFilter);
    settings.setValue(tagFilterKey, view.tagFilter);
}

QString ProfilesTabSettings::lastTransferFolder()
{
    return QSettings().value(transferFolderKey).toString();
}

void ProfilesTabSettings::setLastTransferFolder(const QString &folder)
{
    QSettings().setValue(transferFolderKey, folder);
}

ProfileStoreChoice ProfilesTabSettings::storeChoice()
{
    const QSettings settings;
    ProfileStoreChoice choice;
    // Only the exact text "team" selects the team store. A missing key, or any other text, opens
    // the local one.
    choice.kind = settings.value(storeKindKey).toString() == QLatin1String("team")
            ? ProfileStoreChoice::Kind::Team
            : ProfileStoreChoice::Kind::Local;
    // The team's details are read whatever the kind is, and setStoreChoice() writes them likewise,
    // so switching to the local store and back keeps them.
    choice.team.host = settings.value(storeHostKey).toString();
    choice.team.port = settings.value(storePortKey, choice.team.port).toInt();
    choice.team.database = settings.value(storeDatabaseKey).toString();
    choice.team.user = settings.value(storeUserKey).toString();
    choice.team.sslMode = settings.value(storeSslModeKey, choice.team.sslMode).toString();
    choice.team.service = settings.value(storeServiceKey).toString();
    return choice;
}

void ProfilesTabSettings::setStoreChoice(const ProfileStoreChoice &choice)
{
    QSettings settings;
    settings.setValue(storeKindKey,
                      choice.kind == ProfileStoreChoice::Kind::Team ? QStringLiteral("team")
                                                                    : QStringLiteral("local"));
    settings.setValue(storeHostKey, choice.team.host);
    settings.setValue(storePortKey, choice.team.port);
    settings.setValue(storeDatabaseKey, choice.team.database);
    settings.setValue(storeUserKey, choice.team.user);
    settings.setValue(storeSslModeKey, choice.team.sslMode);
    settings.setValue(storeServiceKey, choice.team.service);
}

std::optional<UnfinishedImport> ProfilesTabSettings::unfinishedImport()
{
    QSettings settings;
    settings.beginGroup(unfinishedImportGroup);
    // The source key marks the whole record: if it is there an import is pending, even if its text
    // is empty. Numbers that are missing beside it read as 0.
    if (!settings.contains(importSourceKey))
        return std::nullopt;
    UnfinishedImport import;
    import.source = settings.value(importSourceKey).toString();
    import.total = settings.value(importTotalKey).toLongLong();
    import.store = settings.value(importStoreKey).toString();
    import.lastIdBefore = settings.value(importLastIdKey).toLongLong();
    return import;
}

void ProfilesTabSettings::setUnfinishedImport(const UnfinishedImport &import)
{
    QSettings settings;
    settings.beginGroup(unfinishedImportGroup);
    settings.setValue(importSourceKey, import.source);
    // The cast gives QVariant a definite 64-bit type, which matches toLongLong() on reading.
    settings.setValue(importTotalKey, qint64(import.total));
    settings.setValue(importStoreKey, import.store);
    settings.setValue(importLastIdKey, import.lastIdBefore);
    settings.endGroup();
    // QSettings otherwise writes later, from the event loop or on destruction. Syncing here means
    // the record outlives a crash during the import that follows.
    settings.sync();
}

void ProfilesTabSettings::clearUnfinishedImport()
{
    QSettings settings;
    // Removing a group's name removes all keys below it, the source key included, so
    // unfinishedImport() then returns nothing.
    settings.remove(unfinishedImportGroup);
    settings.sync();
}
