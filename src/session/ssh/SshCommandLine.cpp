#include "SshCommandLine.h"

#include "HomePath.h"
#include "ProfileSettingKeys.h"
#include "ProfileValidation.h"
#include "ShellQuoting.h"
#include "SshExtraOption.h"
#include "SshForward.h"
#include "SshJumpHosts.h"

#include <optional>
#include <utility>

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

QString sshTargetProblem(const Profile &profile)
{
    return profileProblem(profile, ProfileCheck::SshCommand);
}

namespace {

bool isPasswordMode(const QString &authMode)
{
    return authMode.compare(QLatin1String("Password"), Qt::CaseInsensitive) == 0;
}

bool isKeyMode(const QString &authMode)
{
    return authMode.compare(QLatin1String("Private Key"), Qt::CaseInsensitive) == 0;
}

// The mode says password: ssh would otherwise offer every key and agent identity first, and a
// server counting failed attempts may close before the password is asked.
QStringList passwordOnlyOptions()
{
    return {QStringLiteral("-o"),
            QStringLiteral("PreferredAuthentications=keyboard-interactive,password")};
}

// The key of key mode, or the password-only options of password mode; false, with the reason,
// when key mode has no key.
bool addAuthentication(const QString &authMode, const QString &keyPath, QStringList &args,
                       QString *error)
{
    if (isKeyMode(authMode)) {
        const QString key = keyPath.trimmed();
        if (key.isEmpty()) {
            *error = QStringLiteral("Private key path is required.");
            return false;
        }
        args << QStringLiteral("-i") << key;
    } else if (isPasswordMode(authMode)) {
        args << passwordOnlyOptions();
    }
    return true;
}

QString target(const Profile &profile)
{
    const QString host = profile.host.trimmed();
    const QString user = profile.username.trimmed();
    return user.isEmpty() ? host : QStringLiteral("%1@%2").arg(user, host);
}

// What the profile's own settings add: the forwards, agent and X11 forwarding, compression and
// the extra options, each checked again on the way, since a profile may come from anywhere.
struct ProfileExtras
{
    QStringList flags;
    QStringList forwards;
    QStringList options;
    std::optional<int> connectTimeout;
    QString error;
};

ProfileExtras profileExtras(const Profile &profile)
{
    namespace Keys = ProfileSettingKeys;
    ProfileExtras extras;
    const ProfileSettings &settings = profile.settings;
    if (settings.value(Keys::sshAgentForwarding))
        extras.flags << QStringLiteral("-A");
    if (settings.value(Keys::sshX11Forwarding))
        extras.flags << QStringLiteral("-X");
    if (settings.value(Keys::sshCompression))
        extras.flags << QStringLiteral("-C");
    const std::pair<const ProfileSettingKey<QStringList> &, SshForward::Kind> forwardKinds[] = {
            {Keys::sshLocalForwards, SshForward::Kind::Local},
            {Keys::sshRemoteForwards, SshForward::Kind::Remote},
            {Keys::sshDynamicForwards, SshForward::Kind::Dynamic},
    };
    for (const auto &[key, kind] : forwardKinds) {
        for (const QString &spec : settings.value(key)) {
            const SshForward forward = SshForward::parse(kind, spec, &extras.error);
            if (!extras.error.isEmpty()) {
                extras.error = QStringLiteral("Forward: %1.").arg(extras.error);
                return extras;
            }
            extras.forwards << forward.option() << forward.spec();
        }
    }
    for (const QString &line : settings.value(Keys::sshOptions)) {
        const SshExtraOption option = SshExtraOption::parse(line, &extras.error);
        if (!extras.error.isEmpty()) {
            extras.error = QStringLiteral("SSH option: %1.").arg(extras.error);
            return extras;
        }
        // The connect limit goes only to the ssh that connects directly; see below.
        if (option.is("ConnectTimeout"))
            extras.connectTimeout = option.value.toInt();
        else
            extras.options << QStringLiteral("-o") << option.text();
    }
    return extras;
}

QStringList keepAliveOptions()
{
    return {QStringLiteral("-o"), QStringLiteral("ServerAliveInterval=20"), QStringLiteral("-o"),
            QStringLiteral("ServerAliveCountMax=2")};
}

QString escapePercent(QString text)
{
    return text.replace(QLatin1Char('%'), QStringLiteral("%%"));
}

// The ProxyCommand that reaches whatever the ssh running it connects to through the hops up to
// and including last. ssh runs it with the user's shell and expands its "%" tokens first: every
// word is quoted, literal "%" doubled, and an inner hop's command doubled once more, since the
// ssh of each hop expands it again.
QString proxyCommand(const QList<SshRouteHop> &hops, qsizetype last, const Profile &profile,
                     const QString &sessionKey, const ProfileExtras &extras, QString *error)
{
    const SshRouteHop &hop = hops.at(last);
    if (!isSafeSshHost(hop.host) || (!hop.user.isEmpty() && !isSafeSshUser(hop.user))
        || hop.port < 0 || hop.port > 65535) {
        *error = QStringLiteral("The jump host \"%1\" cannot be handed to ssh.").arg(hop.host);
        return {};
    }
    QStringList args = extras.options;
    if (hop.port > 0)
        args << QStringLiteral("-p") << QString::number(hop.port);
    if (!hop.user.isEmpty())
        args << QStringLiteral("-l") << hop.user;
    const bool ownProfile = !hop.authMode.isEmpty();
    const QString authMode = ownProfile ? hop.authMode : profile.authMode;
    if (!addAuthentication(authMode, ownProfile ? HomePath::expand(hop.keyPath) : sessionKey, args,
                           error)) {
        *error = QStringLiteral("Jump host %1: %2").arg(hop.host, *error);
        return {};
    }
    args << sshKnownHostsOptions(ownProfile ? hop.knownHostsPolicy : profile.knownHostsPolicy);
    // The first hop alone reaches its host directly; every later one waits for the hops before
    // it, and for the user answering their questions, which no limit may count.
    if (last == 0)
        args << QStringLiteral("-o")
             << QStringLiteral("ConnectTimeout=%1")
                        .arg(extras.connectTimeout.value_or(sshConnectTimeoutSeconds));
    args << keepAliveOptions();
    QStringList words;
    for (const QString &arg : std::as_const(args))
        words << escapePercent(arg);
    if (last > 0) {
        const QString inner = proxyCommand(hops, last - 1, profile, sessionKey, extras, error);
        if (inner.isEmpty())
            return {};
        words << QStringLiteral("-o") << QStringLiteral("ProxyCommand=") + escapePercent(inner);
    }
    words << QStringLiteral("-W") << QStringLiteral("[%h]:%p") << QStringLiteral("--")
          << escapePercent(hop.host);
    return ShellQuoting::commandLine(QStringLiteral("ssh"), words);
}

} // namespace

namespace {

// What a session and a tunnel share; mode is what ssh is to do with the connection.
SshCommandLine buildCommand(const Profile &profile, const SessionConnectOptions &options,
                            const QString &logFile, const SshRoute &route, const QStringList &mode)
{
    SshCommandLine result;
    result.error = sshTargetProblem(profile);
    if (result.isValid())
        result.error = route.error;
    const ProfileExtras extras = profileExtras(profile);
    if (result.isValid())
        result.error = extras.error;
    if (!result.isValid())
        return result;

    QStringList &args = result.arguments;
    // The profile's options first: for ssh the first value given wins.
    args << mode << QStringLiteral("-p") << QString::number(profile.port) << extras.options;
    // Through jump hosts the banner comes only after every hop has logged in, host key questions
    // and passwords included; the first hop's own ssh keeps the limit instead.
    if (route.hops.isEmpty())
        args << QStringLiteral("-o")
             << QStringLiteral("ConnectTimeout=%1")
                        .arg(extras.connectTimeout.value_or(sshConnectTimeoutSeconds));
    args << keepAliveOptions();

    QString policy = options.knownHostsPolicy.trimmed();
    if (policy.isEmpty())
        policy = profile.knownHostsPolicy.trimmed();
    args << sshKnownHostsOptions(policy);

    // The shared command below keeps "~/…" for ssh to expand; here it is this user's file.
    const QString chosenKey = options.privateKeyPath.trimmed();
    const QString key = HomePath::expand(chosenKey.isEmpty() ? profile.privateKeyPath : chosenKey);
    if (!addAuthentication(profile.authMode, key, args, &result.error)) {
        args.clear();
        return result;
    }
    args << extras.flags << extras.forwards;
    if (!route.hops.isEmpty()) {
        const QString proxy = proxyCommand(route.hops, route.hops.size() - 1, profile,
                                           isKeyMode(profile.authMode) ? key.trimmed() : QString(),
                                           extras, &result.error);
        if (proxy.isEmpty()) {
            args.clear();
            return result;
        }
        args << QStringLiteral("-o") << QStringLiteral("ProxyCommand=") + proxy;
    }

    // As an option rather than -v, so that a jump host's own ssh stays as quiet as before.
    if (!logFile.isEmpty())
        args << QStringLiteral("-o") << QStringLiteral("LogLevel=DEBUG1") << QStringLiteral("-E")
             << logFile;

    // Nothing after "--" is an option, whatever the profile holds.
    args << QStringLiteral("--") << target(profile);
    return result;
}

} // namespace

SshCommandLine buildSshCommandLine(const Profile &profile, const SessionConnectOptions &options,
                                   const QString &logFile, const SshRoute &route)
{
    return buildCommand(profile, options, logFile, route, {QStringLiteral("-tt")});
}

SshCommandLine buildSshTunnelCommandLine(const SshRoute &route, int socksPort,
                                         const QString &logFile)
{
    if (route.hops.isEmpty()) {
        SshCommandLine result;
        result.error
                = route.isValid() ? QStringLiteral("No SSH host to tunnel through.") : route.error;
        return result;
    }
    // The last hop is where the tunnel ends; a typed hop leaves keys to ssh's own choice.
    const SshRouteHop &end = route.hops.constLast();
    Profile jump;
    jump.protocol = QStringLiteral("SSH");
    jump.host = end.host;
    jump.port = end.port > 0 ? end.port : 22;
    jump.username = end.user;
    jump.authMode = end.authMode.isEmpty() ? QStringLiteral("None") : end.authMode;
    jump.privateKeyPath = end.keyPath;
    jump.knownHostsPolicy = end.authMode.isEmpty() ? QStringLiteral("Ask") : end.knownHostsPolicy;
    SshRoute before = route;
    before.hops.removeLast();
    // The tunnel is ready once ssh listens, which it does only after logging in; a port it cannot
    // take ends it instead of leaving a tunnel that goes nowhere.
    return buildCommand(jump, SessionConnectOptions(), logFile, before,
                        {QStringLiteral("-N"), QStringLiteral("-D"),
                         QStringLiteral("127.0.0.1:%1").arg(socksPort), QStringLiteral("-o"),
                         QStringLiteral("ExitOnForwardFailure=yes")});
}

SshCommandLine buildSharedSshCommand(const Profile &profile, const SshRoute &route)
{
    SshCommandLine result;
    result.error = sshTargetProblem(profile);
    if (result.isValid())
        result.error = route.error;
    const ProfileExtras extras = profileExtras(profile);
    if (result.isValid())
        result.error = extras.error;
    if (!result.isValid())
        return result;

    QStringList &args = result.arguments;
    if (profile.port != 22)
        args << QStringLiteral("-p") << QString::number(profile.port);
    args << extras.options;
    if (extras.connectTimeout)
        args << QStringLiteral("-o")
             << QStringLiteral("ConnectTimeout=%1").arg(*extras.connectTimeout);
    if (profile.knownHostsPolicy.trimmed().compare(QLatin1String("Ask"), Qt::CaseInsensitive) != 0)
        args << sshKnownHostsOptions(profile.knownHostsPolicy.trimmed());
    if (!addAuthentication(profile.authMode, profile.privateKeyPath, args, &result.error)) {
        args.clear();
        return result;
    }
    args << extras.flags << extras.forwards;
    if (!route.hops.isEmpty()) {
        SshJumpHosts jumps;
        for (const SshRouteHop &hop : route.hops) {
            if (!isSafeSshHost(hop.host) || (!hop.user.isEmpty() && !isSafeSshUser(hop.user))) {
                args.clear();
                result.error = QStringLiteral("The jump host \"%1\" cannot be handed to ssh.")
                                       .arg(hop.host);
                return result;
            }
            jumps.hops << SshJumpHop {hop.user, hop.host, hop.port == 22 ? 0 : hop.port};
        }
        args << QStringLiteral("-J") << jumps.text();
    }
    args << QStringLiteral("--") << target(profile);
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
