#include "ForgingSshServer.h"
#include "KodoTerm.h"
#include "ProfilesTestSupport.h"
#include "ProfilesWindow.h"
#include "SessionTab.h"
#include "SessionWindow.h"

#include <QSettings>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>

using namespace ProfilesTestSupport;

// A server without the host key gets no further than the version exchange, whatever it writes
// into the real `ssh`'s log. Here it writes the lines of a successful connect into the reason
// of a disconnect, which ssh logs with its line breaks.
class TestSshStateForgery : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void disconnectReasonCannotConnect();
};

void TestSshStateForgery::initTestCase()
{
    setIdentity();
    QSettings().clear();
    removeDatabase();
}

void TestSshStateForgery::disconnectReasonCannotConnect()
{
    ForgingSshServer forger;
    QVERIFY(forger.start());
    forger.setReason(
            QByteArrayLiteral("Bye\nAuthenticated to 127.0.0.1 ([127.0.0.1]:")
            + QByteArray::number(forger.serverPort())
            + QByteArrayLiteral(") using \"publickey\".\nWarning: chosen by the server\r\n"));

    Profile profile
            = makeProfile(QStringLiteral("forged"), QStringLiteral("127.0.0.1"),
                          QStringLiteral("SSH"), QString(), QString(), QStringLiteral("root"));
    profile.port = forger.serverPort();
    profile.authMode = QStringLiteral("Password");
    profile.knownHostsPolicy = QStringLiteral("Ignore");
    profile = seed({profile}).value(profile.name);
    QVERIFY(profile.id >= 0);

    SessionWindow window;
    window.resize(900, 600);
    window.show();
    window.openSession(profile);
    auto *tab = qobject_cast<SessionTab *>(window.tabWidget()->currentWidget());
    QVERIFY(tab);
    QSignalSpy states(tab, &SessionTab::tabStateChanged);
    QTRY_COMPARE_WITH_TIMEOUT(tab->state(), SessionState::Failed, 20000);
    QCOMPARE(forger.connections(), 1);
    for (const QList<QVariant> &state : std::as_const(states))
        QVERIFY(state.first().value<SessionState>() != SessionState::Connected);
    QVERIFY(window.profilesTab()->recentProfiles().isEmpty());

    // The server's lines show as part of its reason, never as lines of ssh's own.
    const QString screen = tab->findChild<KodoTerm *>()->screenText();
    QVERIFY2(screen.contains(QLatin1String("    Warning: chosen by the server")),
             qPrintable(screen));
    for (const QString &line : screen.split(QLatin1Char('\n'))) {
        QVERIFY2(!line.startsWith(QLatin1String("Warning:"))
                         && !line.startsWith(QLatin1String("Authenticated")),
                 qPrintable(screen));
    }
    QVERIFY2(tab->lastError().contains(QLatin1String("Received disconnect")),
             qPrintable(tab->lastError()));
}

QTEST_MAIN(TestSshStateForgery)
#include "tst_sshstateforgery.moc"
