#pragma once

#include "SecretString.h"

#include <QMetaType>
#include <QString>

// What one connect or reconnect needs beyond the stored profile. Never persisted.
struct SessionConnectOptions
{
    SecretString password;
    QString privateKeyPath;
    QString knownHostsPolicy;
};

Q_DECLARE_METATYPE(SessionConnectOptions)
