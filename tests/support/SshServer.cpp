/*
 * Runs an sshd on the loopback address with keys of its own, together with an ssh wrapper for the
 * client side. start() writes keys and configuration, then tries ports until the kernel's tables
 * show that its own child is listening. The known-hosts file, rewritten by trustHostKey() and
 * forgetHostKeys(), decides whether the client recognises the server. The wrapper leaves one file
 * per call, from which invocations() and invocationPids() tell how ssh was run.
 */
#include "SshServer.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QSet>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

SshServer::SshServer() = default;

SshServer::~SshServer()
{
    stop();
}

static sockaddr_in loopback(int port)
{
    sockaddr_in address {};
    address.sin_family = AF_INET;
    // Port and address are stored in network byte order, hence the conversions.
    address.sin_port = htons(quint16(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// The support library has no network module: plain sockets are enough for two probes.
int SshServer::freePort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return 0;
    // Binding to port 0 lets the kernel choose a free port, and getsockname() tells which. The
    // port is released again on return, so a caller must be ready to lose it to another process; 0
    // means that none was found.
    sockaddr_in address = loopback(0);
    socklen_t length = sizeof address;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0
        && ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    ::close(fd);
    return port;
}

// The socket inodes of TCP listeners on 127.0.0.1:port, from the kernel's table.
static QSet<QByteArray> listenerInodes(int port)
{
    QFile table(QStringLiteral("/proc/net/tcp"));
    QSet<QByteArray> inodes;
    if (!table.open(QIODevice::ReadOnly))
        return inodes;
    // The kernel prints the address as one hexadecimal word, which on a little-endian machine
    // reverses the bytes of 127.0.0.1. The port has four digits: 2222 becomes "08AE".
    const QByteArray local
            = "0100007F:" + QByteArray::number(port, 16).toUpper().rightJustified(4, '0');
    // /proc files tell no size: read them whole, then line by line.
    const QList<QByteArray> lines = table.readAll().split('\n');
    for (const QByteArray &line : lines) {
        // The columns are padded with spaces; simplified() reduces them to single ones, so that
        // the field numbers hold. The heading line drops out because its second field is no
        // address.
        const QList<QByteArray> fields = line.simplified().split(' ');
        // sl local_address rem_address st ... inode: state 0A is LISTEN.
        if (fields.size() > 9 && fields.at(1) == local && fields.at(3) == "0A")
            inodes.insert(fields.at(9));
    }
    return inodes;
}

// Whether that listener is this very process's own, not one that another process has put
// on the same port.
static bool listensOn(qint64 pid, int port)
{
    const QSet<QByteArray> inodes = listenerInodes(port);
    if (inodes.isEmpty())
        return false;
    const QString fdDirectory = QStringLiteral("/proc/%1/fd").arg(pid);
    // The descriptor links of sockets point to no real file, and QDir lists such links only with
    // the System filter.
    for (const QString &fd : QDir(fdDirectory).entryList(QDir::System | QDir::NoDotAndDotDot)) {
        char link[64];
        // readlink() adds no terminating zero and returns -1 on failure, so the length is passed
        // on explicitly, with 0 for a failed call.
        const ssize_t length = ::readlink(QFile::encodeName(fdDirectory + QLatin1Char('/') + fd),
                                          link, sizeof link);
        const QByteArray target(link, length > 0 ? qsizetype(length) : 0);
        // "socket:[12345]" loses its first 8 characters and the closing bracket, which leaves the
        // inode 12345.
        if (target.startsWith("socket:[") && inodes.contains(target.mid(8).chopped(1)))
            return true;
    }
    return false;
}

bool SshServer::run(const QString &program, const QStringList &arguments, QString *error)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(30000) || process.exitCode() != 0) {
        *error = QStringLiteral("%1 failed: %2")
                         .arg(program, QString::fromLocal8Bit(process.readAllStandardError()));
        return false;
    }
    return true;
}

static bool writeFile(const QString &path, const QByteArray &content,
                      QFile::Permissions permissions)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    file.write(content);
    file.close();
    return file.setPermissions(permissions);
}

bool SshServer::start(QString *error)
{
    if (!m_dir.isValid()) {
        *error = QStringLiteral("no temporary directory");
        return false;
    }
    const QString dir = m_dir.path();
    // The first key identifies the server, the second one logs the user in; ssh-keygen puts the
    // public half of each beside it with the ending .pub.
    for (const char *key : {"hostkey", "userkey"}) {
        if (!run(QStringLiteral("ssh-keygen"),
                 {QStringLiteral("-q"), QStringLiteral("-t"), QStringLiteral("ed25519"),
                  QStringLiteral("-N"), QString(), QStringLiteral("-f"),
                  m_dir.filePath(QLatin1String(key))},
                 error))
            return false;
    }
    // QFile::copy() does not overwrite, so a file from an earlier start has to go first.
    QFile::remove(m_dir.filePath(QStringLiteral("authorized_keys")));
    if (!QFile::copy(m_dir.filePath(QStringLiteral("userkey.pub")),
                     m_dir.filePath(QStringLiteral("authorized_keys")))) {
        *error = QStringLiteral("cannot write authorized_keys");
        return false;
    }
    QFile::setPermissions(m_dir.filePath(QStringLiteral("authorized_keys")),
                          QFile::ReadOwner | QFile::WriteOwner);
    // Each start begins with a server that the client does not know yet.
    forgetHostKeys();

    // The client settings replace the user's own: known hosts come from the test's file alone, and
    // IdentitiesOnly keeps further keys of a running agent from being offered.
    const QByteArray config = QStringLiteral("Host *\n"
                                             "    UserKnownHostsFile %1\n"
                                             "    GlobalKnownHostsFile /dev/null\n"
                                             "    IdentitiesOnly yes\n"
                                             "    LogLevel ERROR\n")
                                      .arg(knownHostsPath())
                                      .toLocal8Bit();
    QDir().mkpath(wrapperDirectory());
    // Each argument goes on a line of its own into a file named after the time in nanoseconds and
    // the shell's process id. exec keeps that id, so it is also the id of the ssh that follows.
    const QByteArray wrapper
            = QStringLiteral("#!/bin/sh\n"
                             "printf '%s\\n' \"$@\" > \"%1/invocation-$(date +%s%N)-$$\"\n"
                             "exec /usr/bin/ssh -F \"%1/ssh_config\" \"$@\"\n")
                      .arg(dir)
                      .toLocal8Bit();
    const auto rw = QFile::ReadOwner | QFile::WriteOwner;
    // The server's configuration stays empty because its settings are passed as arguments; naming
    // the file with -f keeps sshd from reading the system's one.
    if (!writeFile(m_dir.filePath(QStringLiteral("ssh_config")), config, rw)
        || !writeFile(m_dir.filePath(QStringLiteral("sshd_config")), QByteArray(), rw)
        || !writeFile(wrapperDirectory() + QStringLiteral("/ssh"), wrapper, rw | QFile::ExeOwner)) {
        *error = QStringLiteral("cannot write the client files");
        return false;
    }

    // Debian's sshd expects its privilege separation directory here when it runs as root.
    QDir().mkpath(QStringLiteral("/run/sshd"));
    // A port found free may be taken by another process before sshd binds it; sshd then says
    // so in its log and ends, and another port is tried.
    for (int attempt = 1; attempt <= 5; ++attempt) {
        m_port = freePort();
        const StartOutcome outcome = startOnPort(error);
        if (outcome == StartOutcome::Started)
            return true;
        // A taken port is the one outcome that leads to another round.
        if (outcome == StartOutcome::Failed)
            break;
    }
    stop();
    return false;
}

static QStringList optionArguments(const QStringList &options)
{
    // Turns each option into a pair, so "UsePAM=no" becomes "-o" and "UsePAM=no".
    QStringList arguments;
    for (const QString &option : options)
        arguments << QStringLiteral("-o") << option;
    return arguments;
}

QString SshServer::log() const
{
    QFile file(m_dir.filePath(QStringLiteral("sshd.log")));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

SshServer::StartOutcome SshServer::startOnPort(QString *error)
{
    const QString logPath = m_dir.filePath(QStringLiteral("sshd.log"));
    // Emptied for each attempt, since the check for a taken port below must not find the message
    // of the one before.
    m_sshd.setStandardErrorFile(logPath, QIODevice::Truncate);
    // -D keeps sshd in the foreground, so that the process id of m_sshd is the listener's, and -e
    // sends its log to the file set above. The caller's options come last: sshd keeps the first
    // value of a keyword such as UsePAM, so they cannot change that one.
    m_sshd.start(
            QStringLiteral("/usr/sbin/sshd"),
            QStringList {
                    QStringLiteral("-D"), QStringLiteral("-e"), QStringLiteral("-f"),
                    m_dir.filePath(QStringLiteral("sshd_config")), QStringLiteral("-p"),
                    QString::number(m_port), QStringLiteral("-o"),
                    QStringLiteral("ListenAddress=127.0.0.1"), QStringLiteral("-h"),
                    m_dir.filePath(QStringLiteral("hostkey")), QStringLiteral("-o"),
                    QStringLiteral("AuthorizedKeysFile=%1")
                            .arg(m_dir.filePath(QStringLiteral("authorized_keys"))),
                    QStringLiteral("-o"), QStringLiteral("StrictModes=no"), QStringLiteral("-o"),
                    QStringLiteral("UsePAM=no"), QStringLiteral("-o"),
                    QStringLiteral("PidFile=%1").arg(m_dir.filePath(QStringLiteral("sshd.pid"))),
                    QStringLiteral("-o"), QStringLiteral("PermitRootLogin=prohibit-password"),
                    // The account's own shell start-up files (which may wait on locks of their
                    // own) stay out of the tests' sessions.
                    QStringLiteral("-o"),
                    QStringLiteral("SetEnv=HOME=%1").arg(m_dir.filePath(QStringLiteral("home")))}
                    + optionArguments(m_serverOptions));
    if (!m_sshd.waitForStarted(5000)) {
        *error = QStringLiteral("sshd did not start: %1").arg(m_sshd.errorString());
        return StartOutcome::Failed;
    }
    // Waiting on the process itself sees at once when sshd gives up on its port.
    const QDeadlineTimer deadline(10000);
    bool ended = false;
    while (!deadline.hasExpired() && !ended) {
        // A test connection would also succeed against a stranger's listener on this port; looking
        // for the socket among the child's own descriptors does not.
        if (listensOn(m_sshd.processId(), m_port))
            return StartOutcome::Started;
        // The wait serves as the pause between two looks and also lets QProcess notice the end.
        // The state is tested first because waitForFinished() returns false for a process that has
        // already ended.
        ended = m_sshd.state() == QProcess::NotRunning || m_sshd.waitForFinished(20);
    }
    // After a timeout sshd may still be running. The variable ended keeps what was true before
    // this call, and the result below depends on it.
    stop();
    QFile logFile(logPath);
    const QByteArray log
            = logFile.open(QIODevice::ReadOnly) ? logFile.readAll().trimmed() : QByteArray();
    *error = QStringLiteral("sshd is not listening on port %1%2: %3")
                     .arg(m_port)
                     .arg(ended ? QStringLiteral(" and ended") : QString(),
                          QString::fromLocal8Bit(log.right(2000)));
    return ended && log.contains("Address already in use") ? StartOutcome::PortTaken
                                                           : StartOutcome::Failed;
}

void SshServer::stop()
{
    if (m_sshd.state() == QProcess::NotRunning)
        return;
    // sshd gets 5 seconds to end by itself before it is killed.
    m_sshd.terminate();
    if (!m_sshd.waitForFinished(5000)) {
        m_sshd.kill();
        m_sshd.waitForFinished(5000);
    }
}

void SshServer::trustHostKey()
{
    QFile pub(m_dir.filePath(QStringLiteral("hostkey.pub")));
    pub.open(QIODevice::ReadOnly);
    const QByteArray key = pub.readAll().trimmed().split(' ').mid(0, 2).join(' ');
    writeFile(knownHostsPath(), "[127.0.0.1]:" + QByteArray::number(m_port) + ' ' + key + '\n',
              QFile::ReadOwner | QFile::WriteOwner);
}

void SshServer::forgetHostKeys()
{
    writeFile(knownHostsPath(), QByteArray(), QFile::ReadOwner | QFile::WriteOwner);
}

static QStringList invocationFiles(const QString &dir)
{
    // The names sort by their time stamps, which have the same number of digits, so the order by
    // name is the order of the calls.
    return QDir(dir).entryList({QStringLiteral("invocation-*")}, QDir::Files, QDir::Name);
}

QList<QStringList> SshServer::invocations() const
{
    QList<QStringList> result;
    for (const QString &name : invocationFiles(m_dir.path())) {
        QFile file(m_dir.filePath(name));
        file.open(QIODevice::ReadOnly);
        QStringList args = QString::fromLocal8Bit(file.readAll()).split(QLatin1Char('\n'));
        // The wrapper ends each argument with a newline: "-p\n22\n" splits into "-p", "22" and an
        // empty string, which is removed here.
        if (!args.isEmpty() && args.constLast().isEmpty())
            args.removeLast();
        result << args;
    }
    return result;
}

QList<qint64> SshServer::invocationPids() const
{
    QList<qint64> pids;
    // In "invocation-1700000000000000000-4242" section 2 is the process id 4242. The ids come in
    // the same order as the entries of invocations().
    for (const QString &name : invocationFiles(m_dir.path()))
        pids << name.section(QLatin1Char('-'), 2).toLongLong();
    return pids;
}
