#pragma once

#include "Profile.h"
#include "SessionConnectOptions.h"
#include "SshRoute.h"

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

// The `ssh` invocation for one profile. Host and user name come from profiles that other people
// may have written, so they are checked before they reach the command line.
struct SshCommandLine
{
    QStringList arguments;
    // Why no command line could be built; empty when arguments holds one.
    QString error;

    bool isValid() const { return error.isEmpty(); }
};

// How long ssh may take to reach a host it connects to directly, unless the profile says.
constexpr int sshConnectTimeoutSeconds = 12;

// logFile, when given, takes ssh's own messages off the terminal and into that file, with
// enough detail to tell when authentication is done. Each hop of the route gets an ssh of its
// own (a ProxyCommand) with the same options, so that the policy and limits hold for every hop.
[[nodiscard]] SshCommandLine buildSshCommandLine(const Profile &profile,
                                                 const SessionConnectOptions &options,
                                                 const QString &logFile = QString(),
                                                 const SshRoute &route = SshRoute());

// ssh as a SOCKS tunnel on 127.0.0.1:socksPort through the route, ending at its last hop, for
// a connection of another protocol. Each hop asks its questions in the terminal ssh runs in.
[[nodiscard]] SshCommandLine buildSshTunnelCommandLine(const SshRoute &route, int socksPort,
                                                       const QString &logFile = QString());

// The command a user can run by hand for the profile: only what the profile sets, so that the
// user's own ssh configuration (port, keep-alives, user) still applies to everything else. The
// route is given as ssh's -J list.
[[nodiscard]] SshCommandLine buildSharedSshCommand(const Profile &profile,
                                                   const SshRoute &route = SshRoute());

// Options for a known-hosts policy; unknown policies get the strictest checking.
QStringList sshKnownHostsOptions(const QString &policy);

// Where "Ignore" sends the known-hosts file, so that none is read or written.
QString sshNullDevice();

// Empty when host, port and user name are safe to hand to `ssh`, as a session tab checks them
// (only a missing user name is left to ssh); otherwise the reason in words.
[[nodiscard]] QString sshTargetProblem(const Profile &profile);

// The caller's environment with the terminal type filled in where it is missing.
QProcessEnvironment sshEnvironment(QProcessEnvironment environment);
