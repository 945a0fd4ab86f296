/*
 * Names a connection's states and makes them known to Qt's meta-type system.
 */
#pragma once

#include <QMetaType>

enum class SessionState : int { Disconnected = 0, Connecting = 1, Connected = 2, Failed = 3 };

Q_DECLARE_METATYPE(SessionState)
