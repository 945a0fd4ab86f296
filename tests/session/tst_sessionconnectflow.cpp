/*
 * Drives a session tab from its first connection attempt through the checks and questions that
 * come before the backend is asked to connect: profile validation, private key and RDP password.
 * Creating the tab is enough to start an attempt, so the tests arm a ModalAnswerer before the tab
 * exists if a box or file dialog is due. The outcome is then read from the tab's state, banner,
 * credential bar and event log, and from the requests a RecordingBackend noted. Tests that pass no
 * recording factory stop at the key step or use a port where the attempt ends at once.
 */
#include "CredentialBar.h"
#include "ModalAnswerer.h"
#include "SessionBanner.h"
#include "SessionTabTestUtil.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

class TestSessionConnectFlow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void validationRefuses_data();
    void validationRefuses();
    void validationPasses_data();
    void validationPasses();
    void privateKeyStepStopsWithoutKey_data();
    void privateKeyStepStopsWithoutKey();
    void missingKeyFailsOnBanner_data();
    void missingKeyFailsOnBanner();
    void rdpPasswordPromptText_data();
    void rdpPasswordPromptText();
    void rdpPasswordConfirmed();
    void rdpPasswordEmptyOrCancelled();
    void reconnectReplacesOpenPrompt();
};

static CredentialBar *credentialBar(SessionTab &tab)
{
    // The bar is owned by the tab, so the pointer is good only as long as the tab lives.
    return tab.findChild<CredentialBar *>();
}

void TestSessionConnectFlow::initTestCase()
{
    // Qt derives the default QSettings location from these two names, so they are set once, before
    // the first test creates a tab.
    QCoreApplication::setOrganizationName(QStringLiteral("Tessaline"));
    QCoreApplication::setApplicationName(QStringLiteral("Kestrune"));
}

void TestSessionConnectFlow::validationRefuses_data()
{
    QTest::addColumn<QString>("protocol");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("username");
    QTest::addColumn<QString>("message");

    // A leading "-", a blank and a control character share one message per field, so the rows
    // below differ in the input but not in the expected text.
    const QString sshHost = QStringLiteral(
            "SSH host must not begin with \"-\" or contain spaces or control characters.");
    const QString sshUser = QStringLiteral(
            "SSH username must not begin with \"-\" or contain spaces or control characters.");

    // Host and port are both wrong here, and the expected message fixes the order: the host is
    // checked first. A host of blanks counts as empty.
    QTest::newRow("blank host before bad port") << "SSH"
                                                << "  " << 0 << "root"
                                                << "SSH host is required.";
    // The message starts with the protocol as the profile spells it, so "ssh" is not turned into
    // "SSH".
    QTest::newRow("protocol as stored") << "ssh"
                                        << "" << 22 << "root"
                                        << "ssh host is required.";
    QTest::newRow("port 0") << "RDP"
                            << "127.0.0.1" << 0 << "alice"
                            << "Port must be between 1 and 65535.";
    // The port is an int and has to be checked as one: cut to 16 bits, 70000 would become 4464 and
    // pass.
    QTest::newRow("port 70000") << "VNC"
                                << "127.0.0.1" << 70000 << ""
                                << "Port must be between 1 and 65535.";
    // A user name of blanks counts as missing, just like a host of blanks.
    QTest::newRow("ssh without user") << "SSH"
                                      << "127.0.0.1" << 22 << " "
                                      << "SSH username is required.";
    QTest::newRow("rdp without user") << "RDP"
                                      << "127.0.0.1" << 3389 << ""
                                      << "RDP username is required.";
    // A command line tool such as ssh reads an argument that begins with "-" as an option, so such
    // a host must be refused and not handed on.
    QTest::newRow("option as host")
            << "SSH"
            << "-oProxyCommand=touch /tmp/kestrune-owned" << 22 << "root" << sshHost;
    QTest::newRow("option as user")
            << "SSH"
            << "127.0.0.1" << 22 << "-oProxyCommand=touch /tmp/kestrune-owned" << sshUser;
    QTest::newRow("blank in host") << "SSH"
                                   << "127.0.0.1 -v" << 22 << "root" << sshHost;
    // The escape ends after "1b", since "o" is no hexadecimal digit: the name is "ro", an ESC
    // character and "ot".
    QTest::newRow("control character in user")
            << "SSH"
            << "127.0.0.1" << 22 << QStringLiteral("ro\x1bot") << sshUser;
}

void TestSessionConnectFlow::validationRefuses()
{
    QFETCH(QString, protocol);
    QFETCH(QString, host);
    QFETCH(int, port);
    QFETCH(QString, username);
    QFETCH(QString, message);

    Profile profile = testProfile(protocol);
    profile.host = host;
    profile.port = port;
    profile.username = username;
    ModalAnswerer answerer;
    // Armed before the tab is built, because the attempt starts without further action and its box
    // would otherwise wait for an answer.
    answerer.answerMessageBox();
    RecordingFactory made;
    SessionTab tab(profile, SessionPreferences(), made.factory());
    QSignalSpy connects(&tab, &SessionTab::requestConnect);
    QVERIFY(answerer.waitUntilAnswered());
    QCOMPARE(answerer.titles(), QStringList({QStringLiteral("Connect")}));
    QCOMPARE(answerer.texts(), QStringList({message}));

    // That something does not happen cannot be polled for, so a late connect request gets 50 ms to
    // show up before the counts are read.
    QTest::qWait(50);
    QCOMPARE(connects.size(), 0);
    QCOMPARE(tab.state(), SessionState::Disconnected);
    // The line from the tab's creation is the only one: a refused profile leaves no entry in the
    // log.
    QCOMPARE(eventMessages(tab),
             QStringList({QStringLiteral("Connection state: Ready to connect.")}));
    // The tab may or may not have made a backend by now. If it has, the filter also matches
    // "reconnect" and "disconnect", so none of the three may have been recorded.
    if (made.backend)
        QVERIFY(made.backend->calls().filter(QStringLiteral("connect")).isEmpty());
}

void TestSessionConnectFlow::validationPasses_data()
{
    QTest::addColumn<QString>("protocol");
    QTest::addColumn<QString>("username");
    QTest::addColumn<int>("port");
    // Unlike SSH and RDP, VNC and other protocols may go without a user name. The ports 65535 and
    // 1 are the two ends of the accepted range, next to the refused 0 and 70000 above.
    QTest::newRow("vnc without user") << "VNC"
                                      << "" << 5900;
    QTest::newRow("rdp, highest port") << "RDP"
                                       << "alice" << 65535;
    QTest::newRow("other protocol, lowest port") << "Telnet"
                                                 << "" << 1;
}

void TestSessionConnectFlow::validationPasses()
{
    QFETCH(QString, protocol);
    QFETCH(QString, username);
    QFETCH(int, port);
    Profile profile = testProfile(protocol);
    profile.username = username;
    profile.port = port;
    RecordingFactory made;
    SessionTab tab(profile, SessionPreferences(), made.factory());
    // The recording backend reports Connected on every connect, so reaching that state shows that
    // validation let the profile through.
    QTRY_COMPARE(tab.state(), SessionState::Connected);
    // testProfile() sets the authentication to "None", so there is no password to ask for.
    QVERIFY(credentialBar(tab)->isHidden());
}

void TestSessionConnectFlow::privateKeyStepStopsWithoutKey_data()
{
    QTest::addColumn<QString>("storedKey");
    QTest::addColumn<QString>("warning");

    // An empty key path asks for a key file, which the test cancels.
    QTest::newRow("dialog cancelled") << ""
                                      << "";
}

void TestSessionConnectFlow::privateKeyStepStopsWithoutKey()
{
    QFETCH(QString, storedKey);
    QFETCH(QString, warning);
    // Guards the table: an empty key path leads to the file dialog, so such a row cannot expect a
    // warning as well.
    QVERIFY(!storedKey.isEmpty() || warning.isEmpty());

    Profile profile = testProfile(QStringLiteral("SSH"));
    profile.authMode = QStringLiteral("Private Key");
    profile.privateKeyPath = storedKey;
    ModalAnswerer answerer;
    // The warning column decides which question is due: empty means a file dialog, which is
    // cancelled by answering with an empty path, and a text means a message box.
    if (warning.isEmpty())
        answerer.answerFileDialog(QString());
    else
        answerer.answerMessageBox();
    SessionTab tab(profile, SessionPreferences());
    QVERIFY(answerer.waitUntilAnswered());
    QTest::qWait(50);
    if (warning.isEmpty()) {
        // The count is compared first because a failed QCOMPARE leaves the function, which keeps
        // first() from being called on an empty list.
        QCOMPARE(answerer.fileQuestions().size(), 1);
        const FileChooser::Question question = answerer.fileQuestions().first();
        QCOMPARE(question.kind, FileChooser::Kind::OpenFile);
        QCOMPARE(question.caption, QStringLiteral("Select Private Key"));
        QCOMPARE(question.filter, QStringLiteral("All Files (*)"));
        QVERIFY(answerer.texts().isEmpty());
    } else {
        QCOMPARE(answerer.titles(), QStringList({QStringLiteral("Connect")}));
        QCOMPARE(answerer.texts(), QStringList({warning}));
    }
    // Cancelling the dialog is not a failure: the state stays Disconnected and the log gets no
    // entry.
    QCOMPARE(tab.state(), SessionState::Disconnected);
    QCOMPARE(eventMessages(tab),
             QStringList({QStringLiteral("Connection state: Ready to connect.")}));
}

void TestSessionConnectFlow::missingKeyFailsOnBanner_data()
{
    QTest::addColumn<QString>("storedKey");
    QTest::addColumn<QString>("reason");

    // The blanks around the stored path are dropped before the file is looked up, and the message
    // shows the trimmed path.
    QTest::newRow("absolute path") << "  /nonexistent/kestrune_key "
                                   << "Private key file not found: /nonexistent/kestrune_key";
    // A shared profile's "~" is the home of whoever connects.
    QTest::newRow("home path") << "~/.ssh/kestrune_absent"
                               << "Private key file not found: ~/.ssh/kestrune_absent "
                                  "(@HOME@/.ssh/kestrune_absent)";
}

// A key that is not there ends the attempt as failed, with the reason on the banner and a way to
// pick another key, instead of a box and "Connection cancelled.".
void TestSessionConnectFlow::missingKeyFailsOnBanner()
{
    // The rows are built before this function has its temporary home, so they carry the mark
    // @HOME@, which is replaced below once the folder's path is known.
    QFETCH(QString, storedKey);
    QFETCH(QString, reason);
    QTemporaryDir home;
    QVERIFY(home.isValid());
    const QByteArray savedHome = qgetenv("HOME");
    // Has to be set before the tab is built, since the "~" in a stored path is resolved against
    // HOME during the attempt.
    qputenv("HOME", QFile::encodeName(home.path()));
    // The guard also runs when a failed check returns early, so the tests that follow do not
    // inherit the temporary home. It is declared after the folder and therefore runs before the
    // folder is removed.
    const auto restoreHome = qScopeGuard([&savedHome] { qputenv("HOME", savedHome); });
    reason.replace(QLatin1String("@HOME@"), home.path());

    Profile profile = testProfile(QStringLiteral("SSH"));
    profile.authMode = QStringLiteral("Private Key");
    profile.privateKeyPath = storedKey;
    // Port 1 on loopback: the attempt with the chosen key ends at once.
    profile.port = 1;
    // A box, if one came, would be answered and counted.
    ModalAnswerer answerer;
    answerer.answerMessageBox();
    SessionTab tab(profile, SessionPreferences());
    QSignalSpy connects(&tab, &SessionTab::requestConnect);
    QSignalSpy reconnects(&tab, &SessionTab::requestReconnect);
    QTRY_COMPARE(tab.state(), SessionState::Failed);
    auto *banner = tab.findChild<SessionBanner *>();
    QCOMPARE(banner->titleText(), QStringLiteral("Connection failed"));
    QCOMPARE(banner->messageText(), reason);
    QVERIFY(!banner->chooseKeyButton()->isHidden());
    QVERIFY(!banner->reconnectButton()->isHidden());
    // The banner and the log give the same reason; the log puts "Error: " in front of it.
    QCOMPARE(eventMessages(tab).last(), QStringLiteral("Error: %1").arg(reason));
    QVERIFY(answerer.texts().isEmpty());
    // The answer armed above is still unused, a second sign that no box was opened.
    QCOMPARE(answerer.pendingAnswers(), 1);
    QCOMPARE(connects.size(), 0);

    // The chosen key serves this tab only; the profile keeps naming its own.
    const QString chosen = home.filePath(QStringLiteral("other_key"));
    // An empty file is enough, because this step only needs the path to exist.
    QFile file(chosen);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    // Armed before the click, as the click is what opens the dialog.
    answerer.answerFileDialog(chosen);
    banner->chooseKeyButton()->click();
    QTRY_COMPARE(answerer.fileQuestions().size(), 1);
    // A chosen key is used through a reconnect request and not a connect request, which is why
    // both spies are kept and the connect count must still be 0 below.
    QTRY_COMPARE(reconnects.size(), 1);
    // The outer first() is the first emission and the inner one its first argument, the options
    // sent with the request.
    QCOMPARE(reconnects.first().first().value<SessionConnectOptions>().privateKeyPath, chosen);
    QCOMPARE(connects.size(), 0);
    // Compared with the stored text including its outer blanks, so neither the choice nor the
    // trimming may write back to the profile.
    QCOMPARE(tab.profile().privateKeyPath, storedKey);
    QVERIFY(eventMessages(tab).contains(
            QStringLiteral("Using the private key %1 for this session.").arg(chosen)));
}

void TestSessionConnectFlow::rdpPasswordPromptText_data()
{
    QTest::addColumn<QString>("username");
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("prompt");
    QTest::newRow("user and host") << "alice"
                                   << "desk.example"
                                   << "RDP password for alice@desk.example:";
    // Stored blanks are kept: " alice" adds its own blank to the one after "for", which gives two
    // in a row, and "desk.example " leaves one before the colon.
    QTest::newRow("stored texts untrimmed") << " alice"
                                            << "desk.example "
                                            << "RDP password for  alice@desk.example :";
}

void TestSessionConnectFlow::rdpPasswordPromptText()
{
    QFETCH(QString, username);
    QFETCH(QString, host);
    QFETCH(QString, prompt);
    Profile profile = testProfile(QStringLiteral("RDP"));
    profile.authMode = QStringLiteral("Password");
    profile.username = username;
    profile.host = host;
    RecordingFactory made;
    SessionTab tab(profile, SessionPreferences(), made.factory());
    // A widget counts as visible only when its window is shown, and the focus check below needs a
    // shown window too.
    tab.show();
    QTRY_VERIFY(credentialBar(tab)->isVisible());
    QCOMPARE(credentialBar(tab)->promptLabel()->text(), prompt);
    QCOMPARE(credentialBar(tab)->passwordField()->echoMode(), QLineEdit::Password);
    QVERIFY(credentialBar(tab)->passwordField()->hasFocus());
    // The tab says what it waits for, and the bar is the one thing to act on.
    QCOMPARE(tab.state(), SessionState::Connecting);
    // "lab" is the profile name that testProfile() sets.
    QCOMPARE(tab.tabTitle(), QStringLiteral("lab (Connecting)"));
    auto *banner = tab.findChild<SessionBanner *>();
    QVERIFY(banner->isVisible());
    QCOMPARE(banner->titleText(), QStringLiteral("Connecting"));
    QCOMPARE(banner->messageText(), QStringLiteral("Waiting for your password"));
    for (QPushButton *button : banner->findChildren<QPushButton *>())
        QVERIFY2(button->isHidden(), qPrintable(button->text()));
    // The backend already exists while the prompt is open, but nothing may reach it before the
    // password is given.
    QVERIFY(made.backend->calls().isEmpty());
}

void TestSessionConnectFlow::rdpPasswordConfirmed()
{
    Profile profile = testProfile(QStringLiteral("RDP"));
    // Lower case on purpose: the other tests write "Password", and both spellings must lead to the
    // prompt.
    profile.authMode = QStringLiteral("password");
    RecordingFactory made;
    SessionTab tab(profile, SessionPreferences(), made.factory());
    tab.show();
    CredentialBar *bar = credentialBar(tab);
    QTRY_VERIFY(bar->isVisible());

    QTest::keyClicks(bar->passwordField(), QStringLiteral("s3cret pass"));
    // Return in the field confirms the prompt just as the connect button does.
    QTest::keyClick(bar->passwordField(), Qt::Key_Return);
    QVERIFY(bar->isHidden());
    // Handed on, the password does not stay behind in the hidden field.
    QVERIFY(bar->passwordField()->text().isEmpty());
    // An emptied field is not enough on its own: undo could bring the typed password back.
    QVERIFY(!bar->passwordField()->isUndoAvailable());
    QTRY_COMPARE(tab.state(), SessionState::Connected);
    // The blank after "connect" keeps "disconnect" out of the result. The expected line has an
    // empty key path between the bars and "Ask" as the host key policy, which this test does not
    // set itself.
    QCOMPARE(made.backend->calls().filter(QStringLiteral("connect ")),
             QStringList({QStringLiteral("connect s3cret pass||Ask")}));
    // The prompt leaves no trace in the log.
    QVERIFY(!eventMessages(tab).join('\n').contains(QLatin1String("s3cret")));
}

void TestSessionConnectFlow::rdpPasswordEmptyOrCancelled()
{
    Profile profile = testProfile(QStringLiteral("RDP"));
    profile.authMode = QStringLiteral("Password");
    RecordingFactory made;
    SessionTab tab(profile, SessionPreferences(), made.factory());
    tab.show();
    CredentialBar *bar = credentialBar(tab);
    QTRY_VERIFY(bar->isVisible());

    ModalAnswerer answerer;
    answerer.answerMessageBox();
    // Clicked with nothing typed, so the attempt must end in the box armed above. The prompt
    // closes with it and has to be opened anew.
    bar->connectButton()->click();
    QVERIFY(answerer.waitUntilAnswered());
    QCOMPARE(answerer.titles(), QStringList({QStringLiteral("Connect")}));
    QCOMPARE(answerer.texts(),
             QStringList({QStringLiteral("Password is required for password authentication.")}));
    QVERIFY(bar->isHidden());

    // Opens the prompt again before it returns, so the next check needs no waiting.
    tab.reconnectSession();
    QVERIFY(bar->isVisible());
    QTest::keyClicks(bar->passwordField(), QStringLiteral("typed"));
    bar->cancelButton()->click();
    QVERIFY(bar->isHidden());
    // Cancelling must clear the field as well, not just hide it with "typed" still inside.
    QVERIFY(bar->passwordField()->text().isEmpty());
    // Answering a bar that asks nothing does nothing.
    bar->connectButton()->click();
    bar->cancelButton()->click();

    QTest::qWait(50);
    QCOMPARE(tab.state(), SessionState::Disconnected);
    // Neither the refused empty password nor the cancelled prompt adds an entry, so the log still
    // holds just its first line.
    QCOMPARE(eventMessages(tab),
             QStringList({QStringLiteral("Connection state: Ready to connect.")}));
    QVERIFY(made.backend->calls().isEmpty());
    // The tab says so and keeps the way back in reach.
    auto *banner = tab.findChild<SessionBanner *>();
    QVERIFY(banner);
    QVERIFY(banner->isVisible());
    QCOMPARE(banner->messageText(), QStringLiteral("Connection cancelled."));
    QVERIFY(!banner->reconnectButton()->isHidden());
    // The banner's button has to lead back to the password prompt and not straight to the backend,
    // as no password was kept.
    banner->reconnectButton()->click();
    QVERIFY(bar->isVisible());
}

void TestSessionConnectFlow::reconnectReplacesOpenPrompt()
{
    Profile profile = testProfile(QStringLiteral("RDP"));
    profile.authMode = QStringLiteral("Password");
    RecordingFactory made;
    SessionTab tab(profile, SessionPreferences(), made.factory());
    tab.show();
    CredentialBar *bar = credentialBar(tab);
    QTRY_VERIFY(bar->isVisible());
    // Typed but not confirmed, so this text must be gone when the prompt is replaced.
    QTest::keyClicks(bar->passwordField(), QStringLiteral("first"));

    tab.reconnectSession();
    QVERIFY(bar->isVisible());
    QVERIFY(bar->passwordField()->text().isEmpty());
    QTest::keyClicks(bar->passwordField(), QStringLiteral("second"));
    bar->connectButton()->click();
    // The whole list is compared: the first attempt, whose prompt was replaced, must not reach the
    // backend, and the second arrives as a reconnect with its own password.
    QTRY_COMPARE(made.backend->calls(), QStringList({QStringLiteral("reconnect second")}));

    // Connected: connect does nothing, reconnect asks again.
    QTRY_COMPARE(tab.state(), SessionState::Connected);
    // Called while connected: opening the prompt here would ask for a password that nothing needs.
    tab.connectSession();
    QVERIFY(bar->isHidden());
    // A reconnect does not reuse "second" from the session that is still open; the password is
    // asked for each time.
    tab.reconnectSession();
    QVERIFY(bar->isVisible());
}

QTEST_MAIN(TestSessionConnectFlow)
#include "tst_sessionconnectflow.moc"
