#pragma once

class ProfilesWindow;

// Lets the Profiles tab copy a profile's connection as a command, as the profile's session kind
// writes it.
void offerSessionCommands(ProfilesWindow *profiles);
