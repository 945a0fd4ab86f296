#pragma once

#include "Profile.h"

#include <QString>

// Empty when a profile that did not come from the store may be connected, otherwise the reason
// in words. Links, files and other instances are outside input: the checks are those of the
// profile dialog plus what keeps host and user from being read as options or split apart.
QString connectTargetProblem(const Profile &profile);
