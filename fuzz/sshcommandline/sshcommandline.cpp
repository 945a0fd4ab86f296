// The ssh command line built from a hostile profile: nothing the profile holds may come before
// "--" except the key file after "-i", and the host ssh reads from the target never begins with
// "-". For a sample of inputs, `ssh -G` (where installed) must read back the same user, host and
// port.
#include "SshCommandLine.h"

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QStandardPaths>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace {

[[noreturn]] void fail(const char *what, const QStringList &arguments)
{
    std::fprintf(stderr, "%s\n%s\n", what, qPrintable(arguments.join(QLatin1Char('\x1f'))));
    std::abort();
}

// Fields of the profile, one a line.
Profile profileFrom(const QByteArray &input, SessionConnectOptions &options)
{
    const QList<QByteArray> fields = input.split('\n');
    const auto field = [&fields](int i) {
        return i < fields.size() ? QString::fromUtf8(fields.at(i)) : QString();
    };
    Profile profile;
    profile.protocol = QStringLiteral("SSH");
    profile.host = field(0);
    profile.username = field(1);
    profile.port = field(2).toInt();
    profile.authMode = field(3).startsWith(QLatin1Char('k')) ? QStringLiteral("Private Key")
                                                             : QStringLiteral("None");
    profile.privateKeyPath = field(4);
    profile.knownHostsPolicy = field(5);
    options.privateKeyPath = field(6);
    options.knownHostsPolicy = field(7);
    return profile;
}

// What `ssh -G` reads from the arguments, as "user", "hostname" and "port" lines.
QString sshReadBack(const QString &ssh, const QStringList &arguments)
{
    std::vector<std::string> strings = {ssh.toStdString(), "-G", "-F", "/dev/null"};
    for (const QString &argument : arguments) {
        if (argument != QLatin1String("-tt"))
            strings.push_back(argument.toStdString());
    }
    std::vector<char *> argv;
    for (std::string &s : strings)
        argv.push_back(s.data());
    argv.push_back(nullptr);

    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", 0, 0);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeFds[1]);
    QByteArray output;
    char buffer[4096];
    // libFuzzer's timer signals interrupt the reads and the wait.
    while (spawned == 0) {
        const ssize_t n = read(pipeFds[0], buffer, sizeof buffer);
        if (n > 0)
            output.append(buffer, n);
        else if (n == 0 || errno != EINTR)
            break;
    }
    close(pipeFds[0]);
    while (spawned == 0 && waitpid(pid, nullptr, 0) < 0 && errno == EINTR) { }
    QStringList wanted;
    for (const QByteArray &line : output.split('\n')) {
        if (line.startsWith("user ") || line.startsWith("hostname ") || line.startsWith("port "))
            wanted << QString::fromUtf8(line);
    }
    return wanted.join(QLatin1Char('\n'));
}

bool plainName(const QString &name)
{
    for (const QChar c : name) {
        if (!(c.isLower() && c.unicode() < 128) && !c.isDigit() && c != QLatin1Char('.')
            && c != QLatin1Char('-'))
            return false;
    }
    // ssh reads an all-digit host as an IPv4 address in short form.
    return !name.isEmpty() && name.front().isLower();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    SessionConnectOptions options;
    const Profile profile = profileFrom(input, options);
    const SshCommandLine commandLine = buildSshCommandLine(profile, options);
    // OpenSSH would split a target at its last "@", and port 0 reaches no server.
    if (commandLine.isValid()
        && (profile.host.contains(QLatin1Char('@')) || profile.port < 1 || profile.port > 65535))
        fail("a host with \"@\" or a port out of range", commandLine.arguments);
    if (!commandLine.isValid()) {
        if (!commandLine.arguments.isEmpty())
            fail("arguments beside an error", commandLine.arguments);
        return 0;
    }
    const QStringList &arguments = commandLine.arguments;
    const qsizetype end = arguments.lastIndexOf(QStringLiteral("--"));
    if (end < 0 || end != arguments.size() - 2)
        fail("the target does not follow a lone \"--\"", arguments);

    static const QSet<QString> fixed = {
            QStringLiteral("-tt"),
            QStringLiteral("-p"),
            QStringLiteral("-o"),
            QStringLiteral("-i"),
            QStringLiteral("ConnectTimeout=12"),
            QStringLiteral("ServerAliveInterval=20"),
            QStringLiteral("ServerAliveCountMax=2"),
            QStringLiteral("StrictHostKeyChecking=no"),
            QStringLiteral("StrictHostKeyChecking=accept-new"),
            QStringLiteral("StrictHostKeyChecking=ask"),
            QStringLiteral("StrictHostKeyChecking=yes"),
            QStringLiteral("UserKnownHostsFile=") + sshNullDevice(),
    };
    for (qsizetype i = 0; i < end; ++i) {
        const QString &argument = arguments.at(i);
        const bool port = i > 0 && arguments.at(i - 1) == QLatin1String("-p")
                && argument == QString::number(profile.port);
        const bool keyFile = i > 0 && arguments.at(i - 1) == QLatin1String("-i");
        if (!fixed.contains(argument) && !port && !keyFile)
            fail("profile text before \"--\"", arguments);
    }

    const QString target = arguments.last();
    const QString host = target.mid(target.lastIndexOf(QLatin1Char('@')) + 1);
    if (host.startsWith(QLatin1Char('-')))
        fail("the target's host begins with \"-\"", arguments);

    // ssh is slow beside the builder: one input in 64, plain names only, and no key file, which
    // ssh would try to read.
    static const QString ssh = QStandardPaths::findExecutable(QStringLiteral("ssh"));
    const QString user = profile.username.trimmed();
    if (ssh.isEmpty() || qHash(input) % 64 != 0 || !plainName(host) || !plainName(user)
        || arguments.contains(QStringLiteral("-i")) || profile.port < 1 || profile.port > 65535)
        return 0;
    const QString expected = QStringLiteral("user %1\nhostname %2\nport %3")
                                     .arg(user, host, QString::number(profile.port));
    const QString readBack = sshReadBack(ssh, arguments);
    if (readBack != expected)
        fail(qPrintable(QStringLiteral("ssh -G read back:\n") + readBack), arguments);
    return 0;
}
