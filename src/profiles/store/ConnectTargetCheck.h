#pragma once

#include "Profile.h"

#include <QString>

// Empty when a profile that did not come from the store may be connected, otherwise the reason
// in words. Links, files and other instances are outside input: besides the checks for saving
// and connecting, host and user must never be readable as options, whatever the protocol.
enum class MissingUser { Refused, AskedAtConnect };
QString connectTargetProblem(const Profile &profile,
                             MissingUser missingUser = MissingUser::Refused);
