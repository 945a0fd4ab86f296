#pragma once

#include "Profile.h"
#include "ProfileRepository.h"
#include "TeamDatabaseSettings.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSqlDriver>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <optional>

class QSqlDatabase;

// The profile store of a team, in PostgreSQL. The same record, canonical forms, validation and
// error texts as the SQLite store, and besides them:
// - every row has a revision; a write based on an older one is refused as a conflict;
// - a change by any member arrives as profilesChanged();
// - a role that may only read, and a database that cannot be reached, are states of the store,
//   not failures of it: it reconnects by itself and keeps the last listing meanwhile.
class TeamProfileRepository : public QObject
{
    Q_OBJECT

public:
    TeamProfileRepository(const QString &connectionName, const TeamDatabaseSettings &settings,
                          const QString &password = QString(), QObject *parent = nullptr);
    ~TeamProfileRepository() override;

    // Only settings that cannot work fail the store for good; an unreachable server does not.
    QString initError() const { return m_initError; }
    QString lastError() const { return m_lastError; }
    bool lastErrorIsConflict() const { return m_conflict; }

    bool isOnline() const { return m_online; }
    bool isReadOnly() const { return m_readOnly || !m_online; }
    // Why the database is not reachable, empty while it is.
    QString connectionError() const { return m_connectionError; }
    QString displayName() const { return m_settings.displayName(); }

    QList<Profile> listProfiles(const QString &searchText, ProfileSortOrder sortOrder);
    std::optional<Profile> findProfile(qint64 id);
    // The revision of a row as this store last read or wrote it, 0 when it has not seen it.
    qint64 revision(qint64 id) const { return m_revisions.value(id); }
    std::optional<Profile> createProfile(const Profile &profile);
    // Both refuse, as a conflict, when the row's revision is no longer baseRevision.
    bool updateProfile(const Profile &profile, qint64 baseRevision);
    bool deleteProfile(qint64 id, qint64 baseRevision);
    QStringList listFolders();
    bool createFolder(const QString &folderPath);

    // How often a live connection is checked and a lost one tried again.
    void setCheckInterval(int milliseconds);

Q_SIGNALS:
    // Another member changed profiles or folders, or the database is back: list again.
    void profilesChanged();
    // Online, offline or read-only changed.
    void availabilityChanged();

private:
    QSqlDatabase database() const;
    bool connectDatabase();
    void goOffline(const QString &reason);
    void checkConnection();
    bool readPrivileges(bool *readOnly, QString *error);
    void onNotification(const QString &name, QSqlDriver::NotificationSource source);
    // After a failed statement: the connection may be what failed.
    void noteFailure(const QString &error);
    bool mayWrite();
    void explainConflict(qint64 id);
    void remember(const Profile &profile, qint64 revision);

    QString m_connectionName;
    TeamDatabaseSettings m_settings;
    QString m_password;
    QString m_initError;
    QString m_lastError;
    QString m_connectionError;
    bool m_conflict = false;
    bool m_online = false;
    bool m_readOnly = false;
    QHash<qint64, qint64> m_revisions;
    // The last complete listing, served (filtered here) while the database is away.
    QList<Profile> m_snapshot;
    QStringList m_folderSnapshot;
    QTimer m_checkTimer;
    QTimer m_notifyTimer;
};
