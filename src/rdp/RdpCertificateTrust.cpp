#include "RdpCertificateTrust.h"

#include "RdpClientContext.h"
#include "RdpErrorText.h"
#include "RdpSessionHost.h"

namespace RdpCertificateTrust {

// Called by FreeRDP during the TLS handshake for a certificate its store has never seen.
// Accepting stores it permanently.
DWORD verifyCertificate(freerdp *instance, const char *host, UINT16 port, const char *,
                        const char *, const char *, const char *fingerprint, DWORD)
{
    if (RdpSessionHost *sessionHost = rdpHostOf(instance)) {
        sessionHost->logLine(QStringLiteral("Trusting new certificate for %1:%2 (SHA-256 %3)")
                                     .arg(host ? QString::fromUtf8(host) : QString(),
                                          QString::number(port),
                                          fingerprint ? QString::fromUtf8(fingerprint)
                                                      : QStringLiteral("unknown")));
    }
    return 1;
}

// Called by FreeRDP during the TLS handshake when the stored certificate differs from the one
// presented; refusing fails the connect.
DWORD verifyChangedCertificate(freerdp *instance, const char *host, UINT16 port, const char *,
                               const char *, const char *, const char *newFingerprint, const char *,
                               const char *, const char *oldFingerprint, DWORD)
{
    if (RdpSessionHost *sessionHost = rdpHostOf(instance)) {
        sessionHost->setFailureText(RdpErrorText::changedCertificateRefusal(
                host, port, oldFingerprint, newFingerprint));
    }
    return 0;
}

} // namespace RdpCertificateTrust
