#pragma once

#include "ProfileStoreChoice.h"

#include <QString>

// The profiles area's saved settings, typed: how the Profiles tab shows its list, where imports
// and exports last went, and which store to open. Every key is named here only; they are the
// keys earlier versions wrote, so nobody's settings are lost.
class ProfilesSettings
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
};
