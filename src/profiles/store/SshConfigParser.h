#pragma once

#include "Profile.h"
#include "SshConfigScanner.h"

#include <QHash>
#include <QList>
#include <QString>

struct SshConfigImport
{
    QList<Profile> profiles;
    QList<SkippedEntry> skipped;
    // Why nothing could be read; empty when the configuration was read.
    QString error;
    // Whether the configuration has Match exec lines, whose commands ssh ran to resolve the hosts.
    bool ranMatchExec = false;
    // Per host name, the commands the configuration runs for it ("ProxyCommand", "LocalCommand"):
    // the profile names the host, so ssh keeps taking them from the configuration.
    QHash<QString, QStringList> configuredCommands;
};

// Turns each host an ssh client configuration names into an SSH profile whose host is the name
// itself, so that ssh keeps applying the whole configuration when it connects. Port, user and
// identity file are what `ssh -G` resolves for the name.
class SshConfigParser
{
public:
    static constexpr int defaultSshTimeoutMs = 10000;
    static constexpr qint64 maxSshOutputBytes = 1024 * 1024;

    SshConfigParser();

    void setSshProgram(const QString &program);
    // Empty means the user's own configuration, read by ssh together with the system's.
    void setConfigPath(const QString &path);
    void setHomePath(const QString &path);
    // How long one batch of ssh -G runs may take before they are given up.
    void setSshTimeout(int msecs);

    // The file parse() reads first.
    QString configPath() const;

    SshConfigImport parse() const;

private:
    QString m_sshProgram = QStringLiteral("ssh");
    QString m_configPath;
    QString m_homePath;
    int m_sshTimeoutMs = defaultSshTimeoutMs;
};
