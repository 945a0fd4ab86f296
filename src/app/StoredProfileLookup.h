#pragma once

#include "Profile.h"

#include <QList>
#include <QString>
#include <QStringList>

// Stored profiles by exact name, read from the profile database with a connection of its own.
struct StoredProfileLookup
{
    QList<Profile> profiles;
    // Which name matched no profile, or why the database could not be read.
    QString error;

    static StoredProfileLookup find(const QStringList &names);
};
