/*
 * Lets tests open real SSH sessions against a local server: start() changes PATH for the whole
 * process, profile() describes a login to that server, and stop() puts PATH back.
 */
#include "SshSessionFixture.h"

#include "KodoTerm.h"
#include "SessionTab.h"
#include "SessionWindow.h"

#include <QTabWidget>
#include <QTest>

SshSessionFixture::~SshSessionFixture()
{
    stop();
}

bool SshSessionFixture::start(QString *error)
{
    if (!m_server.start(error))
        return false;
    m_server.trustHostKey();
    m_path = qgetenv("PATH");
    // With PATH /usr/bin and wrapper directory /tmp/w this gives /tmp/w:/usr/bin, so the wrapper
    // is found first.
    qputenv("PATH", m_server.wrapperDirectory().toLocal8Bit() + ':' + m_path);
    m_pathChanged = true;
    return true;
}

void SshSessionFixture::stop()
{
    m_server.stop();
    // False after a failed start() or an earlier stop(), so the destructor's call then leaves PATH
    // alone.
    if (m_pathChanged)
        qputenv("PATH", m_path);
    m_pathChanged = false;
}

Profile SshSessionFixture::profile(const QString &name) const
{
    Profile p;
    p.name = name;
    p.host = QStringLiteral("127.0.0.1");
    p.port = m_server.port();
    p.username = QStringLiteral("root");
    p.protocol = QStringLiteral("SSH");
    p.authMode = QStringLiteral("Private Key");
    p.privateKeyPath = m_server.userKeyPath();
    p.knownHostsPolicy = QStringLiteral("Strict");
    return p;
}

SessionTab *SshSessionFixture::openConnected(SessionWindow &window, const Profile &profile)
{
    window.openSession(profile);
    auto *tab = qobject_cast<SessionTab *>(window.tabWidget()->currentWidget());
    // Waiting this way keeps events running, so the session can progress, for at most 20 seconds.
    if (!tab || !QTest::qWaitFor([tab] { return tab->state() == SessionState::Connected; }, 20000))
        return nullptr;
    return tab;
}

void SshSessionFixture::typeLine(KodoTerm *terminal, const QString &line)
{
    terminal->typeKey(Qt::Key_unknown, Qt::NoModifier, line);
    terminal->typeKey(Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
}
