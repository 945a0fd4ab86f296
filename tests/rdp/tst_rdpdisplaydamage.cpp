/*
 * Checks which part of the display widget repaints when a frame arrives, and that the pixels shown
 * are the right ones. An event filter adds up the regions of the widget's paint events. The
 * repaint tests show a first frame, clear that sum, set another frame and wait for a paint before
 * they compare regions. The last test draws straight into a lent surface buffer and reads the
 * colours back from a grab of the widget.
 */
#include "RdpDisplayWidget.h"
#include "RdpFrameSurface.h"

#include <QPaintEvent>
#include <QTest>

// A frame that changed in one place repaints that place, mapped through the scaling, and not
// the rest of the widget; a frame of another size, or one without damage, repaints everything.
// Drawing into the surface a frame came from shows at every reported place, however the paints
// fall, scaled or not.
class TestRdpDisplayDamage : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void repaintsOnlyTheDamage_data();
    void repaintsOnlyTheDamage();
    void newSizeRepaintsEverything();
    void drawingOnTheSurfaceShows_data();
    void drawingOnTheSurfaceShows();
};

namespace {

// Watches a widget from outside and passes its events on, so recording does not alter the
// painting. Both fields only grow; a test resets them together just before the frame it wants to
// measure.
class PaintRecorder : public QObject
{
public:
    QRegion painted;
    int paints = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            // The region is in widget coordinates, the same as the expected rectangles. Summing it
            // covers the case where one update arrives as several paint events.
            painted += static_cast<QPaintEvent *>(event)->region();
            ++paints;
        }
        // Returning true would swallow the event, and the widget would never paint.
        return false;
    }
};

QImage solid(QSize size, QRgb color)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    return image;
}

// Shows the widget with a first frame and waits until that has been painted.
bool showWith(RdpDisplayWidget &widget, PaintRecorder &recorder, const QImage &frame)
{
    // Installed before the widget is shown, so that the first paint is counted too.
    widget.installEventFilter(&recorder);
    widget.setFrame(frame);
    widget.show();
    if (!QTest::qWaitForWindowExposed(&widget))
        return false;
    // An exposed window need not have painted yet. Waiting here keeps the first full paint from
    // being counted as part of the frame a test measures.
    return QTest::qWaitFor([&] { return recorder.paints > 0; }, 5000);
}

} // namespace

void TestRdpDisplayDamage::repaintsOnlyTheDamage_data()
{
    QTest::addColumn<QSize>("widgetSize");
    QTest::addColumn<QSize>("remoteSize");
    QTest::addColumn<QRect>("damage");
    QTest::addColumn<QRect>("shown");
    // Expected rectangles are the damage times the scale, plus the bar. In the row with bars the
    // scale is 500/720, about 0.694, so 10 remote pixels cover 55.6 to 62.5 across and 0 to 6.9
    // down. Only the widget pixels covered in full are demanded: 56 to 61 and 0 to 5, which is 6
    // by 6.
    QTest::newRow("one to one") << QSize(640, 360) << QSize(640, 360) << QRect(100, 50, 20, 10)
                                << QRect(100, 50, 20, 10);
    QTest::newRow("half size") << QSize(640, 360) << QSize(1280, 720) << QRect(200, 100, 40, 20)
                               << QRect(100, 50, 20, 10);
    // 1000x500 shows 1280x720 at 888.9x500, 55.6 pixels in from the left.
    QTest::newRow("bars, fractional scale")
            << QSize(1000, 500) << QSize(1280, 720) << QRect(0, 0, 10, 10) << QRect(56, 0, 6, 6);
    // At a factor of 2 the damage in the bottom right corner ends exactly at the widget's edge:
    // 1260 + 20 = 1280.
    QTest::newRow("scaled up") << QSize(1280, 720) << QSize(640, 360) << QRect(630, 350, 10, 10)
                               << QRect(1260, 700, 20, 20);
}

void TestRdpDisplayDamage::repaintsOnlyTheDamage()
{
    QFETCH(QSize, widgetSize);
    QFETCH(QSize, remoteSize);
    QFETCH(QRect, damage);
    QFETCH(QRect, shown);
    RdpDisplayWidget widget;
    widget.resize(widgetSize);
    PaintRecorder recorder;
    QVERIFY(showWith(widget, recorder, solid(remoteSize, qRgb(0, 0, 255))));

    QImage next = solid(remoteSize, qRgb(0, 0, 255));
    // The whole image turns red although only the damage is reported, so a widget that repainted
    // everything would fail the upper bound below.
    next.fill(qRgb(255, 0, 0));
    recorder.painted = QRegion();
    recorder.paints = 0;
    widget.setFrame(next, damage);
    QVERIFY(QTest::qWaitFor([&] { return recorder.paints > 0; }, 5000));
    // This is the lower bound: what was painted must cover the expected place. The bound after it
    // allows three pixels more on each side, so in the first row at most 26x16 from 97,47.
    QVERIFY2(recorder.painted.contains(shown),
             qPrintable(QStringLiteral("painted %1 rectangles around %2,%3")
                                .arg(recorder.painted.rectCount())
                                .arg(recorder.painted.boundingRect().x())
                                .arg(recorder.painted.boundingRect().y())));
    // Scaling may smear a remote pixel into its neighbours, no further.
    QVERIFY(shown.adjusted(-3, -3, 3, 3).contains(recorder.painted.boundingRect()));
    QCOMPARE(widget.frame().pixel(damage.topLeft()), qRgb(255, 0, 0));
}

void TestRdpDisplayDamage::newSizeRepaintsEverything()
{
    RdpDisplayWidget widget;
    widget.resize(640, 360);
    PaintRecorder recorder;
    QVERIFY(showWith(widget, recorder, solid(QSize(640, 360), qRgb(0, 0, 255))));
    recorder.painted = QRegion();
    recorder.paints = 0;
    // The 2x2 damage must be ignored here: with a remote size of 320x180 the scale doubles, and
    // nothing painted for the old size is still right.
    widget.setFrame(solid(QSize(320, 180), qRgb(0, 255, 0)), QRect(0, 0, 2, 2));
    QVERIFY(QTest::qWaitFor([&] { return recorder.paints > 0; }, 5000));
    QVERIFY(recorder.painted.contains(widget.rect()));

    recorder.painted = QRegion();
    recorder.paints = 0;
    // The size stays the same this time; it is the missing damage argument that calls for a full
    // repaint.
    widget.setFrame(solid(QSize(320, 180), qRgb(0, 0, 0)));
    QVERIFY(QTest::qWaitFor([&] { return recorder.paints > 0; }, 5000));
    QVERIFY(recorder.painted.contains(widget.rect()));
}

void TestRdpDisplayDamage::drawingOnTheSurfaceShows_data()
{
    QTest::addColumn<QSize>("widgetSize");
    QTest::newRow("100 %") << QSize(640, 360);
    QTest::newRow("scaled down") << QSize(320, 180);
}

void TestRdpDisplayDamage::drawingOnTheSurfaceShows()
{
    QFETCH(QSize, widgetSize);
    const QSize remote(640, 360);
    // Declared before the widget and therefore destroyed after it.
    RdpFrameSurface surface;
    QVERIFY(surface.allocate(remote));
    uchar *bits = surface.lend();
    // Draws as a remote session would, directly in the lent memory and between beginDrawing and
    // endDrawing. Rows are found by the stride in bytes, which may exceed the width. QRect's
    // bottom and right are inclusive, hence the <= and the + 1.
    const auto draw = [&](const QRect &area, QRgb color) {
        surface.beginDrawing();
        for (int y = area.top(); y <= area.bottom(); ++y) {
            auto *row = reinterpret_cast<QRgb *>(bits + y * surface.stride());
            std::fill(row + area.left(), row + area.right() + 1, color);
        }
        surface.endDrawing();
    };
    RdpDisplayWidget widget;
    widget.setScalingMode(RdpDisplayWidget::ScalingMode::Fit);
    widget.resize(widgetSize);
    PaintRecorder recorder;
    QVERIFY(showWith(widget, recorder, surface.image()));
    QCOMPARE(widget.grab().toImage().pixel(widget.rect().center()), qRgb(0, 0, 0));

    // Two changes reported before the widget paints again, then a paint with nothing new.
    const QRect left(40, 40, 120, 120);
    const QRect right(480, 200, 120, 120);
    draw(left, qRgb(255, 0, 0));
    widget.setFrame(surface.image(), left);
    draw(right, qRgb(0, 255, 0));
    // No event loop runs between the two setFrame calls, so the widget cannot paint in between and
    // must remember both places.
    widget.setFrame(surface.image(), right);
    // The second grab has no new damage to go by and must still show both changes.
    for (int paint = 0; paint < 2; ++paint) {
        const QImage shown = widget.grab().toImage();
        QCOMPARE(shown.pixel(widget.mapFromRemote(left).center()), qRgb(255, 0, 0));
        QCOMPARE(shown.pixel(widget.mapFromRemote(right).center()), qRgb(0, 255, 0));
        // A place nobody drew on must stay black, which catches colour spilling beyond the
        // reported areas.
        QCOMPARE(shown.pixel(widget.mapFromRemote(QRect(320, 40, 8, 8)).center()), qRgb(0, 0, 0));
    }
    // Hidden first, so that no paint of the window falls after the buffer is given back.
    widget.hide();
    RdpFrameSurface::releaseBuffer(bits);
}

QTEST_MAIN(TestRdpDisplayDamage)
#include "tst_rdpdisplaydamage.moc"
