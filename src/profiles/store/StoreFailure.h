#pragma once

#include "Profile.h"
#include "ProfileStore.h"

#include <QString>

// The last failure of a store as lastError() and lastErrorKind() report it: the words and the
// kind travel together, so that new words never keep the kind of an older failure.
class StoreFailure
{
public:
    StoreFailure() = default;
    // Words alone are a failure of no particular kind.
    StoreFailure(const QString &text, ProfileStoreError kind = ProfileStoreError::None)
        : m_text(text)
        , m_kind(kind)
    { }

    // What both stores refuse before their database sees it; empty when it may go on.
    static StoreFailure ofNewProfile(const Profile &profile);
    static StoreFailure ofChangedProfile(const Profile &profile);
    static StoreFailure ofFolderPath(const QString &normalizedPath);

    const QString &text() const { return m_text; }
    ProfileStoreError kind() const { return m_kind; }
    bool isEmpty() const { return m_text.isEmpty(); }

private:
    QString m_text;
    ProfileStoreError m_kind = ProfileStoreError::None;
};
