#pragma once

#include "Profile.h"

#include <QString>

// An ssh:// or rdp:// link, [user@]host[:port] with IPv6 addresses in brackets and the local
// user when none is named, turned into a profile that is not stored. The profile has passed
// connectTargetProblem() when error is empty.
struct SessionLink
{
    Profile profile;
    QString error;

    bool isValid() const { return error.isEmpty(); }

    // Who a link or file without a user logs in as, as ssh itself does.
    static QString defaultUserName();
    static bool looksLikeLink(const QString &text);
    static SessionLink parse(const QString &text);
};
