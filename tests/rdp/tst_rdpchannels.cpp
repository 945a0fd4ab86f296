/*
 * Runs the tab, the backend and a test server together and checks both ends of the display-control
 * and clipboard channels. Each test calls connectTo, then acts through display signals, the system
 * clipboard, server commands or the tab, and compares the probe's record with the server's event
 * lines. The usual pattern is to note eventCount, act, wait for the first matching line with
 * waitForServer and then collect the lines since the mark with serverLinesFrom, so an extra one
 * seen by then fails the test too. init and cleanup give each test a new server and an empty
 * clipboard.
 */
#include "RdpClipboard.h"
#include "RdpDisplayWidget.h"
#include "RdpTabHarness.h"
#include "RdpTestServer.h"
#include "SessionTab.h"

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QtTest>

// Display control and clipboard end to end: the project's test server, a real SessionTab and
// the real backend on its worker thread.
class TestRdpChannels : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void resizeWaitsForCapabilitiesThenFollowsTheDisplay();
    void clipboardTextBothWays();
    void hostileClipboardInput();
    void disconnectLinesOnlyForOpenedChannels_data();
    void disconnectLinesOnlyForOpenedChannels();

private:
    bool connectTo(const QStringList &extraArguments);
    QStringList serverLinesFrom(qsizetype from, const QString &pattern);
    QString waitForServer(const QString &pattern, qsizetype from, int timeoutMs = 10000);

    QTemporaryDir m_material;
    QString m_certificate, m_key;
    std::unique_ptr<RdpTestServer> m_server;
    std::unique_ptr<RdpTabHarness> m_harness;
};

namespace {

// Tests count this line and the next to show that each is logged once per change of readiness, not
// once per resize.
const QString kNotReady
        = QStringLiteral("Dynamic RDP resize unavailable (display-control channel not ready).");
const QString kRecovered = QStringLiteral("Dynamic RDP resize recovered.");

QString monitorLine(int width, int height, int physicalWidth, int physicalHeight, int scale)
{
    // %5 occurs twice and one arg call fills both, so the expected line has equal desktop and
    // device scales. The physical sizes are in millimetres.
    return QStringLiteral("DISP_MONITOR index=0 left=0 top=0 width=%1 height=%2 "
                          "physical_width=%3 physical_height=%4 orientation=0 desktop_scale=%5 "
                          "device_scale=%5 primary=1")
            .arg(width)
            .arg(height)
            .arg(physicalWidth)
            .arg(physicalHeight)
            .arg(scale);
}

} // namespace

void TestRdpChannels::initTestCase()
{
    QCoreApplication::setOrganizationName(QStringLiteral("Tessaline"));
    QCoreApplication::setApplicationName(QStringLiteral("Kestrune"));
    QVERIFY(m_material.isValid());
    QString error;
    QVERIFY2(RdpTestServer::makeCertificate(m_material.path(), QStringLiteral("server"),
                                            &m_certificate, &m_key, &error),
             qPrintable(error));
}

void TestRdpChannels::init()
{
    // What FreeRDP stored there, such as accepted certificates, is removed so that one test's
    // choices do not affect the next.
    QDir(QDir(qEnvironmentVariable("XDG_CONFIG_HOME")).filePath(QStringLiteral("freerdp")))
            .removeRecursively();
    m_server = std::make_unique<RdpTestServer>();
    // Text left from an earlier test could otherwise be offered to the server or satisfy a wait
    // for remote text.
    QGuiApplication::clipboard()->clear();
}

void TestRdpChannels::cleanup()
{
    // The client goes first, so its session ends while the server is still there to answer.
    m_harness.reset();
    m_server.reset();
}

bool TestRdpChannels::connectTo(const QStringList &extraArguments)
{
    // The server starts first because the profile needs the port it listens on. Extra arguments
    // come after the fixed ones.
    if (!m_server->start(QStringList {QStringLiteral("--security"), QStringLiteral("tls"),
                                      QStringLiteral("--cert"), m_certificate,
                                      QStringLiteral("--key"), m_key}
                         + extraArguments)) {
        qWarning() << m_server->errorString();
        return false;
    }
    m_harness = std::make_unique<RdpTabHarness>(
            RdpTabHarness::rdpProfile(m_server->port(), QStringLiteral("TLS")));
    return m_harness->connectWithPassword(QStringLiteral("pw"));
}

QStringList TestRdpChannels::serverLinesFrom(qsizetype from, const QString &pattern)
{
    const QRegularExpression expression(pattern);
    const QStringList all = m_server->events();
    QStringList lines;
    // The start is an index into the server's whole event list. This looks only at what has
    // arrived and does not wait.
    for (qsizetype i = from; i < all.size(); ++i) {
        if (expression.match(all.at(i)).hasMatch())
            lines.append(all.at(i));
    }
    return lines;
}

QString TestRdpChannels::waitForServer(const QString &pattern, qsizetype from, int timeoutMs)
{
    const auto match = m_server->waitForEventFrom(from, QRegularExpression(pattern), timeoutMs);
    // captured(0) is the matched part, not the whole line: "^DISP_MONITOR " gives just that
    // prefix, which is enough to test for emptiness. A pattern must run to .*$ to get the full
    // text. A timeout gives an empty string.
    return match ? match->captured(0) : QString();
}

void TestRdpChannels::resizeWaitsForCapabilitiesThenFollowsTheDisplay()
{
    // With a delay of -1 the server keeps its capabilities back until the "disp caps" command
    // below.
    QVERIFY(connectTo({QStringLiteral("--disp-delay-ms"), QStringLiteral("-1")}));
    RdpBackendProbe &probe = m_harness->probe();
    RdpDisplayWidget *display = m_harness->display();
    QVERIFY2(probe.waitForEventLine(QStringLiteral("RDP display-control channel connected.")),
             qPrintable(probe.describe() + m_server->events().join(QLatin1Char('\n'))));

    // The sizes below stand for the display's; a late report of its real size would override
    // them.
    QVERIFY(m_harness->waitForOwnViewportReport());
    Q_EMIT display->viewportSizeChanged(1280, 800);
    QVERIFY(probe.waitForEventLine(kNotReady));
    Q_EMIT display->viewportSizeChanged(1300, 820);
    // Gives a second not-ready line, or a layout sent too early, time to show up before both are
    // ruled out.
    QTest::qWait(200);
    QCOMPARE(probe.countEvents(kNotReady), 1);
    QVERIFY(serverLinesFrom(0, QStringLiteral("^DISP_LAYOUT")).isEmpty());

    // The stored size goes out as soon as the server is ready.
    qsizetype from = m_server->eventCount();
    QVERIFY2(m_server->command(QStringLiteral("disp caps")), qPrintable(m_server->errorString()));
    QVERIFY(probe.waitForEventLine(
            QStringLiteral("RDP dynamic resize ready (maxMonitors=1, maxArea=8192x8192).")));
    QVERIFY(!waitForServer(QStringLiteral("^DISP_MONITOR "), from).isEmpty());
    // Only the newer of the two sizes is sent. Its millimetres assume 96 dpi: 1300 / 96 * 25.4 =
    // 343.96, rounded to 344, and 820 gives 216.96, rounded to 217.
    QCOMPARE(serverLinesFrom(from, QStringLiteral("^DISP_MONITOR ")),
             QStringList {monitorLine(1300, 820, 344, 217, 100)});
    QVERIFY(probe.waitForEventLine(kRecovered));
    QVERIFY(probe.waitForFrameOfSize(QSize(1300, 820)));
    QVERIFY(probe.waitFor([&] { return display->frame().size() == QSize(1300, 820); }));

    // The size last sent again sends nothing.
    from = m_server->eventCount();
    Q_EMIT display->viewportSizeChanged(1300, 820);
    QTest::qWait(300);
    QVERIFY(serverLinesFrom(from, QStringLiteral("^DISP_LAYOUT")).isEmpty());

    // The mark still lies before the repeated size, so the comparison below also shows that
    // nothing was sent for it later.
    Q_EMIT display->viewportSizeChanged(1920, 1080);
    QVERIFY(!waitForServer(QStringLiteral("^DISP_MONITOR "), from).isEmpty());
    QCOMPARE(serverLinesFrom(from, QStringLiteral("^DISP_MONITOR ")),
             QStringList {monitorLine(1920, 1080, 508, 286, 100)});
    QVERIFY(probe.waitForFrameOfSize(QSize(1920, 1080)));

    from = m_server->eventCount();
    // Changing only the scale sends a layout with the same pixels but a new physical size: at 144
    // dpi 1920 pixels are 338.67 mm, sent as 339. The scale itself goes out as 140, since the
    // protocol's device scale knows only 100, 140 and 180.
    Q_EMIT display->displayScaleChanged(1.5);
    QVERIFY(!waitForServer(QStringLiteral("^DISP_MONITOR "), from).isEmpty());
    QCOMPARE(serverLinesFrom(from, QStringLiteral("^DISP_MONITOR ")),
             QStringList {monitorLine(1920, 1080, 339, 191, 140)});

    // Display control refuses odd widths; the widget may report one.
    from = m_server->eventCount();
    // 1203 becomes 1202, rounded down; the height of 801 may stay odd.
    Q_EMIT display->viewportSizeChanged(1203, 801);
    QVERIFY(!waitForServer(QStringLiteral("^DISP_MONITOR "), from).isEmpty());
    QCOMPARE(serverLinesFrom(from, QStringLiteral("^DISP_MONITOR ")),
             QStringList {monitorLine(1202, 801, 212, 141, 140)});
    QVERIFY(probe.waitForFrameOfSize(QSize(1202, 801)));
    QCOMPARE(probe.countEvents(kNotReady), 1);
    QCOMPARE(probe.countEvents(kRecovered), 1);
    QCOMPARE(m_harness->tab()->state(), SessionState::Connected);
}

void TestRdpChannels::clipboardTextBothWays()
{
    QVERIFY(connectTo({}));
    RdpBackendProbe &probe = m_harness->probe();
    QVERIFY(probe.waitForEventLine(QStringLiteral("RDP clipboard channel ready.")));
    QVERIFY(!waitForServer(QStringLiteral("^CLIP_OPENED$"), 0).isEmpty());
    QClipboard *clipboard = QGuiApplication::clipboard();

    // Local to remote: one format, then the text with its terminating zero on request.
    qsizetype from = m_server->eventCount();
    const QString local = QString::fromUtf8("local text \u2713");
    clipboard->setText(local);
    QVERIFY(!waitForServer(QStringLiteral("^CLIP_FORMATS "), from).isEmpty());
    QCOMPARE(serverLinesFrom(from, QStringLiteral("^CLIP_FORMATS ")),
             QStringList {QStringLiteral("CLIP_FORMATS count=1 ids=13")});
    // The server may refuse a request while it still settles the format list it just took.
    QVERIFY(RdpBackendProbe::waitFor(
            [&] { return m_server->command(QStringLiteral("clip request 13")); }, 5000));
    const QString data = waitForServer(QStringLiteral("^CLIP_DATA format=13 .*$"), from);
    QVERIFY(!data.isEmpty());
    // The text has 12 UTF-16 units, so 24 bytes, and the terminating zero makes 26. size() counts
    // units, not characters, so this also holds for text outside the basic plane.
    QByteArray expected(reinterpret_cast<const char *>(local.utf16()), local.size() * 2);
    expected.append(2, '\0');
    QCOMPARE(RdpTestServer::hexField(data), expected);
    QVERIFY(data.contains(QStringLiteral(" length=%1 ").arg(expected.size())));

    // Another format is refused; again the server may still be settling the previous request.
    QVERIFY(RdpBackendProbe::waitFor(
            [&] { return m_server->command(QStringLiteral("clip request 1")); }, 5000));
    QVERIFY(!waitForServer(QStringLiteral("^CLIP_DATA format=1 fail$"), from).isEmpty());

    // Remote to local, with no echo back to the server.
    from = m_server->eventCount();
    QVERIFY(RdpBackendProbe::waitFor(
            [&] { return m_server->command(QStringLiteral("clip text remote\\tline")); }, 5000));
    QVERIFY(probe.waitFor([&] { return clipboard->text() == QStringLiteral("remote\tline"); }));
    QVERIFY(!waitForServer(QStringLiteral("^CLIP_FORMATS_ACK ok$"), from).isEmpty());
    // Taking over remote text also changes the local clipboard; this wait gives a wrongly returned
    // format list time to arrive.
    QTest::qWait(300);
    QVERIFY(serverLinesFrom(from, QStringLiteral("^CLIP_FORMATS ")).isEmpty());
    QVERIFY(!probe.remoteClipboardTexts.contains(local));
}

void TestRdpChannels::hostileClipboardInput()
{
    QVERIFY(connectTo({}));
    RdpBackendProbe &probe = m_harness->probe();
    QVERIFY(probe.waitForEventLine(QStringLiteral("RDP clipboard channel ready.")));
    // The resize to the display's own size comes first: a flood of format lists in the middle
    // of its reactivation stalls the client, and its frames are counted below.
    QVERIFY(m_harness->waitForOwnViewportReport());
    QVERIFY(probe.waitForFrameOfSize(m_harness->reportedViewport()));
    QClipboard *clipboard = QGuiApplication::clipboard();

    QVERIFY2(m_server->command(QStringLiteral("clip hostile unterminated")),
             qPrintable(m_server->errorString()));
    QVERIFY(probe.waitFor([&] { return clipboard->text() == QStringLiteral("abc"); }));

    QVERIFY2(m_server->command(QStringLiteral("clip hostile odd")),
             qPrintable(m_server->errorString()));
    QVERIFY(probe.waitFor([&] { return probe.remoteClipboardTexts.size() >= 2; }));
    // Entry 0 came from the unterminated text, so entry 1 belongs to this command.
    QCOMPARE(probe.remoteClipboardTexts.at(1).size(), 3);

    QVERIFY2(m_server->command(QStringLiteral("clip hostile huge 20")),
             qPrintable(m_server->errorString()));
    const QRegularExpression tooLarge(
            QStringLiteral("^RDP warning: remote clipboard text of (\\d+) bytes exceeds the 16 MiB "
                           "limit; ignored\\.$"));
    QString warning;
    // Each poll searches the whole event list again, so a warning logged before the first check is
    // found too. The longer limit leaves time for 20 MiB to cross the connection.
    QVERIFY(probe.waitFor(
            [&] {
                for (const QString &line : probe.events) {
                    if (tooLarge.match(line).hasMatch())
                        warning = line;
                }
                return !warning.isEmpty();
            },
            30000));
    QVERIFY(tooLarge.match(warning).captured(1).toLongLong() >= 20 * 1024 * 1024);
    // Still the two earlier texts: the oversized one was dropped whole, not cut to the limit.
    QCOMPARE(probe.remoteClipboardTexts.size(), 2);

    // A flood of format lists neither stalls the protocol thread nor ends the session: frames
    // keep arriving while the server is still working through the client's answers.
    QVERIFY2(m_server->command(QStringLiteral("clip hostile flood 1000"), 30000),
             qPrintable(m_server->errorString()));
    // Counted after the flood command returned, so five more frames prove that updates go on from
    // here.
    const int frames = probe.frameCount;
    QVERIFY(probe.waitFor([&] { return probe.frameCount >= frames + 5; }, 5000));
    QCOMPARE(m_harness->tab()->state(), SessionState::Connected);
    QCOMPARE(probe.lastState(), SessionState::Connected);
    QVERIFY(clipboard->text().size() <= 3);
}

void TestRdpChannels::disconnectLinesOnlyForOpenedChannels_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("display");

    QTest::newRow("both") << QStringList {} << true;
    QTest::newRow("no display control") << QStringList {QStringLiteral("--no-disp")} << false;
    QTest::newRow("neither") << QStringList {QStringLiteral("--no-disp"),
                                             QStringLiteral("--no-clipboard")}
                             << false;
}

void TestRdpChannels::disconnectLinesOnlyForOpenedChannels()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, display);

    QVERIFY(connectTo(arguments));
    RdpBackendProbe &probe = m_harness->probe();
    // Searched from 0 because activation may already have been logged while connectTo waited.
    QVERIFY(!waitForServer(QStringLiteral("^ACTIVATED "), 0).isEmpty());
    if (display)
        QVERIFY(probe.waitForEventLine(QStringLiteral("RDP display-control channel connected.")));
    // The session settles before it ends: the server's clipboard answered, the display's size
    // went out.
    if (!arguments.contains(QStringLiteral("--no-clipboard")))
        QVERIFY(probe.waitForEventLine(QStringLiteral("RDP clipboard channel ready.")));
    QVERIFY(m_harness->waitForOwnViewportReport());
    // Ends the session but keeps the tab, so the backend can still report its closing lines to the
    // probe.
    m_harness->tab()->disconnectSession();
    QVERIFY(probe.waitForState(SessionState::Disconnected));
    QCOMPARE(probe.countEvents(QStringLiteral("RDP display-control channel connected.")),
             display ? 1 : 0);
    QCOMPARE(probe.countEvents(QStringLiteral("RDP display-control channel disconnected.")),
             display ? 1 : 0);
    // The static clipboard channel opens on the client whether or not the server joins it.
    QCOMPARE(probe.countEvents(QStringLiteral("RDP clipboard channel disconnected.")),
             probe.countEvents(QStringLiteral("RDP clipboard channel connected.")));
    // This line comes from loading the client's side, so it is there even where the server has
    // --no-disp.
    QVERIFY(probe.events.contains(
            QStringLiteral("RDP channel loader: display-control channels initialized.")));
}

QTEST_MAIN(TestRdpChannels)
#include "tst_rdpchannels.moc"
