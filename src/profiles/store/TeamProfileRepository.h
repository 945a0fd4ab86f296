#pragma once

#include "ProfileStore.h"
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
class TeamProfileRepository
    : public QObject
    , public ProfileStore
{
    Q_OBJECT

public:
    TeamProfileRepository(const QString &connectionName, const TeamDatabaseSettings &settings,
                          const QString &password = QString(), QObject *parent = nullptr);
    ~TeamProfileRepository() override;

    // Only settings that cannot work fail the store for good; an unreachable server does not.
    QString initError() const override { return m_initError; }
    QString lastError() const override { return m_lastError; }
    bool lastErrorIsConflict() const override { return m_conflict; }

    bool isOnline() const { return m_online; }
    bool isReadOnly() const { return m_readOnly || !m_online; }
    // Why the database is not reachable, empty while it is.
    QString connectionError() const { return m_connectionError; }
    QString displayName() const { return m_settings.displayName(); }
    // The server asked for a password that libpq's own means did not supply.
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
    // Why a write matched no row; vanishedName is null for a delete.
    void explainConflict(qint64 id, const QString &vanishedName);

    QString m_connectionName;
    TeamDatabaseSettings m_settings;
    QString m_password;
    QString m_initError;
    QString m_lastError;
    QString m_connectionError;
    bool m_conflict = false;
    bool m_online = false;
    bool m_readOnly = false;
    // The revision of each row as this store last read or wrote it.
    QHash<qint64, qint64> m_revisions;
    // The last complete listing, served (filtered here) while the database is away.
    QList<Profile> m_snapshot;
    QStringList m_folderSnapshot;
    int m_checkInterval = 2000;
    QTimer m_checkTimer;
    QTimer m_notifyTimer;
};
