#pragma once

#include "ProfileStore.h"

#include <QObject>

#include <memory>

class ProfileRepository;
class QWidget;
class StoreLockWatch;
class TeamProfileRepository;

// The Profiles tab's store through its life: opened from the saved choice, replaced when the
// user chooses another, waited for while another program locks the SQLite file, and the source
// of the local profiles copied to a team store. Messages about it go to the given window.
class ProfileStoreKeeper : public QObject
{
    Q_OBJECT

public:
    explicit ProfileStoreKeeper(QWidget *window);
    ~ProfileStoreKeeper() override;

    // Opens the store the saved choice names, in place of the one open now.
    void openChosenStore();
    void install(std::unique_ptr<ProfileStore> store);

    ProfileStore &store() const { return *m_store; }
    // The same store as store() when it is the team's, else null.
    TeamProfileRepository *teamStore() const { return m_teamStore; }
    // The same store as store() when it is the local SQLite file, else null.
    ProfileRepository *localStore() const { return m_localStore; }

    // False when the store could not be opened; every action on it is then disabled.
    bool isUsable() const;
    // False for a read-only team member or file, and while the team database is away.
    bool isWritable() const;
    bool isLocked() const { return m_locked; }
    // Another process holds the SQLite file: the last listing stays, and the store is tried
    // again once the lock watch saw the lock go.
    void noteLocked();
    // Why the store is not fully usable, for the tab's status line; empty when it is.
    QString statusText() const;
    // How the tab words a write refused because the profile changed meanwhile.
    QString changedElsewhereText() const;
    QString databaseName() const;
    // The store's last error, or the fallback when it gave none.
    QString lastErrorOr(const QString &fallback) const;

    // "Profile Store...": the choice is saved and the chosen store opened in place of this one.
    void chooseStore();
    void copyLocalProfilesToTeam();

    // How an unfinished import names the store; the same for the same store after a restart.
    QString identity() const;

Q_SIGNALS:
    // A new store is in place; the listing has to be built from it.
    void installed();
    void stateChanged();
    // Profiles changed under the tab: a team member's change, or a lock that went.
    void profilesChanged();

private:
    void retryLocked();
    // Says what an import that was cut short by the end of Kestrune left in this store.
    void reportUnfinishedImport();

    QWidget *m_window;
    std::unique_ptr<ProfileStore> m_store;
    TeamProfileRepository *m_teamStore = nullptr;
    ProfileRepository *m_localStore = nullptr;
    bool m_locked = false;
    StoreLockWatch *m_lockWatch;
};
