#pragma once

#include "Profile.h"
#include "ProfileStore.h"
#include "StoreFailure.h"
#include "TeamDatabaseSettings.h"
#include "TeamStoreState.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSqlDriver>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <atomic>
#include <memory>
#include <optional>

class QSqlDatabase;
class QSqlError;
class QSqlQuery;

// What one statement of the worker gave: the rows or the refusal, and the state after it.
struct TeamReply
{
    bool ok = false;
    StoreFailure error;
    std::optional<Profile> profile;
    QList<Profile> profiles;
    QStringList folders;
    TeamStoreState state;
};

// The team database's connection and every statement on it, on a thread of its own: a server
// that stops answering holds up this thread, never the window. It lives in that thread from
// start() to stop(); its public methods run there only (the store posts them), except
// busySince(), requestStop() and isStopping(), which any thread may call.
class TeamDatabaseWorker : public QObject
{
    Q_OBJECT

public:
    TeamDatabaseWorker(const QString &connectionName, const TeamDatabaseSettings &settings,
                       const QString &password);
    ~TeamDatabaseWorker() override;

    // When the statement or connect under way began (steady clock, ms), 0 while idle.
    [[nodiscard]] std::shared_ptr<const std::atomic<qint64>> busySince() const
    {
        return m_busySince;
    }
    // Set from the store's thread: what is still queued is dropped.
    void requestStop() { m_stopping.store(true); }
    [[nodiscard]] bool isStopping() const { return m_stopping.load(); }

    void start();
    // Closes the connection, gives its name back and ends the thread.
    void stop();
    void setPassword(const QString &password);
    void setCheckInterval(int milliseconds);
    [[nodiscard]] TeamStoreState state() const { return m_state; }

    [[nodiscard]] TeamReply listProfiles(const QString &search, ProfileSortOrder sortOrder);
    [[nodiscard]] TeamReply findProfile(qint64 id);
    [[nodiscard]] TeamReply createProfile(const Profile &profile);
    [[nodiscard]] TeamReply updateProfile(const Profile &profile);
    [[nodiscard]] TeamReply deleteProfile(qint64 id);
    [[nodiscard]] TeamReply listFolders();
    [[nodiscard]] TeamReply createFolder(const QString &path);

Q_SIGNALS:
    void stateChanged(const TeamStoreState &state);
    // Another member changed profiles or folders.
    void changedElsewhere();
    // A call the store posted is done; its reply is in the call's own storage.
    void callFinished(quint64 call);

private:
    class BusyScope;
    enum class Access { Read, Write };

    // The frame of every statement: busy for the store's watch, and only while online; a write
    // also only while the connection has not gone since the store looked.
    template<typename Body>
    TeamReply statement(Access access, Body body);
    // A row selected with the revision, which is noted as the one this store last read.
    Profile readStoredRow(const QSqlQuery &query);
    // Opens the transaction that keeps a profile row and its settings together and runs the
    // row's statement in it; false, with nothing left open, when either failed.
    bool beginProfileWrite(QSqlQuery &query, TeamReply &reply);

    QSqlDatabase database() const;
    void closeConnection();
    void connectDatabase();
    void setOnline(bool readOnly);
    void goOffline(TeamStoreState::Problem problem, const QString &reason);
    void checkConnection();
    bool readPrivileges(bool *readOnly, QSqlError *error);
    void onNotification(const QString &name, QSqlDriver::NotificationSource source);
    // After a failed statement: the connection, or the account's rights, may be what failed.
    void noteFailure(const QSqlError &error, TeamReply &reply);
    // Refuses the write when the connection went away since the store looked.
    bool mayWrite(TeamReply &reply);
    // Why a write matched no row; vanishedName is null for a delete.
    // Writes the settings and commits the transaction the caller opened; rolls back on failure.
    QSqlError saveSettings(QSqlDatabase &db, qint64 profileId, const ProfileSettings &settings);
    void explainConflict(qint64 id, const QString &vanishedName, TeamReply &reply);
    TeamReply reply() const;

    QString m_connectionName;
    TeamDatabaseSettings m_settings;
    QString m_password;
    bool m_added = false;
    TeamStoreState m_state;
    // The revision of each row as this store last read or wrote it.
    QHash<qint64, qint64> m_revisions;
    int m_checkInterval = 2000;
    QTimer *m_checkTimer = nullptr;
    std::shared_ptr<std::atomic<qint64>> m_busySince = std::make_shared<std::atomic<qint64>>(0);
    std::atomic<bool> m_stopping {false};
};
