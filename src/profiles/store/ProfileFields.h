#pragma once

#include "Profile.h"

#include <QLatin1StringView>

#include <span>

// One stored and exported field of a profile. The table drives the database columns, the export
// file's keys and the importer's text checks, so a new field is added in one place.
struct ProfileField
{
    QLatin1StringView column;
    QLatin1StringView jsonKey;
    // The column's type, constraints and default after its name.
    QLatin1StringView columnType;
    // Null for the one numeric field, the port.
    QString Profile::*text;
};

// Every field except the id, in the order of the table's columns.
std::span<const ProfileField> profileFields();
