#pragma once

#include <QString>

// One port forward of an SSH profile, as ssh's -L, -R and -D take it:
// "[bind_address:]port:host:hostport" for local and remote, "[bind_address:]port" for dynamic.
// Unix sockets are not offered.
struct SshForward
{
    enum class Kind { Local, Remote, Dynamic };

    Kind kind = Kind::Local;
    // Empty: ssh's default (loopback). "*" binds every address.
    QString bindAddress;
    int port = 0;
    QString host;
    int hostPort = 0;

    // The value of -L, -R or -D, in the form parse() reads.
    [[nodiscard]] QString spec() const;
    // "-L", "-R" or "-D".
    [[nodiscard]] QString option() const;

    // No forward, with the reason in error, for a spec that is not one of this kind.
    [[nodiscard]] static SshForward parse(Kind kind, const QString &spec, QString *error);
};
