/*
 * Renders the display widget into an image, without showing a window, and inspects the pixels. One
 * test fills the frame with a single colour, so that any blend at the edge between frame and bars
 * stands out as a third colour. The other uses one-pixel stripes, where blending inside the frame
 * is wanted when scaling down and forbidden at actual size.
 */
#include "RdpDisplayWidget.h"

#include <QApplication>
#include <QTest>

// What the display puts on the screen around a scaled frame: every pixel is either the frame or
// the bar colour, whatever fractional edge the scaling gives.
class TestRdpDisplayPaint : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void everyPixelIsFrameOrBar_data();
    void everyPixelIsFrameOrBar();
    void scaledDownSmoothly_data();
    void scaledDownSmoothly();
};

void TestRdpDisplayPaint::everyPixelIsFrameOrBar_data()
{
    QTest::addColumn<QSize>("widgetSize");
    QTest::addColumn<QSize>("frameSize");
    // The height decides: 503/720 gives a frame 894.2 wide, so each bar is about 51.4 pixels and
    // both edges fall inside a pixel.
    QTest::newRow("bars left and right, fractional edges") << QSize(997, 503) << QSize(1280, 720);
    QTest::newRow("bars above and below") << QSize(333, 777) << QSize(1366, 768);
    QTest::newRow("scaled up") << QSize(1234, 321) << QSize(641, 361);
    QTest::newRow("exact fit") << QSize(640, 360) << QSize(1280, 720);
}

void TestRdpDisplayPaint::everyPixelIsFrameOrBar()
{
    QFETCH(QSize, widgetSize);
    QFETCH(QSize, frameSize);
    // Must be the same as the widget's own bar colour. rgba() is opaque, which is why the grab is
    // converted to a format with alpha before comparing.
    const QRgb bar = QColor(QStringLiteral("#101214")).rgba();
    const QRgb desktop = qRgb(255, 0, 0);
    RdpDisplayWidget widget;
    widget.resize(widgetSize);
    QImage frame(frameSize, QImage::Format_RGB32);
    frame.fill(desktop);
    widget.setFrame(frame);

    const QImage shot = widget.grab().toImage().convertToFormat(QImage::Format_ARGB32);
    // A grab is measured in device pixels, so this also makes sure that widget and image
    // coordinates agree in the checks below.
    QCOMPARE(shot.size(), widgetSize);
    int stray = 0;
    QPoint firstStray;
    for (int y = 0; y < shot.height(); ++y) {
        for (int x = 0; x < shot.width(); ++x) {
            const QRgb pixel = shot.pixel(x, y);
            // The counter is raised only for stray pixels, and its old value of 0 marks the first
            // one, whose place goes into the message.
            if (pixel != bar && pixel != desktop && stray++ == 0)
                firstStray = QPoint(x, y);
        }
    }
    QVERIFY2(stray == 0,
             qPrintable(QStringLiteral("%1 pixels neither frame nor bar, first at %2,%3")
                                .arg(stray)
                                .arg(firstStray.x())
                                .arg(firstStray.y())));
    const QRectF target = widget.targetRect();
    // Without this, a widget showing nothing but bar colour would pass.
    QCOMPARE(shot.pixel(target.center().toPoint()), desktop);
}

void TestRdpDisplayPaint::scaledDownSmoothly_data()
{
    QTest::addColumn<QSize>("widgetSize");
    QTest::addColumn<bool>("blended");
    QTest::newRow("fit at two thirds") << QSize(1280, 720) << true;
    QTest::newRow("actual size") << QSize(1920, 1080) << false;
}

// One-pixel stripes, the finest detail text has: scaled down, they must blend into greys, not
// drop whole columns; at 100 % every pixel stays as it was.
void TestRdpDisplayPaint::scaledDownSmoothly()
{
    QFETCH(QSize, widgetSize);
    QFETCH(bool, blended);
    QImage frame(1920, 1080, QImage::Format_RGB32);
    for (int x = 0; x < frame.width(); ++x)
        for (int y = 0; y < frame.height(); ++y)
            frame.setPixel(x, y, x % 2 ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
    RdpDisplayWidget widget;
    widget.resize(widgetSize);
    widget.setFrame(frame);
    const QImage shot = widget.grab().toImage().convertToFormat(QImage::Format_RGB32);
    // Two pixels are cut off on each side, so that the frame's own edge cannot add or hide greys.
    const QRect inner = widget.targetRect().toRect().adjusted(2, 2, -2, -2);
    int greys = 0;
    for (int x = inner.left(); x < inner.right(); ++x) {
        const int level = qGray(shot.pixel(x, inner.center().y()));
        // Untouched stripes are 0 or 255, and so is the result of merely dropping columns; only
        // real mixing lands between the limits.
        if (level > 32 && level < 224)
            ++greys;
    }
    // At two thirds the inner width is 1276, so more than 638 columns must be grey.
    if (blended)
        QVERIFY2(greys > inner.width() / 2, qPrintable(QString::number(greys)));
    else
        QCOMPARE(greys, 0);
}

QTEST_MAIN(TestRdpDisplayPaint)
#include "tst_rdpdisplaypaint.moc"
