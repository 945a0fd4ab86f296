/*
 * Implements trust on first use through two callbacks that FreeRDP runs during the handshake, each
 * answering 1 to accept and store a certificate or 0 to refuse it. A changed certificate is
 * refused at once, but both fingerprints and the stored file's path go to the session host. Once
 * the host holds a fingerprint to accept and the old entry has been dropped with
 * forgetCertificate, the next connect arrives as a first-seen certificate and is compared with it.
 */
#include "RdpCertificateTrust.h"

#include "RdpClientContext.h"
#include "RdpErrorText.h"
#include "RdpSessionHost.h"

#include <freerdp/crypto/certificate_data.h>
#include <freerdp/crypto/certificate_store.h>

#include <cstdlib>

namespace RdpCertificateTrust {

// Opens a temporary store from the instance's settings just to ask for the path. An empty string
// means a missing argument, no store or no path.
QString storedCertificatePath(freerdp *instance, const char *host, UINT16 port)
{
    if (!instance || !instance->context || !host)
        return {};
    rdpCertificateStore *store = freerdp_certificate_store_new(instance->context->settings);
    if (!store)
        return {};
    char *path = freerdp_certificate_store_get_cert_path(store, host, port);
    const QString result = path ? QString::fromUtf8(path) : QString();
    // The path is a heap copy that belongs to the caller, so it is released once the QString holds
    // its text.
    free(path);
    freerdp_certificate_store_free(store);
    return result;
}

// True only when an entry was loaded and removed; having nothing stored for this host and port
// also gives false.
bool forgetCertificate(freerdp *instance, const char *host, UINT16 port)
{
    if (!instance || !instance->context || !host)
        return false;
    rdpCertificateStore *store = freerdp_certificate_store_new(instance->context->settings);
    if (!store)
        return false;
    rdpCertificateData *stored = freerdp_certificate_store_load_data(store, host, port);
    const bool removed = stored && freerdp_certificate_store_remove_data(store, stored);
    if (stored)
        freerdp_certificate_data_free(stored);
    freerdp_certificate_store_free(store);
    return removed;
}

// Called by FreeRDP during the TLS handshake for a certificate its store has never seen.
// Accepting stores it permanently. After the user chose to trust a changed certificate, only
// that one is accepted.
DWORD verifyCertificate(freerdp *instance, const char *host, UINT16 port, const char *,
                        const char *, const char *, const char *fingerprint, DWORD)
{
    if (RdpSessionHost *sessionHost = rdpHostOf(instance)) {
        const QString presented = fingerprint ? QString::fromUtf8(fingerprint) : QString();
        const QString expected = sessionHost->acceptedNewFingerprint();
        // An empty expectation skips this check. Otherwise a missing fingerprint becomes an empty
        // string, which never matches and is refused; letter case does not matter, so "AB:01"
        // equals "ab:01".
        if (!expected.isEmpty() && presented.compare(expected, Qt::CaseInsensitive) != 0) {
            sessionHost->setFailureText(
                    QStringLiteral("The server presented another certificate (SHA-256 %1) than "
                                   "the one you chose to trust; it was not trusted.")
                            .arg(presented));
            return 0;
        }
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
        const QString stored = storedCertificatePath(instance, host, port);
        // The text has to be set before returning, because the refusal below ends the connect.
        sessionHost->setFailureText(RdpErrorText::changedCertificateRefusal(
                host, port, oldFingerprint, newFingerprint, stored));
        sessionHost->reportChangedCertificate(
                {host ? QString::fromUtf8(host) : QString(), port,
                 oldFingerprint ? QString::fromUtf8(oldFingerprint) : QString(),
                 newFingerprint ? QString::fromUtf8(newFingerprint) : QString(), stored});
    }
    return 0;
}

} // namespace RdpCertificateTrust
