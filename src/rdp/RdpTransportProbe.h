#pragma once

#include <QString>

// FreeRDP reports every failure below RDP as one "transport failed" code, and the socket error
// behind it is gone by then (a refused connect shows up as a broken pipe on the first write).
// A plain TCP connect to the same address tells the causes apart again.
class RdpTransportProbe
{
public:
    enum class Fault {
        None, // TCP reaches the server: what failed came after it.
        NameNotFound,
        Refused,
        NoRoute,
        TimedOut,
        Other,
    };

    struct Result
    {
        Fault fault = Fault::None;
        // The system's words for it, for the raw error.
        QString detail;
    };

    static Result probe(const QString &host, quint16 port, int timeoutMs);
};
