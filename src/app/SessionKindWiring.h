#pragma once

class ProfilesWindow;

// What the session kinds take from the Profiles tab: a profile's connection copied as a command,
// as its kind writes it, and stored profiles by name for sessions through a jump host profile.
void wireSessionKinds(ProfilesWindow *profiles);
