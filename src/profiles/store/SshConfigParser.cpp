#include "SshConfigParser.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QUuid>

namespace {

// What `ssh -G` resolved for one name.
struct ResolvedHost
{
    QString hostName;
    QString user;
    int port = 0;
    QStringList identityFiles;
    QString error;
};

QString firstLine(const QByteArray &bytes)
{
    const QString text = QString::fromUtf8(bytes).trimmed();
    return text.section(QLatin1Char('\n'), 0, 0).left(300).trimmed();
}

class SshResolver
{
public:
    SshResolver(const QString &program, const QString &configPath)
        : m_program(program)
        , m_configPath(configPath)
    { }

    ResolvedHost resolve(const QString &name) const
    {
        ResolvedHost result;
        QStringList arguments;
        if (!m_configPath.isEmpty())
            arguments << QStringLiteral("-F") << m_configPath;
        // -T keeps ssh from warning that stdin is no terminal, so stderr holds only real faults.
        // The name comes from a file; after "--" it can only be the destination.
        arguments << QStringLiteral("-T") << QStringLiteral("-G") << QStringLiteral("--") << name;

        QProcess process;
        process.setStandardInputFile(QProcess::nullDevice());
        process.start(m_program, arguments);
        if (!process.waitForStarted(SshConfigParser::sshTimeoutMs)) {
            result.error
                    = QStringLiteral("could not run %1: %2").arg(m_program, process.errorString());
            return result;
        }
        if (!process.waitForFinished(SshConfigParser::sshTimeoutMs)) {
            process.kill();
            process.waitForFinished(1000);
            result.error = QStringLiteral("%1 -G did not answer within %2 s")
                                   .arg(m_program)
                                   .arg(SshConfigParser::sshTimeoutMs / 1000);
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
        }
        return result;
    }

private:
    QString m_program;
    QString m_configPath;
};

// ssh prints identity files as written, with "~" and the common "%" tokens still in them.
QString expandIdentityFile(const QString &file, const QString &alias, const ResolvedHost &host,
                           const QString &homePath)
{
    QString path = file;
    if (path == QLatin1String("~") || path.startsWith(QLatin1String("~/")))
        path = homePath + path.mid(1);
    QString expanded;
    for (qsizetype i = 0; i < path.size(); ++i) {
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

QString userProblem(const QString &user)
{
    if (user.startsWith(QLatin1Char('-')))
        return QStringLiteral("the user name begins with \"-\"");
    for (const QChar c : user) {
        if (c.isSpace() || c.category() == QChar::Other_Control
            || c.category() == QChar::Other_Format)
            return QStringLiteral("the user name contains white space or control characters");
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

void SshConfigParser::setHomePath(const QString &path)
{
    m_homePath = path;
}

SshConfigImport SshConfigParser::parse() const
{
    SshConfigImport result;
    const QString configPath
            = m_configPath.isEmpty() ? m_homePath + QStringLiteral("/.ssh/config") : m_configPath;
    SshConfigScanner scanner(m_homePath);
    if (!scanner.scanFile(configPath)) {
        result.error = scanner.error();
        return result;
    }
    result.skipped = scanner.skipped();
    if (scanner.hosts().isEmpty())
        return result;

    const SshResolver resolver(m_sshProgram, m_configPath);
    // ssh lists its default identity files for every name; what a name no block matches gets is
    // what the configuration does not name for one host in particular.
    const QString unmatched = QStringLiteral("kestrune-probe-%1.invalid")
                                      .arg(QUuid::createUuid().toString(QUuid::Id128));
    const ResolvedHost defaults = resolver.resolve(unmatched);
    if (!defaults.error.isEmpty()) {
        result.error = QStringLiteral("ssh could not read %1: %2").arg(configPath, defaults.error);
        return result;
    }

    for (const QString &alias : scanner.hosts()) {
        const ResolvedHost host = resolver.resolve(alias);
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
        profile.protocol = QStringLiteral("SSH");
        for (const QString &file : host.identityFiles) {
            if (defaults.identityFiles.contains(file))
                continue;
            const QString path = expandIdentityFile(file, alias, host, m_homePath);
            if (!path.isEmpty() && QFileInfo(path).isFile()) {
                profile.authMode = QStringLiteral("Private Key");
                profile.privateKeyPath = path;
                break;
            }
        }
        result.profiles << profile;
    }
    return result;
}
