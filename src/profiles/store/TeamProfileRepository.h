#pragma once

#include "ProfileStore.h"
#include "StoreFailure.h"
#include "TeamDatabaseSettings.h"
#include "TeamStoreState.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class QThread;
class TeamDatabaseWorker;
struct TeamReply;

// The profile store of a team, in PostgreSQL. The same record, canonical forms, validation and
// error texts as the SQLite store, and besides them:
// - every row has a revision; a write based on an older one is refused as a conflict;
// - a change by any member arrives as profilesChanged();
// - a role that may only read, and a database that cannot be reached or does not answer, are
//   states of the store, not failures of it: it reconnects by itself and keeps the last listing
//   meanwhile.
// The connection and its statements run on a worker thread. A call waits for its answer in a
// local event loop that takes no user input, so the window keeps painting; a database silent for
// longer than the answer timeout is "not answering", and calls then use the last listing or are
// refused at once until it answers again.
class TeamProfileRepository
    : public QObject
    , public ProfileStore
{
    Q_OBJECT

public:
    // Each store takes a connection name of its own, built from connectionName, so that a new
    // store may open beside the one it replaces. Waits up to the answer timeout for the first
    // connect.
    TeamProfileRepository(const QString &connectionName, const TeamDatabaseSettings &settings,
                          const QString &password = QString(), QObject *parent = nullptr);
    ~TeamProfileRepository() override;

    // Only settings that cannot work fail the store for good; an unreachable server does not.
    QString initError() const override { return m_initError; }
    QString lastError() const override { return m_lastError.text(); }
    ProfileStoreError lastErrorKind() const override { return m_lastError.kind(); }

    bool isOnline() const { return m_state.online; }
    // False while a statement or connect has waited longer than the answer timeout.
    bool isAnswering() const { return m_answering; }
    bool isReadOnly() const { return m_state.readOnly || !m_state.online || !m_answering; }
    // Why the database is not usable, None while it is online.
    TeamStoreState::Problem problem() const { return m_state.problem; }
    // The server's or libpq's words on why it is not reachable, empty while it is.
    QString connectionError() const { return m_state.error; }
    QString displayName() const { return m_settings.displayName(); }
    // The server asked for a password that libpq's own means did not supply, or refused one.
    bool needsPassword() const;
    // Kept in memory only, for this connection and its reconnects; connects again at once.
    void setPassword(const QString &password);

    QList<Profile> listProfiles(const QString &searchText, ProfileSortOrder sortOrder) override;
    std::optional<Profile> findProfile(qint64 id) override;
    std::optional<Profile> createProfile(const Profile &profile) override;
    // Refused as a conflict when the row is no longer at profile.revision.
    bool updateProfile(const Profile &profile) override;
    // Refused as a conflict when the row changed since this store last read it.
    bool deleteProfile(qint64 id) override;
    QStringList listFolders() override;
    bool createFolder(const QString &folderPath) override;

    // How often a live connection is checked and a lost one first tried again.
    void setCheckInterval(int milliseconds);
    // How long the database may be silent before it counts as not answering.
    void setAnswerTimeout(int milliseconds) { m_answerTimeout = milliseconds; }

Q_SIGNALS:
    // Another member changed profiles or folders, or the database is back: list again.
    void profilesChanged();
    // Online, offline, read-only or answering changed.
    void availabilityChanged();

private:
    enum PendingSignal { PendingProfiles = 1, PendingAvailability = 2 };

    // Runs job on the worker and waits for it; none when the database did not answer in time,
    // and then a job the worker had not begun never runs.
    std::optional<TeamReply> call(std::function<TeamReply(TeamDatabaseWorker &)> job);
    void applyState(const TeamStoreState &state);
    // Handles the thread's events when quick calls have kept it from them for a while.
    void keepWindowAnswering();
    void setAnswering(bool answering);
    void watchWorker();
    // profilesChanged() waits while a call waits, so that no listing runs inside a store call.
    void notify(int signal);
    void flushPending();
    // Takes a reply's refusal; false when it has one.
    bool takeReply(const TeamReply &reply);
    bool mayWrite();

    TeamDatabaseSettings m_settings;
    QString m_initError;
    StoreFailure m_lastError;
    TeamStoreState m_state;
    bool m_answering = true;
    int m_answerTimeout = 4000;
    QThread *m_thread = nullptr;
    TeamDatabaseWorker *m_worker = nullptr;
    std::shared_ptr<const std::atomic<qint64>> m_workerBusySince;
    quint64 m_lastCall = 0;
    // Whether the last call that was not answered had reached the server: a write may then
    // still be made.
    bool m_lastCallStarted = false;
    int m_waitDepth = 0;
    // Posted after a call and cleared once the thread handled its events again.
    bool m_heartbeatPending = false;
    qint64 m_heartbeatPostedMs = 0;
    int m_pendingSignals = 0;
    // The last complete listing, served (filtered here) while the database is away.
    QList<Profile> m_snapshot;
    QStringList m_folderSnapshot;
    QTimer m_watchTimer;
    QTimer m_notifyTimer;
};
