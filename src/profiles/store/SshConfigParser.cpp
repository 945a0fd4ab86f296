#include "SshConfigParser.h"

#include "HomePath.h"
#include "ProfileSettingKeys.h"
#include "SshJumpHosts.h"

#include "ChildDescriptors.h"
#include "ProfileValidation.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QUuid>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

// What `ssh -G` resolved for one name.
struct ResolvedHost
{
    QString hostName;
    QString user;
    int port = 0;
    QStringList identityFiles;
    // Whether the configuration gives the host commands of its own.
    bool proxyCommand = false;
    QString proxyJump;
    bool localCommand = false;
    QString error;
};

// Trimming first drops leading blank lines, so the result is empty only when there is no text at
// all. The cut at 300 characters keeps a message short.
QString firstLine(const QByteArray &bytes)
{
    const QString text = QString::fromUtf8(bytes).trimmed();
    return text.section(QLatin1Char('\n'), 0, 0).left(300).trimmed();
}

class SshResolver
{
public:
    SshResolver(const QString &program, const QString &configPath, int timeoutMs)
        : m_program(program)
        , m_configPath(configPath)
        , m_timeoutMs(timeoutMs)
    { }

    // Names are resolved a few at a time; each ssh -G takes some milliseconds, mostly waiting.
    QList<ResolvedHost> resolve(const QStringList &names) const
    {
        QList<ResolvedHost> results;
        results.reserve(names.size());
        for (qsizetype first = 0; first < names.size(); first += maxRunning) {
            std::vector<std::unique_ptr<QProcess>> running;
            for (const QString &name : names.mid(first, maxRunning)) {
                running.push_back(std::make_unique<QProcess>());
                QProcess &process = *running.back();
                process.setStandardInputFile(QProcess::nullDevice());
                ChildDescriptors::confine(process);
                process.start(m_program, arguments(name));
            }
            const QDeadlineTimer deadline(m_timeoutMs);
            for (const std::unique_ptr<QProcess> &process : running)
                results << finish(*process, deadline);
        }
        return results;
    }

private:
    static constexpr int maxRunning = 8;

    QStringList arguments(const QString &name) const
    {
        QStringList result;
        // Passed only when a path was set, because -F makes ssh ignore the system-wide
        // configuration.
        if (!m_configPath.isEmpty())
            result << QStringLiteral("-F") << m_configPath;
        // -T keeps ssh from warning that stdin is no terminal, so stderr holds only real faults.
        // The name comes from a file; after "--" it can only be the destination.
        result << QStringLiteral("-T") << QStringLiteral("-G") << QStringLiteral("--") << name;
        return result;
    }

    ResolvedHost finish(QProcess &process, const QDeadlineTimer &deadline) const
    {
        ResolvedHost result;
        if (!process.waitForStarted(int(deadline.remainingTime()))) {
            result.error
                    = QStringLiteral("could not run %1: %2").arg(m_program, process.errorString());
            return result;
        }
        if (!process.waitForFinished(int(deadline.remainingTime()))) {
            process.kill();
            process.waitForFinished(1000);
            result.error = QStringLiteral("%1 -G did not answer within %2 ms")
                                   .arg(m_program)
                                   .arg(m_timeoutMs);
            return result;
        }
        const QByteArray output = process.readAllStandardOutput();
        if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
            const QString reason = firstLine(process.readAllStandardError());
            result.error = reason.isEmpty() ? QStringLiteral("%1 -G failed with exit code %2")
                                                      .arg(m_program)
                                                      .arg(process.exitCode())
                                            : reason;
            return result;
        }
        if (output.size() > SshConfigParser::maxSshOutputBytes) {
            result.error = QStringLiteral("%1 -G wrote more than expected").arg(m_program);
            return result;
        }
        for (const QByteArray &line : output.split('\n')) {
            const qsizetype space = line.indexOf(' ');
            if (space <= 0)
                continue;
            const QByteArray key = line.left(space);
            const QString value = QString::fromUtf8(line.mid(space + 1)).trimmed();
            if (key == "hostname")
                result.hostName = value;
            else if (key == "user")
                result.user = value;
            else if (key == "port")
                result.port = value.toInt();
            else if (key == "identityfile")
                result.identityFiles << value;
            else if (key == "proxyjump")
                result.proxyJump = value;
            else if (key == "proxycommand")
                result.proxyCommand = value != QLatin1String("none");
            else if (key == "localcommand")
                result.localCommand = value != QLatin1String("none");
        }
        return result;
    }

    QString m_program;
    QString m_configPath;
    int m_timeoutMs;
};

// ssh prints identity files as written, with "~" and the common "%" tokens still in them.
QString expandIdentityFile(const QString &file, const QString &alias, const ResolvedHost &host,
                           const QString &homePath)
{
    // With home /home/bob and alias web, "~/.ssh/%n_key" becomes "/home/bob/.ssh/web_key". "~name"
    // forms are not expanded.
    QString path = file;
    if (path == QLatin1String("~") || path.startsWith(QLatin1String("~/")))
        path = homePath + path.mid(1);
    QString expanded;
    for (qsizetype i = 0; i < path.size(); ++i) {
        // A "%" at the very end has no token letter after it and is kept as it is.
        if (path[i] != QLatin1Char('%') || i + 1 == path.size()) {
            expanded += path[i];
            continue;
        }
        switch (path[++i].unicode()) {
        case '%':
            expanded += QLatin1Char('%');
            break;
        case 'd':
            expanded += homePath;
            break;
        case 'h':
            expanded += host.hostName;
            break;
        case 'n':
            expanded += alias;
            break;
        case 'p':
            expanded += QString::number(host.port);
            break;
        case 'r':
            expanded += host.user;
            break;
        default:
            // A token we cannot fill names no file we could find.
            return {};
        }
    }
    return expanded;
}

// The key the configuration names for this host in particular, as "~/…" when it was written so.
// Files beyond the defaults come from a block for this host. ssh lists its built-in default files
// only for a host that names none, so a host whose list lacks some of the defaults replaced them: a
// default file it still lists, such as ~/.ssh/id_ed25519, it named itself.
QString configuredKey(const QString &alias, const ResolvedHost &host, const ResolvedHost &defaults,
                      const QString &homePath)
{
    QStringList candidates;
    for (const QString &file : host.identityFiles) {
        if (!defaults.identityFiles.contains(file))
            candidates << file;
    }
    const bool replacedDefaults = std::any_of(
            defaults.identityFiles.cbegin(), defaults.identityFiles.cend(),
            [&host](const QString &file) { return !host.identityFiles.contains(file); });
    for (const QString &file : host.identityFiles) {
        if (replacedDefaults && defaults.identityFiles.contains(file))
            candidates << file;
    }
    for (const QString &file : std::as_const(candidates)) {
        const QString path = expandIdentityFile(file, alias, host, homePath);
        if (!path.isEmpty() && QFileInfo(path).isFile())
            return file.startsWith(QLatin1String("~/")) ? HomePath::abbreviate(path, homePath)
                                                        : path;
    }
    return {};
}

QString userProblem(const QString &user)
{
    switch (nameHazard(user)) {
    case NameHazard::ReadsAsOption:
        return QStringLiteral("the user name begins with \"-\"");
    case NameHazard::SpaceOrControl:
        return QStringLiteral("the user name contains white space or control characters");
    case NameHazard::None:
        break;
    }
    return {};
}

} // namespace

SshConfigParser::SshConfigParser()
    : m_homePath(QDir::homePath())
{ }

void SshConfigParser::setSshProgram(const QString &program)
{
    m_sshProgram = program;
}

void SshConfigParser::setConfigPath(const QString &path)
{
    m_configPath = path;
}

// The home decides the default configuration path, "~" and "%d" in identity files, and where the
// scanner looks for includes.
void SshConfigParser::setHomePath(const QString &path)
{
    m_homePath = path;
}

void SshConfigParser::setSshTimeout(int msecs)
{
    m_sshTimeoutMs = msecs;
}

QString SshConfigParser::configPath() const
{
    return m_configPath.isEmpty() ? m_homePath + QStringLiteral("/.ssh/config") : m_configPath;
}

SshConfigImport SshConfigParser::parse() const
{
    SshConfigImport result;
    const QString configPath = this->configPath();
    SshConfigScanner scanner(m_homePath);
    if (!scanner.scanFile(configPath)) {
        result.error = scanner.error();
        return result;
    }
    result.skipped = scanner.skipped();
    if (scanner.hosts().isEmpty())
        return result;

    result.ranMatchExec = scanner.hasMatchExec();
    const SshResolver resolver(m_sshProgram, m_configPath, m_sshTimeoutMs);
    // ssh lists its default identity files for every name; what a name no block matches gets is
    // what the configuration does not name for one host in particular.
    const QString unmatched = QStringLiteral("kestrune-probe-%1.invalid")
                                      .arg(QUuid::createUuid().toString(QUuid::Id128));
    const ResolvedHost defaults = resolver.resolve({unmatched}).constFirst();
    if (!defaults.error.isEmpty()) {
        result.error = QStringLiteral("ssh could not read %1: %2").arg(configPath, defaults.error);
        return result;
    }

    const QStringList aliases = scanner.hosts();
    const QList<ResolvedHost> resolved = resolver.resolve(aliases);
    for (qsizetype i = 0; i < aliases.size(); ++i) {
        const QString &alias = aliases.at(i);
        const ResolvedHost &host = resolved.at(i);
        if (!host.error.isEmpty()) {
            result.skipped.append({alias, host.error});
            continue;
        }
        if (host.port < 1 || host.port > 65535) {
            result.skipped.append({alias, QStringLiteral("the port is not between 1 and 65535")});
            continue;
        }
        const QString problem = userProblem(host.user);
        if (!problem.isEmpty()) {
            result.skipped.append({alias, problem});
            continue;
        }
        Profile profile;
        profile.name = alias;
        profile.host = alias;
        profile.port = host.port;
        profile.username = host.user;
        profile.protocol = protocolText(Protocol::Ssh);
        // The hops go into the profile, so that the route holds wherever the profile goes and
        // each hop gets the profile's options; ssh would otherwise take them from this file.
        if (!host.proxyJump.isEmpty()) {
            const SshJumpHosts jumps = SshJumpHosts::parse(host.proxyJump);
            if (!jumps.error.isEmpty()) {
                result.skipped.append({alias, QStringLiteral("ProxyJump: %1").arg(jumps.error)});
                continue;
            }
            profile.settings.setValue(ProfileSettingKeys::sshJumpHosts, jumps.text());
        }
        const QString key = configuredKey(alias, host, defaults, m_homePath);
        if (!key.isEmpty()) {
            profile.authMode = QStringLiteral("Private Key");
            profile.privateKeyPath = key;
        }
        QStringList commands;
        if (host.proxyCommand)
            commands << QStringLiteral("ProxyCommand");
        if (host.localCommand)
            commands << QStringLiteral("LocalCommand");
        if (!commands.isEmpty())
            result.configuredCommands.insert(alias, commands);
        result.profiles << profile;
    }
    return result;
}
