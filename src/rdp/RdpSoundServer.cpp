#include "RdpSoundServer.h"

#include <QDir>
#include <QFile>
#include <QtGlobal>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

namespace RdpSoundServer {

namespace {

bool socketAnswers(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    sockaddr_un address = {};
    if (native.isEmpty() || size_t(native.size()) >= sizeof address.sun_path)
        return false;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, native.constData(), size_t(native.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    const bool connected
            = ::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
    ::close(fd);
    return connected;
}

} // namespace

QString socketPath()
{
    // libpulse tries the entries of PULSE_SERVER in order; the first one decides here.
    const QString server = qEnvironmentVariable("PULSE_SERVER")
                                   .split(QLatin1Char(' '), Qt::SkipEmptyParts)
                                   .value(0);
    if (!server.isEmpty()) {
        if (server.startsWith(QLatin1String("unix:")))
            return server.mid(5);
        return server.startsWith(QLatin1Char('/')) ? server : QString();
    }
    QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (runtime.isEmpty())
        runtime = QStringLiteral("/run/user/%1").arg(::getuid());
    return QDir(runtime).filePath(QStringLiteral("pulse/native"));
}

bool isRunning()
{
    const QString path = socketPath();
    // A server named by address is left to libpulse to reach.
    if (path.isEmpty())
        return true;
    return socketAnswers(path);
}

} // namespace RdpSoundServer
