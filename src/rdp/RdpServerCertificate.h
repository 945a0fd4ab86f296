#pragma once

#include <QMetaType>
#include <QString>

// What the event log, the notice and the viewer show of a server's certificate. Texts as FreeRDP
// gives them; empty where it gave nothing.
struct RdpServerCertificate
{
    QString host;
    int port = 0;
    QString subject;
    QString issuer;
    QString validFrom;
    QString validUntil;
    // SHA-256, as colon-separated hex pairs.
    QString fingerprint;
};

Q_DECLARE_METATYPE(RdpServerCertificate)
