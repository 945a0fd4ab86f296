/*
 * Runs the program under test as a child process and observes it through its local socket, output
 * and exit code. The constructor creates the folders, start() launches the first instance and
 * returns once its socket accepts a connection, and takeOpenedTabs() then collects the printed
 * titles. runLater() uses the same environment, so further starts meet the first instance at the
 * same socket.
 */
#include "KestruneInstance.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLocalSocket>

KestruneInstance::KestruneInstance(const QString &program)
    : m_program(program)
{
    for (const QString &dir : {dataHome(), configHome(), runtimeDirectory()})
        QDir().mkpath(dir);
    // The XDG rules want the runtime directory open to its owner only.
    QFile::setPermissions(runtimeDirectory(),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

KestruneInstance::~KestruneInstance()
{
    // Runs before the members are destroyed, so the process is stopped while its temporary folders
    // still exist.
    stop();
}

QProcessEnvironment KestruneInstance::environment() const
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDirectory());
    environment.insert(QStringLiteral("XDG_DATA_HOME"), dataHome());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome());
    environment.insert(QStringLiteral("KESTRUNE_PRINT_OPENED_TABS"), QStringLiteral("1"));
    return environment;
}

QString KestruneInstance::socketPath() const
{
    return QDir(runtimeDirectory()).filePath(QStringLiteral("kestrune-instance"));
}

bool KestruneInstance::start(const QStringList &arguments, QString *error)
{
    m_process.setProcessEnvironment(environment());
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.setProgram(m_program);
    m_process.setArguments(arguments);
    m_process.start();
    if (!m_process.waitForStarted(10000)) {
        *error = m_process.errorString();
        return false;
    }
    const QDeadlineTimer deadline(20000);
    while (!deadline.hasExpired()) {
        // Checked in each round, so a program that ends early does not use up the 20 seconds.
        if (m_process.state() == QProcess::NotRunning) {
            *error = QStringLiteral("kestrune ended at start: %1")
                             .arg(QString::fromLocal8Bit(m_process.readAllStandardError()));
            return false;
        }
        QLocalSocket probe;
        probe.connectToServer(socketPath());
        if (probe.waitForConnected(500))
            return true;
        // Serves as a pause of 100 ms that is cut short if the process ends.
        m_process.waitForFinished(100);
    }
    *error = QStringLiteral("kestrune does not take requests");
    return false;
}

void KestruneInstance::crash()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.kill();
    m_process.waitForFinished(10000);
}

void KestruneInstance::stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    // Asks politely first; after 10 seconds without an end, crash() kills the process.
    m_process.terminate();
    if (!m_process.waitForFinished(10000))
        crash();
}

QStringList KestruneInstance::takeOpenedTabs(int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    m_pending += m_process.readAllStandardOutput();
    while (!m_pending.contains('\n') && !deadline.hasExpired()
           && m_process.state() == QProcess::Running) {
        m_process.waitForReadyRead(int(deadline.remainingTime()));
        m_pending += m_process.readAllStandardOutput();
    }
    // Only complete lines are handed out. From "One\nTwo\nThr" the last newline is at 7, so "One"
    // and "Two" are returned and "Thr" stays in m_pending for the next call.
    const qsizetype end = m_pending.lastIndexOf('\n');
    if (end < 0)
        return {};
    const QString lines = QString::fromUtf8(m_pending.left(end));
    m_pending.remove(0, end + 1);
    return lines.split(QLatin1Char('\n'));
}

KestruneInstance::Run KestruneInstance::runLater(const QStringList &arguments, int timeoutMs) const
{
    return run(m_program, arguments, environment(), timeoutMs);
}

KestruneInstance::Run KestruneInstance::run(const QString &program, const QStringList &arguments,
                                            const QProcessEnvironment &environment, int timeoutMs)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    Run result;
    result.finished = process.waitForFinished(timeoutMs);
    if (!result.finished) {
        process.kill();
        process.waitForFinished(5000);
    }
    // The exit code means nothing after a crash or a kill, including the one on timeout, so -1
    // stands in for it.
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.standardOutput = QString::fromLocal8Bit(process.readAllStandardOutput());
    result.standardError = QString::fromLocal8Bit(process.readAllStandardError());
    return result;
}
