#pragma once

#include <QString>

// One line of the log `ssh -E` writes, sorted by what it tells the tab.
struct SshLogLine
{
    enum class Kind {
        // Debug output and bookkeeping nobody needs to read.
        Noise,
        // Authentication succeeded, or a shared connection took the session over.
        Authenticated,
        // A warning of ssh's own, such as a host key added to known hosts.
        Notice,
        // What went wrong, in ssh's words.
        Error,
        // More of a server's own text that the line before began to quote; never ssh's words.
        Quoted,
    };

    Kind kind = Kind::Noise;
    QString text;

    static SshLogLine classify(const QString &line);
};
