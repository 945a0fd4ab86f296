/*
 * Runs a tab against a live test server and checks what each end sees of the other. A case starts
 * the server from init(), then builds a harness for its port, since the profile needs a port that
 * is already known. Signals emitted on the display travel through the backend and show up as event
 * lines on the server; server commands come back as states, frames, cursor events and errors
 * collected by the probe. Both directions are asynchronous, so checks wait for a line or state
 * before comparing. The certificates and the account file are made once and shared by the cases.
 */
#include "RdpDisplayWidget.h"
#include "RdpTabHarness.h"
#include "RdpTestServer.h"
#include "RdpWorkerBackend.h"
#include "SessionTab.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

// RDP sessions end to end: the project's test server on 127.0.0.1, a real SessionTab and the
// real backend on its worker thread.
class TestRdpSession : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void connectsInEachSecurityMode_data();
    void connectsInEachSecurityMode();
    void remoteCursorFollowsPointerUpdates();
    void keyEventsArriveAsScanCodes_data();
    void keyEventsArriveAsScanCodes();
    void mouseButtonsAndWheelSteps();
    void inputBeforeConnectIsAppliedInOrder();
    void certificateTrustedOnFirstUseAndRefusedWhenChanged();
    void wrongNlaPasswordFails();
    void serverLogoffSignsOut();
    void serverGoneEndsSessionCleanly_data();
    void serverGoneEndsSessionCleanly();
    void disconnectDuringConnectAborts();
    void closingTabWhileConnectingReturnsPromptly();
    void reconnectAfterServerEndedSession();
    void accountSplitReachesTheServer_data();
    void accountSplitReachesTheServer();
    void emptyPasswordIsNeverOffered();

private:
    // An empty certificate selects the first pair; only the path of the second one selects the
    // second.
    QStringList serverArguments(const QString &security, const QString &certificate = {}) const;
    bool startServer(const QStringList &arguments);
    // Waits for a server event line matching the pattern, reading from the given index on.
    QString waitForServer(const QString &pattern, qsizetype from = 0, int timeoutMs = 10000);

    // Holds the certificates, keys and account file whose paths are handed to the servers, so it
    // has to outlive them. Members are destroyed in reverse order, which puts it after the harness
    // and the server.
    QTemporaryDir m_material;
    // Pair A is the one servers normally present. Pair B plays the changed certificate on a port
    // where A was trusted.
    QString m_certificateA, m_keyA, m_certificateB, m_keyB, m_samFile;
    std::unique_ptr<RdpTestServer> m_server;
    std::unique_ptr<RdpTabHarness> m_harness;
};

namespace {

const QString kUser = QStringLiteral("tester");
// Goes into the account file and is also what the cases type, so a change here keeps both ends in
// step.
const QString kPassword = QStringLiteral("Pa55-word");

// Compares red, green and blue and ignores alpha: 0xFFFF0000 and 0x00FF0000 are both red here. A
// check that cares about opacity has to read the alpha itself. The point must lie inside the
// image.
bool isColor(const QImage &image, int x, int y, QRgb expected)
{
    return (image.pixel(x, y) & 0xFFFFFF) == (expected & 0xFFFFFF);
}

// Has the openssl tool compute the fingerprint, so the expected value doesn't come from the
// backend under test. The result is empty if the tool can't be started, fails or takes over ten
// seconds; callers have to check for that.
QString sha256Fingerprint(const QString &certificate)
{
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"),
                  {QStringLiteral("x509"), QStringLiteral("-noout"), QStringLiteral("-fingerprint"),
                   QStringLiteral("-sha256"), QStringLiteral("-in"), certificate});
    if (!openssl.waitForFinished(10000))
        return {};
    const QString line = QString::fromLatin1(openssl.readAllStandardOutput()).trimmed();
    // The tool prints a label, an equals sign and the digest: "sha256 Fingerprint=AB:CD" becomes
    // "ab:cd".
    return line.section(QLatin1Char('='), 1).toLower();
}

} // namespace

void TestRdpSession::initTestCase()
{
    QCoreApplication::setOrganizationName(QStringLiteral("Tessaline"));
    QCoreApplication::setApplicationName(QStringLiteral("Kestrune"));
    // The directory may fail to be created, and the files below all go into it. A failure in
    // initTestCase() keeps the cases from running at all.
    QVERIFY(m_material.isValid());
    QString error;
    QVERIFY2(RdpTestServer::makeCertificate(m_material.path(), QStringLiteral("alpha"),
                                            &m_certificateA, &m_keyA, &error),
             qPrintable(error));
    QVERIFY2(RdpTestServer::makeCertificate(m_material.path(), QStringLiteral("beta"),
                                            &m_certificateB, &m_keyB, &error),
             qPrintable(error));
    m_samFile = m_material.filePath(QStringLiteral("sam"));
    QVERIFY2(RdpTestServer::writeSamFile(m_samFile, kUser, kPassword, QString(), &error),
             qPrintable(error));
}

void TestRdpSession::init()
{
    // Every case starts with an empty certificate store of its own.
    const QString store
            = QDir(qEnvironmentVariable("XDG_CONFIG_HOME")).filePath(QStringLiteral("freerdp"));
    // Removes the whole directory, so XDG_CONFIG_HOME has to point to a place meant for tests.
    // Trust records are kept by host and port, and a port may be given out again in a later case.
    QDir(store).removeRecursively();
    // The server is only created here. Each case starts it with its own arguments, and the port is
    // read after that.
    m_server = std::make_unique<RdpTestServer>();
}

void TestRdpSession::cleanup()
{
    // The tab goes first, while its server is still there; the other way round a live session
    // would see its server vanish during the clean-up. QtTest calls this after a failed case too,
    // so a check that returns early leaves no session or server behind.
    m_harness.reset();
    m_server.reset();
}

QStringList TestRdpSession::serverArguments(const QString &security,
                                            const QString &certificate) const
{
    // Certificate and key are picked by the same flag so that they can't be mixed up between the
    // pairs.
    const bool second = certificate == m_certificateB;
    return {QStringLiteral("--security"), security,
            QStringLiteral("--cert"),     second ? m_certificateB : m_certificateA,
            QStringLiteral("--key"),      second ? m_keyB : m_keyA,
            QStringLiteral("--sam"),      m_samFile};
}

bool TestRdpSession::startServer(const QStringList &arguments)
{
    if (m_server->start(arguments))
        return true;
    // QVERIFY in the caller prints only the failed expression, so the server's own reason is
    // logged here.
    qWarning() << m_server->errorString();
    return false;
}

QString TestRdpSession::waitForServer(const QString &pattern, qsizetype from, int timeoutMs)
{
    // Returns the text the pattern matched, or an empty string on timeout, which is why callers
    // test isEmpty(). A pattern that can match nothing at all would look like a timeout.
    const auto match = m_server->waitForEventFrom(from, QRegularExpression(pattern), timeoutMs);
    return match ? match->captured(0) : QString();
}

// Each row names what the server offers, what the profile asks for and which protocol the server
// must then report.
void TestRdpSession::connectsInEachSecurityMode_data()
{
    QTest::addColumn<QString>("serverSecurity");
    QTest::addColumn<QString>("profileMode");
    QTest::addColumn<QString>("negotiated");

    QTest::newRow("RDP") << "rdp"
                         << "RDP"
                         << "rdp";
    QTest::newRow("TLS") << "tls"
                         << "TLS"
                         << "tls";
    QTest::newRow("NLA") << "nla"
                         << "NLA"
                         << "nla";
    // Server and client both leave the choice open here, and the outcome has to be NLA.
    QTest::newRow("Negotiate") << "all"
                               << "Negotiate"
                               << "nla";
}

void TestRdpSession::connectsInEachSecurityMode()
{
    QFETCH(QString, serverSecurity);
    QFETCH(QString, profileMode);
    QFETCH(QString, negotiated);

    // The size is fixed because the pixel positions below are worked out for 800x600.
    QVERIFY(startServer(serverArguments(serverSecurity)
                        << QStringLiteral("--size") << QStringLiteral("800x600")
                        << QStringLiteral("--no-disp")));
    m_harness = std::make_unique<RdpTabHarness>(
            RdpTabHarness::rdpProfile(m_server->port(), profileMode));
    QVERIFY2(m_harness->connectWithPassword(kPassword), qPrintable(m_harness->probe().describe()));
    QCOMPARE(m_harness->tab()->state(), SessionState::Connected);
    QVERIFY(m_harness->waitForLogLine(QStringLiteral("RDP session established.")));
    QVERIFY(!waitForServer(QStringLiteral("^SECURITY protocol=%1$").arg(negotiated)).isEmpty());

    RdpBackendProbe &probe = m_harness->probe();
    QVERIFY2(probe.waitForFrameOfSize(QSize(800, 600)),
             qPrintable(QStringLiteral("%1 frames, last %2x%3")
                                .arg(probe.frameCount)
                                .arg(probe.lastFrame.width())
                                .arg(probe.lastFrame.height())));
    // Waits for two frames beyond those already counted, say 5 after 3, which shows that updates
    // keep coming after the first full picture.
    const int firstCount = probe.frameCount;
    QVERIFY(probe.waitFor([&] { return probe.frameCount >= firstCount + 2; }));
    const QImage frame = probe.lastFrame;
    // The four points are the centres of the 400x300 quarters: red, green, blue and white. Swapped
    // colour channels, or a picture that is flipped or shifted by a quarter, would put a wrong
    // colour at one of them.
    QVERIFY(isColor(frame, 200, 150, qRgb(255, 0, 0)));
    QVERIFY(isColor(frame, 600, 150, qRgb(0, 255, 0)));
    QVERIFY(isColor(frame, 200, 450, qRgb(0, 0, 255)));
    QVERIFY(isColor(frame, 600, 450, qRgb(255, 255, 255)));
    // Counts yellow pixels along row 595, the fifth from the bottom. Only the number is checked,
    // so the 32 pixels may be anywhere in that row.
    int yellow = 0;
    for (int x = 0; x < frame.width(); ++x)
        yellow += isColor(frame, x, 595, qRgb(255, 255, 0)) ? 1 : 0;
    QCOMPARE(yellow, 32);
    QVERIFY(probe.desktopSizes.contains(QSize(800, 600)));

    // The tab hands frames on to its display.
    QVERIFY(probe.waitFor([&] { return m_harness->display()->frame().size() == QSize(800, 600); }));
}

// Goes through an image, a hidden and a default pointer on one session. Each step is checked
// twice, first as the backend's event and then as the mode of the display, because the widget may
// follow a little later than the probe.
void TestRdpSession::remoteCursorFollowsPointerUpdates()
{
    QVERIFY(startServer(serverArguments(QStringLiteral("tls"))));
    m_harness = std::make_unique<RdpTabHarness>(
            RdpTabHarness::rdpProfile(m_server->port(), QStringLiteral("TLS")));
    QVERIFY(m_harness->connectWithPassword(kPassword));
    RdpBackendProbe &probe = m_harness->probe();
    RdpDisplayWidget *display = m_harness->display();

    QVERIFY(m_server->command(QStringLiteral("pointer color")));
    QVERIFY(probe.waitFor([&] { return probe.cursorEvents.contains("image 32x32 at 3,5"); }));
    QVERIFY(isColor(probe.lastCursor, 16, 16, qRgb(255, 0, 0)));
    // The centre is red and the corner black, which tells a drawn shape from a plain block.
    // isColor() ignores alpha, so a fully transparent corner passes as black, and the opacity of
    // the centre is checked on its own below.
    QVERIFY(isColor(probe.lastCursor, 0, 0, qRgb(0, 0, 0)));
    QCOMPARE(qAlpha(probe.lastCursor.pixel(16, 16)), 255);
    QVERIFY(probe.waitFor(
            [&] { return display->cursorMode() == RdpDisplayWidget::CursorMode::Image; }));

    QVERIFY(m_server->command(QStringLiteral("pointer hidden")));
    // Looks at the last event rather than the whole list, so the pointer must have ended up hidden
    // and not just passed through that state.
    QVERIFY(probe.waitFor([&] { return probe.cursorEvents.endsWith("hidden"); }));
    QVERIFY(probe.waitFor(
            [&] { return display->cursorMode() == RdpDisplayWidget::CursorMode::Hidden; }));

    QVERIFY(m_server->command(QStringLiteral("pointer default")));
    QVERIFY(probe.waitFor([&] { return probe.cursorEvents.endsWith("reset"); }));
    QVERIFY(probe.waitFor(
            [&] { return display->cursorMode() == RdpDisplayWidget::CursorMode::Default; }));
}

// The arguments of one keyInput() signal. The rows fill it by position, so the order of the fields
// must not change.
struct KeyPress
{
    int key;
    // Zero where the row gives no native code; the key or its text then has to be enough.
    uint native;
    QString text;
    bool pressed;
    int modifiers;
};
// QtTest keeps column values in QVariant-like storage by type, so the list has to be known to the
// meta-type system. This must stand at namespace scope, ahead of the functions that use the
// column.
Q_DECLARE_METATYPE(QList<KeyPress>)

void TestRdpSession::keyEventsArriveAsScanCodes_data()
{
    QTest::addColumn<QList<KeyPress>>("keys");
    QTest::addColumn<QStringList>("expected");

    const int ctrl = Qt::ControlModifier;
    // The text of Control+C is the control character 0x03, yet only scan codes may arrive. Press
    // and release keep their order, and a release differs from its press by 0x8000 in the flags.
    QTest::newRow("Control+C")
            << QList<KeyPress> {{Qt::Key_Control, 0x25, {}, true, ctrl},
                                {Qt::Key_C, 0x36, QStringLiteral("\x03"), true, ctrl},
                                {Qt::Key_C, 0x36, QStringLiteral("\x03"), false, ctrl},
                                {Qt::Key_Control, 0x25, {}, false, 0}}
            << QStringList {"KEY code=0x1d flags=0x0000 press", "KEY code=0x2e flags=0x0000 press",
                            "KEY code=0x2e flags=0x8000 release",
                            "KEY code=0x1d flags=0x8000 release"};
    // Qt::Key_5 is also the 5 in the digit row. The code expected here is the keypad's own, 0x4c.
    QTest::newRow("keypad 5")
            << QList<KeyPress> {{Qt::Key_5, 0x54, QStringLiteral("5"), true, Qt::KeypadModifier},
                                {Qt::Key_5, 0x54, QStringLiteral("5"), false, Qt::KeypadModifier}}
            << QStringList {"KEY code=0x4c flags=0x0000 press",
                            "KEY code=0x4c flags=0x8000 release"};
    // Native code 0x36 also appears with C above, where 0x2e is expected. The native code alone
    // therefore doesn't settle the scan code; the Qt key counts as well.
    QTest::newRow("right Shift")
            << QList<KeyPress> {{Qt::Key_Shift, 0x36, {}, true, Qt::ShiftModifier},
                                {Qt::Key_Shift, 0x36, {}, false, 0}}
            << QStringList {"KEY code=0x36 flags=0x0000 press",
                            "KEY code=0x36 flags=0x8000 release"};
    // The press alone yields the whole four-event sequence, and the release must add nothing.
    // Escape follows as a marker: if the release sent something, it would show up ahead of code
    // 0x01. Flags 0x8200 are the 0x0200 of the press plus 0x8000 for release.
    QTest::newRow("Pause once per press")
            << QList<KeyPress> {{Qt::Key_Pause, 0, {}, true, 0},
                                {Qt::Key_Pause, 0, {}, false, 0},
                                {Qt::Key_Escape, 0, {}, true, 0}}
            << QStringList {"KEY code=0x1d flags=0x0200 press", "KEY code=0x45 flags=0x0000 press",
                            "KEY code=0x1d flags=0x8200 release",
                            "KEY code=0x45 flags=0x8000 release",
                            "KEY code=0x01 flags=0x0000 press"};
    // With no native code and no scan code for this key, the character itself is sent: é is
    // U+00E9, hence code 0x00e9. The release is sent too, and the Escape after it must go back to
    // a scan code.
    QTest::newRow("Unicode-only key")
            << QList<KeyPress> {{Qt::Key_Eacute, 0, QString::fromUtf8("é"), true, 0},
                                {Qt::Key_Eacute, 0, QString::fromUtf8("é"), false, 0},
                                {Qt::Key_Escape, 0, {}, true, 0}}
            << QStringList {"UNICODE code=0x00e9 flags=0x0000 press",
                            "UNICODE code=0x00e9 flags=0x8000 release",
                            "KEY code=0x01 flags=0x0000 press"};
}

void TestRdpSession::keyEventsArriveAsScanCodes()
{
    QFETCH(QList<KeyPress>, keys);
    QFETCH(QStringList, expected);

    QVERIFY(startServer(serverArguments(QStringLiteral("tls"))));
    m_harness = std::make_unique<RdpTabHarness>(
            RdpTabHarness::rdpProfile(m_server->port(), QStringLiteral("TLS")));
    QVERIFY(m_harness->connectWithPassword(kPassword));
    QVERIFY(!waitForServer(QStringLiteral("^ACTIVATED ")).isEmpty());
    // Marks the end of the server's log so far, so that the wait below counts only what the
    // emitted keys cause.
    const qsizetype from = m_server->eventCount();

    // The signals are emitted directly, as if the widget had just handled the key events. Focus
    // and Qt's own key translation play no part in the result.
    RdpDisplayWidget *display = m_harness->display();
    for (const KeyPress &key : keys)
        Q_EMIT display->keyInput(key.key, key.native, key.text, key.pressed, key.modifiers);

    const QRegularExpression input(QStringLiteral("^(KEY|UNICODE) "));
    QStringList received;
    // The list is rebuilt at every poll, because reading the log again from the same index would
    // otherwise add the same lines twice.
    QVERIFY(RdpBackendProbe::waitFor([&] {
        received.clear();
        const QStringList all = m_server->events();
        for (qsizetype i = from; i < all.size(); ++i) {
            if (input.match(all.at(i)).hasMatch())
                received.append(all.at(i));
        }
        return received.size() >= expected.size();
    }));
    // Events beyond the expected count may come a little later; this pause gives them time to
    // reach the log before it is read again.
    QTest::qWait(200);
    received = m_server->eventsMatching(input).mid(received.size() - expected.size());
    QCOMPARE(received, expected);
}

void TestRdpSession::mouseButtonsAndWheelSteps()
{
    QVERIFY(startServer(serverArguments(QStringLiteral("tls"))));
    m_harness = std::make_unique<RdpTabHarness>(
            RdpTabHarness::rdpProfile(m_server->port(), QStringLiteral("TLS")));
    QVERIFY(m_harness->connectWithPassword(kPassword));
    QVERIFY(!waitForServer(QStringLiteral("^ACTIVATED ")).isEmpty());
    const qsizetype from = m_server->eventCount();

    RdpDisplayWidget *display = m_harness->display();
    Q_EMIT display->mouseMoveInput(10, 20);
    Q_EMIT display->mouseButtonInput(11, 21, Qt::LeftButton, true);
    Q_EMIT display->mouseButtonInput(11, 21, Qt::LeftButton, false);
    Q_EMIT display->mouseButtonInput(12, 22, Qt::RightButton, true);
    Q_EMIT display->mouseButtonInput(12, 22, Qt::MiddleButton, false);
    // The expected list has no line for this button. The pattern below also accepts XMOUSE lines,
    // so one sent for it would fail the comparison.
    Q_EMIT display->mouseButtonInput(12, 22, Qt::BackButton, true);
    Q_EMIT display->mouseWheelInput(30, 40, 0, 240);
    // 240 makes two steps of 120, and 60 still makes one full step, three in all. Nothing is
    // carried over: the -360 that follows gives exactly three steps back.
    Q_EMIT display->mouseWheelInput(30, 40, 0, 60);
    Q_EMIT display->mouseWheelInput(30, 40, 0, -360);
    Q_EMIT display->mouseWheelInput(30, 40, -120, 0);
    Q_EMIT display->mouseMoveInput(99, 98);

    // Button flags add 0x8000 for a press: left is 0x9000 down and 0x1000 up. Wheel flags hold the
    // rotation in the low nine bits, with 120 as 0x078 and -120 as 0x188 in two's complement.
    // Added to 0x0200 for vertical or 0x0400 for horizontal, that gives 0x0278, 0x0388 and 0x0588.
    const QStringList expected = {
            "MOUSE flags=0x0800 x=10 y=20",
            "MOUSE flags=0x9000 x=11 y=21",
            "MOUSE flags=0x1000 x=11 y=21",
            "MOUSE flags=0xa000 x=12 y=22",
            "MOUSE flags=0x4000 x=12 y=22",
            "WHEEL flags=0x0278 axis=vertical rotation=120 x=30 y=40",
            "WHEEL flags=0x0278 axis=vertical rotation=120 x=30 y=40",
            "WHEEL flags=0x0278 axis=vertical rotation=120 x=30 y=40",
            "WHEEL flags=0x0388 axis=vertical rotation=-120 x=30 y=40",
            "WHEEL flags=0x0388 axis=vertical rotation=-120 x=30 y=40",
            "WHEEL flags=0x0388 axis=vertical rotation=-120 x=30 y=40",
            "WHEEL flags=0x0588 axis=horizontal rotation=-120 x=30 y=40",
            "MOUSE flags=0x0800 x=99 y=98",
    };
    // The final move is a marker. Input arrives in the order it was sent, so once this line is
    // there the earlier ones are too, and no fixed pause is needed.
    QVERIFY(!waitForServer(QStringLiteral("^MOUSE flags=0x0800 x=99 y=98$"), from).isEmpty());
    QStringList received;
    const QRegularExpression pointer(QStringLiteral("^(MOUSE|WHEEL|XMOUSE) "));
    const QStringList all = m_server->events();
    for (qsizetype i = from; i < all.size(); ++i) {
        if (pointer.match(all.at(i)).hasMatch())
            received.append(all.at(i));
    }
    QCOMPARE(received, expected);
}

void TestRdpSession::inputBeforeConnectIsAppliedInOrder()
{
    QVERIFY(startServer(serverArguments(QStringLiteral("tls"))));
    m_harness = std::make_unique<RdpTabHarness>(
            RdpTabHarness::rdpProfile(m_server->port(), QStringLiteral("TLS")));
    QVERIFY(m_harness->enterPassword(kPassword));
    RdpBackendProbe &probe = m_harness->probe();
    // The input has to be emitted after the connect has begun and before the session is up; that
    // is the time in which the backend must hold it back.
    QVERIFY(probe.waitForState(SessionState::Connecting));
    RdpDisplayWidget *display = m_harness->display();
    Q_EMIT display->keyInput(Qt::Key_A, 0, QStringLiteral("a"), true, 0);
    Q_EMIT display->mouseMoveInput(5, 6);
    Q_EMIT display->keyInput(Qt::Key_A, 0, QStringLiteral("a"), false, 0);
    QVERIFY(probe.waitForState(SessionState::Connected));
    // The release was emitted last, so its arrival means that the other two have been delivered.
    QVERIFY(!waitForServer(QStringLiteral("^KEY code=0x1e flags=0x8000 release$")).isEmpty());
    // Picks out only the A key and the move to x=5, leaving aside other input the server may log.
    // The space after 5 keeps positions such as 50 from matching.
    const QStringList received = m_server->eventsMatching(
            QRegularExpression(QStringLiteral("^(KEY code=0x1e|MOUSE flags=0x0800 x=5 )")));
    QCOMPARE(received,
             (QStringList {"KEY code=0x1e flags=0x0000 press", "MOUSE flags=0x0800 x=5 y=6",
                           "KEY code=0x1e flags=0x8000 release"}));
}

void TestRdpSession::certificateTrustedOnFirstUseAndRefusedWhenChanged()
{
    QVERIFY(startServer(serverArguments(QStringLiteral("tls"))));
    // Kept because the second server must listen on the same port. The record is filed by address
    // and port, so on another port the new certificate would count as a first use.
    const quint16 port = m_server->port();
    m_harness = std::make_unique<RdpTabHarness>(
            RdpTabHarness::rdpProfile(port, QStringLiteral("TLS")));
    QVERIFY(m_harness->connectWithPassword(kPassword));
    const QString record
            = QDir(qEnvironmentVariable("XDG_CONFIG_HOME"))
                      .filePath(QStringLiteral("freerdp/server/127.0.0.1_%1.pem").arg(port));
    // The first connect must have written the record, or the later refusal would have nothing to
    // compare with.
    QVERIFY2(QFile::exists(record), qPrintable(record));
    m_harness.reset();

    // The same certificate again connects without a word about trust.
    m_harness = std::make_unique<RdpTabHarness>(
            RdpTabHarness::rdpProfile(port, QStringLiteral("TLS")));
    QVERIFY(m_harness->connectWithPassword(kPassword));
    m_harness.reset();

    // The first server has to give up the port before the next one can listen on it.
    m_server->stop();
    QVERIFY(startServer(serverArguments(QStringLiteral("tls"), m_certificateB)
                        << QStringLiteral("--port") << QString::number(port)));
    m_harness = std::make_unique<RdpTabHarness>(
            RdpTabHarness::rdpProfile(port, QStringLiteral("TLS")));
    QVERIFY(m_harness->enterPassword(kPassword));
    RdpBackendProbe &probe = m_harness->probe();
    QVERIFY2(probe.waitForState(SessionState::Failed), qPrintable(probe.describe()));
    // One refusal is one error; a second, more general one for the same failed connect would be
    // shown to the user as well.
    QCOMPARE(probe.errors.size(), 1);
    const QString refusal = probe.errors.first().display;
    QVERIFY2(refusal.startsWith(QStringLiteral("Server certificate for 127.0.0.1:%1 has changed "
                                               "since it was last trusted. Connection refused "
                                               "for safety \u2014")
                                        .arg(port)),
             qPrintable(refusal));
    const QString oldPrint = sha256Fingerprint(m_certificateA);
    const QString newPrint = sha256Fingerprint(m_certificateB);
    // An empty fingerprint means that openssl failed. Stopping here tells that apart from a wrong
    // refusal text.
    QVERIFY(!oldPrint.isEmpty() && !newPrint.isEmpty());
    // sha256Fingerprint() returns lower case, so the comparison leaves the case of the digits
    // open.
    QVERIFY2(refusal.contains(QStringLiteral("Previously trusted fingerprint: %1 \u2014 now "
                                             "presented: %2.")
                                      .arg(oldPrint, newPrint),
                              Qt::CaseInsensitive),
             qPrintable(refusal));
    // The same text has to reach the user by three ways: the error, the message of the state and
    // the tab's log.
    QCOMPARE(probe.states.last().message, refusal);
    QVERIFY(m_harness->waitForLogLine(QStringLiteral("Error: %1").arg(refusal)));

    // The record stays as it was, so a reconnect is refused the same way.
    const int errorsBefore = int(probe.errors.size());
    m_harness->tab()->reconnectSession();
    QVERIFY(m_harness->enterPassword(kPassword));
    // The Failed state and the first error are still in the probe's history, so only a growing
    // error count proves that the second attempt was refused.
    QVERIFY(probe.waitFor([&] { return probe.errors.size() > errorsBefore; }));
    QCOMPARE(probe.errors.last().display, refusal);
    QVERIFY(probe.waitForState(SessionState::Failed));
}

void TestRdpSession::wrongNlaPasswordFails()
{
    QVERIFY(startServer(serverArguments(QStringLiteral("nla"))));
    m_harness = std::make_unique<RdpTabHarness>(
            RdpTabHarness::rdpProfile(m_server->port(), QStringLiteral("NLA")));
    QVERIFY(m_harness->enterPassword(QStringLiteral("not-the-password")));
    RdpBackendProbe &probe = m_harness->probe();
    // NLA checks the password before a session exists, so a wrong one ends the connect as Failed
    // and never reaches Connected.
    QVERIFY2(probe.waitForState(SessionState::Failed, 20000), qPrintable(probe.describe()));
    QCOMPARE(probe.states.last().message,
             QStringLiteral("Authentication failed. Check username and password."));
    QCOMPARE(m_harness->tab()->state(), SessionState::Failed);
}

void TestRdpSession::serverLogoffSignsOut()
{
    QVERIFY(startServer(serverArguments(QStringLiteral("tls"))));
    m_harness = std::make_unique<RdpTabHarness>(
            RdpTabHarness::rdpProfile(m_server->port(), QStringLiteral("TLS")));
    QVERIFY(m_harness->connectWithPassword(kPassword));
    // The session must be fully active first, so that the logoff ends a running session and not
    // one still being set up.
    QVERIFY(!waitForServer(QStringLiteral("^ACTIVATED ")).isEmpty());
    QVERIFY(m_server->command(QStringLiteral("logoff")));
    RdpBackendProbe &probe = m_harness->probe();
    QVERIFY2(probe.waitForState(SessionState::Disconnected), qPrintable(probe.describe()));
    QCOMPARE(probe.states.last().message, QStringLiteral("RDP session signed out."));
    // A sign-out is a normal end: the state is Disconnected, not Failed, and no error may be
    // reported with it.
    QVERIFY(probe.errors.isEmpty());
    QVERIFY(m_harness->waitForLogLine(QStringLiteral("RDP session signed out.")));
}

void TestRdpSession::serverGoneEndsSessionCleanly_data()
{
    // Selects how the server goes away: true stops the server itself, false has it drop the
    // connection.
    QTest::addColumn<bool>("kill");
    QTest::newRow("socket dropped") << false;
    QTest::newRow("server killed") << true;
}

void TestRdpSession::serverGoneEndsSessionCleanly()
{
    QFETCH(bool, kill);
    QVERIFY(startServer(serverArguments(QStringLiteral("tls"))));
    m_harness = std::make_unique<RdpTabHarness>(
            RdpTabHarness::rdpProfile(m_server->port(), QStringLiteral("TLS")));
    QVERIFY(m_harness->connectWithPassword(kPassword));
    QVERIFY(!waitForServer(QStringLiteral("^ACTIVATED ")).isEmpty());
    if (kill)
        m_server->stop();
    else
        QVERIFY(m_server->sendCommand(QStringLiteral("drop")));
    RdpBackendProbe &probe = m_harness->probe();
    // Waits for any state other than Connected, so that a wrong ending shows up in the comparison
    // below with its actual value and not as a timeout.
    QVERIFY2(probe.waitFor([&] { return probe.lastState() != SessionState::Connected; }),
             qPrintable(probe.describe()));
    QCOMPARE(probe.lastState(), SessionState::Disconnected);
    QCOMPARE(probe.states.last().message, QStringLiteral("RDP session disconnected."));
    // Input after the end is dropped without trouble.
    Q_EMIT m_harness->display()->mouseMoveInput(1, 1);
    // Gives the worker time to handle the late input before the state is checked again.
    QTest::qWait(100);
    QCOMPARE(m_harness->tab()->state(), SessionState::Disconnected);
}

void TestRdpSession::disconnectDuringConnectAborts()
{
    QVERIFY(startServer(serverArguments(QStringLiteral("tls")) << QStringLiteral("--stall")));
    m_harness = std::make_unique<RdpTabHarness>(
            RdpTabHarness::rdpProfile(m_server->port(), QStringLiteral("TLS")));
    // No password is entered in this case; building the harness is enough to bring the tab to the
    // server. With --stall the connect then stays unfinished, which leaves time to cancel it.
    QVERIFY(!waitForServer(QStringLiteral("^ACCEPTED$")).isEmpty());
    RdpBackendProbe &probe = m_harness->probe();
    QVERIFY(probe.waitForState(SessionState::Connecting));
    m_harness->tab()->disconnectSession();
    QVERIFY(probe.waitForState(SessionState::Disconnected));
    // An aborted connect could still report a failure after Disconnected. The pause lets such a
    // report arrive before the checks for its absence.
    QTest::qWait(300);
    // The user's own cancel is no error, and the log says nothing of FreeRDP's code for it.
    QVERIFY(probe.errors.isEmpty());
    QVERIFY(probe.events.filter(QStringLiteral("ERRCONNECT")).isEmpty());
    for (const auto &state : probe.states)
        QVERIFY(state.state != SessionState::Failed);
}

void TestRdpSession::closingTabWhileConnectingReturnsPromptly()
{
    QVERIFY(startServer(serverArguments(QStringLiteral("tls")) << QStringLiteral("--stall")));
    m_harness = std::make_unique<RdpTabHarness>(
            RdpTabHarness::rdpProfile(m_server->port(), QStringLiteral("TLS")));
    QVERIFY(!waitForServer(QStringLiteral("^ACCEPTED$")).isEmpty());
    // Both waits are needed: the server has accepted and the backend is connecting, so the close
    // meets a worker that is in the middle of its connect.
    QVERIFY(m_harness->probe().waitForState(SessionState::Connecting));
    // The tab waits at most 2000 ms for its worker; the abort has to land well within that.
    QVERIFY(m_harness->closeTab() < 2000);
}

void TestRdpSession::reconnectAfterServerEndedSession()
{
    QVERIFY(startServer(serverArguments(QStringLiteral("tls"))));
    m_harness = std::make_unique<RdpTabHarness>(
            RdpTabHarness::rdpProfile(m_server->port(), QStringLiteral("TLS")));
    QVERIFY(m_harness->connectWithPassword(kPassword));
    RdpBackendProbe &probe = m_harness->probe();
    // A second connect on a live session changes nothing.
    const auto statesBefore = probe.states.size();
    // Emits the tab's signal directly, so the request reaches the backend although the session is
    // up.
    Q_EMIT m_harness->tab()->requestConnect(SessionConnectOptions {kPassword});
    // The log line shows that the request has been handled. Without waiting for it, the unchanged
    // state count would prove nothing.
    QVERIFY(probe.waitForEventLine(QStringLiteral("Connect skipped: session is already active.")));
    QCOMPARE(probe.states.size(), statesBefore);
    QCOMPARE(m_harness->tab()->state(), SessionState::Connected);

    QVERIFY(m_server->command(QStringLiteral("logoff")));
    QVERIFY(probe.waitForState(SessionState::Disconnected));
    // The server has to be done with the first client before the tab connects again.
    QVERIFY(!waitForServer(QStringLiteral("^DISCONNECTED$")).isEmpty());
    const int before = int(probe.states.size());
    m_harness->tab()->reconnectSession();
    QVERIFY(m_harness->enterPassword(kPassword));
    // Connected is already in the history from the first session. The state count must have grown
    // as well, or the wait could end on old news.
    QVERIFY(probe.waitFor([&] {
        return probe.states.size() > before && probe.lastState() == SessionState::Connected;
    }));
    QVERIFY(probe.hasState(SessionState::Disconnected, QStringLiteral("Reconnecting...")));
}

// The user and domain as entered, then what the server must receive and how the tab's log must
// name the account.
void TestRdpSession::accountSplitReachesTheServer_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("domain");
    QTest::addColumn<QString>("logon");
    QTest::addColumn<QString>("logLine");

    QTest::newRow("domain\\user") << "CORP\\tester"
                                  << ""
                                  << "user=tester domain=CORP"
                                  << "as CORP\\tester.";
    QTest::newRow("user@domain") << "tester@corp.example"
                                 << ""
                                 << "user=tester domain=corp.example"
                                 << "as corp.example\\tester.";
    // A domain in the profile switches the splitting off, so the @ stays part of the user name.
    QTest::newRow("profile domain keeps the name whole") << "a@b"
                                                         << "LAB"
                                                         << "user=a@b domain=LAB"
                                                         << "as LAB\\a@b.";
}

void TestRdpSession::accountSplitReachesTheServer()
{
    QFETCH(QString, user);
    QFETCH(QString, domain);
    QFETCH(QString, logon);
    QFETCH(QString, logLine);

    QVERIFY(startServer(serverArguments(QStringLiteral("tls"))));
    Profile profile = RdpTabHarness::rdpProfile(m_server->port(), QStringLiteral("TLS"), user);
    // The domain has to be set before the harness is built from the profile.
    profile.domain = domain;
    m_harness = std::make_unique<RdpTabHarness>(profile);
    QVERIFY(m_harness->connectWithPassword(kPassword));
    // The logon text is escaped because the dot in corp.example would match any character. The
    // space after it makes sure that the domain ends there.
    QVERIFY2(!waitForServer(QStringLiteral("^LOGON %1 ").arg(QRegularExpression::escape(logon)))
                      .isEmpty(),
             qPrintable(m_server->events().join(QLatin1Char('\n'))));
    QVERIFY(m_harness->waitForLogLine(QStringLiteral("Connecting RDP to 127.0.0.1:%1 %2")
                                              .arg(m_server->port())
                                              .arg(logLine)));
}

void TestRdpSession::emptyPasswordIsNeverOffered()
{
    // The tab never connects without a password; the backend on its own must not offer one.
    QVERIFY(startServer(serverArguments(QStringLiteral("nla"))));
    // Uses the backend without a tab. The worker is local, so it is gone before cleanup() takes
    // the server away.
    RdpWorkerBackend worker(RdpTabHarness::rdpProfile(m_server->port(), QStringLiteral("NLA")));
    worker.post(&SessionBackend::connectSession, SessionConnectOptions {});
    QVERIFY2(worker.probe.waitForState(SessionState::Failed, 20000),
             qPrintable(worker.probe.describe()));
    // Only the log names the missing password; the state and the error carry the same general text
    // as for a wrong one.
    QVERIFY(worker.probe.events.contains(
            QStringLiteral("Authentication failed: missing password for NLA.")));
    QCOMPARE(worker.probe.states.last().message,
             QStringLiteral("Authentication failed. Check username and password."));
    // The error may arrive after the state, so it is waited for, and there must be exactly one.
    QVERIFY(worker.probe.waitFor([&] { return worker.probe.errors.size() == 1; }));
    QCOMPARE(worker.probe.errors.first().display,
             QStringLiteral("Authentication failed. Check username and password."));
}

QTEST_MAIN(TestRdpSession)
#include "tst_rdpsession.moc"
