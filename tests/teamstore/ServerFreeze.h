#pragma once

#include <QList>
#include <QString>

class PostgresServer;

// Stops every process of a running PostgreSQL server with SIGSTOP, as a hung server host would
// look to its clients: connections stay open, the kernel acknowledges, nobody answers. The
// destructor lets them go on.
class ServerFreeze
{
public:
    explicit ServerFreeze(PostgresServer &server);
    ~ServerFreeze();

    ServerFreeze(const ServerFreeze &) = delete;
    ServerFreeze &operator=(const ServerFreeze &) = delete;

    // Empty when the server's processes are stopped, else why not.
    QString error() const { return m_error; }

private:
    QList<int> m_stopped;
    QString m_error;
};
