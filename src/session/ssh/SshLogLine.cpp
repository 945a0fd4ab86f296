/*
 * Sorts a log line by its opening words, from harmless to serious, so that a line none of the
 * tests recognise ends up as an error.
 */
#include "SshLogLine.h"

SshLogLine SshLogLine::classify(const QString &line)
{
    const QString text = line.trimmed();
    SshLogLine result;
    result.text = text;
    if (text.isEmpty())
        return result;
    if (text.startsWith(QLatin1String("debug"))) {
        // A client that joins a shared master connection never authenticates itself.
        if (text.contains(QLatin1String("mux_client_request_session: master session id")))
            result.kind = Kind::Authenticated;
        // Other debug lines stay Noise, even when they mention a failure; the user would otherwise
        // see them as errors.
        return result;
    }
    if (text.startsWith(QLatin1String("Authenticated to "))) {
        result.kind = Kind::Authenticated;
        return result;
    }
    if (text.startsWith(QLatin1String("OpenSSH_"))
        || text.startsWith(QLatin1String("Transferred: "))
        || text.startsWith(QLatin1String("Bytes per second: ")))
        return result;
    result.kind = text.startsWith(QLatin1String("Warning: ")) ? Kind::Notice : Kind::Error;
    return result;
}
