/*
 * Loads and saves the choice of profile store through QSettings, with one key per value. Both
 * directions share the key constants below, so a changed key loses the value already kept under
 * the old one. A default-constructed QSettings finds its place from the application's identity,
 * which must be set before either method runs.
 */
#include "ProfileStoreChoice.h"

#include <QSettings>

namespace {

const QString kindKey = QStringLiteral("profileStore/kind");
const QString hostKey = QStringLiteral("profileStore/host");
const QString portKey = QStringLiteral("profileStore/port");
const QString databaseKey = QStringLiteral("profileStore/database");
const QString userKey = QStringLiteral("profileStore/user");
const QString sslModeKey = QStringLiteral("profileStore/sslMode");
const QString serviceKey = QStringLiteral("profileStore/service");

} // namespace

ProfileStoreChoice ProfileStoreChoice::load()
{
    const QSettings settings;
    ProfileStoreChoice choice;
    // Any text but "team", including a missing key, selects the local store.
    choice.kind = settings.value(kindKey).toString() == QLatin1String("team") ? Kind::Team
                                                                              : Kind::Local;
    choice.team.host = settings.value(hostKey).toString();
    // A missing key gives 5432, while stored text that is no number gives 0.
    choice.team.port = settings.value(portKey, 5432).toInt();
    choice.team.database = settings.value(databaseKey).toString();
    choice.team.user = settings.value(userKey).toString();
    // The default is the value a new TeamDatabaseSettings starts with, so it is defined in one
    // place.
    choice.team.sslMode = settings.value(sslModeKey, choice.team.sslMode).toString();
    choice.team.service = settings.value(serviceKey).toString();
    return choice;
}

void ProfileStoreChoice::save() const
{
    QSettings settings;
    settings.setValue(kindKey,
                      kind == Kind::Team ? QStringLiteral("team") : QStringLiteral("local"));
    // The team values are written for a local choice too, so they are still there when the user
    // switches back.
    settings.setValue(hostKey, team.host);
    settings.setValue(portKey, team.port);
    settings.setValue(databaseKey, team.database);
    settings.setValue(userKey, team.user);
    settings.setValue(sslModeKey, team.sslMode);
    settings.setValue(serviceKey, team.service);
}
