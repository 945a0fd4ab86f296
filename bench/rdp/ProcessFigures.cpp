/*
 * Reads CPU time and memory from /proc and TCP byte counts from the ss tool, and offers two small
 * loopback port helpers. The process and socket readers report failure as 0 or an empty map, so a
 * caller can't tell a vanished process from an idle one by the number alone. The CPU and byte
 * figures are totals so far; a rate needs two readings and the time between them.
 */
#include "ProcessFigures.h"

#include "XServer.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace ProcessFigures {

double cpuSeconds(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QString text = QString::fromLatin1(stat.readAll());
    // The name in parentheses may itself hold spaces or parentheses, so the split starts after the
    // last one. Skipping ") " makes the state letter, field 3, index 0, and field 14 index 11.
    const QStringList fields = text.mid(text.lastIndexOf(QLatin1Char(')')) + 2).split(' ');
    // utime and stime are fields 14 and 15 of the whole line, 12 and 13 after the name.
    return (fields.value(11).toLongLong() + fields.value(12).toLongLong())
            / double(sysconf(_SC_CLK_TCK));
}

double residentMegabytes(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        // The kernel gives this value in kB: "VmRSS: 204800 kB" becomes 200.
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return 0;
}

// Binding to port 0 makes the kernel choose a free port, which getsockname then reads back. The
// socket is closed before returning, so nothing reserves the number for the caller. Returns 0 on
// failure.
quint16 freeLoopbackPort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    quint16 port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)) == 0
        && ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    ::close(fd);
    return port;
}

// Makes a real connection and drops it at once, so the server sees a short-lived client for each
// call that succeeds.
bool accepting(quint16 port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)) == 0;
    ::close(fd);
    return ok;
}

QMap<quint16, qint64> clientSockets(quint16 port)
{
    QProcess ss;
    // Filtering on the destination port leaves the clients' ends of the connections, and not the
    // server's ends of the same loopback connections.
    ss.start(QStringLiteral("ss"),
             {QStringLiteral("-tinH"), QStringLiteral("state"), QStringLiteral("established"),
              QStringLiteral("dport = :%1").arg(port)});
    QMap<quint16, qint64> sockets;
    if (!ss.waitForFinished(5000)) {
        stopProcess(ss);
        return sockets;
    }
    static const QRegularExpression local(QStringLiteral("^\\S+\\s+\\S+\\s+\\S+:(\\d+)\\s"));
    static const QRegularExpression received(QStringLiteral("bytes_received:(\\d+)"));
    quint16 current = 0;
    // A socket's line names its addresses; the indented line after it holds its counters.
    for (const QByteArray &line : ss.readAllStandardOutput().split('\n')) {
        const QString text = QString::fromLatin1(line);
        if (const QRegularExpressionMatch match = local.match(text); match.hasMatch()) {
            current = match.captured(1).toUShort();
            // Stays 0 if the counter line has no bytes_received.
            sockets[current] = 0;
        } else if (const QRegularExpressionMatch match = received.match(text);
                   match.hasMatch() && current != 0) {
            sockets[current] = match.captured(1).toLongLong();
        }
    }
    return sockets;
}

qint64 bytesOf(const QMap<quint16, qint64> &sockets, const QSet<quint16> &ports, bool outside)
{
    qint64 total = 0;
    for (auto socket = sockets.cbegin(); socket != sockets.cend(); ++socket) {
        // With ports holding 40312 only, outside picks every other socket and its opposite picks
        // just 40312. The default empty set with outside picks all of them.
        if (ports.contains(socket.key()) != outside)
            total += socket.value();
    }
    return total;
}

} // namespace ProcessFigures
