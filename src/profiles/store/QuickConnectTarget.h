#pragma once

#include "Profile.h"

#include <QString>

// What the user typed to connect without a profile: an ssh:// or rdp:// link, or
// [user@]host[:port] for the protocol chosen beside the field. The result is a profile that is
// not stored, checked as a link from outside and as any stored profile before it connects.
struct QuickConnectTarget
{
    Profile profile;
    QString error;

    bool isValid() const { return error.isEmpty(); }

    // protocol is "SSH" or "RDP" and counts only for text that is no link.
    static QuickConnectTarget parse(const QString &text, const QString &protocol);
};
