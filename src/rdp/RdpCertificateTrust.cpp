#include "RdpCertificateTrust.h"

#include "RdpClientContext.h"
#include "RdpErrorText.h"
#include "RdpSessionHost.h"

#include <freerdp/crypto/certificate.h>
#include <freerdp/crypto/certificate_data.h>
#include <freerdp/crypto/certificate_store.h>

#include <cstdlib>
#include <cstring>

namespace RdpCertificateTrust {

namespace {

QString takeText(char *text)
{
    const QString result = text ? QString::fromUtf8(text) : QString();
    free(text);
    return result;
}

bool isPem(const char *value)
{
    return value && std::strncmp(value, "-----BEGIN", 10) == 0;
}

QString textOf(const char *value)
{
    return value ? QString::fromUtf8(value) : QString();
}

QString refusedFirstCertificate(const RdpServerCertificate &certificate)
{
    return QStringLiteral("The certificate of %1:%2 (SHA-256 %3) was not trusted, so no connection "
                          "was made and nothing was stored.")
            .arg(certificate.host, QString::number(certificate.port), certificate.fingerprint);
}

} // namespace

QString fingerprintOf(const char *pemOrFingerprint)
{
    if (!isPem(pemOrFingerprint))
        return textOf(pemOrFingerprint);
    rdpCertificate *certificate = freerdp_certificate_new_from_pem(pemOrFingerprint);
    if (!certificate)
        return {};
    const QString fingerprint
            = takeText(freerdp_certificate_get_fingerprint_by_hash(certificate, "sha256"));
    freerdp_certificate_free(certificate);
    return fingerprint;
}

RdpServerCertificate describeCertificate(const char *host, UINT16 port, const char *subject,
                                         const char *issuer, const char *pemOrFingerprint)
{
    RdpServerCertificate described {textOf(host),
                                    port,
                                    textOf(subject),
                                    textOf(issuer),
                                    {},
                                    {},
                                    fingerprintOf(pemOrFingerprint)};
    if (!isPem(pemOrFingerprint))
        return described;
    if (rdpCertificate *certificate = freerdp_certificate_new_from_pem(pemOrFingerprint)) {
        described.validFrom = takeText(freerdp_certificate_get_validity(certificate, TRUE));
        described.validUntil = takeText(freerdp_certificate_get_validity(certificate, FALSE));
        if (described.subject.isEmpty())
            described.subject = takeText(freerdp_certificate_get_subject(certificate));
        if (described.issuer.isEmpty())
            described.issuer = takeText(freerdp_certificate_get_issuer(certificate));
        freerdp_certificate_free(certificate);
    }
    return described;
}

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
// that one is accepted; otherwise the user is asked first where the preference says so.
DWORD verifyCertificate(freerdp *instance, const char *host, UINT16 port, const char *,
                        const char *subject, const char *issuer, const char *fingerprint, DWORD)
{
    RdpSessionHost *sessionHost = rdpHostOf(instance);
    if (!sessionHost)
        return 1;
    const RdpServerCertificate presented
            = describeCertificate(host, port, subject, issuer, fingerprint);
    const QString expected = sessionHost->acceptedNewFingerprint();
    if (!expected.isEmpty() && presented.fingerprint.compare(expected, Qt::CaseInsensitive) != 0) {
        sessionHost->setFailureText(
                QStringLiteral("The server presented another certificate (SHA-256 %1) than "
                               "the one you chose to trust; it was not trusted.")
                        .arg(presented.fingerprint));
        return 0;
    }
    if (expected.isEmpty() && sessionHost->asksBeforeTrusting()
        && !sessionHost->askToTrustCertificate(presented)) {
        sessionHost->logLine(
                QStringLiteral("New certificate for %1:%2 not trusted (SHA-256 %3)")
                        .arg(presented.host, QString::number(port), presented.fingerprint));
        sessionHost->setFailureText(refusedFirstCertificate(presented));
        return 0;
    }
    sessionHost->logLine(QStringLiteral("Trusting new certificate for %1:%2 (SHA-256 %3)")
                                 .arg(presented.host, QString::number(port),
                                      presented.fingerprint.isEmpty() ? QStringLiteral("unknown")
                                                                      : presented.fingerprint));
    sessionHost->reportTrustedCertificate(presented);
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
        const QByteArray oldPrint = fingerprintOf(oldFingerprint).toUtf8();
        const QByteArray newPrint = fingerprintOf(newFingerprint).toUtf8();
        const auto orNull = [](const QByteArray &print) {
            return print.isEmpty() ? nullptr : print.constData();
        };
        sessionHost->setFailureText(RdpErrorText::changedCertificateRefusal(
                host, port, orNull(oldPrint), orNull(newPrint), stored));
        sessionHost->reportChangedCertificate({textOf(host), port, QString::fromUtf8(oldPrint),
                                               QString::fromUtf8(newPrint), stored});
    }
    return 0;
}

} // namespace RdpCertificateTrust
