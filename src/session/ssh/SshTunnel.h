#pragma once

#include "Profile.h"
#include "SshRoute.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

class KodoTerm;
class QTcpSocket;
class SshLogFollower;
struct SshLogLine;

// The SSH step of a connection of another protocol: ssh runs in a terminal the tab shows, where
// each hop asks its questions (host keys, passphrases, passwords) as in an SSH session, and
// offers a SOCKS tunnel on 127.0.0.1. Ready once the tunnel takes connections, which ssh allows
// only after logging in; the other protocol then connects through it to its real target, so
// that the target's name (and its certificate's) stays what the profile says. Lives on the GUI
// thread, as the terminal does.
class SshTunnel : public QObject
{
    Q_OBJECT

public:
    // The tunnel is a child of the terminal and ends with it; stop() ends it before.
    SshTunnel(const SshRoute &route, KodoTerm *terminal);
    ~SshTunnel() override;

    void start();
    void stop();
    bool isRunning() const { return m_running; }
    // The SOCKS port on 127.0.0.1; 0 before start().
    int port() const { return m_port; }
    // "host" or "host, then host" for messages.
    QString routeText() const;

Q_SIGNALS:
    void ready(int port);
    // ssh ended before the tunnel was ready, or the ready tunnel went down.
    void failed(const QString &reason);
    void eventLogged(const QString &message);

private:
    void probe();
    void onFinished(int exitCode);
    void onLogLine(const SshLogLine &line);

    SshRoute m_route;
    QPointer<KodoTerm> m_terminal;
    SshLogFollower *m_log = nullptr;
    QTcpSocket *m_probe = nullptr;
    QTimer m_probeTimer;
    int m_port = 0;
    bool m_running = false;
    bool m_ready = false;
    QString m_lastError;
};
