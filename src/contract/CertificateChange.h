#pragma once

#include <QMetaType>
#include <QString>

// A server certificate that differs from the one trusted before, refused until the user
// chooses to trust it.
struct CertificateChange
{
    QString host;
    int port = 0;
    QString oldFingerprint;
    QString newFingerprint;
    // Where the trusted certificate is stored.
    QString storedPath;
};

Q_DECLARE_METATYPE(CertificateChange)
