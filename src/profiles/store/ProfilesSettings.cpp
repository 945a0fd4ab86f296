/*
 * Keeps the Profiles tab's view, the last transfer folder and the store choice in QSettings. Each
 * function opens its own QSettings object, which takes its location from the application's
 * organization and application names, so those must be set before the first call. Readers start
 * from a default-constructed struct and pass its members as defaults, so a missing key leaves the
 * struct's initial value in place.
 */
#include "ProfilesSettings.h"

#include <QSettings>

namespace {

// These strings are built during static initialization, so static initializers in other files must
// not call the functions below.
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

} // namespace

ProfilesSettings::View ProfilesSettings::view()
{
    const QSettings settings;
    View view;
    view.searchText = settings.value(searchTextKey).toString();
    view.viewMode = settings.value(viewModeKey, view.viewMode).toString();
    // The default stands in only for a missing key; stored text that is no number reads as 0.
    view.sortOrder = settings.value(sortOrderKey, view.sortOrder).toInt();
    view.protocolFilter = settings.value(protocolFilterKey, view.protocolFilter).toString();
    view.tagFilter = settings.value(tagFilterKey, view.tagFilter).toString();
    return view;
}

void ProfilesSettings::setView(const View &view)
{
    QSettings settings;
    settings.setValue(searchTextKey, view.searchText);
    settings.setValue(viewModeKey, view.viewMode);
    settings.setValue(sortOrderKey, view.sortOrder);
    settings.setValue(protocolFilterKey, view.protocolFilter);
    settings.setValue(tagFilterKey, view.tagFilter);
}

QString ProfilesSettings::lastTransferFolder()
{
    // Without a stored folder the result is an empty string.
    return QSettings().value(transferFolderKey).toString();
}

void ProfilesSettings::setLastTransferFolder(const QString &folder)
{
    QSettings().setValue(transferFolderKey, folder);
}

ProfileStoreChoice ProfilesSettings::storeChoice()
{
    const QSettings settings;
    ProfileStoreChoice choice;
    // Only the exact text "team" selects the team store; a missing or different value opens the
    // local one.
    choice.kind = settings.value(storeKindKey).toString() == QLatin1String("team")
            ? ProfileStoreChoice::Kind::Team
            : ProfileStoreChoice::Kind::Local;
    choice.team.host = settings.value(storeHostKey).toString();
    // As with the sort order, an unreadable stored port becomes 0, not the default port.
    choice.team.port = settings.value(storePortKey, choice.team.port).toInt();
    choice.team.database = settings.value(storeDatabaseKey).toString();
    choice.team.user = settings.value(storeUserKey).toString();
    choice.team.sslMode = settings.value(storeSslModeKey, choice.team.sslMode).toString();
    choice.team.service = settings.value(storeServiceKey).toString();
    return choice;
}

void ProfilesSettings::setStoreChoice(const ProfileStoreChoice &choice)
{
    QSettings settings;
    // The kind is stored as a word, so reordering the enum does not change what existing settings
    // mean. The words must match the one storeChoice() compares with.
    settings.setValue(storeKindKey,
                      choice.kind == ProfileStoreChoice::Kind::Team ? QStringLiteral("team")
                                                                    : QStringLiteral("local"));
    // The team fields are written for a local choice too, so the connection details survive a
    // switch to the local store and back.
    settings.setValue(storeHostKey, choice.team.host);
    settings.setValue(storePortKey, choice.team.port);
    settings.setValue(storeDatabaseKey, choice.team.database);
    settings.setValue(storeUserKey, choice.team.user);
    settings.setValue(storeSslModeKey, choice.team.sslMode);
    settings.setValue(storeServiceKey, choice.team.service);
}
