/*
 * Turns a profile and the options of one connect into arguments and an environment for the ssh
 * program. The names are checked before anything is built; a problem is returned as text in the
 * result and leaves the argument list empty. Options given for this connect take precedence over
 * the profile, and the target comes last.
 */
#include "SshCommandLine.h"

namespace {

// A name that begins with "-" would be read as an option, and white space or control
// characters have no place in a host or user name.
bool isUnsafeName(const QString &name)
{
    if (name.startsWith(QLatin1Char('-')))
        return true;
    for (const QChar c : name) {
        if (c.isSpace() || c.category() == QChar::Other_Control
            || c.category() == QChar::Other_Format)
            return true;
    }
    return false;
}

} // namespace

QString sshNullDevice()
{
#ifdef Q_OS_WIN
    return QStringLiteral("NUL");
#else
    return QStringLiteral("/dev/null");
#endif
}

// Any unknown or empty policy falls through to strict checking, so a misspelt value refuses
// unknown hosts instead of accepting them.
QStringList sshKnownHostsOptions(const QString &policy)
{
    const QString o = QStringLiteral("-o");
    // Pointing the user's known-hosts file at the null device means that host keys are neither
    // looked up there nor stored.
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

// Returns an empty string when no problem is found. Outer spaces are trimmed first, so " host "
// passes while "my host" is refused; an empty username is allowed.
QString sshTargetProblem(const Profile &profile)
{
    if (isUnsafeName(profile.host.trimmed())) {
        return QStringLiteral("%1 host must not begin with \"-\" or contain spaces or control "
                              "characters.")
                .arg(profile.protocol);
    }
    if (isUnsafeName(profile.username.trimmed())) {
        return QStringLiteral("%1 username must not begin with \"-\" or contain spaces or "
                              "control characters.")
                .arg(profile.protocol);
    }
    return {};
}

SshCommandLine buildSshCommandLine(const Profile &profile, const SessionConnectOptions &options,
                                   const QString &logFile)
{
    SshCommandLine result;
    result.error = sshTargetProblem(profile);
    if (!result.isValid())
        return result;

    QStringList &args = result.arguments;
    // Doubling the -t option makes ssh request a terminal even if its own input is not one. Two
    // unanswered keep-alives at 20-second intervals end a dead connection after about 40 seconds.
    args << QStringLiteral("-tt") << QStringLiteral("-p") << QString::number(profile.port)
         << QStringLiteral("-o") << QStringLiteral("ConnectTimeout=12") << QStringLiteral("-o")
         << QStringLiteral("ServerAliveInterval=20") << QStringLiteral("-o")
         << QStringLiteral("ServerAliveCountMax=2");

    QString policy = options.knownHostsPolicy.trimmed();
    if (policy.isEmpty())
        policy = profile.knownHostsPolicy.trimmed();
    args << sshKnownHostsOptions(policy);

    if (profile.authMode.compare(QLatin1String("Private Key"), Qt::CaseInsensitive) == 0) {
        QString keyPath = options.privateKeyPath.trimmed();
        if (keyPath.isEmpty())
            keyPath = profile.privateKeyPath.trimmed();
        if (keyPath.isEmpty()) {
            // Drops the arguments gathered so far, so that a result with an error carries no
            // partial command line.
            result.arguments.clear();
            result.error = QStringLiteral("Private key path is required.");
            return result;
        }
        args << QStringLiteral("-i") << keyPath;
    }

    // As an option rather than -v, so that a ProxyJump's own ssh stays as quiet as before.
    if (!logFile.isEmpty())
        args << QStringLiteral("-o") << QStringLiteral("LogLevel=DEBUG1") << QStringLiteral("-E")
             << logFile;

    // Trimmed in the same way as in sshTargetProblem(), so the names used are exactly those that
    // were checked.
    const QString host = profile.host.trimmed();
    const QString user = profile.username.trimmed();
    // Nothing after "--" is an option, whatever the profile holds.
    args << QStringLiteral("--")
         << (user.isEmpty() ? host : QStringLiteral("%1@%2").arg(user, host));
    return result;
}

// Works on its own copy and only fills gaps: a TERM or COLORTERM that is already set keeps its
// value.
QProcessEnvironment sshEnvironment(QProcessEnvironment environment)
{
    if (!environment.contains(QStringLiteral("TERM")))
        environment.insert(QStringLiteral("TERM"), QStringLiteral("xterm-256color"));
    if (!environment.contains(QStringLiteral("COLORTERM")))
        environment.insert(QStringLiteral("COLORTERM"), QStringLiteral("truecolor"));
    return environment;
}
