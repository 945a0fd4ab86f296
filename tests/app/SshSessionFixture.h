#pragma once

#include "Profile.h"
#include "SshServer.h"

#include <QByteArray>
#include <QString>

class KodoTerm;
class SessionTab;
class SessionWindow;

// A real sshd with its host key trusted and its ssh wrapper first on the search path, for tests
// that open SSH sessions the way the window does. The search path is given back at stop().
class SshSessionFixture
{
public:
    ~SshSessionFixture();

    [[nodiscard]] bool start(QString *error);
    void stop();
    SshServer &server() { return m_server; }

    // A key login as root on the server.
    Profile profile(const QString &name) const;
    // Opens the profile in the window and waits until it is connected; null when it is not.
    static SessionTab *openConnected(SessionWindow &window, const Profile &profile);
    // Types a line as the user would and presses Enter.
    static void typeLine(KodoTerm *terminal, const QString &line);

private:
    SshServer m_server;
    QByteArray m_path;
    bool m_pathChanged = false;
};
