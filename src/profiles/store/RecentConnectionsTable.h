#pragma once

#include "Profile.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>

// When each profile of the SQLite file was last connected, in a table of its own beside the
// profiles: older versions, which know only their own tables, still open the file. The table is
// made on first use, so a file nobody connected from keeps exactly its old schema.
class RecentConnectionsTable
{
public:
    explicit RecentConnectionsTable(const QString &connectionName);

    bool note(qint64 profileId, const QDateTime &when = QDateTime::currentDateTimeUtc());
    // Profiles that still exist, most recent first.
    QList<Profile> recent(int limit);
    // When each profile that still exists was last connected.
    QHash<qint64, QDateTime> lastConnections();

    QString lastError() const { return m_lastError; }

private:
    bool tableExists();

    QString m_connectionName;
    QString m_lastError;
};
