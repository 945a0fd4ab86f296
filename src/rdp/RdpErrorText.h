#pragma once

#include "RdpTransportProbe.h"

#include <QString>

// The texts made from FreeRDP's 32-bit error codes; every failure text of the RDP backend comes
// from here.
namespace RdpErrorText {

QString describeConnectError(quint32 code);
QString describeDisconnectReason(quint32 code);
QString formatErrorDetail(quint32 code);
bool isNormalDisconnect(quint32 code);
// The server turned down the credentials, not the connection.
bool isCredentialsRefused(quint32 code);
// Some servers end a log-on they will not complete in RDP security mode as if the user had
// logged off; true for that code.
bool isLogoffByUser(quint32 code);
// The network went, not the session: worth connecting again.
bool isConnectionLost(quint32 code);
QString logonEndedInRdpSecurity();
QString descriptorsExhausted(qint64 open, qint64 limit);
QString threadsExhausted();
QString serverNotResponding(int limitSeconds);
QString serverStoppedResponding(int limitSeconds);
// A failure below RDP, whose cause only a look at the network itself can tell.
bool isTransportFailure(quint32 code);
bool isNameNotFound(quint32 code);
// tls: whether the handshake after the TCP connect is a TLS one (every mode but RDP security).
QString transportFailure(RdpTransportProbe::Fault fault, const QString &host, quint16 port,
                         bool tls, const QString &detail = QString());
// storedPath: where FreeRDP keeps the certificate trusted before; empty when unknown.
QString changedCertificateRefusal(const char *host, quint16 port, const char *oldFingerprint,
                                  const char *newFingerprint,
                                  const QString &storedPath = QString());

} // namespace RdpErrorText
