/*
 * Checks one widget in three scaling modes by clicking on it, grabbing its picture, resizing it
 * and reading its cursor. Fit scales the whole frame into the view, Actual shows it pixel for
 * pixel with scroll bars, and Dynamic also reports new view sizes. The click and picture tests
 * take their rows from the matching _data methods. A new widget takes its mode from the stored
 * preference, so initTestCase() clears the settings first, and the test that stores modes clears
 * them again.
 */
#include "RdpDisplayWidget.h"

#include <QApplication>
#include <QScrollBar>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>

using Mode = RdpPreferences::ScalingMode;
// Lets a mode travel in a QVariant, which the test table's columns and QFETCH rely on.
Q_DECLARE_METATYPE(RdpPreferences::ScalingMode)

namespace {

const QColor Background(QStringLiteral("#101214"));

// Four quadrants in four colours, so a picture shows where each part of the frame went.
QImage quadrantFrame(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) {
            // The right and bottom halves start at the middle pixel: with a width of 1280, x = 639
            // is left and x = 640 is right.
            const bool right = x >= size.width() / 2;
            const bool bottom = y >= size.height() / 2;
            image.setPixel(x, y,
                           bottom ? (right ? qRgb(255, 255, 255) : qRgb(0, 0, 255))
                                  : (right ? qRgb(0, 255, 0) : qRgb(255, 0, 0)));
        }
    }
    return image;
}

} // namespace

// The three ways of showing the remote desktop: what a click means in remote pixels, what the
// view shows, when the remote side is asked to follow the view, and the cursor's size.
class TestRdpDisplayScaling : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void clickMapsToRemote_data();
    void clickMapsToRemote();
    void pictureInEachMode_data();
    void pictureInEachMode();
    void onlyDynamicFollowsTheView();
    void cursorFollowsEveryScaleChange();
    void modeComesFromThePreference();
};

void TestRdpDisplayScaling::initTestCase()
{
    // QSettings finds its storage by these two names, so they must be set before the clear below.
    QCoreApplication::setOrganizationName(QStringLiteral("Tessaline"));
    QCoreApplication::setApplicationName(QStringLiteral("Kestrune"));
    QSettings().clear();
}

void TestRdpDisplayScaling::clickMapsToRemote_data()
{
    QTest::addColumn<Mode>("mode");
    QTest::addColumn<QSize>("remote");
    QTest::addColumn<QPoint>("scroll");
    QTest::addColumn<QPoint>("click");
    QTest::addColumn<QPoint>("expected");

    // The view is 1000 by 500 throughout.
    QTest::newRow("fit, centre") << Mode::Fit << QSize(1280, 720) << QPoint() << QPoint(500, 250)
                                 << QPoint(640, 360);
    // The height limits the scale to 500/720, so the picture is about 889 wide with bars of about
    // 55.5 on each side. x = 10 is in the bar and is held at column 0; y = 100 * 1.44 = 144.
    QTest::newRow("fit, left bar")
            << Mode::Fit << QSize(1280, 720) << QPoint() << QPoint(10, 100) << QPoint(0, 144);
    // The right bar is held at the last column, 1279. For y, 499 * 1.44 = 718.56, and the fraction
    // is dropped.
    QTest::newRow("fit, far right")
            << Mode::Fit << QSize(1280, 720) << QPoint() << QPoint(999, 499) << QPoint(1279, 718);
    QTest::newRow("100%, unscrolled")
            << Mode::Actual << QSize(1280, 720) << QPoint() << QPoint(10, 20) << QPoint(10, 20);
    // The scroll offset is added to the click: 10 + 200 and 20 + 100.
    QTest::newRow("100%, scrolled") << Mode::Actual << QSize(1280, 720) << QPoint(200, 100)
                                    << QPoint(10, 20) << QPoint(210, 120);
    // The margins are (1000 - 640) / 2 = 180 and (500 - 360) / 2 = 70, so the click at (190, 80)
    // is 10 pixels into the picture both ways.
    QTest::newRow("100%, smaller than the view, centred")
            << Mode::Actual << QSize(640, 360) << QPoint() << QPoint(190, 80) << QPoint(10, 10);
    QTest::newRow("dynamic, remote followed")
            << Mode::Dynamic << QSize(1000, 500) << QPoint() << QPoint(123, 45) << QPoint(123, 45);
    // A frame that differs in size from the view is scaled as in Fit, so this row expects the same
    // point as the first one.
    QTest::newRow("dynamic, remote did not follow") << Mode::Dynamic << QSize(1280, 720) << QPoint()
                                                    << QPoint(500, 250) << QPoint(640, 360);
}

void TestRdpDisplayScaling::clickMapsToRemote()
{
    QFETCH(Mode, mode);
    QFETCH(QSize, remote);
    QFETCH(QPoint, scroll);
    QFETCH(QPoint, click);
    QFETCH(QPoint, expected);

    RdpDisplayWidget widget;
    widget.setScalingMode(mode);
    widget.resize(1000, 500);
    widget.show();
    QVERIFY(QTest::qWaitForWindowExposed(&widget));
    widget.setFrame(quadrantFrame(remote));
    // The scroll range depends on the frame, so the values are set after setFrame(). Reading them
    // back shows that they were not cut to a smaller range.
    widget.horizontalScrollBar()->setValue(scroll.x());
    widget.verticalScrollBar()->setValue(scroll.y());
    QCOMPARE(widget.horizontalScrollBar()->value(), scroll.x());
    QCOMPARE(widget.verticalScrollBar()->value(), scroll.y());

    QSignalSpy presses(&widget, &RdpDisplayWidget::mouseButtonInput);
    QTest::mouseClick(&widget, Qt::LeftButton, {}, click);
    // A click is a press and a release, one signal each; the first two arguments of the press are
    // the remote x and y.
    QCOMPARE(presses.size(), 2);
    QCOMPARE(QPoint(presses.at(0).at(0).toInt(), presses.at(0).at(1).toInt()), expected);
}

void TestRdpDisplayScaling::pictureInEachMode_data()
{
    QTest::addColumn<Mode>("mode");
    QTest::addColumn<QPoint>("scroll");
    QTest::addColumn<bool>("scrollBars");
    // Points and colours are paired by index, so both lists in a row need the same length.
    QTest::addColumn<QList<QPoint>>("points");
    QTest::addColumn<QList<QColor>>("colours");

    // A 1280 by 720 desktop in a 1000 by 500 view.
    QTest::newRow("fit: whole desktop with bars left and right")
            << Mode::Fit << QPoint() << false
            << QList<QPoint> {{20, 250}, {100, 100}, {900, 100}, {100, 400}, {900, 400}}
            << QList<QColor> {Background, Qt::red, Qt::green, Qt::blue, Qt::white};
    // The four colours meet at (640, 360): (639, 359) is the last red pixel on the diagonal, and
    // (641, 361) is already white.
    QTest::newRow("100%: top left at full size")
            << Mode::Actual << QPoint() << true << QList<QPoint> {{5, 5}, {639, 359}, {641, 361}}
            << QList<QColor> {Qt::red, Qt::red, Qt::white};
    // 10000 is beyond the range and stops at the maximum, at least 280 across and 220 down. View
    // point (400, 150) therefore shows remote (680, 370) or further, which is in the white
    // quadrant.
    QTest::newRow("100%: scrolled to the bottom right")
            << Mode::Actual << QPoint(10000, 10000) << true
            << QList<QPoint> {{900, 420}, {400, 150}} << QList<QColor> {Qt::white, Qt::white};
}

void TestRdpDisplayScaling::pictureInEachMode()
{
    QFETCH(Mode, mode);
    QFETCH(QPoint, scroll);
    QFETCH(bool, scrollBars);
    QFETCH(QList<QPoint>, points);
    QFETCH(QList<QColor>, colours);

    RdpDisplayWidget widget;
    widget.setScalingMode(mode);
    widget.resize(1000, 500);
    widget.show();
    QVERIFY(QTest::qWaitForWindowExposed(&widget));
    widget.setFrame(quadrantFrame(QSize(1280, 720)));
    widget.horizontalScrollBar()->setValue(scroll.x());
    widget.verticalScrollBar()->setValue(scroll.y());
    QCOMPARE(widget.horizontalScrollBar()->isVisible(), scrollBars);
    QCOMPARE(widget.verticalScrollBar()->isVisible(), scrollBars);

    const QImage shot = widget.grab().toImage();
    // rgb() is compared rather than the QColor objects, which can differ in how they store an
    // equal colour.
    for (qsizetype i = 0; i < points.size(); ++i)
        QCOMPARE(shot.pixelColor(points.at(i)).rgb(), colours.at(i).rgb());
}

void TestRdpDisplayScaling::onlyDynamicFollowsTheView()
{
    RdpDisplayWidget widget;
    widget.setScalingMode(Mode::Fit);
    // Connected before show(), so that the first report is counted.
    QSignalSpy reports(&widget, &RdpDisplayWidget::viewportSizeChanged);
    widget.resize(800, 600);
    widget.show();
    // The first report is the size the connection starts with, in every mode.
    QTRY_COMPARE(reports.size(), 1);
    widget.resize(900, 650);
    // A report that must not come can only be checked by waiting; 400 ms leaves time for a delayed
    // one.
    QTest::qWait(400);
    QCOMPARE(reports.size(), 1);

    // Changing to Dynamic reports the current size by itself, without another resize.
    widget.setScalingMode(Mode::Dynamic);
    QTRY_COMPARE(reports.size(), 2);
    QCOMPARE(reports.last(), (QVariantList {900, 650}));
    widget.resize(700, 500);
    QTRY_COMPARE(reports.size(), 3);
    QCOMPARE(reports.last(), (QVariantList {700, 500}));

    widget.setScalingMode(Mode::Actual);
    widget.resize(720, 520);
    QTest::qWait(400);
    QCOMPARE(reports.size(), 3);
}

void TestRdpDisplayScaling::cursorFollowsEveryScaleChange()
{
    RdpDisplayWidget widget;
    widget.setScalingMode(Mode::Fit);
    widget.resize(640, 360);
    widget.show();
    QVERIFY(QTest::qWaitForWindowExposed(&widget));
    widget.setFrame(quadrantFrame(QSize(1280, 720)));
    QImage cursor(32, 32, QImage::Format_ARGB32);
    cursor.fill(Qt::red);
    widget.setRemoteCursor(cursor, QPoint(31, 31));
    // The 1280 wide frame is shown 640 wide, a scale of 0.5, so the 32 pixel cursor becomes 16.
    QCOMPARE(widget.cursor().pixmap().size(), QSize(16, 16));

    // Only the remote size changes: the frame is now shown at full size.
    widget.setRemoteDesktopSize(640, 360);
    QCOMPARE(widget.cursor().pixmap().size(), QSize(32, 32));
    // 640 / 2560 is 0.25, which makes the cursor 8 pixels wide; the hot spot 31 * 0.25 = 7.75 is
    // rounded to 8.
    widget.setFrame(quadrantFrame(QSize(2560, 1440)));
    QCOMPARE(widget.cursor().pixmap().size(), QSize(8, 8));
    QCOMPARE(widget.cursor().hotSpot(), QPoint(8, 8));

    // No new cursor is sent here: the mode change alone must bring back the full size, and the
    // change to Fit the reduced one.
    widget.setScalingMode(Mode::Actual);
    QCOMPARE(widget.cursor().pixmap().size(), QSize(32, 32));
    widget.setScalingMode(Mode::Fit);
    QCOMPARE(widget.cursor().pixmap().size(), QSize(8, 8));
}

void TestRdpDisplayScaling::modeComesFromThePreference()
{
    // Must come before the first setScalingMode(), since it checks the default used when nothing
    // is stored.
    QCOMPARE(RdpDisplayWidget().scalingMode(), Mode::Dynamic);
    RdpPreferences::setScalingMode(Mode::Actual);
    QCOMPARE(RdpDisplayWidget().scalingMode(), Mode::Actual);
    // The preference is stored as the mode's name, not its number, so renaming an enumerator would
    // affect saved settings.
    QCOMPARE(QSettings().value(QStringLiteral("rdp/scalingMode")).toString(),
             QStringLiteral("Actual"));
    RdpPreferences::setScalingMode(Mode::Fit);
    QCOMPARE(RdpDisplayWidget().scalingMode(), Mode::Fit);
    QSettings().clear();
}

QTEST_MAIN(TestRdpDisplayScaling)
#include "tst_rdpdisplayscaling.moc"
