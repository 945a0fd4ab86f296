/*
 * Runs an Xvfb process and learns its display number from what it writes to standard output.
 * environment() then passes that number to programs that are to appear on the screen, so it is of
 * use only after start() has returned true. stopProcess() is shared with the other benchmark code
 * that owns a QProcess.
 */
#include "XServer.h"

#include "RdpBackendProbe.h"

#include <QFile>

XServer::~XServer()
{
    stop();
}

bool XServer::start(QSize screen)
{
    // Without a number, -displayfd makes the server take the first free one and say which.
    m_process.start(QStringLiteral("Xvfb"),
                    {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                     QStringLiteral("0"),
                     QStringLiteral("%1x%2x24").arg(screen.width()).arg(screen.height()),
                     QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    if (!m_process.waitForStarted(5000))
        return false;
    QByteArray ready;
    RdpBackendProbe::waitFor(
            [&] {
                // Output may come in pieces, so it is collected until the newline; otherwise the
                // "1" of "12" could pass for the whole number.
                ready += m_process.readAllStandardOutput();
                return ready.contains('\n') || m_process.state() == QProcess::NotRunning;
            },
            10000);
    bool numbered = false;
    const int number = ready.trimmed().toInt(&numbered);
    // A timeout or an early exit without output leaves no number to parse and ends here too. With
    // "7" and a newline the display becomes ":7".
    if (!numbered || m_process.state() != QProcess::Running) {
        stopProcess(m_process);
        return false;
    }
    m_display = QStringLiteral(":%1").arg(number);
    return true;
}

void XServer::stop()
{
    stopProcess(m_process);
    m_display.clear();
}

QProcessEnvironment XServer::environment() const
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), m_display);
    // The benchmark sets this variable to "offscreen" for itself; a Qt program inheriting it would
    // not show on the X display.
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    return environment;
}

void stopProcess(QProcess &process)
{
    // Makes repeated stops harmless, such as an explicit stop() followed by the destructor.
    if (process.state() == QProcess::NotRunning)
        return;
    // Asked first, so an X server removes its socket and lock file.
    process.terminate();
    if (!process.waitForFinished(3000)) {
        process.kill();
        process.waitForFinished(5000);
    }
}
