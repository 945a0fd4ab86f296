/*
 * Installs a callback that picks the session kind per profile at each call, passing errors
 * through.
 */
#include "SessionCommands.h"

#include "ProfilesWindow.h"
#include "SessionKind.h"
#include "SessionKinds.h"

void offerSessionCommands(ProfilesWindow *profiles)
{
    profiles->setSshCommandBuilder([](const Profile &profile, QString *error) {
        return SessionKinds::forProfile(profile).commandLine(profile, error);
    });
}
