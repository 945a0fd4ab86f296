#pragma once

#include <freerdp/freerdp.h>

// Trust on first use: FreeRDP's store records a new certificate, and a changed one refuses the
// connection with a text naming both fingerprints.
namespace RdpCertificateTrust {

DWORD verifyCertificate(freerdp *instance, const char *host, UINT16 port, const char *commonName,
                        const char *subject, const char *issuer, const char *fingerprint,
                        DWORD flags);
DWORD verifyChangedCertificate(freerdp *instance, const char *host, UINT16 port,
                               const char *commonName, const char *subject, const char *issuer,
                               const char *newFingerprint, const char *oldSubject,
                               const char *oldIssuer, const char *oldFingerprint, DWORD flags);

} // namespace RdpCertificateTrust
