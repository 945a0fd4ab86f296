/*
 * Shows a display widget with a blue frame, hands it another frame and looks at which part of the
 * widget was painted for it. An event filter gathers the paint regions, and the tests empty it
 * after the first paint so that they can judge the later frame by itself. Damage is given in
 * remote pixels, the painted region in widget pixels.
 */
#include "RdpDisplayWidget.h"

#include <QPaintEvent>
#include <QTest>

// A frame that changed in one place repaints that place, mapped through the scaling, and not
// the rest of the widget; a frame of another size, or one without damage, repaints everything.
class TestRdpDisplayDamage : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void repaintsOnlyTheDamage_data();
    void repaintsOnlyTheDamage();
    void newSizeRepaintsEverything();
};

namespace {

class PaintRecorder : public QObject
{
public:
    // Union of the regions painted since a test last emptied it, so a frame painted in several
    // events adds up.
    QRegion painted;
    int paints = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            painted += static_cast<QPaintEvent *>(event)->region();
            ++paints;
        }
        // False passes the event on; with true the widget would not paint at all.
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
    // The filter goes in before show() so that the first paint is counted. An exposed window need
    // not have painted yet, hence the second wait.
    widget.installEventFilter(&recorder);
    widget.setFrame(frame);
    widget.show();
    if (!QTest::qWaitForWindowExposed(&widget))
        return false;
    return QTest::qWaitFor([&] { return recorder.paints > 0; }, 5000);
}

} // namespace

void TestRdpDisplayDamage::repaintsOnlyTheDamage_data()
{
    QTest::addColumn<QSize>("widgetSize");
    QTest::addColumn<QSize>("remoteSize");
    QTest::addColumn<QRect>("damage");
    // Widget pixels the damage covers completely. In the row with bars, 10 remote pixels at scale
    // 0.694 reach from 55.6 to 62.5, which leaves the six pixels 56 to 61.
    QTest::addColumn<QRect>("shown");
    QTest::newRow("one to one") << QSize(640, 360) << QSize(640, 360) << QRect(100, 50, 20, 10)
                                << QRect(100, 50, 20, 10);
    QTest::newRow("half size") << QSize(640, 360) << QSize(1280, 720) << QRect(200, 100, 40, 20)
                               << QRect(100, 50, 20, 10);
    // 1000x500 shows 1280x720 at 888.9x500, 55.6 pixels in from the left.
    QTest::newRow("bars, fractional scale")
            << QSize(1000, 500) << QSize(1280, 720) << QRect(0, 0, 10, 10) << QRect(56, 0, 6, 6);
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
    // The whole frame turns red while only the damage is reported, so the widget has to go by the
    // rectangle and not by what differs.
    next.fill(qRgb(255, 0, 0));
    recorder.painted = QRegion();
    recorder.paints = 0;
    widget.setFrame(next, damage);
    QVERIFY(QTest::qWaitFor([&] { return recorder.paints > 0; }, 5000));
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
    // Both sizes have the same shape, so the picture keeps its place in the widget; mapped as
    // damage, the rectangle would come to just 4x4 widget pixels.
    widget.setFrame(solid(QSize(320, 180), qRgb(0, 255, 0)), QRect(0, 0, 2, 2));
    QVERIFY(QTest::qWaitFor([&] { return recorder.paints > 0; }, 5000));
    QVERIFY(recorder.painted.contains(widget.rect()));

    recorder.painted = QRegion();
    recorder.paints = 0;
    // The size is that of the frame before; this time it is the damage argument that is left out.
    widget.setFrame(solid(QSize(320, 180), qRgb(0, 0, 0)));
    QVERIFY(QTest::qWaitFor([&] { return recorder.paints > 0; }, 5000));
    QVERIFY(recorder.painted.contains(widget.rect()));
}

QTEST_MAIN(TestRdpDisplayDamage)
#include "tst_rdpdisplaydamage.moc"
