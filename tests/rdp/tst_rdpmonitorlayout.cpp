/*
 * Checks RdpMonitorLayout::resolve() against a fixed set of three screens, so no real display is
 * needed. A row of the table holds the options, the index of the window's screen, the monitors
 * expected and the size of the rectangle around them; the test body runs once per row and compares
 * both results. Expected positions are in the remote desktop's coordinates, where the leading
 * monitor sits at 0,0, and not in those of the local screens.
 */
#include "RdpMonitorLayout.h"

#include <QtTest>

Q_DECLARE_METATYPE(QList<RdpMonitor>)

// Which monitors the remote desktop gets for each monitor choice, from a set of local screens.
class TestRdpMonitorLayout : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void resolve_data();
    void resolve();
};

namespace {

// Two screens side by side, the primary one on the right, and one above them.
const QList<RdpScreen> kScreens = {
        {QRect(0, 0, 1920, 1080), QSize(530, 300), false},
        {QRect(1920, 0, 2560, 1440), QSize(600, 340), true},
        {QRect(1920, -1200, 1600, 1200), QSize(), false},
};

RdpDeviceOptions choice(RdpDeviceOptions::Monitors monitors, const QList<int> &chosen = {})
{
    RdpDeviceOptions options;
    options.monitors = monitors;
    options.chosenMonitors = chosen;
    return options;
}

} // namespace

void TestRdpMonitorLayout::resolve_data()
{
    using Monitors = RdpDeviceOptions::Monitors;
    QTest::addColumn<RdpDeviceOptions>("options");
    QTest::addColumn<int>("currentScreen");
    QTest::addColumn<QList<RdpMonitor>>("monitors");
    // The span reaches from the outermost left and top edges to the outermost right and bottom
    // ones. For all three screens x runs from -1920 to 2560 and y from -1200 to 1440, which makes
    // 4480x2640.
    QTest::addColumn<QSize>("span");

    QTest::newRow("this window") << choice(Monitors::ThisWindow) << 0 << QList<RdpMonitor>()
                                 << QSize(0, 0);
    QTest::newRow("this monitor, the window's")
            << choice(Monitors::FullscreenThisMonitor) << 0
            << QList<RdpMonitor> {{QRect(0, 0, 1920, 1080), QSize(530, 300), true}}
            << QSize(1920, 1080);
    // Index -1 means no current screen; screen 1 is used and moves from 1920,0 to 0,0.
    QTest::newRow("this monitor, no window yet: the primary")
            << choice(Monitors::FullscreenThisMonitor) << -1
            << QList<RdpMonitor> {{QRect(0, 0, 2560, 1440), QSize(600, 340), true}}
            << QSize(2560, 1440);
    // The primary is at 0,0 and first; the others keep their places around it.
    QTest::newRow("all monitors")
            << choice(Monitors::FullscreenAllMonitors) << 0
            << QList<RdpMonitor> {{QRect(0, 0, 2560, 1440), QSize(600, 340), true},
                                  {QRect(-1920, 0, 1920, 1080), QSize(530, 300), false},
                                  {QRect(0, -1200, 1600, 1200), QSize(), false}}
            << QSize(4480, 2640);
    // Screen 0 comes first and gets the primary flag although the choice names 2 before it.
    QTest::newRow("chosen without the primary: the window's screen leads")
            << choice(Monitors::Chosen, {2, 0}) << 0
            << QList<RdpMonitor> {{QRect(0, 0, 1920, 1080), QSize(530, 300), true},
                                  {QRect(1920, -1200, 1600, 1200), QSize(), false}}
            << QSize(3520, 2280);
    QTest::newRow("chosen, names a screen twice and one that is gone")
            << choice(Monitors::Chosen, {1, 7, 1}) << 0
            << QList<RdpMonitor> {{QRect(0, 0, 2560, 1440), QSize(600, 340), true}}
            << QSize(2560, 1440);
    // Index 5 matches no screen, so screen 2 stands in and moves from 1920,-1200 to 0,0.
    QTest::newRow("chosen, none there: the window's screen")
            << choice(Monitors::Chosen, {5}) << 2
            << QList<RdpMonitor> {{QRect(0, 0, 1600, 1200), QSize(), true}} << QSize(1600, 1200);
}

void TestRdpMonitorLayout::resolve()
{
    QFETCH(RdpDeviceOptions, options);
    QFETCH(int, currentScreen);
    QFETCH(QList<RdpMonitor>, monitors);
    QFETCH(QSize, span);
    const RdpMonitorLayout layout = RdpMonitorLayout::resolve(options, kScreens, currentScreen);
    QCOMPARE(layout.monitors, monitors);
    QCOMPARE(layout.span(), span);
}

QTEST_GUILESS_MAIN(TestRdpMonitorLayout)
#include "tst_rdpmonitorlayout.moc"
