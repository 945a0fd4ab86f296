/*
 * Runs a real FreeRDP client against the test server, both as separate processes, and judges the
 * result by the event lines the server prints, the answers to its commands and screenshots of a
 * virtual X display. The certificates, the SAM file and the display are made once and shared,
 * while the server and client process objects are reused by one test after another. A server must
 * be started before its client, because the client's address is built from the port the server
 * reports. The cleanup step then ends the client before the server, whatever the result of the
 * test. Tests of bad arguments and of the exit path run the server executable directly, because
 * they need its raw output and exit code.
 */
#include "RdpTestServer.h"
#include "XvfbDisplay.h"

#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The patterns are not anchored by Qt, so each one carries its own ^ and, where the whole line
// matters, its own $. "^ACTIVATED " accepts any size, while "^ACTIVATED width=800 height=600
// bpp=32$" accepts exactly one line.
QRegularExpression re(const QString &pattern)
{
    return QRegularExpression(pattern);
}

// Tries a polite end first and force second, so a process that ignores both can hold the caller
// for about 8 seconds (3 + 5). True means the process is no longer running.
bool stopProcess(QProcess &process)
{
    // waitForFinished() returns false for a process that has already ended, so without this check
    // a finished process would be reported as one that could not be stopped.
    if (process.state() == QProcess::NotRunning)
        return true;
    // A client that is asked to end unmounts its clipboard file system; a killed one leaves it.
    process.terminate();
    if (process.waitForFinished(3000))
        return true;
    process.kill();
    return process.waitForFinished(5000);
}

} // namespace

// Qt Test calls the private slots: initTestCase once at the start, cleanup after each test
// function and each data row, and a function with the suffix _data just to fill the table for its
// namesake. State left in the members is therefore seen by the next row unless cleanup resets it.
class tst_RdpTestServer : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanup();
    void commandsWithoutSession();
    void stallAcceptsAndNeverAnswers();
    void silentClientIsCutOffDuringSetup();
    void securityModes_data();
    void securityModes();
    void wrongPasswordIsRefused();
    void forcedSizeWins();
    void restartWithAnotherCertificate();
    void inputIsReported();
    void unicodeKeyboardIsReported();
    void keyboardLayoutIsReported_data();
    void keyboardLayoutIsReported();
    void graphicsPipeline_data();
    void graphicsPipeline();
    void pointerAndServerResize();
    void frameRateFollowsCommands();
    void suppressedOutputStopsFrames();
    void dynamicResolution();
    void displayCapabilitiesTiming_data();
    void displayCapabilitiesTiming();
    void clipboard();
    void hostileClipboard_data();
    void hostileClipboard();
    void badCommandLine_data();
    void badCommandLine();
    void nlaNeedsSamFile();
    void badMaterial_data();
    void badMaterial();
    void sessionEnds_data();
    void sessionEnds();
    void exitsOnQuitAndOnStdinClose_data();
    void exitsOnQuitAndOnStdinClose();

private:
    QStringList serverArguments(const QString &security) const;
    bool startClient(const QStringList &extra, const QString &security = QStringLiteral("tls"),
                     const QString &password = QStringLiteral("secret"));
    // Leaves server and client running on success as well as on failure; cleanup ends them.
    bool connectClient(const QStringList &serverExtra = {}, const QStringList &clientExtra = {});
    bool xdotool(const QStringList &arguments);
    QImage screenshot();

    // Members are destroyed in reverse order, so the client process goes before the server and the
    // display it uses, and this directory with the keys is removed last. Keep it first when adding
    // members.
    QTemporaryDir m_dir;
    QString m_certificate;
    QString m_key;
    QString m_sam;
    QString m_otherCertificate;
    QString m_otherKey;
    // Empty means that the client ignores certificates. A path gives the client a certificate
    // store there and makes it trust on first use; set it before startClient and let cleanup clear
    // it.
    QString m_clientConfigHome;
    XvfbDisplay m_display;
    RdpTestServer m_server;
    QProcess m_client;
};

// A skip or a failure here keeps the test functions from running at all, so they may rely on the
// tools, the key files and the display without checking again.
void tst_RdpTestServer::initTestCase()
{
    for (const char *tool : {"Xvfb", "xfreerdp3", "xdotool", "import", "openssl"}) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            QSKIP(qPrintable(QStringLiteral("%1 is not installed").arg(QLatin1String(tool))));
    }
    QVERIFY(m_dir.isValid());
    QString error;
    QVERIFY2(RdpTestServer::makeCertificate(m_dir.path(), QStringLiteral("server"), &m_certificate,
                                            &m_key, &error),
             qPrintable(error));
    // The second pair exists for the test that swaps the certificate on an unchanged port.
    QVERIFY2(RdpTestServer::makeCertificate(m_dir.path(), QStringLiteral("other"),
                                            &m_otherCertificate, &m_otherKey, &error),
             qPrintable(error));
    m_sam = m_dir.filePath(QStringLiteral("sam"));
    // The name and password must match the ones startClient passes by default, or the NLA logon
    // fails.
    QVERIFY2(RdpTestServer::writeSamFile(m_sam, QStringLiteral("alice"), QStringLiteral("secret"),
                                         QString(), &error),
             qPrintable(error));
    // The screen is as large as the largest session asked for below, 1280x1024, so a client window
    // at the origin fits on it.
    QVERIFY(m_display.start(QSize(1280, 1024)));
}

void tst_RdpTestServer::cleanup()
{
    // The logs are printed before anything is stopped, so they show the state at the moment of
    // failure. Each is cut to its last 3000 characters or bytes, where the cause is most likely to
    // be.
    if (QTest::currentTestFailed()) {
        qInfo().noquote() << "Server events:\n" + m_server.events().join(QLatin1Char('\n'))
                          << "\nServer stderr:\n" + m_server.standardError().right(3000)
                          << "\nClient output:\n"
                        + QString::fromLocal8Bit(m_client.readAll().right(3000));
    }
    stopProcess(m_client);
    m_server.stop();
    // Without this reset the next test would run with the certificate store of this one and no
    // longer ignore certificates.
    m_clientConfigHome.clear();
}

// The SAM file is passed for each protocol, though only NLA demands it, so that one list serves
// all modes. Callers append their own options to the returned copy.
QStringList tst_RdpTestServer::serverArguments(const QString &security) const
{
    return {QStringLiteral("--cert"), m_certificate, QStringLiteral("--key"),      m_key,
            QStringLiteral("--sam"),  m_sam,         QStringLiteral("--security"), security};
}

// True says only that the client process has started, not that it has connected; callers wait for
// server events to learn that. The server must be listening already, since its port goes into the
// arguments.
bool tst_RdpTestServer::startClient(const QStringList &extra, const QString &security,
                                    const QString &password)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), m_display.name());
    // With a certificate store of its own the client trusts on first use and refuses changes.
    if (!m_clientConfigHome.isEmpty())
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_clientConfigHome);
    m_client.setProcessEnvironment(environment);
    // Both output streams end up in one buffer, which the certificate and logoff tests search and
    // which cleanup prints. Reading it empties it, so text read by a test no longer appears in the
    // failure log.
    m_client.setProcessChannelMode(QProcess::MergedChannels);
    // The size of 800x600 is what the ACTIVATED and FRAME patterns expect unless a test forces
    // another one. Reconnecting is switched off so that the client exits when its session ends;
    // the tests that wait for that exit depend on it.
    QStringList arguments = {QStringLiteral("/v:127.0.0.1:%1").arg(m_server.port()),
                             QStringLiteral("/sec:") + security,
                             m_clientConfigHome.isEmpty() ? QStringLiteral("/cert:ignore")
                                                          : QStringLiteral("/cert:tofu"),
                             QStringLiteral("/u:alice"),
                             QStringLiteral("/p:") + password,
                             QStringLiteral("/size:800x600"),
                             QStringLiteral("-auto-reconnect")};
    m_client.start(QStringLiteral("xfreerdp3"), arguments + extra);
    // Certificate questions on stdin get "no" from the end of input.
    m_client.closeWriteChannel();
    return m_client.waitForStarted(10000);
}

// The server offers all protocols and the client picks TLS by default. On return the session is
// active and at least one frame has been reported, so tests can send input or commands at once.
// The first step that fails ends the chain with false.
bool tst_RdpTestServer::connectClient(const QStringList &serverExtra,
                                      const QStringList &clientExtra)
{
    if (!m_server.start(serverArguments(QStringLiteral("all")) + serverExtra))
        return false;
    return startClient(clientExtra) && m_server.waitForEvent(re(QStringLiteral("^ACTIVATED ")))
            && m_server.waitForEvent(re(QStringLiteral("^FRAME ")));
}

// Runs the tool on the virtual display, not on the one the developer may be using. A tool that
// cannot start, takes longer than 10 seconds or exits with an error yields false.
bool tst_RdpTestServer::xdotool(const QStringList &arguments)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), m_display.name());
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral("xdotool"), arguments);
    const bool ok = process.waitForFinished(10000) && process.exitCode() == 0;
    // Matters after a timeout, where the tool may still be running; after a normal end it returns
    // at once.
    stopProcess(process);
    return ok;
}

// Captures the whole root window, not just the client. Because the client sits at the origin, a
// pixel at (x, y) of the image is also pixel (x, y) of the session. If nothing could be captured,
// the image is null.
QImage tst_RdpTestServer::screenshot()
{
    const QString path = m_dir.filePath(QStringLiteral("shot.png"));
    // The path is the same on each call, so an old picture left in place could pass for a new one
    // when the capture fails.
    QFile::remove(path);
    QProcess process;
    process.start(QStringLiteral("import"),
                  {QStringLiteral("-display"), m_display.name(), QStringLiteral("-window"),
                   QStringLiteral("root"), path});
    process.waitForFinished(20000);
    stopProcess(process);
    return QImage(path);
}

// Commands that need a client must be refused with a reason, while a setting such as the frame
// rate is accepted before any client has come. A refused command leaves the server's full error
// line in errorString(), and the server goes on taking commands.
void tst_RdpTestServer::commandsWithoutSession()
{
    QVERIFY2(m_server.start(serverArguments(QStringLiteral("tls"))),
             qPrintable(m_server.errorString()));
    QVERIFY(m_server.port() > 0);
    QVERIFY(!m_server.command(QStringLiteral("frobnicate now")));
    QCOMPARE(m_server.errorString(), QStringLiteral("ERROR unknown command: frobnicate now"));
    QVERIFY(!m_server.command(QStringLiteral("logoff")));
    QCOMPARE(m_server.errorString(), QStringLiteral("ERROR no active session"));
    QVERIFY(!m_server.command(QStringLiteral("clip text hello")));
    QVERIFY(m_server.command(QStringLiteral("fps 3")));
    QVERIFY(!m_server.command(QStringLiteral("fps many")));
}

void tst_RdpTestServer::stallAcceptsAndNeverAnswers()
{
    QVERIFY(m_server.start(serverArguments(QStringLiteral("tls")) << QStringLiteral("--stall")));
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), m_server.port());
    QVERIFY(socket.waitForConnected(5000));
    QVERIFY(m_server.waitForEvent(re(QStringLiteral("^ACCEPTED$"))));
    // A connection request; a live server would answer it at once.
    socket.write(QByteArray::fromHex("030000130ee000000000000100080003000000"));
    QVERIFY(!socket.waitForReadyRead(1500));
    socket.close();
    // Even without reading protocol data the server must notice that the peer has closed, and
    // report it.
    QVERIFY(m_server.waitForEvent(re(QStringLiteral("^DISCONNECTED$"))));
}

// The peer sends a valid first message and then nothing, so only the server's own time limit, cut
// here to 1500 ms, can end the setup.
void tst_RdpTestServer::silentClientIsCutOffDuringSetup()
{
    QVERIFY(m_server.start(serverArguments(QStringLiteral("tls"))
                           << QStringLiteral("--setup-timeout-ms") << QStringLiteral("1500")));
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), m_server.port());
    QVERIFY(socket.waitForConnected(5000));
    // A connection request for TLS, then silence where the TLS handshake should start.
    socket.write(QByteArray::fromHex("030000130ee000000000000100080001000000"));
    // The answer must come first: it proves that the server got past the first message and that
    // the time limit ends a handshake already under way.
    QVERIFY(socket.waitForReadyRead(5000));
    socket.readAll();
    QVERIFY(m_server.waitForEvent(re(QStringLiteral("^ERROR connection setup timed out$"))));
    QVERIFY(m_server.waitForEvent(re(QStringLiteral("^DISCONNECTED$"))));
    // The close may have been handled already during an earlier wait, and waitForDisconnected()
    // returns false on a socket that is no longer connected, so the state is checked first.
    QVERIFY(socket.state() == QAbstractSocket::UnconnectedState
            || socket.waitForDisconnected(5000));
    // The failed setup must leave no half-open session behind, so a session command gets the same
    // refusal as before any client came.
    QVERIFY(!m_server.command(QStringLiteral("logoff")));
    QCOMPARE(m_server.errorString(), QStringLiteral("ERROR no active session"));
}

// "offered" goes to the server and "requested" to the client. In the row with "all" they differ,
// and the reported protocol must be the one the client asked for.
void tst_RdpTestServer::securityModes_data()
{
    QTest::addColumn<QString>("offered");
    QTest::addColumn<QString>("requested");
    QTest::addColumn<QStringList>("extra");
    const QStringList none;
    QTest::newRow("rdp") << QStringLiteral("rdp") << QStringLiteral("rdp") << none;
    QTest::newRow("tls") << QStringLiteral("tls") << QStringLiteral("tls") << none;
    QTest::newRow("nla") << QStringLiteral("nla") << QStringLiteral("nla") << none;
    QTest::newRow("all, client asks tls") << QStringLiteral("all") << QStringLiteral("tls") << none;
    QTest::newRow("tls, band updates")
            << QStringLiteral("tls") << QStringLiteral("tls")
            << QStringList {QStringLiteral("--update"), QStringLiteral("band")};
}

// Follows one connection from protocol choice through logon and activation to frames, then checks
// on the screen that the client really drew the picture.
void tst_RdpTestServer::securityModes()
{
    QFETCH(QString, offered);
    QFETCH(QString, requested);
    QFETCH(QStringList, extra);
    QVERIFY(m_server.start(serverArguments(offered) + extra
                           + QStringList {QStringLiteral("--fps"), QStringLiteral("5")}));
    QVERIFY(startClient({}, requested));
    QVERIFY(m_server.waitForEvent(re(QStringLiteral("^SECURITY protocol=%1$").arg(requested))));
    QVERIFY(m_server.waitForEvent(re(QStringLiteral("^LOGON user=alice "))));
    QVERIFY(m_server.waitForEvent(re(QStringLiteral("^ACTIVATED width=800 height=600 bpp=32$"))));
    // Waiting for number 2 instead of any frame means that an update has followed the first
    // picture, which is what the band row is about.
    QVERIFY(m_server.waitForEvent(re(QStringLiteral("^FRAME seq=2 width=800 height=600$"))));

    // Without a window manager the client window sits at the origin of the screen.
    const QImage shot = screenshot();
    QVERIFY(!shot.isNull());
    // The points are the centres of the four quarters of 800x600: 200 and 600 across, 150 and 450
    // down. They must be red, green, blue and white. The mask drops the alpha byte, leaving
    // 0xRRGGBB.
    QCOMPARE(shot.pixel(200, 150) & 0xffffff, 0xff0000u);
    QCOMPARE(shot.pixel(600, 150) & 0xffffff, 0x00ff00u);
    QCOMPARE(shot.pixel(200, 450) & 0xffffff, 0x0000ffu);
    QCOMPARE(shot.pixel(600, 450) & 0xffffff, 0xffffffu);
    int yellow = 0;
    // Row 592 lies in the strip at the bottom, where a yellow mark stands on black. Its position
    // depends on the frame that was caught, so the loop counts yellow pixels instead of looking
    // for them in one place; any other colour fails and names its column.
    for (int x = 0; x < 800; ++x) {
        const QRgb band = shot.pixel(x, 592) & 0xffffff;
        QVERIFY2(band == 0xffff00u || band == 0, qPrintable(QString::number(x)));
        yellow += band == 0xffff00u;
    }
    QCOMPARE(yellow, 32);
}

// The server offers NLA alone, so the password is checked before a session exists. The client must
// exit with an error and the server must return to having no session.
void tst_RdpTestServer::wrongPasswordIsRefused()
{
    QVERIFY(m_server.start(serverArguments(QStringLiteral("nla"))));
    QVERIFY(startClient({}, QStringLiteral("nla"), QStringLiteral("wrong")));
    // waitForFinished() returns false if the client has already gone, so its state is asked first.
    // The same pair of checks appears wherever a test expects the client to leave by itself.
    QVERIFY(m_client.state() == QProcess::NotRunning || m_client.waitForFinished(20000));
    QVERIFY(m_client.exitCode() != 0);
    QVERIFY(m_server.waitForEvent(re(QStringLiteral("^DISCONNECTED$"))));
    // Checked after DISCONNECTED, when the connection can add no more events, so an empty list is
    // final.
    QVERIFY(m_server.eventsMatching(re(QStringLiteral("^(SECURITY|ACTIVATED) "))).isEmpty());
}

// The client still asks for 800x600, so a report of 1024x700 can come only from the server's
// option.
void tst_RdpTestServer::forcedSizeWins()
{
    QVERIFY(m_server.start(serverArguments(QStringLiteral("tls"))
                           << QStringLiteral("--size") << QStringLiteral("1024x700")));
    QVERIFY(startClient({}));
    QVERIFY(m_server.waitForEvent(re(QStringLiteral("^ACTIVATED width=1024 height=700 "))));
    QVERIFY(m_server.waitForEvent(re(QStringLiteral("^FRAME seq=\\d+ width=1024 height=700$"))));
}

// The first run makes the client record a certificate; the second serves another one at the same
// address and must be turned down. The client files its record under host and port, so the port
// has to stay the same or the second server would count as a new host.
void tst_RdpTestServer::restartWithAnotherCertificate()
{
    QTemporaryDir store;
    QVERIFY(store.isValid());
    m_clientConfigHome = store.path();
    QVERIFY(m_server.start(serverArguments(QStringLiteral("tls"))));
    // Kept as text before the server stops, since it is needed for the file name, the restart and
    // the expected message.
    const QString port = QString::number(m_server.port());
    QVERIFY(startClient({}));
    QVERIFY(m_server.waitForEvent(re(QStringLiteral("^ACTIVATED "))));
    stopProcess(m_client);
    m_server.stop();

    QFile recorded(store.filePath(QStringLiteral("freerdp/server/127.0.0.1_%1.pem").arg(port)));
    QVERIFY2(recorded.open(QIODevice::ReadOnly), qPrintable(recorded.fileName()));
    QFile served(m_certificate);
    QVERIFY(served.open(QIODevice::ReadOnly));
    // Surrounding white space is trimmed, as a difference in the final line break does not make it
    // another certificate.
    QCOMPARE(recorded.readAll().trimmed(), served.readAll().trimmed());

    // Same port, other certificate: the client's store must see the change.
    QVERIFY(m_server.start({QStringLiteral("--port"), port, QStringLiteral("--cert"),
                            m_otherCertificate, QStringLiteral("--key"), m_otherKey,
                            QStringLiteral("--security"), QStringLiteral("tls")}));
    QCOMPARE(QString::number(m_server.port()), port);
    QVERIFY(startClient({}));
    QVERIFY(m_client.state() == QProcess::NotRunning || m_client.waitForFinished(20000));
    // The client's question about the changed certificate meets a closed stdin and counts as "no",
    // hence the error exit.
    QVERIFY(m_client.exitCode() != 0);
    QVERIFY(m_client.readAll().contains("Certificate for 127.0.0.1:" + port.toLatin1()
                                        + " (RDP-Server) has changed"));
    // The first run did report ACTIVATED, so this relies on the event list holding only what the
    // second server printed.
    QVERIFY(m_server.eventsMatching(re(QStringLiteral("^ACTIVATED "))).isEmpty());
}

// Sends synthetic X input to the client window and checks the codes that reach the server. The
// later steps rely on the pointer staying at (100, 120), where the first one puts it.
void tst_RdpTestServer::inputIsReported()
{
    QVERIFY(connectClient());
    QVERIFY(xdotool({QStringLiteral("mousemove"), QStringLiteral("100"), QStringLiteral("120")}));
    QVERIFY(m_server.waitForEvent(re(QStringLiteral("^MOUSE flags=0x0800 x=100 y=120$"))));
    // Both releases are searched from this index, so either may come first without hiding the
    // other.
    const qsizetype beforeKeys = m_server.eventCount();
    QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+c")}));
    QVERIFY(m_server.waitForEvent(re(QStringLiteral("^KEY code=0x1d flags=0x0000 press$"))));
    QVERIFY(m_server.waitForEvent(re(QStringLiteral("^KEY code=0x2e flags=0x0000 press$"))));
    // The tool lets go of both keys in an order of its own.
    QVERIFY(m_server.waitForEventFrom(beforeKeys,
                                      re(QStringLiteral("^KEY code=0x2e flags=0x8000 release$"))));
    QVERIFY(m_server.waitForEventFrom(beforeKeys,
                                      re(QStringLiteral("^KEY code=0x1d flags=0x8000 release$"))));
    QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("Control_R")}));
    // The right Ctrl key has the same scan code, 0x1d, as the left one; only the flag 0x0100 tells
    // them apart.
    QVERIFY(m_server.waitForEvent(re(QStringLiteral("^KEY code=0x1d flags=0x0100 press$"))));
    QVERIFY(xdotool({QStringLiteral("click"), QStringLiteral("1")}));
    // For mouse buttons the bit 0x8000 marks the press: 0x9000 going down, 0x1000 coming up. For
    // keys it is the other way round, with 0x8000 on the release.
    QVERIFY(m_server.waitForEvent(re(QStringLiteral("^MOUSE flags=0x9000 x=100 y=120$"))));
    QVERIFY(m_server.waitForEvent(re(QStringLiteral("^MOUSE flags=0x1000 x=100 y=120$"))));
    // X reports wheel steps as button clicks: 4 is up, 5 is down and 6 is sideways. The low nine
    // bits of the flags hold the signed rotation. 0x0278 gives 0x078, which is 120. 0x0388 gives
    // 0x188, which is 392, and 392 - 512 = -120.
    QVERIFY(xdotool({QStringLiteral("click"), QStringLiteral("4")}));
    QVERIFY(m_server.waitForEvent(
            re(QStringLiteral("^WHEEL flags=0x0278 axis=vertical rotation=120 x=\\d+ y=\\d+$"))));
    QVERIFY(xdotool({QStringLiteral("click"), QStringLiteral("5")}));
    QVERIFY(m_server.waitForEvent(
            re(QStringLiteral("^WHEEL flags=0x0388 axis=vertical rotation=-120 x=\\d+ y=\\d+$"))));
    QVERIFY(xdotool({QStringLiteral("click"), QStringLiteral("6")}));
    QVERIFY(m_server.waitForEvent(re(QStringLiteral("^WHEEL flags=0x0\\w+ axis=horizontal "))));
    // Button 8 is the first extra button, reported as an event type of its own. Its flags again
    // have 0x8000 set on the press and clear on the release.
    QVERIFY(xdotool({QStringLiteral("click"), QStringLiteral("8")}));
    QVERIFY(m_server.waitForEvent(re(QStringLiteral("^XMOUSE flags=0x8001 x=100 y=120$"))));
    QVERIFY(m_server.waitForEvent(re(QStringLiteral("^XMOUSE flags=0x0001 x=100 y=120$"))));
}

// With Unicode input on, the client sends the character instead of a scan code, so the letter a
// arrives as 0x0061 in a UNICODE line and not in a KEY line.
void tst_RdpTestServer::unicodeKeyboardIsReported()
{
    QVERIFY(connectClient({}, {QStringLiteral("/kbd:unicode:on")}));
    QVERIFY(xdotool({QStringLiteral("mousemove"), QStringLiteral("100"), QStringLiteral("120")}));
    QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("a")}));
    QVERIFY(m_server.waitForEvent(re(QStringLiteral("^UNICODE code=0x0061 flags=0x0000 press$"))));
    QVERIFY(m_server.waitForEvent(
            re(QStringLiteral("^UNICODE code=0x0061 flags=0x8000 release$"))));
}

// The server prints eight lower-case hex digits, so 0x40C on the client's command line must come
// back as 0x0000040c.
void tst_RdpTestServer::keyboardLayoutIsReported_data()
{
    QTest::addColumn<QString>("layout");
    QTest::addColumn<QString>("reported");
    QTest::newRow("German") << QStringLiteral("0x407") << QStringLiteral("0x00000407");
    QTest::newRow("French") << QStringLiteral("0x40C") << QStringLiteral("0x0000040c");
    QTest::newRow("British") << QStringLiteral("0x809") << QStringLiteral("0x00000809");
}

void tst_RdpTestServer::keyboardLayoutIsReported()
{
    QFETCH(QString, layout);
    QFETCH(QString, reported);
    QVERIFY(connectClient({}, {QStringLiteral("/kbd:layout:") + layout}));
    // The search starts at index 0 because connectClient has already waited for ACTIVATED, and the
    // keyboard line comes before that.
    const auto line = m_server.waitForEventFrom(
            0,
            re(QStringLiteral("^KEYBOARD layout=(0x[0-9a-f]{8}) type=\\d+ subtype=\\d+ "
                              "function_keys=\\d+$")));
    QVERIFY(line);
    QCOMPARE(line->captured(1), reported);
    // It comes with the logon, before the session is activated.
    const QStringList events = m_server.events();
    const qsizetype keyboard = events.indexOf(line->captured(0));
    // indexOf() gives -1 for a missing line and 0 for the very first; both are ruled out here so
    // that reading the line before it stays in range.
    QVERIFY(keyboard > 0);
    QVERIFY(events.at(keyboard - 1).startsWith(QStringLiteral("LOGON ")));
}

void tst_RdpTestServer::graphicsPipeline_data()
{
    QTest::addColumn<bool>("graphics");
    QTest::newRow("offered") << true;
    QTest::newRow("not offered") << false;
}

// The client asks for the graphics pipeline in both rows and only the server's option changes.
// With it, frames must go through the pipeline and be acknowledged; without it, the session must
// fall back to plain frames.
void tst_RdpTestServer::graphicsPipeline()
{
    QFETCH(bool, graphics);
    QStringList options = {QStringLiteral("--fps"), QStringLiteral("5")};
    if (graphics)
        options.append(QStringLiteral("--gfx"));
    QVERIFY(m_server.start(serverArguments(QStringLiteral("tls")) + options));
    QVERIFY(startClient({QStringLiteral("/gfx")}));
    QVERIFY(m_server.waitForEvent(re(QStringLiteral("^ACTIVATED width=800 height=600 "))));
    if (graphics) {
        QVERIFY(m_server.waitForEvent(
                re(QStringLiteral("^GFX_CAPS count=\\d+ version=0x[0-9a-f]{8} flags="))));
        QVERIFY(m_server.waitForEvent(
                re(QStringLiteral("^GFX_SURFACE id=1 width=800 height=600$"))));
        const auto frame = m_server.waitForEvent(
                re(QStringLiteral("^GFX_FRAME seq=(\\d+) width=800 height=600 codec=planar$")));
        QVERIFY(frame);
        // The client decoded it: its acknowledgement names the frame.
        QVERIFY(m_server.waitForEventFrom(
                0, re(QStringLiteral("^GFX_ACK frame=%1$").arg(frame->captured(1)))));
        QVERIFY(m_server.waitForEvent(re(QStringLiteral("^GFX_FRAME seq=\\d+ "))));
    } else {
        // Frames keep coming the old way.
        const qsizetype before = m_server.eventCount();
        QVERIFY(m_server.waitForEventFrom(
                before, re(QStringLiteral("^FRAME seq=\\d+ width=800 height=600$")), 5000));
        QVERIFY(m_server.waitForEvent(re(QStringLiteral("^FRAME seq=\\d+ "))));
        QVERIFY(m_server.eventsMatching(re(QStringLiteral("^GFX_(CAPS|FRAME) "))).isEmpty());
    }

    // Without a window manager the client window sits at the origin of the screen.
    const QImage shot = screenshot();
    QVERIFY(!shot.isNull());
    // The picture must be the same whichever way it travelled, so the points, the colours and the
    // 32 yellow pixels are those of the security test.
    QCOMPARE(shot.pixel(200, 150) & 0xffffff, 0xff0000u);
    QCOMPARE(shot.pixel(600, 150) & 0xffffff, 0x00ff00u);
    QCOMPARE(shot.pixel(200, 450) & 0xffffff, 0x0000ffu);
    QCOMPARE(shot.pixel(600, 450) & 0xffffff, 0xffffffu);
    int yellow = 0;
    for (int x = 0; x < 800; ++x) {
        const QRgb band = shot.pixel(x, 592) & 0xffffff;
        QVERIFY2(band == 0xffff00u || band == 0, qPrintable(QString::number(x)));
        yellow += band == 0xffff00u;
    }
    QCOMPARE(yellow, 32);
}

// Accepted and refused commands are mixed on purpose: a bad pointer kind or a tiny size must be
// refused without harm to the running session, which then changes size and keeps drawing.
void tst_RdpTestServer::pointerAndServerResize()
{
    QVERIFY(connectClient());
    for (const char *kind : {"color", "hidden", "default"}) {
        QVERIFY2(m_server.command(QStringLiteral("pointer ") + QLatin1String(kind)),
                 qPrintable(m_server.errorString()));
    }
    QVERIFY(!m_server.command(QStringLiteral("pointer sparkly")));
    QVERIFY(!m_server.command(QStringLiteral("size 10x10")));
    QVERIFY(m_server.command(QStringLiteral("size 640x400")));
    // A change of size takes the client through activation again, so a new ACTIVATED line with the
    // new size has to come before any frame of that size.
    QVERIFY(m_server.waitForEvent(re(QStringLiteral("^ACTIVATED width=640 height=400 "))));
    QVERIFY(m_server.command(QStringLiteral("refresh")));
    QVERIFY(m_server.waitForEvent(re(QStringLiteral("^FRAME seq=\\d+ width=640 height=400$"))));
    const QImage shot = screenshot();
    // In a 640x400 picture the right half is centred on x = 480, with its quarters centred on y =
    // 100 (green) and y = 300 (white).
    QCOMPARE(shot.pixel(480, 100) & 0xffffff, 0x00ff00u);
    QCOMPARE(shot.pixel(480, 300) & 0xffffff, 0xffffffu);
}

// Checks that a rate of 0 stops the frames, that a refresh then yields exactly one, and that a new
// rate starts them again.
void tst_RdpTestServer::frameRateFollowsCommands()
{
    QVERIFY(connectClient({QStringLiteral("--fps"), QStringLiteral("20")}));
    QVERIFY(m_server.command(QStringLiteral("fps 0")));
    const QRegularExpression frame(QStringLiteral("^FRAME seq=(\\d+) "));
    // Lets a frame that was already on its way be reported before the mark is taken. At 20 frames
    // a second the 700 ms that follow would otherwise bring about 14.
    QTest::qWait(200);
    const qsizetype still = m_server.eventCount();
    QVERIFY(!m_server.waitForEventFrom(still, frame, 700));
    QVERIFY(m_server.command(QStringLiteral("refresh")));
    // Compares the frames seen up to the mark with all frames now. The difference must be one, so
    // the frame has to be reported by the time the refresh command returns.
    QCOMPARE(m_server.eventsMatching(frame).size(),
             m_server.events().mid(0, still).filter(frame).size() + 1);
    QVERIFY(m_server.command(QStringLiteral("fps 20")));
    const qsizetype moving = m_server.eventCount();
    QVERIFY(m_server.waitForEventFrom(moving, frame));
    QVERIFY(!m_server.command(QStringLiteral("fps 1000")));
}

// Hides the client window for 700 ms at 20 frames a second, long enough for about 14 frames, and
// expects none between the two SUPPRESS lines.
void tst_RdpTestServer::suppressedOutputStopsFrames()
{
    QVERIFY(connectClient({QStringLiteral("--fps"), QStringLiteral("20")}));
    // The client asks to suppress output while its window is unmapped.
    QVERIFY(xdotool({QStringLiteral("search"), QStringLiteral("--class"),
                     QStringLiteral("xfreerdp"), QStringLiteral("windowunmap")}));
    QVERIFY(m_server.waitForEvent(re(QStringLiteral("^SUPPRESS allow=0$"))));
    const qsizetype suppressed = m_server.events().indexOf(QStringLiteral("SUPPRESS allow=0"));
    QTest::qWait(700);
    QVERIFY(xdotool({QStringLiteral("search"), QStringLiteral("--class"),
                     QStringLiteral("xfreerdp"), QStringLiteral("windowmap")}));
    QVERIFY(m_server.waitForEvent(re(QStringLiteral("^SUPPRESS allow=1$"))));
    QVERIFY(m_server.waitForEvent(re(QStringLiteral("^FRAME "))));
    const QStringList events = m_server.events();
    // The search begins at the suppression, so an earlier allow=1 line is not taken for the end of
    // the quiet stretch. The slice then runs from the allow=0 line up to, but not including, the
    // allow=1 line.
    const qsizetype allowed = events.indexOf(QStringLiteral("SUPPRESS allow=1"), suppressed);
    const QStringList quiet = events.mid(suppressed, allowed - suppressed);
    QVERIFY2(quiet.filter(re(QStringLiteral("^FRAME "))).isEmpty(),
             qPrintable(quiet.join(QLatin1Char('\n'))));
}

// Resizing the client window must set off the whole chain: the client sends a monitor layout, the
// server starts a resize, the session is activated again and frames arrive in the new size.
void tst_RdpTestServer::dynamicResolution()
{
    QVERIFY(connectClient({}, {QStringLiteral("/dynamic-resolution")}));
    QVERIFY(m_server.waitForEvent(re(QStringLiteral("^DISP_OPENED$"))));
    QVERIFY(m_server.waitForEvent(
            re(QStringLiteral("^DISP_CAPS max_monitors=1 max_a=8192 max_b=8192$"))));
    QVERIFY(xdotool({QStringLiteral("search"), QStringLiteral("--class"),
                     QStringLiteral("xfreerdp"), QStringLiteral("windowsize"),
                     QStringLiteral("1000"), QStringLiteral("700")}));
    // The physical size and the scales depend on the client and its display, so any number is
    // accepted for them. The wait is long because the client chooses when to send its layout.
    const auto monitor = m_server.waitForEvent(
            re(QStringLiteral("^DISP_MONITOR index=0 left=0 top=0 width=1000 height=700 "
                              "physical_width=(\\d+) physical_height=(\\d+) orientation=0 "
                              "desktop_scale=(\\d+) device_scale=(\\d+) primary=1$")),
            20000);
    QVERIFY(monitor);
    QVERIFY(m_server.waitForEvent(re(QStringLiteral("^RESIZING width=1000 height=700$"))));
    QVERIFY(m_server.waitForEvent(re(QStringLiteral("^ACTIVATED width=1000 height=700 "))));
    QVERIFY(m_server.waitForEvent(re(QStringLiteral("^FRAME seq=\\d+ width=1000 height=700$"))));
}

// A delay of -1 means that the capabilities are not sent until a command asks for them;
// "automatic" tells the test whether to give that command.
void tst_RdpTestServer::displayCapabilitiesTiming_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<bool>("automatic");
    QTest::newRow("delayed") << QStringList {QStringLiteral("--disp-delay-ms"),
                                             QStringLiteral("1500")}
                             << true;
    QTest::newRow("on command") << QStringList {QStringLiteral("--disp-delay-ms"),
                                                QStringLiteral("-1")}
                                << false;
}

void tst_RdpTestServer::displayCapabilitiesTiming()
{
    QFETCH(QStringList, options);
    QFETCH(bool, automatic);
    QVERIFY(connectClient(
            options + QStringList {QStringLiteral("--disp-max-monitors"), QStringLiteral("4")},
            {QStringLiteral("/dynamic-resolution")}));
    QVERIFY(m_server.waitForEvent(re(QStringLiteral("^DISP_OPENED$"))));
    const qsizetype opened = m_server.eventCount();
    // Nothing may come for 700 ms, well short of the 1500 ms delay of the first row. The later
    // wait of 5 seconds covers the rest of the delay.
    QVERIFY(!m_server.waitForEventFrom(opened, re(QStringLiteral("^DISP_CAPS ")), 700));
    if (!automatic)
        QVERIFY(m_server.command(QStringLiteral("disp caps")));
    // Four monitors are asked for on the command line instead of the one seen in the resolution
    // test, so the value shows that the option reached the client's channel.
    QVERIFY(m_server.waitForEvent(re(QStringLiteral("^DISP_CAPS max_monitors=4 ")), 5000));
    // Once the capabilities are in, the client sends its layout on its own.
    QVERIFY(m_server.waitForEvent(re(QStringLiteral("^DISP_LAYOUT count=1$"))));
}

// Covers the clipboard both ways: the server announces text and the client accepts it, then a copy
// made on the X display arrives at the server. The display channel is switched off, and the
// absence of its events is checked too.
void tst_RdpTestServer::clipboard()
{
    QVERIFY(connectClient({QStringLiteral("--no-disp")}, {QStringLiteral("+clipboard")}));
    QVERIFY(m_server.waitForEvent(re(QStringLiteral("^CLIP_OPENED$"))));
    // The command carries a backslash followed by t, not a real tab, together with a letter
    // outside ASCII.
    QVERIFY(m_server.command(QStringLiteral("clip text h\u00e9llo\\tw")));
    QVERIFY(m_server.waitForEvent(re(QStringLiteral("^CLIP_FORMATS_ACK ok$"))));
    QVERIFY(m_server.command(QStringLiteral("clip request 7")));
    // Nothing has been copied on the client's side yet, so the request must come back as a
    // reported failure and not leave the server waiting.
    QVERIFY(m_server.waitForEvent(re(QStringLiteral("^CLIP_DATA format=7 fail$"))));
    QVERIFY(m_server.eventsMatching(re(QStringLiteral("^DISP_"))).isEmpty());

    // The checks above have already run by now; only the direction from client to server needs
    // this tool.
    if (QStandardPaths::findExecutable(QStringLiteral("xclip")).isEmpty())
        QSKIP("xclip is not installed: the client-to-server copy is not checked");
    QProcess xclip;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), m_display.name());
    xclip.setProcessEnvironment(environment);
    xclip.start(QStringLiteral("xclip"),
                {QStringLiteral("-selection"), QStringLiteral("clipboard"), QStringLiteral("-i")});
    xclip.write(QStringLiteral("caf\u00e9").toUtf8());
    xclip.closeWriteChannel();
    // xclip takes its input up to the end of the stream and then goes to the background to serve
    // the selection, so the end of this process means that the text is ready, not that it has been
    // withdrawn.
    QVERIFY(xclip.waitForFinished(5000));
    // Format 13 is Unicode text in UTF-16: four letters and a terminator are five units of two
    // bytes, so 10 bytes. The terminator is printed as a backslash and a zero, which the pattern
    // has to escape.
    const auto data = m_server.waitForEvent(
            re(QStringLiteral("^CLIP_DATA format=13 length=10 hex=\\S+ text=caf\u00e9\\\\0$")));
    QVERIFY(data);
    // The length is given because the bytes contain zeros, at which a plain C string would end.
    QCOMPARE(RdpTestServer::hexField(data->captured(0)), QByteArray("c\0a\0f\0\xe9\0\0\0", 10));
}

// "answerLength" is the number of bytes the server must report having sent when the client pastes;
// "huge 8" means 8 * 1024 * 1024 = 8388608. A value of -1 marks the flood row, which has no paste
// and is judged by its 200 format lists.
void tst_RdpTestServer::hostileClipboard_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<qint64>("answerLength");
    QTest::newRow("huge") << "clip hostile huge 8" << qint64(8 * 1024 * 1024);
    QTest::newRow("unterminated") << "clip hostile unterminated" << qint64(6);
    QTest::newRow("odd length") << "clip hostile odd" << qint64(7);
    QTest::newRow("flood") << "clip hostile flood 200" << qint64(-1);
}

// Neither side may break on malformed, oversized or excessive clipboard data: the server must go
// on drawing and the client must still be running at the end.
void tst_RdpTestServer::hostileClipboard()
{
    QFETCH(QString, command);
    QFETCH(qint64, answerLength);
    QVERIFY(connectClient({QStringLiteral("--no-disp")}, {QStringLiteral("+clipboard")}));
    QVERIFY(m_server.waitForEvent(re(QStringLiteral("^CLIP_OPENED$"))));
    QVERIFY(m_server.command(command));
    const int lists = answerLength < 0 ? 200 : 1;
    // Each format list needs an acknowledgement of its own; the index in the failure message tells
    // how many had arrived.
    for (int i = 0; i < lists; ++i)
        QVERIFY2(m_server.waitForEvent(re(QStringLiteral("^CLIP_FORMATS_ACK ok$"))),
                 qPrintable(QString::number(i)));
    if (answerLength >= 0 && !QStandardPaths::findExecutable(QStringLiteral("xclip")).isEmpty()) {
        // A paste on the client side makes the client ask for the data.
        QProcess xclip;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DISPLAY"), m_display.name());
        xclip.setProcessEnvironment(environment);
        xclip.start(
                QStringLiteral("xclip"),
                {QStringLiteral("-selection"), QStringLiteral("clipboard"), QStringLiteral("-o")});
        QVERIFY(m_server.waitForEvent(
                re(QStringLiteral("^CLIP_ANSWER format=13 ok length=%1$").arg(answerLength)),
                20000));
        // The result is ignored, since the tool may reject or wait on such data; what counts is
        // the server's answer above. The tool is stopped if it is still running.
        xclip.waitForFinished(10000);
        stopProcess(xclip);
    }
    QVERIFY(m_server.command(QStringLiteral("refresh")));
    QVERIFY(m_server.waitForEvent(re(QStringLiteral("^FRAME "))));
    QCOMPARE(m_client.state(), QProcess::Running);
}

// Each message names the offending value alone: from the list "tls,ssh" only ssh is reported. The
// last row asks for TLS only, so that the missing certificate is the complaint and not a missing
// SAM file.
void tst_RdpTestServer::badCommandLine_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");
    QTest::newRow("unknown option")
            << QStringList {QStringLiteral("--colour")} << "unknown option: --colour";
    QTest::newRow("bad security") << QStringList {QStringLiteral("--security"),
                                                  QStringLiteral("tls,ssh")}
                                  << "bad security protocol: ssh";
    QTest::newRow("bad update mode")
            << QStringList {QStringLiteral("--update"), QStringLiteral("some")}
            << "bad update mode: some";
    QTest::newRow("tiny size") << QStringList {QStringLiteral("--size"), QStringLiteral("10x10")}
                               << "bad size: 10x10";
    QTest::newRow("port out of range")
            << QStringList {QStringLiteral("--port"), QStringLiteral("70000")} << "bad port: 70000";
    QTest::newRow("missing value")
            << QStringList {QStringLiteral("--fps")} << "missing value for --fps";
    QTest::newRow("no certificate")
            << QStringList {QStringLiteral("--security"), QStringLiteral("tls")}
            << "--cert and --key are required";
}

void tst_RdpTestServer::badCommandLine()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);
    QProcess server;
    server.start(RdpTestServer::executablePath(), arguments);
    QVERIFY(server.waitForFinished(10000));
    QCOMPARE(server.exitCode(), 2);
    // Standard output is reserved for event lines, so a server that never starts must leave it
    // empty. The error goes to stderr with the usage text after it, which is why only the first
    // line is compared.
    QVERIFY(server.readAllStandardOutput().isEmpty());
    QCOMPARE(QString::fromUtf8(server.readAllStandardError()).section(QLatin1Char('\n'), 0, 0),
             QStringLiteral("ERROR ") + message);
}

// No protocol is given, so this also checks that NLA is among the defaults: the refusal must ask
// for the SAM file it needs.
void tst_RdpTestServer::nlaNeedsSamFile()
{
    QProcess server;
    server.start(RdpTestServer::executablePath(),
                 {QStringLiteral("--cert"), m_certificate, QStringLiteral("--key"), m_key});
    QVERIFY(server.waitForFinished(10000));
    QCOMPARE(server.exitCode(), 2);
    QVERIFY(server.readAllStandardError().startsWith("ERROR --sam is required for nla"));
}

// Each row spoils one file and keeps the others valid. The server checks the certificate, then the
// key, then the SAM file, and stops at the first problem, so a second bad file could hide the one
// being tested.
void tst_RdpTestServer::badMaterial_data()
{
    QTest::addColumn<QString>("certificate");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("sam");
    QTest::addColumn<QString>("message");
    const QString missing = m_dir.filePath(QStringLiteral("missing"));
    const QString ecKey = m_dir.filePath(QStringLiteral("ec.key"));
    QProcess openssl;
    // An elliptic curve key is a well-formed key that loads, so it gets past the reading step and
    // fails only at the check for RSA.
    openssl.start(QStringLiteral("openssl"),
                  {QStringLiteral("ecparam"), QStringLiteral("-name"), QStringLiteral("prime256v1"),
                   QStringLiteral("-genkey"), QStringLiteral("-noout"), QStringLiteral("-out"),
                   ecKey});
    QVERIFY(openssl.waitForFinished(20000));
    QTest::newRow("missing certificate")
            << missing << m_key << m_sam << "ERROR cannot read the certificate " + missing;
    QTest::newRow("not an RSA key")
            << m_certificate << ecKey << m_sam << "ERROR the key is not an RSA key: " + ecKey;
    QTest::newRow("missing SAM file")
            << m_certificate << m_key << missing << "ERROR cannot read the SAM file " + missing;
}

void tst_RdpTestServer::badMaterial()
{
    QFETCH(QString, certificate);
    QFETCH(QString, key);
    QFETCH(QString, sam);
    QFETCH(QString, message);
    QProcess server;
    server.start(RdpTestServer::executablePath(),
                 {QStringLiteral("--cert"), certificate, QStringLiteral("--key"), key,
                  QStringLiteral("--sam"), sam});
    QVERIFY(server.waitForFinished(10000));
    QCOMPARE(server.exitCode(), 2);
    QVERIFY(server.readAllStandardOutput().isEmpty());
    // The library writes its own log to stderr as well, so only lines starting with ERROR are
    // kept. Comparing the whole list also shows that exactly one error is reported.
    const QStringList errors = QString::fromUtf8(server.readAllStandardError())
                                       .split(QLatin1Char('\n'))
                                       .filter(QRegularExpression(QStringLiteral("^ERROR ")));
    QCOMPARE(errors, QStringList {message});
}

void tst_RdpTestServer::sessionEnds_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("logoff") << "logoff";
    QTest::newRow("drop") << "drop";
    QTest::newRow("client killed while streaming") << "kill";
}

// Ends a session in three ways and then connects again to the same server process. The large
// picture at 30 frames a second makes it likely that the server is in the middle of writing when
// the client goes away.
void tst_RdpTestServer::sessionEnds()
{
    QFETCH(QString, how);
    QVERIFY(connectClient({QStringLiteral("--fps"), QStringLiteral("30"), QStringLiteral("--size"),
                           QStringLiteral("1280x1024")}));
    if (how == QLatin1String("kill")) {
        // The client is asked to end first and killed only if that takes more than 3 seconds.
        stopProcess(m_client);
    } else {
        QVERIFY(m_server.command(how));
        QVERIFY(m_client.state() == QProcess::NotRunning || m_client.waitForFinished(20000));
        // Only a logoff tells the client why the session ended; a drop just cuts the connection,
        // so for that row the exit is enough.
        if (how == QLatin1String("logoff"))
            QVERIFY(m_client.readAll().contains("ERRINFO_LOGOFF_BY_USER"));
    }
    QVERIFY(m_server.waitForEvent(re(QStringLiteral("^DISCONNECTED$"))));
    // The process object is used again below, and QProcess refuses to start while its earlier
    // process is still running.
    stopProcess(m_client);

    // The server serves the next client as if nothing had happened.
    QVERIFY(startClient({}));
    QVERIFY(m_server.waitForEvent(re(QStringLiteral("^ACTIVATED "))));
    QVERIFY(m_server.waitForEvent(re(QStringLiteral("^FRAME "))));
}

void tst_RdpTestServer::exitsOnQuitAndOnStdinClose_data()
{
    QTest::addColumn<bool>("quit");
    QTest::newRow("quit") << true;
    QTest::newRow("stdin closed") << false;
}

// Uses a process of its own because the test needs direct control of stdin and the exit status.
// Waiting for the LISTENING line makes sure that the server is up, so that the end comes from its
// command loop; both ways must give exit code 0.
void tst_RdpTestServer::exitsOnQuitAndOnStdinClose()
{
    QFETCH(bool, quit);
    QProcess server;
    server.start(RdpTestServer::executablePath(), serverArguments(QStringLiteral("tls")));
    QVERIFY(server.waitForReadyRead(10000));
    QVERIFY(server.readLine().startsWith("LISTENING "));
    if (quit)
        server.write("quit\n");
    else
        server.closeWriteChannel();
    QVERIFY(server.waitForFinished(10000));
    QCOMPARE(server.exitStatus(), QProcess::NormalExit);
    QCOMPARE(server.exitCode(), 0);
}

// No GUI application is needed: QImage here only loads files and reads pixels, and the windows
// belong to the client on the virtual display.
QTEST_GUILESS_MAIN(tst_RdpTestServer)
#include "tst_rdptestserver.moc"
