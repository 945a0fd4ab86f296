#pragma once

#include <QList>
#include <QString>

// One hop of a jump host list.
struct SshJumpHop
{
    // Empty: ssh's choice (the configuration's, else the local user).
    QString user;
    QString host;
    // 0: ssh's choice.
    int port = 0;

    // The hop in ssh's ProxyJump form, "user@host:port", with an IPv6 address in brackets.
    [[nodiscard]] QString text() const;
    friend bool operator==(const SshJumpHop &, const SshJumpHop &) = default;
};

// A list of hops in ssh's ProxyJump form, "user@host:port,…" (each hop may also be written
// "ssh://user@host:port"), checked so that no hop can reach the command line as an option.
struct SshJumpHosts
{
    static constexpr int maxHops = 8;

    QList<SshJumpHop> hops;
    // Why the text is no list of hops; empty when hops holds it.
    QString error;

    [[nodiscard]] static SshJumpHosts parse(const QString &text);
    // The list in the form parse() reads.
    [[nodiscard]] QString text() const;
};
