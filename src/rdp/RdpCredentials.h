#pragma once

#include "SecretString.h"

#include <QString>

// The user's answer when FreeRDP asks for credentials: the password, and the user name when the
// attempt had none.
struct RdpCredentials
{
    QString user;
    SecretString password;
};
