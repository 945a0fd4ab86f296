/*
 * Brings up a private X screen, starts the shadow server on it and waits until its port accepts
 * connections. The server and the clock both take their environment from m_screen, so start() has
 * to succeed before startClock(), and the screen is the last to be stopped. A failed start()
 * leaves the screen running until stop() or the destructor ends it.
 */
#include "ShadowServer.h"

#include "ProcessFigures.h"
#include "RdpBackendProbe.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <cstdio>

QString clockProgram()
{
    // Looked up beside the running benchmark's own executable, so the search path plays no part.
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("bench_rdp_clock"));
}

bool ShadowServer::start(const QString &home, const QStringList &options)
{
    QDir().mkpath(home);
    if (!m_screen.start(kScreen)) {
        std::fprintf(stderr, "no X display for the shadow server\n");
        return false;
    }
    QProcessEnvironment environment = m_screen.environment();
    // The server gets the given directory as its home, which also holds its log, and so keeps
    // apart from the user's own settings.
    environment.insert(QStringLiteral("HOME"), home);
    m_server.setProcessEnvironment(environment);
    m_server.setProcessChannelMode(QProcess::MergedChannels);
    m_server.setStandardOutputFile(QDir(home).filePath(QStringLiteral("shadow.log")));
    // The free port may be taken by another process before the server binds it; then the
    // server ends at once and another port is tried.
    for (int attempt = 0; attempt < 3; ++attempt) {
        m_port = ProcessFigures::freeLoopbackPort();
        m_server.start(QStringLiteral("freerdp-shadow-cli3"),
                       QStringList {QStringLiteral("/port:%1").arg(m_port),
                                    QStringLiteral("/bind-address:127.0.0.1"),
                                    QStringLiteral("-auth"), QStringLiteral("/sec:tls")}
                               + options);
        // The wait ends either when the port accepts or when the process has exited, so the state
        // is checked once more to tell the two apart.
        if (m_server.waitForStarted(5000)
            && RdpBackendProbe::waitFor(
                    [this] {
                        return ProcessFigures::accepting(m_port)
                                || m_server.state() == QProcess::NotRunning;
                    },
                    20000)
            && m_server.state() == QProcess::Running)
            return true;
        stopProcess(m_server);
    }
    QFile log(QDir(home).filePath(QStringLiteral("shadow.log")));
    std::fprintf(stderr, "freerdp-shadow-cli3 is not listening: %s\n",
                 log.open(QIODevice::ReadOnly) ? log.readAll().right(2000).constData() : "");
    return false;
}

bool ShadowServer::startClock()
{
    // The display name comes from the running screen. True means only that the process started,
    // not that the clock has been painted.
    m_clock.setProcessEnvironment(m_screen.environment());
    m_clock.setStandardOutputFile(QProcess::nullDevice());
    m_clock.setStandardErrorFile(QProcess::nullDevice());
    m_clock.start(clockProgram(), {});
    return m_clock.waitForStarted(5000);
}

void ShadowServer::stopClock()
{
    stopProcess(m_clock);
}

void ShadowServer::stop()
{
    // Clients of the screen go before the screen itself, so neither loses its display while still
    // running.
    stopClock();
    stopProcess(m_server);
    m_screen.stop();
}
