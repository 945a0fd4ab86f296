#pragma once

#include <QString>
#include <QStringList>

class QSqlDatabase;

// Where the team database is: either host, port, database and user, or a libpq service name.
// The password is never part of it.
struct TeamDatabaseSettings
{
    QString host;
    int port = 5432;
    QString database;
    QString user;
    QString sslMode = QStringLiteral("prefer");
    QString service;

    // Empty when the settings can be used, else what is wrong with them.
    QString validationError() const;
    // Host, port, database and user, or the service, for messages.
    QString displayName() const;
    // Fills a QPSQL connection without opening it.
    void applyTo(QSqlDatabase &db, const QString &password) const;

    static QStringList sslModes();

    bool operator==(const TeamDatabaseSettings &other) const = default;
};
