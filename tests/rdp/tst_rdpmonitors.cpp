/*
 * Runs real sessions from a tab to the test server and checks what the server logged about size,
 * monitors and frames. main() first brings up an Xvfb screen split into two monitors, because Qt
 * reads the monitors when the application object is made. For each test init() makes a server
 * object, connectTo() starts it and connects a harness to its port, and cleanup() takes both down
 * again. The tests then match the server's event lines, and the fullscreen test also looks at the
 * local window and its pixels.
 */
#include "RdpDeviceOptions.h"
#include "RdpDisplayWidget.h"
#include "RdpFullscreenWindow.h"
#include "RdpSessionKind.h"
#include "RdpTabHarness.h"
#include "RdpTestServer.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QtTest>

// Monitor and display choices against the test server, on an X server with two monitors side
// by side (1280x1024 each), as the remote side receives them.
class TestRdpMonitors : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void monitorChoicesReachTheServer_data();
    void monitorChoicesReachTheServer();
    void severalMonitorsKeepTheirLayoutWhenResized();
    void fixedDisplayChoices();
    void fullscreenCoversTheChosenMonitors_data();
    void fullscreenCoversTheChosenMonitors();

private:
    // Needs the server object from init() and the certificate from initTestCase(). It leaves
    // m_harness null when the server does not start.
    bool connectTo(const RdpDeviceOptions &devices);
    QString serverDump();

    // Holds the certificate and key for the whole run, so it has to outlive each server that reads
    // them.
    QTemporaryDir m_material;
    QString m_certificate, m_key;
    std::unique_ptr<RdpTestServer> m_server;
    std::unique_ptr<RdpTabHarness> m_harness;
};

namespace {

// Null while no X server is owned; startXvfb() sets it and stopXvfb() clears it.
QProcess *g_xvfb = nullptr;

// Gives false when the program cannot be started, takes longer than ten seconds or exits with a
// code other than 0.
bool run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    return process.waitForFinished(10000) && process.exitCode() == 0;
}

// -noreset keeps the monitors: the server would forget them when xrandr, its last client, left.
bool startXvfb()
{
    g_xvfb = new QProcess;
    // With -displayfd 1 Xvfb picks a free display number itself and writes it to its standard
    // output once it accepts clients, so no number is fixed here and parallel runs do not collide.
    g_xvfb->start(QStringLiteral("Xvfb"),
                  {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                   QStringLiteral("0"), QStringLiteral("2560x1024x24"), QStringLiteral("-noreset"),
                   QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    QDeadlineTimer deadline(10000);
    QByteArray output;
    // The newline marks the number as complete; a read may bring just part of it. The loop also
    // ends when time runs out or Xvfb has exited, and the output may then be empty.
    while (!output.contains('\n') && !deadline.hasExpired()
           && g_xvfb->state() != QProcess::NotRunning) {
        g_xvfb->waitForReadyRead(100);
        output += g_xvfb->readAllStandardOutput();
    }
    // Empty output fails to convert, so a timeout and an early exit both end here. An output of
    // "99" and a newline gives the display ":99".
    bool ok = false;
    const int number = output.trimmed().toInt(&ok);
    if (!ok)
        return false;
    // Has to be set before xrandr runs, since child processes inherit it, and before Qt connects.
    qputenv("DISPLAY", QByteArray(":") + QByteArray::number(number));
    // The geometry is width/millimetres x height/millimetres + x + y. The left monitor takes the
    // output named "screen"; the right one has no output of its own, hence "none", and starts at
    // x=1280 where the left one ends.
    return run(QStringLiteral("xrandr"),
               {QStringLiteral("--setmonitor"), QStringLiteral("left"),
                QStringLiteral("1280/338x1024/270+0+0"), QStringLiteral("screen")})
            && run(QStringLiteral("xrandr"),
                   {QStringLiteral("--setmonitor"), QStringLiteral("right"),
                    QStringLiteral("1280/338x1024/270+1280+0"), QStringLiteral("none")});
}

// Asks Xvfb to end and kills it if it is still there after three seconds. A call with nothing
// started, or a second call, does nothing.
void stopXvfb()
{
    if (!g_xvfb)
        return;
    g_xvfb->terminate();
    if (!g_xvfb->waitForFinished(3000)) {
        g_xvfb->kill();
        g_xvfb->waitForFinished(3000);
    }
    delete g_xvfb;
    g_xvfb = nullptr;
}

// Builds options that differ from the defaults in the monitors and in sound, which is off for
// these sessions.
RdpDeviceOptions monitorChoice(RdpDeviceOptions::Monitors monitors, const QList<int> &chosen = {})
{
    RdpDeviceOptions options;
    options.sound = RdpDeviceOptions::Sound::Off;
    options.monitors = monitors;
    options.chosenMonitors = chosen;
    return options;
}

} // namespace

void TestRdpMonitors::initTestCase()
{
    QCoreApplication::setOrganizationName(QStringLiteral("Tessaline"));
    QCoreApplication::setApplicationName(QStringLiteral("Kestrune"));
    // Stops the run early if Qt does not see the two monitors set up with xrandr, since the sizes
    // and indexes expected below depend on them.
    QCOMPARE(QGuiApplication::screens().size(), 2);
    QVERIFY(m_material.isValid());
    QString error;
    QVERIFY2(RdpTestServer::makeCertificate(m_material.path(), QStringLiteral("server"),
                                            &m_certificate, &m_key, &error),
             qPrintable(error));
}

void TestRdpMonitors::init()
{
    // FreeRDP keeps state such as known server certificates in this directory. Removing it keeps
    // one test's session from affecting the next.
    QDir(QDir(qEnvironmentVariable("XDG_CONFIG_HOME")).filePath(QStringLiteral("freerdp")))
            .removeRecursively();
    m_server = std::make_unique<RdpTestServer>();
}

void TestRdpMonitors::cleanup()
{
    // The harness goes first, so that the client side is gone before the server it is connected
    // to.
    m_harness.reset();
    m_server.reset();
}

bool TestRdpMonitors::connectTo(const RdpDeviceOptions &devices)
{
    // The server has to be started before the profile below is built, because the profile takes
    // its port. The limit of four monitors leaves room for the two used here.
    if (!m_server->start({QStringLiteral("--security"), QStringLiteral("tls"),
                          QStringLiteral("--cert"), m_certificate, QStringLiteral("--key"), m_key,
                          QStringLiteral("--fps"), QStringLiteral("5"),
                          QStringLiteral("--disp-max-monitors"), QStringLiteral("4")})) {
        qWarning() << m_server->errorString();
        return false;
    }
    m_harness = std::make_unique<RdpTabHarness>(
            RdpTabHarness::rdpProfile(m_server->port(), QStringLiteral("TLS")),
            SessionPreferences(), devices);
    return m_harness->connectWithPassword(QStringLiteral("pw"));
}

// Joins the client's log and the server's events for a failure message. FRAME lines are left out,
// as they arrive several times a second and would bury the rest. It needs the harness, so it is
// for use after connectTo() has succeeded.
QString TestRdpMonitors::serverDump()
{
    return m_harness->eventLog().join(QLatin1Char('\n')) + QStringLiteral("\n--- server:\n")
            + m_server->events()
                      .filter(QRegularExpression(QStringLiteral("^(?!FRAME)")))
                      .join(QLatin1Char('\n'));
}

// A desktop on a single monitor is expected as a plain size with no MONITOR lines, so those rows
// have an empty list. Two monitors of 1280 side by side give a width of 2560 and one line each.
void TestRdpMonitors::monitorChoicesReachTheServer_data()
{
    using Monitors = RdpDeviceOptions::Monitors;
    QTest::addColumn<RdpDeviceOptions>("devices");
    QTest::addColumn<QString>("client");
    QTest::addColumn<QStringList>("monitors");
    // The window is on the left monitor, the primary one.
    QTest::newRow("fullscreen on this monitor")
            << monitorChoice(Monitors::FullscreenThisMonitor)
            << QStringLiteral("width=1280 height=1024") << QStringList();
    QTest::newRow("fullscreen on all monitors")
            << monitorChoice(Monitors::FullscreenAllMonitors)
            << QStringLiteral("width=2560 height=1024")
            << QStringList {QStringLiteral("MONITOR index=0 left=0 top=0 width=1280 height=1024 "
                                           "primary=1"),
                            QStringLiteral("MONITOR index=1 left=1280 top=0 width=1280 height=1024 "
                                           "primary=0")};
    QTest::newRow("the chosen right monitor")
            << monitorChoice(Monitors::Chosen, {1}) << QStringLiteral("width=1280 height=1024")
            << QStringList();
}

void TestRdpMonitors::monitorChoicesReachTheServer()
{
    QFETCH(RdpDeviceOptions, devices);
    QFETCH(QString, client);
    QFETCH(QStringList, monitors);
    QVERIFY(connectTo(devices));
    // Searches from event 0, since the line may have been logged while connectTo() was still
    // running. The first capture is the size, the second the number of monitors.
    const auto line = m_server->waitForEventFrom(
            0,
            QRegularExpression(QStringLiteral("^CLIENT (width=\\d+ height=\\d+) .* "
                                              "monitors=(\\d+)$")));
    QVERIFY2(line, qPrintable(serverDump()));
    QCOMPARE(line->captured(1), client);
    QCOMPARE(line->captured(2).toInt(), int(monitors.size()));
    // Compares the complete list, so an extra monitor, another order or a wrong primary flag fails
    // too.
    QCOMPARE(m_server->eventsMatching(QRegularExpression(QStringLiteral("^MONITOR "))), monitors);
}

void TestRdpMonitors::severalMonitorsKeepTheirLayoutWhenResized()
{
    QVERIFY(connectTo(monitorChoice(RdpDeviceOptions::Monitors::FullscreenAllMonitors)));
    // The tab's own size does not shrink the desktop: the layout goes out as the monitors are.
    QVERIFY2(m_server->waitForEventFrom(0,
                                        QRegularExpression(QStringLiteral("^DISP_LAYOUT "
                                                                          "count=2$"))),
             qPrintable(serverDump()));
    const QStringList layout
            = m_server->eventsMatching(QRegularExpression(QStringLiteral("^DISP_MONITOR ")));
    // Counts the lines of the whole session: a second layout of two monitors would make four.
    QCOMPARE(layout.size(), 2);
    // The 338x270 millimetres are those given to xrandr in startXvfb(). Comparing just the start
    // leaves the fields after them open.
    QVERIFY2(layout.at(0).startsWith(
                     QStringLiteral("DISP_MONITOR index=0 left=0 top=0 width=1280 height=1024 "
                                    "physical_width=338 physical_height=270")),
             qPrintable(layout.at(0)));
    QVERIFY2(layout.at(1).startsWith(QStringLiteral("DISP_MONITOR index=1 left=1280 top=0 "
                                                    "width=1280 height=1024")),
             qPrintable(layout.at(1)));
    // The server's desktop is their span already, so it has nothing to change.
    QVERIFY2(m_server->eventsMatching(QRegularExpression(QStringLiteral("^RESIZING "))).isEmpty(),
             qPrintable(serverDump()));
}

// Gives each display option a value of its own and expects them all in the CLIENT line. ThisWindow
// sends no monitors, hence monitors=0.
void TestRdpMonitors::fixedDisplayChoices()
{
    RdpDeviceOptions devices = monitorChoice(RdpDeviceOptions::Monitors::ThisWindow);
    devices.fixedResolution = QSize(1024, 640);
    devices.colorDepth = 16;
    devices.desktopScalePercent = 150;
    devices.deviceScalePercent = 140;
    QVERIFY(connectTo(devices));
    const auto line
            = m_server->waitForEventFrom(0, QRegularExpression(QStringLiteral("^CLIENT .*$")));
    QVERIFY(line);
    QCOMPARE(line->captured(0),
             QStringLiteral("CLIENT width=1024 height=640 depth=16 desktop_scale=150 "
                            "device_scale=140 monitors=0"));
    QVERIFY(m_harness->waitForLogLine(QStringLiteral("Display: fixed resolution 1024x640.")));
    // Frames keep coming at the fixed size while the window, of another size, stays as it is.
    QVERIFY(m_server->waitForEvent(QRegularExpression(QStringLiteral("^DISP_CAPS "))));
    // Takes the number of one frame as a starting point and waits for the one five later: after
    // seq=12 it wants seq=17, still at 1024x640. Reaching it shows that the session goes on
    // drawing, not just that it began at this size.
    const auto next
            = m_server->waitForEvent(QRegularExpression(QStringLiteral("^FRAME seq=(\\d+) ")));
    QVERIFY(next);
    QVERIFY(m_server->waitForEvent(
            QRegularExpression(QStringLiteral("^FRAME seq=%1 width=1024 height=640$")
                                       .arg(next->captured(1).toInt() + 5))));
    // A layout request or a resize would mean that the window's size had overridden the fixed one.
    QVERIFY2(m_server->eventsMatching(QRegularExpression(QStringLiteral("^(DISP_LAYOUT|RESIZING)")))
                     .isEmpty(),
             qPrintable(serverDump()));
}

void TestRdpMonitors::fullscreenCoversTheChosenMonitors_data()
{
    using Monitors = RdpDeviceOptions::Monitors;
    QTest::addColumn<RdpDeviceOptions>("devices");
    // In coordinates of the whole X screen, so the right monitor's area begins at x=1280.
    QTest::addColumn<QRect>("area");
    QTest::addColumn<QString>("shot");
    QTest::newRow("all monitors") << monitorChoice(Monitors::FullscreenAllMonitors)
                                  << QRect(0, 0, 2560, 1024) << QStringLiteral("all-monitors");
    QTest::newRow("the chosen right monitor")
            << monitorChoice(Monitors::Chosen, {1}) << QRect(1280, 0, 1280, 1024)
            << QStringLiteral("right-monitor");
}

void TestRdpMonitors::fullscreenCoversTheChosenMonitors()
{
    QFETCH(RdpDeviceOptions, devices);
    QFETCH(QRect, area);
    QFETCH(QString, shot);
    QVERIFY(connectTo(devices));
    RdpDisplayWidget *display = RdpSessionKind::displayOf(m_harness->tab());
    QVERIFY(display);
    // The fullscreen window may appear some time after the connection, so its existence is polled
    // before the pointer is fetched and used.
    QTRY_VERIFY_WITH_TIMEOUT(RdpFullscreenWindow::holding(display), 5000);
    RdpFullscreenWindow *window = RdpFullscreenWindow::holding(display);
    QTRY_COMPARE_WITH_TIMEOUT(window->geometry(), area, 5000);
    // The remote desktop, all of it, fills the window: its quadrants meet in the middle.
    QVERIFY(m_server->waitForEvent(QRegularExpression(QStringLiteral("^FRAME seq=\\d+ width=%1 "
                                                                     "height=%2$")
                                                              .arg(area.width())
                                                              .arg(area.height()))));
    // A quarter of the width and height is the centre of the top left quadrant, 640,256 for both
    // monitors and 320,256 for one. It is polled because the frame can reach the widget later than
    // the server logs it.
    QTRY_VERIFY_WITH_TIMEOUT(
            display->grab().toImage().pixelColor(area.width() / 4, area.height() / 4)
                    == QColor(Qt::red),
            5000);
    // For a person to look at: the X screen as the user sees it.
    const QString directory = qEnvironmentVariable("KESTRUNE_TEST_HOME");
    // The result of run() is ignored, so a missing import program does not fail the test.
    if (!directory.isEmpty())
        run(QStringLiteral("import"),
            {QStringLiteral("-window"), QStringLiteral("root"),
             QDir(directory).filePath(shot + QStringLiteral(".png"))});
}

// Replaces the usual QTest main macro because the X server must be up before QApplication exists.
int main(int argc, char **argv)
{
    if (!startXvfb()) {
        qWarning("Xvfb with two monitors did not start");
        // Xvfb may be running even though its setup failed, for example when xrandr did.
        stopXvfb();
        return 1;
    }
    // Overrides any platform from the environment; an offscreen one would not show the two X
    // monitors.
    qputenv("QT_QPA_PLATFORM", "xcb");
    int result = 0;
    {
        // The inner scope destroys the test and the application while the X server is still there,
        // before stopXvfb() cuts their connection.
        QApplication app(argc, argv);
        TestRdpMonitors test;
        result = QTest::qExec(&test, argc, argv);
    }
    stopXvfb();
    return result;
}

#include "tst_rdpmonitors.moc"
