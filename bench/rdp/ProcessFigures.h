#pragma once

#include <QMap>
#include <QSet>
#include <QtGlobal>

// What the benchmarks read about processes and sockets from the kernel, the same way for every
// client measured.
namespace ProcessFigures {

// CPU seconds the process has used so far, user and system.
double cpuSeconds(qint64 pid);
// Its resident memory now, in MB.
double residentMegabytes(qint64 pid);
quint16 freeLoopbackPort();
bool accepting(quint16 port);
// What each client socket of the server on this port has received so far, by the socket's
// local port. Sockets are told apart by port, not by process: a child started later inherits
// the sockets of the process that started it.
QMap<quint16, qint64> clientSockets(quint16 port);
// The bytes received by the sockets in ports, or by all others when outside is set.
qint64 bytesOf(const QMap<quint16, qint64> &sockets, const QSet<quint16> &ports = {},
               bool outside = true);

} // namespace ProcessFigures
