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
    // How long a connect may wait for the server; 0 leaves it to the protocol.
    int connectTimeoutSeconds = 0;
    // A changed server certificate the user chose to trust: it replaces the stored one.
    QString acceptedNewFingerprint;
    // Someone answers passwordRequested for this attempt; without it a missing password fails.
    bool askForPassword = false;
};

Q_DECLARE_METATYPE(SessionConnectOptions)
