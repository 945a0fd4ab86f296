/*
 * Converts a port forward between its fields and the text that follows -L, -R or -D. parse()
 * splits the text at the colons outside brackets and checks each part; spec() joins the fields
 * again and puts the brackets back.
 */
#include "SshForward.h"

#include "ProfileValidation.h"
#include "SshHostPort.h"

#include <QStringList>

namespace {

bool isBindAddress(const QString &address)
{
    return address == QLatin1String("*") || isSafeSshHost(address);
}

} // namespace

// Port 8080 to host "::1", port 80, gives "8080:[::1]:80". For a dynamic forward host and hostPort
// are ignored.
QString SshForward::spec() const
{
    QStringList parts;
    if (!bindAddress.isEmpty())
        parts << SshHostPort::bracketed(bindAddress);
    parts << QString::number(port);
    if (kind != Kind::Dynamic)
        parts << SshHostPort::bracketed(host) << QString::number(hostPort);
    return parts.join(QLatin1Char(':'));
}

QString SshForward::option() const
{
    switch (kind) {
    case Kind::Remote:
        return QStringLiteral("-R");
    case Kind::Dynamic:
        return QStringLiteral("-D");
    case Kind::Local:
        break;
    }
    return QStringLiteral("-L");
}

SshForward SshForward::parse(Kind kind, const QString &spec, QString *error)
{
    SshForward forward;
    forward.kind = kind;
    const QString text = spec.trimmed();
    const QString expected = kind == Kind::Dynamic
            ? QStringLiteral("[bind_address:]port")
            : QStringLiteral("[bind_address:]port:host:hostport");
    const QString problem
            = QStringLiteral("\"%1\" is not of the form %2").arg(text.left(80), expected);
    bool ok = false;
    QStringList parts = SshHostPort::split(text, &ok);
    // The number of parts without a bind address; one more part means that the first is the bind
    // address.
    const int ends = kind == Kind::Dynamic ? 1 : 3;
    if (!ok || (parts.size() != ends && parts.size() != ends + 1)) {
        *error = problem;
        return {};
    }
    if (parts.size() == ends + 1) {
        forward.bindAddress = parts.takeFirst();
        if (!isBindAddress(forward.bindAddress)) {
            *error = problem;
            return {};
        }
    }
    forward.port = SshHostPort::port(parts.at(0));
    if (kind != Kind::Dynamic) {
        forward.host = parts.at(1);
        forward.hostPort = SshHostPort::port(parts.at(2));
    }
    // port() returns 0 for text that is no port, so a written 0 is refused as well, also for a
    // remote forward.
    if (forward.port == 0
        || (kind != Kind::Dynamic && (forward.hostPort == 0 || !isSafeSshHost(forward.host)))) {
        *error = problem;
        return {};
    }
    error->clear();
    return forward;
}
