#pragma once

#include "Profile.h"

#include <QJsonObject>

// The profile object of the export file. The reader's defaults are the record's defaults, so a
// written profile reads back as the same profile.
QJsonObject profileToJson(const Profile &profile);
Profile profileFromJson(const QJsonObject &object);
