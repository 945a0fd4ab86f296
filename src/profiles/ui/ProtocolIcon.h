#pragma once

#include <QIcon>
#include <QString>

// A drawn icon per protocol, so that SSH and RDP rows tell themselves apart at a glance: a
// terminal prompt for SSH, a desktop window for RDP and VNC.
QIcon protocolIcon(const QString &protocol);
