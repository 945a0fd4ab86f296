/*
 * Follows a .rdp file that names no user from the command line to a connected session against a
 * local test server. Each row starts a server, writes the file, passes the parsed request to the
 * handler and answers the credential bar of the tab that opens. The server's event log shows which
 * account logged on. The connection is then dropped to see the tab return without asking again.
 * Certificate and account file are made once, while server and window are new for each row.
 */
#include "CommandLineRequest.h"
#include "CredentialBar.h"
#include "RdpTestServer.h"
#include "SessionRequestHandler.h"
#include "SessionTab.h"
#include "SessionWindow.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Used both for the server's account file and for the password field, so the two cannot drift
// apart.
const QString kPassword = QStringLiteral("Vx7-file-without-user");

} // namespace

// "kestrune FILE.rdp" for a file that names no user: the tab asks for the server's account
// beside the password, never for the local one, and logs on as the user typed.
class TestRdpFileWithoutUser : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void logsOnAsTheUserTyped_data();
    void logsOnAsTheUserTyped();

private:
    QTemporaryDir m_material;
    QString m_certificate, m_key, m_samFile;
    std::unique_ptr<RdpTestServer> m_server;
    std::unique_ptr<SessionWindow> m_window;
};

void TestRdpFileWithoutUser::initTestCase()
{
    // QSettings() takes its storage place from these two names, so they must be set before init
    // clears it.
    QCoreApplication::setOrganizationName(QStringLiteral("Tessaline"));
    QCoreApplication::setApplicationName(QStringLiteral("Kestrune"));
    QVERIFY(m_material.isValid());
    QString error;
    QVERIFY2(RdpTestServer::makeCertificate(m_material.path(), QStringLiteral("server"),
                                            &m_certificate, &m_key, &error),
             qPrintable(error));
    m_samFile = m_material.filePath(QStringLiteral("sam"));
    QVERIFY2(RdpTestServer::writeSamFile(m_samFile, QStringLiteral("ann"), kPassword, QString(),
                                         &error),
             qPrintable(error));
}

void TestRdpFileWithoutUser::init()
{
    // Each row starts without stored settings and without FreeRDP's own folder, so nothing
    // remembered from an earlier row takes part. XDG_CONFIG_HOME must point to a directory made
    // for tests, because the freerdp folder below it is deleted.
    QSettings().clear();
    QDir(QDir(qEnvironmentVariable("XDG_CONFIG_HOME")).filePath(QStringLiteral("freerdp")))
            .removeRecursively();
}

void TestRdpFileWithoutUser::cleanup()
{
    // The window goes first, so its session ends while the server is still there. Qt Test calls
    // cleanup after a failed row as well, so an early return leaves nothing running.
    m_window.reset();
    m_server.reset();
}

void TestRdpFileWithoutUser::logsOnAsTheUserTyped_data()
{
    QTest::addColumn<QString>("security");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("logon");

    // The server checks the account itself: any other user fails the exchange.
    QTest::newRow("nla") << "nla"
                         << "ann"
                         << "user=ann domain=";
    // The typed text is LAB\ann with one backslash; the part before it must reach the server as
    // the domain, the rest as the user.
    QTest::newRow("tls, with a domain") << "tls"
                                        << "LAB\\ann"
                                        << "user=ann domain=LAB";
}

void TestRdpFileWithoutUser::logsOnAsTheUserTyped()
{
    QFETCH(QString, security);
    QFETCH(QString, typed);
    QFETCH(QString, logon);

    m_server = std::make_unique<RdpTestServer>();
    QStringList arguments {QStringLiteral("--security"), security,
                           QStringLiteral("--cert"),     m_certificate,
                           QStringLiteral("--key"),      m_key};
    // Only the nla server is given accounts to check against. The tls row just looks at what the
    // log says was sent, so its domain needs no entry.
    if (security == QLatin1String("nla"))
        arguments << QStringLiteral("--sam") << m_samFile;
    QVERIFY2(m_server->start(arguments), qPrintable(m_server->errorString()));

    QTemporaryDir files;
    QVERIFY(files.isValid());
    QFile file(files.filePath(QStringLiteral("Desk.rdp")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The port is known only after the server has started, so the file cannot be written earlier.
    // It has no user name line, which is the case under test.
    file.write(QStringLiteral("screen mode id:i:1\r\nfull address:s:127.0.0.1:%1\r\n")
                       .arg(m_server->port())
                       .toUtf8());
    // Closing flushes the text to disk before the request is parsed and handled.
    file.close();

    m_window = std::make_unique<SessionWindow>();
    m_window->resize(1000, 700);
    m_window->show();
    m_window->activateWindow();
    // The focus check further down holds only in an active window.
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    SessionRequestHandler handler(m_window.get());
    // The file is given by its bare name, to be found in the directory passed as the second
    // argument.
    const CommandLineRequest request = CommandLineRequest::parse(
            {QStringLiteral("kestrune"), QStringLiteral("Desk.rdp")}, files.path());
    QVERIFY2(!request.endsAtOnce(), qPrintable(request.output()));
    QCOMPARE(handler.handle(request).exitCode, 0);
    auto *tab = qobject_cast<SessionTab *>(m_window->tabWidget()->currentWidget());
    QVERIFY(tab);
    auto *bar = tab->findChild<CredentialBar *>();
    QVERIFY(bar);
    QVERIFY2(QTest::qWaitFor([bar] { return bar->isPromptPending(); }, 15000),
             qPrintable(m_server->events().join(QLatin1Char('\n'))));
    QVERIFY(bar->userField()->isVisible());
    // Empty, not filled in with the name of the local account.
    QCOMPARE(bar->userField()->text(), QString());
    QCOMPARE(bar->promptLabel()->text(), QStringLiteral("RDP user and password for 127.0.0.1:"));
    QVERIFY(bar->userField()->hasFocus());
    // Kept for looking at by eye; whether saving worked is not checked.
    m_window->grab().save(qEnvironmentVariable("KESTRUNE_TEST_HOME", QDir::tempPath())
                          + QStringLiteral("/rdp-no-user-credentials.png"));

    // A name the rules refuse keeps the question open and says why.
    const QList<std::pair<QString, QString>> refused {
            {QString(), QStringLiteral("RDP username is required.")},
            {QStringLiteral("-oProxyCommand=id"),
             QStringLiteral("Username must not begin with \"-\".")}};
    // Both fields are filled again in each round, so nothing depends on what the bar kept after a
    // refusal. The checks follow the click directly, so the refusal must come within the click
    // itself.
    for (const auto &[user, problem] : refused) {
        bar->userField()->setText(user);
        bar->passwordField()->setText(kPassword);
        bar->connectButton()->click();
        QVERIFY(bar->isPromptPending());
        QVERIFY(bar->problemLabel()->isVisible());
        QCOMPARE(bar->problemLabel()->text(), problem);
    }

    bar->userField()->setText(typed);
    bar->passwordField()->setText(kPassword);
    bar->connectButton()->click();
    QVERIFY(!bar->isPromptPending());
    QVERIFY2(QTest::qWaitFor([tab] { return tab->state() == SessionState::Connected; }, 20000),
             qPrintable(m_server->events().join(QLatin1Char('\n'))));
    // The space after the logon text closes the domain: "domain= " matches an empty domain only,
    // not "domain=LAB".
    QVERIFY2(m_server->waitForEvent(QRegularExpression(
                     QStringLiteral("^LOGON %1 ").arg(QRegularExpression::escape(logon)))),
             qPrintable(m_server->events().join(QLatin1Char('\n'))));
    QVERIFY(m_server->waitForEvent(QRegularExpression(QStringLiteral("^FRAME "))));
    // The user belongs to this tab's session, not to a profile.
    QCOMPARE(tab->profile().username, QString());

    // Reconnecting by itself after a drop, the tab logs on as the same user without asking.
    const qsizetype before = m_server->eventCount();
    // From here on nobody touches the bar, so a new logon can only come from what the tab itself
    // remembers.
    QVERIFY(m_server->command(QStringLiteral("drop")));
    const QRegularExpression secondLogon(
            QStringLiteral("^LOGON %1 ").arg(QRegularExpression::escape(logon)));
    // Ends on either outcome, so an unwanted question does not use up the 30 seconds. mid(1) skips
    // the first logon, which is still in the log; anything left is the second.
    QVERIFY2(QTest::qWaitFor(
                     [&] {
                         return bar->isPromptPending()
                                 || !m_server->eventsMatching(secondLogon).mid(1).isEmpty();
                     },
                     30000),
             qPrintable(m_server->events().mid(before).join(QLatin1Char('\n'))));
    // Tells the two outcomes of the wait apart: only the second logon without a question passes.
    QVERIFY(!bar->isPromptPending());
    QVERIFY(QTest::qWaitFor([tab] { return tab->state() == SessionState::Connected; }, 20000));
}

QTEST_MAIN(TestRdpFileWithoutUser)
#include "tst_rdpfilewithoutuser.moc"
