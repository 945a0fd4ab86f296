/*
 * Shows the same test picture over both ways of sending frames and checks that the client used the
 * expected one. Each data row says whether the server offers the graphics pipeline and which frame
 * event it should then log. The test starts a server to match, connects a tab through
 * RdpTabHarness, compares the server's events with the client's log and finally looks at pixels of
 * a received frame. The size 1024x768 is shared by the server's arguments, the event patterns and
 * the pixel positions, so these have to change together.
 */
#include "RdpTabHarness.h"
#include "RdpTestServer.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

// Frames through the graphics pipeline when the server offers it, the older updates when it does
// not: the project's test server on 127.0.0.1, a real SessionTab and the real backend.
class TestRdpGraphicsPipeline : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void framesOfTheServersPattern_data();
    void framesOfTheServersPattern();

private:
    QTemporaryDir m_material;
    QString m_certificate;
    QString m_key;
};

namespace {

// Has to equal the --size argument and the sizes in the event patterns. The split between the
// quadrants follows from it: x = 512 and y = 384.
constexpr QSize kDesktop(1024, 768);

// Compares red, green and blue and ignores alpha, so 0xFFFF0000 and 0x00FF0000 count as the same
// red. The position must lie inside the image; the test checks the frame's size first.
bool isColor(const QImage &image, int x, int y, QRgb expected)
{
    return (image.pixel(x, y) & 0xFFFFFF) == (expected & 0xFFFFFF);
}

} // namespace

void TestRdpGraphicsPipeline::initTestCase()
{
    QCoreApplication::setOrganizationName(QStringLiteral("Tessaline"));
    QCoreApplication::setApplicationName(QStringLiteral("Kestrune"));
    QVERIFY(m_material.isValid());
    // Set before any connection is made, so that FreeRDP keeps its files in the temporary folder
    // and finds none from earlier runs.
    qputenv("XDG_CONFIG_HOME", m_material.filePath(QStringLiteral("config")).toUtf8());
    QString error;
    QVERIFY2(RdpTestServer::makeCertificate(m_material.path(), QStringLiteral("server"),
                                            &m_certificate, &m_key, &error),
             qPrintable(error));
}

// The first row's pattern captures the frame number, which the test needs to find the
// acknowledgement of that same frame.
void TestRdpGraphicsPipeline::framesOfTheServersPattern_data()
{
    QTest::addColumn<bool>("offered");
    QTest::addColumn<QString>("frameEvent");
    QTest::newRow("pipeline") << true
                              << QStringLiteral("^GFX_FRAME seq=(\\d+) width=1024 "
                                                "height=768 codec=planar$");
    QTest::newRow("no pipeline, older updates")
            << false << QStringLiteral("^FRAME seq=(\\d+) width=1024 height=768$");
}

void TestRdpGraphicsPipeline::framesOfTheServersPattern()
{
    QFETCH(bool, offered);
    QFETCH(QString, frameEvent);
    RdpTestServer server;
    QStringList arguments = {QStringLiteral("--security"), QStringLiteral("tls"),
                             QStringLiteral("--cert"),     m_certificate,
                             QStringLiteral("--key"),      m_key,
                             QStringLiteral("--size"),     QStringLiteral("1024x768"),
                             QStringLiteral("--fps"),      QStringLiteral("10"),
                             QStringLiteral("--no-disp")};
    if (offered)
        arguments.append(QStringLiteral("--gfx"));
    QVERIFY2(server.start(arguments), qPrintable(server.errorString()));
    RdpTabHarness harness(RdpTabHarness::rdpProfile(server.port(), QStringLiteral("TLS")));
    QVERIFY2(harness.connectWithPassword(QStringLiteral("pw")),
             qPrintable(harness.probe().describe()));

    const auto sent = server.waitForEvent(QRegularExpression(frameEvent), 15000);
    QVERIFY(sent);
    if (offered) {
        // Searched from 0 because the acknowledgement may already be logged. With seq=1 the
        // pattern is "^GFX_ACK frame=1$", and its end anchor keeps frame 12 from matching.
        QVERIFY(server.waitForEventFrom(
                0,
                QRegularExpression(QStringLiteral("^GFX_ACK frame=%1$").arg(sent->captured(1)))));
        QVERIFY(harness.waitForLogLine(QStringLiteral("RDP graphics pipeline connected.")));
    } else {
        // An absence means something here because a frame has already gone out the older way, so
        // the choice between the two has been made.
        QVERIFY(server.eventsMatching(QRegularExpression(QStringLiteral("^GFX_"))).isEmpty());
        QVERIFY(!harness.eventLog().contains(QStringLiteral("RDP graphics pipeline connected.")));
    }
    // The log says which way the frames come, and why.
    const QString bitmaps = QStringLiteral(
            "RDP graphics: bitmap updates; the server offers no graphics pipeline.");
    if (offered) {
        QVERIFY(harness.waitForLogLine(QStringLiteral("RDP graphics: graphics pipeline, ")
                                       + QStringLiteral("planar codec.")));
        QVERIFY(harness.eventLog().filter(bitmaps).isEmpty());
    } else {
        QVERIFY(harness.waitForLogLine(bitmaps));
        // The comma matters: the bitmap line ends in "no graphics pipeline." and so does not
        // contain this text.
        QVERIFY(harness.eventLog().filter(QStringLiteral("graphics pipeline, ")).isEmpty());
    }

    // A frame shown after the one the server sent last is whole and of the right pattern.
    RdpBackendProbe &probe = harness.probe();
    QVERIFY(probe.waitForFrameOfSize(kDesktop));
    const int shown = probe.frameCount;
    // Waits for two further frames, so with 5 counted it goes on at 7. One more could still be a
    // frame that was under way when the count was read.
    QVERIFY(probe.waitFor([&] { return probe.frameCount >= shown + 2; }));
    const QImage frame = probe.lastFrame;
    QCOMPARE(frame.size(), kDesktop);
    // The middle of each quadrant: a quarter and three quarters of 1024 are 256 and 768, and of
    // 768 they are 192 and 576.
    QVERIFY(isColor(frame, 256, 192, qRgb(255, 0, 0)));
    QVERIFY(isColor(frame, 768, 192, qRgb(0, 255, 0)));
    QVERIFY(isColor(frame, 256, 576, qRgb(0, 0, 255)));
    QVERIFY(isColor(frame, 768, 576, qRgb(255, 255, 255)));
    // The quadrant corners next to the split, where tiles of different colours meet.
    QVERIFY(isColor(frame, 511, 383, qRgb(255, 0, 0)));
    QVERIFY(isColor(frame, 512, 384, qRgb(255, 255, 255)));
    // Row 751 still belongs to the white quadrant; row 760, scanned next, lies in a strip of black
    // and yellow.
    QVERIFY(isColor(frame, 1023, 751, qRgb(255, 255, 255)));
    int yellow = 0;
    int other = 0;
    // Counts colours over the whole row instead of testing positions, so it does not matter where
    // the yellow stands. Exactly 32 pixels must be yellow and the other 992 black; yellow left
    // over from an older frame would raise the count.
    for (int x = 0; x < frame.width(); ++x) {
        if (isColor(frame, x, 760, qRgb(255, 255, 0)))
            ++yellow;
        else if (!isColor(frame, x, 760, qRgb(0, 0, 0)))
            ++other;
    }
    QCOMPARE(yellow, 32);
    QCOMPARE(other, 0);
}

QTEST_MAIN(TestRdpGraphicsPipeline)
#include "tst_rdpgraphicspipeline.moc"
