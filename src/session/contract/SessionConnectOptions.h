#pragma once

#include <QMetaType>
#include <QString>

// What one connect or reconnect needs beyond the stored profile. Never persisted.
struct SessionConnectOptions
{
    QString password;
    QString privateKeyPath;
    QString knownHostsPolicy;
};

Q_DECLARE_METATYPE(SessionConnectOptions)
