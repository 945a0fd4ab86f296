#pragma once

#include "ProfileStoreChoice.h"
#include "UnfinishedImport.h"

#include <QString>

#include <optional>

// The Profiles tab's saved settings, typed: how it shows its list, where imports and exports
// last went, and which store it opens. Every key is named here only; they are the keys earlier
// versions wrote, so nobody's settings are lost.
class ProfilesTabSettings
{
public:
    // The Profiles tab's view controls, each as the control's own text or value.
    struct View
    {
        QString searchText;
        QString viewMode = QStringLiteral("List");
        int sortOrder = 0;
        QString protocolFilter = QStringLiteral("All");
        QString tagFilter = QStringLiteral("All");
    };

    static View view();
    static void setView(const View &view);

    // The folder of the last file imported or exported; empty before the first.
    static QString lastTransferFolder();
    static void setLastTransferFolder(const QString &folder);

    static ProfileStoreChoice storeChoice();
    static void setStoreChoice(const ProfileStoreChoice &choice);

    // The import under way, if one never got to its end. Written to disk before these return.
    static std::optional<UnfinishedImport> unfinishedImport();
    static void setUnfinishedImport(const UnfinishedImport &import);
    static void clearUnfinishedImport();
};
