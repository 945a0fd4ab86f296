#pragma once

#include "Profile.h"

#include <QObject>

#include <functional>

class ProfileStoreKeeper;
class QTreeWidgetItem;
class QuickConnectControls;
class QWidget;

// Turns what the user picked into a connection: a listed profile, read again from the store,
// or what the quick-connect field holds; keeps the recent connections and hands out the SSH
// command of a profile.
class ProfileConnector : public QObject
{
    Q_OBJECT

public:
    static constexpr int recentCount = 10;

    // The program and arguments a session of the profile runs; an empty list with the reason in
    // error when it would refuse to start.
    using SshCommandBuilder = std::function<QStringList(const Profile &, QString *error)>;

    ProfileConnector(ProfileStoreKeeper &keeper, QuickConnectControls &quickConnect,
                     QWidget *window);

    // A folder opens or closes; a profile connects.
    void activateItem(QTreeWidgetItem *item);
    void connectProfile(qint64 id);
    // Connects what the quick-connect field holds: a recent profile's name, a link or a host.
    void quickConnect();

    bool keepsRecentConnections() const;
    QList<Profile> recentProfiles() const;
    // A session of a stored profile reached Connected: it becomes the most recent connection.
    void noteConnected(const Profile &profile);
    void refreshSuggestions();

    void setSshCommandBuilder(SshCommandBuilder builder);
    bool canCopySshCommand(const Profile &profile) const;
    // Puts that command line on the clipboard, quoted for a POSIX shell.
    void copySshCommand(const Profile &profile);

Q_SIGNALS:
    void connectRequested(Profile profile);
    void recentConnectionsChanged();

private:
    ProfileStoreKeeper &m_keeper;
    QuickConnectControls &m_quickConnect;
    QWidget *m_window;
    SshCommandBuilder m_sshCommandBuilder;
};
