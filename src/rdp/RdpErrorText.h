#pragma once

#include <QString>

// The texts made from FreeRDP's 32-bit error codes; every failure text of the RDP backend comes
// from here.
namespace RdpErrorText {

QString describeConnectError(quint32 code);
QString describeDisconnectReason(quint32 code);
QString formatErrorDetail(quint32 code);
bool isNormalDisconnect(quint32 code);
// storedPath: where FreeRDP keeps the certificate trusted before; empty when unknown.
QString changedCertificateRefusal(const char *host, quint16 port, const char *oldFingerprint,
                                  const char *newFingerprint,
                                  const QString &storedPath = QString());

} // namespace RdpErrorText
