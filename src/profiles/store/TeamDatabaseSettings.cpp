#include "TeamDatabaseSettings.h"

#include <QRegularExpression>
#include <QSqlDatabase>

namespace {

// The driver quotes host, database, user and password itself but passes connect options through
// as they are, so a service name must not be able to carry a second option.
bool isPlainServiceName(const QString &service)
{
    // Anchored at both ends and without ';' or '=', so "team;sslmode=disable" does not match. The
    // callers pass trimmed text.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_.-]+$"));
    return plain.match(service).hasMatch();
}

} // namespace

QStringList TeamDatabaseSettings::sslModes()
{
    return {QStringLiteral("disable"), QStringLiteral("allow"),     QStringLiteral("prefer"),
            QStringLiteral("require"), QStringLiteral("verify-ca"), QStringLiteral("verify-full")};
}

QString TeamDatabaseSettings::validationError() const
{
    if (!service.trimmed().isEmpty()) {
        if (!isPlainServiceName(service.trimmed()))
            return QStringLiteral("A service name may hold only letters, digits, '.', '_' and "
                                  "'-'.");
        return {};
    }
    if (host.trimmed().isEmpty())
        return QStringLiteral("Host is required.");
    if (port < 1 || port > 65535)
        return QStringLiteral("Port must be between 1 and 65535.");
    if (database.trimmed().isEmpty())
        return QStringLiteral("Database is required.");
    if (!sslModes().contains(sslMode))
        return QStringLiteral("Unknown TLS mode '%1'.").arg(sslMode);
    return {};
}

QString TeamDatabaseSettings::displayName() const
{
    if (!service.trimmed().isEmpty())
        return QStringLiteral("service %1").arg(service.trimmed());
    // With user "ana" this gives "ana@db1:5432/team", without one "db1:5432/team".
    const QString who = user.trimmed().isEmpty() ? QString() : user.trimmed() + QLatin1Char('@');
    return QStringLiteral("%1%2:%3/%4").arg(who, host.trimmed()).arg(port).arg(database.trimmed());
}

void TeamDatabaseSettings::applyTo(QSqlDatabase &db, const QString &password) const
{
    // A host that went away is noticed by the keepalives and by unacknowledged data within
    // seconds, not after the system's two hours.
    QStringList options {
            QStringLiteral("connect_timeout=5"),        QStringLiteral("keepalives=1"),
            QStringLiteral("keepalives_idle=10"),       QStringLiteral("keepalives_interval=3"),
            QStringLiteral("keepalives_count=3"),       QStringLiteral("tcp_user_timeout=20000"),
            QStringLiteral("application_name=Kestrune")};
    if (!service.trimmed().isEmpty()) {
        if (isPlainServiceName(service.trimmed()))
            options.append(QStringLiteral("service=") + service.trimmed());
    } else {
        db.setHostName(host.trimmed());
        db.setPort(port);
        db.setDatabaseName(database.trimmed());
        db.setUserName(user.trimmed());
        if (sslModes().contains(sslMode))
            options.append(QStringLiteral("sslmode=") + sslMode);
    }
    db.setPassword(password);
    db.setConnectOptions(options.join(QLatin1Char(';')));
}
