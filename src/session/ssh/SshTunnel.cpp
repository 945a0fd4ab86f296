/*
 * Runs ssh as a tunnel on a local port and reports when that port can be used. start picks the
 * port, opens the log and launches ssh; a timer then leads to one connection attempt after another
 * until the first success emits ready. m_running tells whether the end of the process matters:
 * stop clears it before the kill, and onFinished ignores an end that finds it false. After ready
 * the probing stops, and only the end of ssh is still watched.
 */
#include "SshTunnel.h"

#include "KodoTerm.h"
#include "SshCommandLine.h"
#include "SshLogFollower.h"
#include "SshLogLine.h"

#include <QHostAddress>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>

namespace {

// How often a tunnel on its way is looked at; a user answering a question takes far longer.
constexpr int probeIntervalMs = 100;

// A port nobody listens on now. ssh is told to end when it cannot take it after all.
int freeLoopbackPort()
{
    QTcpServer server;
    // Port 0 lets the system choose. The server closes when it leaves scope, which frees the port
    // for ssh; a result of 0 means none was found.
    if (!server.listen(QHostAddress::LocalHost, 0))
        return 0;
    return server.serverPort();
}

} // namespace

SshTunnel::SshTunnel(const SshRoute &route, KodoTerm *terminal)
    : m_route(route)
    , m_terminal(terminal)
    , m_log(new SshLogFollower(this))
    , m_probe(new QTcpSocket(this))
{
    setParent(terminal);
    connect(terminal, &KodoTerm::finished, this,
            [this](int exitCode, int) { onFinished(exitCode); });
    connect(m_log, &SshLogFollower::lineRead, this, &SshTunnel::onLogLine);
    m_probeTimer.setInterval(probeIntervalMs);
    m_probeTimer.setSingleShot(true);
    connect(&m_probeTimer, &QTimer::timeout, this, &SshTunnel::probe);
    connect(m_probe, &QTcpSocket::connected, this, [this] {
        // The connection only proves that the port answers, so it is dropped at once and carries
        // no data.
        m_probe->abort();
        if (!m_running || m_ready)
            return;
        m_ready = true;
        Q_EMIT eventLogged(QStringLiteral("SSH tunnel through %1 is ready on 127.0.0.1:%2.")
                                   .arg(routeText())
                                   .arg(m_port));
        Q_EMIT ready(m_port);
    });
    // A refused connection is normal while ssh is still logging in. The timer is single-shot and
    // starts again only here, so attempts do not overlap and the next one comes 100 ms after a
    // failure.
    connect(m_probe, &QTcpSocket::errorOccurred, this, [this] {
        m_probe->abort();
        if (m_running && !m_ready)
            m_probeTimer.start();
    });
}

// Destroyed with its terminal, which is then half gone already and ends its ssh by itself.
SshTunnel::~SshTunnel() = default;

QString SshTunnel::routeText() const
{
    QStringList hosts;
    for (const SshRouteHop &hop : m_route.hops)
        hosts << hop.host;
    return hosts.join(QStringLiteral(", then "));
}

void SshTunnel::start()
{
    // Ends an earlier run first, so its process and probe cannot be taken for those of the new
    // one.
    stop();
    m_ready = false;
    m_lastError.clear();
    m_port = freeLoopbackPort();
    // Started before the command line is built, which needs the log's path. A log that fails to
    // start does not stop the tunnel.
    static_cast<void>(m_log->start());
    const SshCommandLine command = buildSshTunnelCommandLine(m_route, m_port, m_log->path());
    if (!m_terminal || m_port == 0 || !command.isValid()) {
        m_log->finish();
        Q_EMIT failed(!command.isValid() ? command.error
                                         : QStringLiteral("No local port for the SSH tunnel."));
        return;
    }
    m_terminal->setProgram(QStringLiteral("ssh"));
    m_terminal->setArguments(command.arguments);
    m_terminal->setProcessEnvironment(sshEnvironment(QProcessEnvironment::systemEnvironment()));
    Q_EMIT eventLogged(QStringLiteral("Starting the SSH tunnel through %1.").arg(routeText()));
    if (!m_terminal->start(true)) {
        m_log->finish();
        Q_EMIT failed(QStringLiteral("Failed to start ssh for the tunnel."));
        return;
    }
    // Set only after a successful launch, so a failed one is reported once, by the branch above,
    // even if the terminal also signals an end.
    m_running = true;
    m_probeTimer.start();
}

void SshTunnel::stop()
{
    m_probeTimer.stop();
    m_probe->abort();
    if (!m_running)
        return;
    // Set first: the killed process's end is not news.
    m_running = false;
    m_log->finish();
    if (m_terminal)
        m_terminal->kill();
    Q_EMIT eventLogged(QStringLiteral("SSH tunnel closed."));
}

void SshTunnel::probe()
{
    if (!m_running || m_ready)
        return;
    // connectToHost needs an idle socket, so whatever is left of the last attempt is dropped
    // first.
    m_probe->abort();
    m_probe->connectToHost(QHostAddress::LocalHost, quint16(m_port));
}

void SshTunnel::onLogLine(const SshLogLine &line)
{
    // Each error replaces the one before, so the failure message names the last; text of other
    // kinds stays out of it.
    if (line.kind == SshLogLine::Kind::Error)
        m_lastError = line.text;
}

void SshTunnel::onFinished(int exitCode)
{
    if (!m_running)
        return;
    // Cleared before failed is emitted, so a slot that calls start() from it finds nothing left to
    // stop.
    m_running = false;
    m_probeTimer.stop();
    m_log->finish();
    const QString reason = m_lastError.isEmpty()
            ? QStringLiteral("The SSH tunnel through %1 ended (exit code %2).")
                      .arg(routeText())
                      .arg(exitCode)
            : QStringLiteral("The SSH tunnel through %1 ended: %2").arg(routeText(), m_lastError);
    Q_EMIT eventLogged(reason);
    Q_EMIT failed(reason);
}
