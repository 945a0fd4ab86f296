#include "SessionKindWiring.h"

#include "ProfilesWindow.h"
#include "SessionKind.h"
#include "SessionKinds.h"
#include "SshRoute.h"

#include <QPointer>

void wireSessionKinds(ProfilesWindow *profiles)
{
    profiles->setSshCommandBuilder([](const Profile &profile, QString *error) {
        return SessionKinds::forProfile(profile).commandLine(profile, error);
    });
    // Sessions through a stored jump host profile find it in the store this tab shows.
    SshRoute::setStoredProfiles([tab = QPointer<ProfilesWindow>(profiles)](const QString &name) {
        return tab ? tab->storedProfile(name) : std::nullopt;
    });
}
