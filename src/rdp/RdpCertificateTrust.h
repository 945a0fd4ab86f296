#pragma once

#include "RdpServerCertificate.h"

#include <QString>

#include <freerdp/freerdp.h>

// Trust on first use: FreeRDP's store records a new certificate, and a changed one refuses the
// connection with a text naming both fingerprints.
namespace RdpCertificateTrust {

// Where FreeRDP's store keeps the certificate of host and port, as its settings place the store.
QString storedCertificatePath(freerdp *instance, const char *host, UINT16 port);
// Drops the stored certificate, so that the next one presented counts as new.
bool forgetCertificate(freerdp *instance, const char *host, UINT16 port);
// FreeRDP hands a certificate to its callbacks as PEM (CertificateCallbackPreferPEM) or as its
// fingerprint alone; either way this is its SHA-256 fingerprint.
QString fingerprintOf(const char *pemOrFingerprint);
// Subject and issuer are FreeRDP's; validity is read from the PEM when there is one.
RdpServerCertificate describeCertificate(const char *host, UINT16 port, const char *subject,
                                         const char *issuer, const char *pemOrFingerprint);

DWORD verifyCertificate(freerdp *instance, const char *host, UINT16 port, const char *commonName,
                        const char *subject, const char *issuer, const char *fingerprint,
                        DWORD flags);
DWORD verifyChangedCertificate(freerdp *instance, const char *host, UINT16 port,
                               const char *commonName, const char *subject, const char *issuer,
                               const char *newFingerprint, const char *oldSubject,
                               const char *oldIssuer, const char *oldFingerprint, DWORD flags);

} // namespace RdpCertificateTrust
