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
    // A SOCKS tunnel on 127.0.0.1 (an SSH jump host's) to connect through; 0 connects directly.
    int socksProxyPort = 0;
    // Someone answers passwordRequested for this attempt; without it a missing password fails.
    bool askForPassword = false;
    // The user name given in the tab for a profile that names none; empty otherwise.
    QString username;
};

Q_DECLARE_METATYPE(SessionConnectOptions)
