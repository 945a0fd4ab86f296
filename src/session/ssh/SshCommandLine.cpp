#include "SshCommandLine.h"

#include "HomePath.h"
#include "ProfileValidation.h"

QString sshNullDevice()
{
#ifdef Q_OS_WIN
    return QStringLiteral("NUL");
#else
    return QStringLiteral("/dev/null");
#endif
}

QStringList sshKnownHostsOptions(const QString &policy)
{
    const QString o = QStringLiteral("-o");
    if (policy.compare(QLatin1String("Ignore"), Qt::CaseInsensitive) == 0) {
        return {o, QStringLiteral("StrictHostKeyChecking=no"), o,
                QStringLiteral("UserKnownHostsFile=%1").arg(sshNullDevice())};
    }
    if (policy.compare(QLatin1String("Accept New"), Qt::CaseInsensitive) == 0)
        return {o, QStringLiteral("StrictHostKeyChecking=accept-new")};
    if (policy.compare(QLatin1String("Ask"), Qt::CaseInsensitive) == 0)
        return {o, QStringLiteral("StrictHostKeyChecking=ask")};
    return {o, QStringLiteral("StrictHostKeyChecking=yes")};
}

QString sshTargetProblem(const Profile &profile)
{
    return profileProblem(profile, ProfileCheck::SshCommand);
}

namespace {

bool isPasswordMode(const Profile &profile)
{
    return profile.authMode.compare(QLatin1String("Password"), Qt::CaseInsensitive) == 0;
}

bool isKeyMode(const Profile &profile)
{
    return profile.authMode.compare(QLatin1String("Private Key"), Qt::CaseInsensitive) == 0;
}

// The mode says password: ssh would otherwise offer every key and agent identity first, and a
// server counting failed attempts may close before the password is asked.
QStringList passwordOnlyOptions()
{
    return {QStringLiteral("-o"),
            QStringLiteral("PreferredAuthentications=keyboard-interactive,password")};
}

// The key of key mode, or the password-only options of password mode; false, with the arguments
// cleared and the reason set, when key mode has no key.
bool addAuthentication(const Profile &profile, const QString &keyPath, SshCommandLine &result)
{
    if (isKeyMode(profile)) {
        const QString key = keyPath.trimmed();
        if (key.isEmpty()) {
            result.arguments.clear();
            result.error = QStringLiteral("Private key path is required.");
            return false;
        }
        result.arguments << QStringLiteral("-i") << key;
    } else if (isPasswordMode(profile)) {
        result.arguments << passwordOnlyOptions();
    }
    return true;
}

QString target(const Profile &profile)
{
    const QString host = profile.host.trimmed();
    const QString user = profile.username.trimmed();
    return user.isEmpty() ? host : QStringLiteral("%1@%2").arg(user, host);
}

} // namespace

SshCommandLine buildSshCommandLine(const Profile &profile, const SessionConnectOptions &options,
                                   const QString &logFile)
{
    SshCommandLine result;
    result.error = sshTargetProblem(profile);
    if (!result.isValid())
        return result;

    QStringList &args = result.arguments;
    args << QStringLiteral("-tt") << QStringLiteral("-p") << QString::number(profile.port)
         << QStringLiteral("-o") << QStringLiteral("ConnectTimeout=12") << QStringLiteral("-o")
         << QStringLiteral("ServerAliveInterval=20") << QStringLiteral("-o")
         << QStringLiteral("ServerAliveCountMax=2");

    QString policy = options.knownHostsPolicy.trimmed();
    if (policy.isEmpty())
        policy = profile.knownHostsPolicy.trimmed();
    args << sshKnownHostsOptions(policy);

    // The shared command below keeps "~/…" for ssh to expand; here it is this user's file.
    const QString chosenKey = options.privateKeyPath.trimmed();
    if (!addAuthentication(
                profile, HomePath::expand(chosenKey.isEmpty() ? profile.privateKeyPath : chosenKey),
                result))
        return result;

    // As an option rather than -v, so that a ProxyJump's own ssh stays as quiet as before.
    if (!logFile.isEmpty())
        args << QStringLiteral("-o") << QStringLiteral("LogLevel=DEBUG1") << QStringLiteral("-E")
             << logFile;

    // Nothing after "--" is an option, whatever the profile holds.
    args << QStringLiteral("--") << target(profile);
    return result;
}

SshCommandLine buildSharedSshCommand(const Profile &profile)
{
    SshCommandLine result;
    result.error = sshTargetProblem(profile);
    if (!result.isValid())
        return result;

    QStringList &args = result.arguments;
    if (profile.port != 22)
        args << QStringLiteral("-p") << QString::number(profile.port);
    if (profile.knownHostsPolicy.trimmed().compare(QLatin1String("Ask"), Qt::CaseInsensitive) != 0)
        args << sshKnownHostsOptions(profile.knownHostsPolicy.trimmed());
    if (!addAuthentication(profile, profile.privateKeyPath, result))
        return result;
    args << QStringLiteral("--") << target(profile);
    return result;
}

QProcessEnvironment sshEnvironment(QProcessEnvironment environment)
{
    if (!environment.contains(QStringLiteral("TERM")))
        environment.insert(QStringLiteral("TERM"), QStringLiteral("xterm-256color"));
    if (!environment.contains(QStringLiteral("COLORTERM")))
        environment.insert(QStringLiteral("COLORTERM"), QStringLiteral("truecolor"));
    return environment;
}
