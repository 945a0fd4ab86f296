#pragma once

#include "SshConfigParser.h"

#include <QObject>

class ProfileListPanel;
class ProfileStoreKeeper;
class QWidget;
struct ImportSource;

// Profiles in and out of the store: the JSON export file both ways, the ssh configuration and
// .rdp files in. Every import shows what its source holds and stores only what the user
// confirms.
class ProfileTransferActions : public QObject
{
    Q_OBJECT

public:
    ProfileTransferActions(ProfileStoreKeeper &keeper, ProfileListPanel &list, QWidget *window);

    void importProfiles();
    // What importProfiles() does with the file chosen.
    void importExportFile(const QString &path);
    void importSshConfiguration();
    void importRdpFiles();
    void importFromSource(const ImportSource &source, const QString &title);
    void exportProfiles();

    // The ssh configuration that "From SSH Configuration..." reads.
    void setSshConfigParser(const SshConfigParser &parser);

private:
    static QString transferFolder();
    static void rememberTransferFolder(const QString &chosenPath);

    ProfileStoreKeeper &m_keeper;
    ProfileListPanel &m_list;
    QWidget *m_window;
    SshConfigParser m_sshConfigParser;
};
