/*
 * Checks the RDP tab against FreeRDP's shadow server, which shares an Xvfb screen over TLS on
 * loopback. The setup starts the X server first and the shadow server on it second; both stay up
 * for the two tests, and each test opens a tab of its own on the same port. What the tab sends or
 * shows is compared with what X tools say or do on that display: the pointer position read by
 * xdotool, and a root colour painted by xsetroot.
 */
#include "RdpDisplayWidget.h"
#include "RdpTabHarness.h"
#include "SessionTab.h"
#include "XvfbDisplay.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

// A real RDP server that nobody here wrote: FreeRDP's shadow server sharing an Xvfb screen.
class TestRdpShadow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void showsTheScreenAndMovesThePointer();
    void screenComesThroughTheGraphicsPipeline();

private:
    bool startShadowServer(QString *failure);
    bool waitUntilAccepting(quint16 port, int timeoutMs);
    QString pointerLocation();

    // Serves as the shadow server's HOME and takes its logs.
    QTemporaryDir m_home;
    // Empty while no display is in use; the retry loop in initTestCase() depends on that.
    QString m_display;
    quint16 m_port = 0;
    XvfbDisplay m_xvfb;
    QProcess m_shadow;
};

namespace {

// Given to Xvfb and expected of the frames, so a frame of any other size does not count as the
// shared screen.
constexpr QSize kScreen(1024, 768);

// Binds to port 0, so that the kernel picks a free port, and reads the choice back with
// getsockname(). The socket is closed before the return so that the shadow server can bind the
// port itself. A failed bind or getsockname() leaves 0, which initTestCase() rejects.
quint16 freeLoopbackPort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    quint16 port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)) == 0
        && ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    ::close(fd);
    return port;
}

// Does nothing for a process that is not running, so it can be called after a failed start and
// again at teardown.
void stopProcess(QProcess &process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    // A terminated X server removes its socket and lock file; a killed one leaves them behind.
    process.terminate();
    if (!process.waitForFinished(3000)) {
        process.kill();
        process.waitForFinished(5000);
    }
}

} // namespace

// A plain TCP connect that gets through shows that someone listens on the port, not yet that RDP
// works. Each try takes a new socket, because a socket whose connect failed cannot be counted on
// for another.
bool TestRdpShadow::waitUntilAccepting(quint16 port, int timeoutMs)
{
    return RdpBackendProbe::waitFor(
            [port] {
                const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
                sockaddr_in address = {};
                address.sin_family = AF_INET;
                address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
                address.sin_port = htons(port);
                const bool ok
                        = ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address))
                        == 0;
                ::close(fd);
                return ok;
            },
            timeoutMs);
}

// Returns xdotool's line, which begins like "x:321 y:234 ", or an empty string if the tool does
// not start or finish within 5 s. A caller comparing the beginning then just sees no match.
QString TestRdpShadow::pointerLocation()
{
    QProcess xdotool;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), m_display);
    xdotool.setProcessEnvironment(environment);
    xdotool.start(QStringLiteral("xdotool"), {QStringLiteral("getmouselocation")});
    if (!xdotool.waitForFinished(5000)) {
        stopProcess(xdotool);
        return {};
    }
    return QString::fromLatin1(xdotool.readAllStandardOutput()).trimmed();
}

void TestRdpShadow::initTestCase()
{
    QCoreApplication::setOrganizationName(QStringLiteral("Tessaline"));
    QCoreApplication::setApplicationName(QStringLiteral("Kestrune"));
    QVERIFY(m_home.isValid());
    m_port = freeLoopbackPort();
    QVERIFY(m_port != 0);
    // A shadow server that fails to start is given a fresh display for the next attempt.
    QString failure = QStringLiteral("no X display could be started");
    // m_display is set before the server starts, because startShadowServer() reads it, and cleared
    // after a failure to keep the loop going. A display that cannot start ends the loop at once;
    // failure then still holds the last server's reason, or the text above if no server was tried.
    for (int attempt = 0; attempt < 3 && m_display.isEmpty(); ++attempt) {
        if (!m_xvfb.start(kScreen))
            break;
        m_display = m_xvfb.name();
        if (startShadowServer(&failure))
            return;
        stopProcess(m_shadow);
        m_xvfb.stop();
        m_display.clear();
    }
    QFAIL(qPrintable(failure));
}

// Needs m_display and m_port set. On false, failure holds the reason and the process may still be
// running, so the caller has to stop it.
bool TestRdpShadow::startShadowServer(QString *failure)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), m_display);
    environment.insert(QStringLiteral("HOME"), m_home.path());
    // mid(1) drops the colon: display ":99" logs to shadow-99.log.
    const QString logPath = m_home.filePath(QStringLiteral("shadow-%1.log").arg(m_display.mid(1)));
    m_shadow.setProcessEnvironment(environment);
    m_shadow.setProcessChannelMode(QProcess::MergedChannels);
    m_shadow.setStandardOutputFile(logPath);
    m_shadow.start(QStringLiteral("freerdp-shadow-cli3"),
                   {QStringLiteral("/port:%1").arg(m_port),
                    QStringLiteral("/bind-address:127.0.0.1"), QStringLiteral("-auth"),
                    QStringLiteral("/sec:tls")});
    if (!m_shadow.waitForStarted(5000)) {
        *failure = QStringLiteral("freerdp-shadow-cli3 could not be started");
        return false;
    }
    if (waitUntilAccepting(m_port, 20000))
        return true;
    // The end of the log, at most 2000 bytes, goes into the message, so a failed start can be
    // understood from the test output alone.
    QFile log(logPath);
    *failure = QStringLiteral("the shadow server did not start listening (%1): %2")
                       .arg(m_shadow.state() == QProcess::NotRunning
                                    ? QStringLiteral("it ended")
                                    : QStringLiteral("still running"),
                            log.open(QIODevice::ReadOnly)
                                    ? QString::fromLocal8Bit(log.readAll().right(2000))
                                    : QString());
    return false;
}

void TestRdpShadow::cleanupTestCase()
{
    // The server is a client of the X display, so it ends before the display does.
    stopProcess(m_shadow);
    m_xvfb.stop();
}

void TestRdpShadow::showsTheScreenAndMovesThePointer()
{
    RdpTabHarness harness(RdpTabHarness::rdpProfile(m_port, QStringLiteral("TLS")));
    // The server runs with -auth, which turns its authentication off, so any password will do.
    QVERIFY2(harness.connectWithPassword(QStringLiteral("unused")),
             qPrintable(harness.probe().describe()));
    QVERIFY(harness.waitForLogLine(QStringLiteral("RDP session established.")));
    RdpBackendProbe &probe = harness.probe();
    QVERIFY2(probe.waitForFrameOfSize(kScreen),
             qPrintable(QStringLiteral("%1 frames, last %2x%3")
                                .arg(probe.frameCount)
                                .arg(probe.lastFrame.width())
                                .arg(probe.lastFrame.height())));
    // The probe having the frame does not mean that the widget has it yet, so the widget is waited
    // for separately.
    QVERIFY(probe.waitFor([&] { return harness.display()->frame().size() == kScreen; }));

    const QPoint target(321, 234);
    // The shadow server may still be settling its input handling right after activation, so
    // the move is repeated until the X pointer follows.
    QVERIFY2(RdpBackendProbe::waitFor(
                     [&] {
                         // The widget's signal stands in for a real mouse, and the wait lets the
                         // event loop send the move before xdotool looks.
                         Q_EMIT harness.display()->mouseMoveInput(target.x(), target.y());
                         QTest::qWait(100);
                         // The space at the end closes the number, so "y:2345" is not taken for
                         // 234.
                         return pointerLocation().startsWith(
                                 QStringLiteral("x:%1 y:%2 ").arg(target.x()).arg(target.y()));
                     },
                     15000),
             qPrintable(pointerLocation()));
    harness.tab()->disconnectSession();
    QVERIFY(probe.waitForState(SessionState::Disconnected));
}

void TestRdpShadow::screenComesThroughTheGraphicsPipeline()
{
    QProcess paint;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), m_display);
    paint.setProcessEnvironment(environment);
    paint.start(QStringLiteral("xsetroot"), {QStringLiteral("-solid"), QStringLiteral("#20c040")});
    QVERIFY(paint.waitForFinished(5000) && paint.exitCode() == 0);

    RdpTabHarness harness(RdpTabHarness::rdpProfile(m_port, QStringLiteral("TLS")));
    QVERIFY2(harness.connectWithPassword(QStringLiteral("unused")),
             qPrintable(harness.probe().describe()));
    // The right picture alone would not tell which way it came, so the log line is required as
    // well.
    QVERIFY(harness.waitForLogLine(QStringLiteral("RDP graphics pipeline connected.")));
    RdpBackendProbe &probe = harness.probe();
    // Lossy codecs may shift a colour a little; the whole screen must be near it.
    const auto nearColour = [](QRgb pixel) {
        // Each channel may be off by 8 either way: green 0xc0 is 192, so 184 to 200 passes.
        return std::abs(qRed(pixel) - 0x20) <= 8 && std::abs(qGreen(pixel) - 0xc0) <= 8
                && std::abs(qBlue(pixel) - 0x40) <= 8;
    };
    QVERIFY2(probe.waitFor([&] {
        const QImage &frame = probe.lastFrame;
        // The size comes first, so that the pixels read lie inside the image, even when no frame
        // has arrived. The points are (0,0), (512,384) and (1023,767), so a frame painted only in
        // part keeps the wait going.
        return frame.size() == kScreen && nearColour(frame.pixel(0, 0))
                && nearColour(frame.pixel(kScreen.width() / 2, kScreen.height() / 2))
                && nearColour(frame.pixel(kScreen.width() - 1, kScreen.height() - 1));
    }),
             qPrintable(QStringLiteral("%1 frames, last %2x%3, centre %4")
                                .arg(probe.frameCount)
                                .arg(probe.lastFrame.width())
                                .arg(probe.lastFrame.height())
                                .arg(probe.lastFrame.isNull()
                                             ? QString()
                                             : QString::number(
                                                     probe.lastFrame.pixel(kScreen.width() / 2,
                                                                           kScreen.height() / 2),
                                                     16))));
    harness.tab()->disconnectSession();
    QVERIFY(probe.waitForState(SessionState::Disconnected));
}

QTEST_MAIN(TestRdpShadow)
#include "tst_rdpshadow.moc"
