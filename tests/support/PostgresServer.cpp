/*
 * Runs a throwaway PostgreSQL cluster through the installed command-line tools. The first start()
 * creates the cluster with initdb and picks a port; pg_ctl then launches the server, whose process
 * id is read from its pid file. That id is the running state on which stop() and isRunning() rely.
 * execute() connects with psql, and requirePassword() builds on it, so both need a started server.
 */
#include "PostgresServer.h"

#include "SshServer.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

#include <signal.h>
#include <unistd.h>

namespace {

// Debian installs each server version's tools under its own number; the newest one present
// runs the tests.
QString toolDirectory()
{
    // Looked up once per process. Versions are compared as numbers, so 16 beats 9, where a
    // comparison of names would not; a name that is no integer, such as "9.6", is skipped.
    static const QString directory = [] {
        const QDir versions(QStringLiteral("/usr/lib/postgresql"));
        int newest = 0;
        for (const QString &name : versions.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            bool number = false;
            const int version = name.toInt(&number);
            if (number && version > newest
                && QFileInfo(versions.filePath(name + QStringLiteral("/bin/postgres")))
                           .isExecutable())
                newest = version;
        }
        return newest > 0 ? versions.filePath(QString::number(newest) + QStringLiteral("/bin"))
                          : QString();
    }();
    return directory;
}

// The server refuses to run as root; then its tools run as the postgres user.
bool runsAsRoot()
{
    return ::geteuid() == 0;
}

bool processAlive(qint64 pid)
{
    // Signal 0 delivers nothing and just tests whether the process can be signalled. The pid check
    // matters because kill() takes 0 and negative values as process groups.
    return pid > 0 && ::kill(pid_t(pid), 0) == 0;
}

} // namespace

PostgresServer::PostgresServer() = default;

PostgresServer::~PostgresServer()
{
    stop();
}

bool PostgresServer::runTool(const QString &tool, const QStringList &arguments, QString *error)
{
    QString program = toolDirectory() + QLatin1Char('/') + tool;
    QStringList fullArguments = arguments;
    if (runsAsRoot()) {
        // The "--" ends runuser's own options, so that those of the tool, such as -D, reach the
        // tool.
        fullArguments = QStringList {QStringLiteral("-u"), QStringLiteral("postgres"),
                                     QStringLiteral("--"), program}
                + arguments;
        program = QStringLiteral("runuser");
    }
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, fullArguments);
    // A program that cannot be started also ends up here, as waitForFinished() then returns false.
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != 0) {
        *error = QStringLiteral("%1 failed: %2")
                         .arg(tool, QString::fromLocal8Bit(process.readAll()));
        process.kill();
        process.waitForFinished(5000);
        return false;
    }
    return true;
}

PostgresServer::StartOutcome PostgresServer::startOnPort(QString *error)
{
    // Giving up fsync costs durability after a crash, which a temporary cluster does not need. The
    // -k option puts the Unix socket into the temporary directory.
    const QString options = QStringLiteral("-c listen_addresses=127.0.0.1 -p %1 -k %2 "
                                           "-c fsync=off -c synchronous_commit=off")
                                    .arg(m_port)
                                    .arg(m_dir.path());
    QFile log(m_dir.filePath(QStringLiteral("log")));
    // pg_ctl appends to an existing log. Remembering its size keeps an "Address already in use"
    // from an earlier attempt from being taken for this one's; a log that does not exist yet
    // counts as 0.
    const qint64 logStart = log.size();
    if (runTool(QStringLiteral("pg_ctl"),
                {QStringLiteral("-D"), dataDirectory(), QStringLiteral("-o"), options,
                 QStringLiteral("-l"), log.fileName(), QStringLiteral("-w"), QStringLiteral("-t"),
                 QStringLiteral("60"), QStringLiteral("start")},
                error))
        return StartOutcome::Started;
    QByteArray told;
    if (log.open(QIODevice::ReadOnly) && log.seek(logStart))
        told = log.readAll();
    // runTool() has already put pg_ctl's own output into error; the end of the server log is added
    // to it.
    error->append(QString::fromLocal8Bit(told.right(2000)));
    return told.contains("Address already in use") ? StartOutcome::PortTaken : StartOutcome::Failed;
}

bool PostgresServer::start(QString *error)
{
    if (isRunning())
        return true;
    if (!m_dir.isValid()) {
        *error = QStringLiteral("no temporary directory");
        return false;
    }
    if (toolDirectory().isEmpty()) {
        *error = QStringLiteral("no PostgreSQL server under /usr/lib/postgresql/*/bin");
        return false;
    }
    if (!m_initialized) {
        // The temporary directory belongs to root and is closed to others, so the postgres user
        // could not create the cluster in it before this change of owner.
        if (runsAsRoot()) {
            QProcess chown;
            chown.start(QStringLiteral("chown"),
                        {QStringLiteral("postgres:postgres"), m_dir.path()});
            if (!chown.waitForFinished(10000) || chown.exitCode() != 0) {
                *error = QStringLiteral("cannot give %1 to the postgres user").arg(m_dir.path());
                return false;
            }
        }
        // The trust method makes initdb write access lines that ask for no password;
        // requirePassword() later puts stricter ones before them.
        if (!runTool(QStringLiteral("initdb"),
                     {QStringLiteral("-D"), dataDirectory(), QStringLiteral("-A"),
                      QStringLiteral("trust"), QStringLiteral("-U"), superUser(),
                      QStringLiteral("-E"), QStringLiteral("UTF8"), QStringLiteral("--locale=C"),
                      QStringLiteral("--no-sync")},
                     error))
            return false;
        m_port = SshServer::freePort();
        // Set after initdb has succeeded, so later starts skip the creation and keep both data and
        // port.
        m_initialized = true;
    }
    // The port was free when it was picked, but another process may take it before the server
    // binds it: then the first start tries another one. Later starts keep the port that clients
    // already know.
    const int attempts = m_started ? 1 : 5;
    for (int attempt = 1;; ++attempt) {
        const StartOutcome outcome = startOnPort(error);
        if (outcome == StartOutcome::Started)
            break;
        // On a first start, attempts 1 to 4 may move on to a new port and the fifth failure is
        // final. A failure other than a taken port ends the loop at once, as a new port would not
        // cure it.
        if (outcome == StartOutcome::PortTaken && attempt < attempts) {
            m_port = SshServer::freePort();
            continue;
        }
        return false;
    }
    m_started = true;
    // pg_ctl exits once the server is up, so its process id is of no use; the server's own is on
    // the first line of this file.
    QFile pidFile(dataDirectory() + QStringLiteral("/postmaster.pid"));
    if (!pidFile.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("the server started but left no postmaster.pid");
        return false;
    }
    m_pid = pidFile.readLine().trimmed().toLongLong();
    if (!processAlive(m_pid)) {
        *error = QStringLiteral("the server is not running after its start");
        m_pid = 0;
        return false;
    }
    return true;
}

void PostgresServer::stop()
{
    if (m_pid <= 0)
        return;
    // SIGINT is the postmaster's fast shutdown; SIGQUIT and SIGKILL only if it hangs.
    const int stopSignals[] = {SIGINT, SIGQUIT, SIGKILL};
    // Each signal gets up to 10 seconds, so a hanging server can hold this up for about 30. The
    // server is not a QProcess of ours, which is why its end is polled for by pid.
    for (const int signal : stopSignals) {
        ::kill(pid_t(m_pid), signal);
        QDeadlineTimer deadline(10000);
        while (processAlive(m_pid) && !deadline.hasExpired())
            QThread::msleep(20);
        if (!processAlive(m_pid))
            break;
    }
    m_pid = 0;
}

bool PostgresServer::execute(const QString &sql, QString *error, const QString &database,
                             QString *output)
{
    QProcess psql;
    // Unlike the server tools, psql runs as the current user even under root, since it connects
    // over TCP and needs no access to the cluster's files. -X keeps a personal psqlrc from
    // changing the output, and -q, -A and -t leave bare rows.
    psql.start(toolDirectory() + QStringLiteral("/psql"),
               {QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-A"),
                QStringLiteral("-t"), QStringLiteral("-v"), QStringLiteral("ON_ERROR_STOP=1"),
                QStringLiteral("-h"), host(), QStringLiteral("-p"), QString::number(m_port),
                QStringLiteral("-U"), superUser(), QStringLiteral("-d"), database,
                QStringLiteral("-c"), sql});
    if (!psql.waitForFinished(60000) || psql.exitStatus() != QProcess::NormalExit
        || psql.exitCode() != 0) {
        *error = QString::fromLocal8Bit(psql.readAllStandardError()).trimmed();
        psql.kill();
        psql.waitForFinished(5000);
        return false;
    }
    // Written on success alone; after a failure the caller's string is as it was.
    if (output)
        *output = QString::fromLocal8Bit(psql.readAllStandardOutput());
    return true;
}

bool PostgresServer::requirePassword(const QString &role, const QString &password, QString *error)
{
    QString literal = password;
    // A quote inside an SQL literal is doubled: it's becomes it''s.
    literal.replace(QLatin1Char('\''), QStringLiteral("''"));
    if (!execute(QStringLiteral("CREATE ROLE \"%1\" LOGIN PASSWORD '%2'").arg(role, literal),
                 error))
        return false;
    // The first matching line wins, so the role's line goes before initdb's trust lines.
    QFile hba(dataDirectory() + QStringLiteral("/pg_hba.conf"));
    if (!hba.open(QIODevice::ReadOnly)) {
        *error = hba.errorString();
        return false;
    }
    // The old lines must be in memory before the file is reopened, because opening it for writing
    // empties it. Rewriting in place also keeps its owner, which matters when root edits a file of
    // the postgres user.
    const QByteArray rest = hba.readAll();
    hba.close();
    if (!hba.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        *error = hba.errorString();
        return false;
    }
    hba.write(QStringLiteral("host all %1 127.0.0.1/32 scram-sha-256\n").arg(role).toUtf8() + rest);
    hba.close();
    // A running server does not read pg_hba.conf again by itself; without the reload the role
    // would still get in without a password.
    return execute(QStringLiteral("SELECT pg_reload_conf()"), error);
}
