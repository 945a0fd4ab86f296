/*
 * Turns 32-bit connection and disconnect codes into sentences for the user, and sorts the same
 * codes into groups that callers can branch on. All functions are stateless and may be called in
 * any order. The describe functions pick a text from a fixed table; only the connect side and
 * formatErrorDetail ask FreeRDP for strings. The remaining functions fill values from the caller,
 * such as a probe result, a port or a time limit, into fixed sentences. Several groups overlap on
 * purpose, so a code added to one switch usually has to be considered for the others.
 */
#include "RdpErrorText.h"

#include <freerdp/freerdp.h>

namespace RdpErrorText {

namespace {

// Pads with zeros to eight lowercase digits and adds no prefix, so callers write the "0x"
// themselves: 0x2000D becomes "0002000d".
QString hexCode(quint32 code)
{
    return QStringLiteral("%1").arg(code, 8, 16, QLatin1Char('0'));
}

// A null pointer becomes an empty string, so callers cover both "no text" and "empty text" with a
// single isEmpty check.
QString fromLibrary(const char *text)
{
    return text ? QString::fromUtf8(text) : QString();
}

} // namespace

// Tries four sources, from most to least helpful: the table here, FreeRDP's description, FreeRDP's
// symbolic name, and finally the bare number. The result is therefore never empty, even for a code
// the library does not know.
QString describeConnectError(quint32 code)
{
    switch (code) {
    case 0x20001:
    case 0x20003:
        return QStringLiteral("A local RDP client configuration error prevented the connection.");
    case 0x20004:
    case 0x20005:
        return QStringLiteral("Host could not be resolved.");
    // The text depends on the phase: describeDisconnectReason reports this same code as a plain
    // disconnection, so callers must choose the function by whether the session was already up.
    case 0x20006:
        return QStringLiteral(
                "Could not establish an RDP session. Check host, port, and server RDP settings.");
    case 0x20008:
        return QStringLiteral("TLS negotiation failed while connecting.");
    case 0x20009:
    case 0x20014:
    case 0x20015:
    case 0x20016:
    case 0x20017:
    case 0x2001A:
    case 0x2001B:
        return QStringLiteral("Authentication failed. Check username and password.");
    case 0x2000A:
        return QStringLiteral("The account does not have sufficient privileges for RDP sign-in.");
    case 0x2000B:
        return QStringLiteral("Connection cancelled.");
    case 0x2000C:
        return QStringLiteral(
                "RDP security negotiation failed. Try a different RDP security mode.");
    case 0x2000D:
        return QStringLiteral("Network transport failed while connecting.");
    case 0x2000E:
    case 0x2000F:
        return QStringLiteral("Password has expired.");
    case 0x20011:
        return QStringLiteral("Kerberos domain controller is unreachable.");
    case 0x20012:
        return QStringLiteral("Account is disabled.");
    case 0x20013:
        return QStringLiteral("Password must be changed before sign-in.");
    case 0x20018:
        return QStringLiteral("Account is locked out.");
    case 0x20019:
        return QStringLiteral("Account has expired.");
    case 0x2001C:
        return QStringLiteral("Connection timed out.");
    case 0x2001D:
        return QStringLiteral("The remote host is still booting. Try again shortly.");
    default:
        break;
    }
    const QString description = fromLibrary(freerdp_get_last_error_string(code));
    if (!description.isEmpty())
        return description;
    const QString name = fromLibrary(freerdp_get_last_error_name(code));
    if (!name.isEmpty())
        return name;
    return QStringLiteral("RDP connection failed (0x%1).").arg(hexCode(code));
}

// Unlike describeConnectError, this never consults the library: a code without a case, including 0
// and 0xFFFFFFFF, gets the neutral sentence at the end.
QString describeDisconnectReason(quint32 code)
{
    switch (code) {
    case 0x10001:
    case 0x1000B:
        return QStringLiteral("RDP session disconnected by remote host.");
    case 0x10002:
    case 0x1000C:
        return QStringLiteral("RDP session signed out.");
    case 0x10003:
        return QStringLiteral("RDP session disconnected due to idle timeout.");
    case 0x10004:
        return QStringLiteral("RDP session disconnected due to logon timeout.");
    case 0x10005:
        return QStringLiteral("RDP session disconnected by another connection.");
    case 0x1000F:
    case 0x10011:
    case 0x10012:
        return QStringLiteral("RDP session ended while the remote display subsystem restarted.");
    case 0x10010:
    case 0x10017:
    case 0x10018:
        return QStringLiteral("RDP session ended because the remote Windows session restarted.");
    case 0x11196:
    case 0x20006:
    case 0x20007:
    case 0x20008:
    case 0x2000D:
        return QStringLiteral("RDP session disconnected.");
    case 0x2000B:
        return QStringLiteral("Connection cancelled.");
    default:
        return QStringLiteral("RDP session ended.");
    }
}

// Pairs the symbolic name with the number, for example "UNKNOWN (0x0002000d)" if the library had
// no name for 0x2000D. Both markers are filled by one arg call, so a percent sign inside the name
// could not be mistaken for a marker.
QString formatErrorDetail(quint32 code)
{
    QString name = fromLibrary(freerdp_get_last_error_name(code));
    if (name.isEmpty())
        name = QStringLiteral("UNKNOWN");
    return QStringLiteral("%1 (0x%2)").arg(name, hexCode(code));
}

// Accepts every code that has its own case in describeDisconnectReason, plus 0 and 0xFFFFFFFF.
// That includes the codes of isConnectionLost, so true does not mean the session should stay
// closed; a caller that reconnects has to ask isConnectionLost as well.
bool isNormalDisconnect(quint32 code)
{
    switch (code) {
    case 0:
    case 0x10001:
    case 0x10002:
    case 0x10003:
    case 0x10004:
    case 0x10005:
    case 0x1000B:
    case 0x1000C:
    case 0x1000F:
    case 0x10010:
    case 0x10011:
    case 0x10012:
    case 0x10017:
    case 0x10018:
    case 0x11196:
    case 0x20006:
    case 0x20007:
    case 0x20008:
    case 0x2000B:
    case 0x2000D:
    case 0xFFFFFFFF:
        return true;
    default:
        return false;
    }
}

// Covers refusals of the name, password or kind of log-on. Codes that describeConnectError reports
// as an expired password, or as a disabled, locked or expired account, give false, because typing
// the same kind of credentials again would not cure them.
bool isCredentialsRefused(quint32 code)
{
    switch (code) {
    case FREERDP_ERROR_AUTHENTICATION_FAILED:
    case FREERDP_ERROR_CONNECT_LOGON_FAILURE:
    case FREERDP_ERROR_CONNECT_WRONG_PASSWORD:
    case FREERDP_ERROR_CONNECT_ACCESS_DENIED:
    case FREERDP_ERROR_CONNECT_ACCOUNT_RESTRICTION:
    case FREERDP_ERROR_CONNECT_LOGON_TYPE_NOT_GRANTED:
    case FREERDP_ERROR_CONNECT_NO_OR_MISSING_CREDENTIALS:
        return true;
    default:
        return false;
    }
}

// Matches one code only. 0x10002 shares the "signed out" text in describeDisconnectReason but
// gives false here, so the text cannot stand in for this test.
bool isLogoffByUser(quint32 code)
{
    return code == 0x1000C;
}

// These five codes are the ones describeDisconnectReason words as "RDP session disconnected.";
// keep the two lists in step, and keep each code in isNormalDisconnect too.
bool isConnectionLost(quint32 code)
{
    switch (code) {
    case 0x11196:
    case 0x20006:
    case 0x20007:
    case 0x20008:
    case 0x2000D:
        return true;
    default:
        return false;
    }
}

QString logonEndedInRdpSecurity()
{
    return QStringLiteral("The server ended the log-on. It may not complete a log-on in RDP "
                          "security mode; choose TLS or NLA as the security mode in the profile "
                          "and connect again.");
}

// The markers are filled in order, the count in use first: 250 and 256 give "(250 of 256 in use)".
// Chaining arg is harmless here because a number never contains a marker.
QString descriptorsExhausted(qint64 open, qint64 limit)
{
    return QStringLiteral("Not enough free file descriptors for another RDP session (%1 of %2 in "
                          "use). Close a session, or raise the open-file limit (ulimit -n), and "
                          "connect again.")
            .arg(open)
            .arg(limit);
}

// A warning for a session that is still running; serverStoppedResponding is the counterpart once
// the limit has passed. Both take the whole limit in seconds, not the time left.
QString serverNotResponding(int limitSeconds)
{
    return QStringLiteral("The server is not responding. The session ends if it stays silent for "
                          "%1 s.")
            .arg(limitSeconds);
}

QString serverStoppedResponding(int limitSeconds)
{
    return QStringLiteral("The server stopped responding: nothing came from it for %1 s.")
            .arg(limitSeconds);
}

QString threadsExhausted()
{
    return QStringLiteral("The system refused a thread for another RDP session. Close a session "
                          "and connect again.");
}

// Contains both codes of isNameNotFound, so a caller that treats name failures separately must
// test for those first.
bool isTransportFailure(quint32 code)
{
    switch (code) {
    case FREERDP_ERROR_DNS_ERROR:
    case FREERDP_ERROR_DNS_NAME_NOT_FOUND:
    case FREERDP_ERROR_CONNECT_FAILED:
    case FREERDP_ERROR_TLS_CONNECT_FAILED:
    case FREERDP_ERROR_CONNECT_TRANSPORT_FAILED:
        return true;
    default:
        return false;
    }
}

bool isNameNotFound(quint32 code)
{
    return code == FREERDP_ERROR_DNS_ERROR || code == FREERDP_ERROR_DNS_NAME_NOT_FOUND;
}

// The fault found by the probe selects the sentence. tls matters only for Fault::None, and detail
// only for Fault::Other; the other faults ignore both.
QString transportFailure(RdpTransportProbe::Fault fault, const QString &host, quint16 port,
                         bool tls, const QString &detail)
{
    // The port is turned into a string so that one arg call fills both markers; a bare number in
    // second place would be taken as the field width for the host.
    const QString where = QStringLiteral("%1 port %2").arg(host, QString::number(port));
    switch (fault) {
    case RdpTransportProbe::Fault::NameNotFound:
        return QStringLiteral("Name not found: no address is known for %1 (port %2).")
                .arg(host, QString::number(port));
    case RdpTransportProbe::Fault::Refused:
        return QStringLiteral("Connection refused by %1: nothing accepts connections there.")
                .arg(where);
    case RdpTransportProbe::Fault::NoRoute:
        return QStringLiteral("No route to %1: the host or its network cannot be reached.")
                .arg(where);
    case RdpTransportProbe::Fault::TimedOut:
        return QStringLiteral("Connection to %1 timed out: the host did not answer.").arg(where);
    // The probe found nothing wrong with the network, so the blame moves to the handshake after
    // the TCP connect. With tls false, host "pc" and port 3389 this starts "RDP handshake failed
    // with pc port 3389".
    case RdpTransportProbe::Fault::None:
        return QStringLiteral("%1 handshake failed with %2: the server accepted the connection, "
                              "then closed it.")
                .arg(tls ? QStringLiteral("TLS") : QStringLiteral("RDP"), where);
    // Leaves the switch for the general text below. Without a default label, the compiler can warn
    // when a new fault has no case.
    case RdpTransportProbe::Fault::Other:
        break;
    }
    return detail.isEmpty()
            ? QStringLiteral("Network transport to %1 failed.").arg(where)
            : QStringLiteral("Network transport to %1 failed: %2.").arg(where, detail);
}

// Null or empty inputs still give a complete sentence: a missing fingerprint reads "unknown", an
// empty path becomes a general mention of the store, and a null host leaves just ":3389" for port
// 3389.
QString changedCertificateRefusal(const char *host, quint16 port, const char *oldFingerprint,
                                  const char *newFingerprint, const QString &storedPath)
{
    const auto orUnknown = [](const char *text) {
        return text ? QString::fromUtf8(text) : QStringLiteral("unknown");
    };
    // All five values go in through a single arg call, so a percent sequence in the host or the
    // path stays literal text instead of swallowing a later value.
    return QStringLiteral(
                   "Server certificate for %1:%2 has changed since it was last trusted. Connection "
                   "refused for safety \u2014 this could mean the server's certificate was "
                   "legitimately renewed, or that a different host is impersonating it. Previously "
                   "trusted fingerprint: %3 \u2014 now presented: %4. If this change is expected, "
                   "trust the new certificate, or remove the stored one (%5) and reconnect.")
            .arg(host ? QString::fromUtf8(host) : QString(), QString::number(port),
                 orUnknown(oldFingerprint), orUnknown(newFingerprint),
                 storedPath.isEmpty() ? QStringLiteral("in FreeRDP's certificate store")
                                      : storedPath);
}

} // namespace RdpErrorText
