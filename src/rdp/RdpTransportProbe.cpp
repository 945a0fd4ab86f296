#include "RdpTransportProbe.h"

#include <QDeadlineTimer>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

RdpTransportProbe::Fault faultFor(int error)
{
    switch (error) {
    case 0:
        return RdpTransportProbe::Fault::None;
    case ECONNREFUSED:
        return RdpTransportProbe::Fault::Refused;
    case EHOSTUNREACH:
    case ENETUNREACH:
    case EHOSTDOWN:
    case ENETDOWN:
        return RdpTransportProbe::Fault::NoRoute;
    case ETIMEDOUT:
        return RdpTransportProbe::Fault::TimedOut;
    default:
        return RdpTransportProbe::Fault::Other;
    }
}

// 0 when connected, an errno value otherwise.
int connectOnce(const addrinfo &address, const QDeadlineTimer &deadline)
{
    const int fd = ::socket(address.ai_family, address.ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC,
                            address.ai_protocol);
    if (fd < 0)
        return errno;
    int error = 0;
    if (::connect(fd, address.ai_addr, address.ai_addrlen) != 0) {
        error = errno;
        if (error == EINPROGRESS) {
            pollfd waiting {fd, POLLOUT, 0};
            int ready = 0;
            do {
                ready = ::poll(&waiting, 1, int(deadline.remainingTime()));
            } while (ready < 0 && errno == EINTR);
            socklen_t length = sizeof(error);
            if (ready == 0)
                error = ETIMEDOUT;
            else if (ready < 0 || ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0)
                error = errno;
        }
    }
    ::close(fd);
    return error;
}

} // namespace

RdpTransportProbe::Result RdpTransportProbe::probe(const QString &host, quint16 port, int timeoutMs)
{
    addrinfo hints {};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *addresses = nullptr;
    const QByteArray name = host.toUtf8();
    const QByteArray service = QByteArray::number(port);
    const int resolved = ::getaddrinfo(name.constData(), service.constData(), &hints, &addresses);
    if (resolved != 0) {
        const bool unknown = resolved == EAI_NONAME || resolved == EAI_NODATA
                || resolved == EAI_AGAIN || resolved == EAI_FAIL;
        return {unknown ? Fault::NameNotFound : Fault::Other,
                QString::fromLocal8Bit(::gai_strerror(resolved))};
    }
    const QDeadlineTimer deadline(timeoutMs);
    int error = ETIMEDOUT;
    for (const addrinfo *address = addresses; address && !deadline.hasExpired();
         address = address->ai_next) {
        error = connectOnce(*address, deadline);
        if (error == 0)
            break;
    }
    ::freeaddrinfo(addresses);
    return {faultFor(error), error ? QString::fromLocal8Bit(std::strerror(error)) : QString()};
}
