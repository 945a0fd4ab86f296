#pragma once

#include "Profile.h"

#include <QWidget>

class QTreeWidgetItem;

// The Profiles tab. Placeholder until the profiles view lands: the main window already calls
// the operations below.
class ProfilesWindow : public QWidget
{
    Q_OBJECT

public:
    explicit ProfilesWindow(QWidget *parent = nullptr);

    QTreeWidgetItem *currentTreeItem() const;
    QString folderPathForItem(QTreeWidgetItem *item) const;

    void newProfile(const QString &targetFolder);
    void newFolder(const QString &parentFolder);
    void importProfiles();
    void exportProfiles();

Q_SIGNALS:
    void connectRequested(Profile profile);
};
