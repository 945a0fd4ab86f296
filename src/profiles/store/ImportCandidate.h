#pragma once

#include "Profile.h"

#include <QString>

// One entry of an import source, before anything is stored.
struct ImportCandidate
{
    Profile profile;
    // Why the entry cannot become a profile; empty when it can.
    QString problem;
    // What the user should know about the entry beyond that, e.g. keys that were ignored.
    QString note;
};
