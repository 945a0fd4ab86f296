#pragma once

#include "CertificateChange.h"
#include "RdpCredentials.h"
#include "RdpInputEvent.h"
#include "RdpServerCertificate.h"
#include "SecretString.h"

#include <QImage>
#include <QPoint>
#include <QRegion>
#include <QSize>
#include <QString>

#include <optional>

// What FreeRDP's callbacks and the channel objects may ask of the backend that runs them. They
// call from FreeRDP's protocol and channel threads; every member is safe there.
class RdpSessionHost
{
public:
    // Reaches the event log by the same route as the session's states, in the order logged.
    virtual void logLine(const QString &line) = 0;
    virtual void queueInput(const RdpInputEvent &event) = 0;
    [[nodiscard]] virtual QSize requestedSize() const = 0;
    [[nodiscard]] virtual double requestedScale() const = 0;
    [[nodiscard]] virtual bool stopRequested() const = 0;
    // Shown instead of FreeRDP's own words when the connect fails.
    virtual void setFailureText(const QString &text) = 0;
    virtual void reportChangedCertificate(const CertificateChange &change) = 0;
    // The fingerprint of a changed certificate the user chose to trust; empty otherwise.
    [[nodiscard]] virtual QString acceptedNewFingerprint() const = 0;
    virtual void deliverRemoteClipboardText(const QString &text) = 0;
    // Whether the user can be asked for a password this attempt lacks.
    [[nodiscard]] virtual bool canAskForPassword() const = 0;
    // Protocol thread only: blocks until the user answers, with the user name too when withUser;
    // nothing when the user gave no password or the attempt stops meanwhile.
    [[nodiscard]] virtual std::optional<RdpCredentials> askForCredentials(bool withUser) = 0;
    // Whether a certificate never seen before waits for the user's consent.
    [[nodiscard]] virtual bool asksBeforeTrusting() const = 0;
    // Protocol thread only: blocks until the user answers; false also when the attempt stops.
    [[nodiscard]] virtual bool askToTrustCertificate(const RdpServerCertificate &certificate) = 0;
    // A certificate never seen before was trusted and stored.
    virtual void reportTrustedCertificate(const RdpServerCertificate &certificate) = 0;

    // The picture and the pointer, from the protocol thread.
    virtual void showFrame(const QImage &frame, const QRegion &damage) = 0;
    virtual void showDesktopSize(QSize size) = 0;
    virtual void showCursor(const QImage &image, QPoint hotspot) = 0;
    virtual void hideCursor() = 0;
    virtual void resetCursor() = 0;

protected:
    ~RdpSessionHost() = default;
};
