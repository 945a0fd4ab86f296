#pragma once

#include <QMetaType>
#include <QString>

// What the team store knows of its database, as its worker last found it.
struct TeamStoreState
{
    // Why the store is not online; each asks the user for something else.
    enum class Problem {
        None,
        // Not reached, or the connection was lost: it reconnects by itself.
        Unreachable,
        // The server wants a password that libpq's own means did not supply.
        PasswordNeeded,
        // The server refused the password given.
        PasswordRefused,
        // Reached, but this account may not set up or use Kestrune's tables there.
        NoRights,
    };

    bool online = false;
    bool readOnly = false;
    Problem problem = Problem::Unreachable;
    // The server's or libpq's own words, empty while online.
    QString error;
    // Later states have higher numbers; one that arrives late is ignored.
    quint64 serial = 0;

    // Why a write is refused while the database cannot be reached.
    QString unreachableRefusal() const
    {
        return QStringLiteral("The team database cannot be reached: %1").arg(error);
    }
};

Q_DECLARE_METATYPE(TeamStoreState)
