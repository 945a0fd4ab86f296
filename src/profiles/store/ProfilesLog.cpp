/*
 * Defines the profiles' logging category, with debug messages off by default.
 */
#include "ProfilesLog.h"

Q_LOGGING_CATEGORY(lcProfiles, "kestrune.profiles", QtInfoMsg)
