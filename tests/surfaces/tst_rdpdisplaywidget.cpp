/*
 * Exercises the widget that shows a remote desktop: how a frame is scaled and centred, how widget
 * positions become remote pixels, which input signals come out, how the remote cursor is scaled,
 * and when size changes are reported. Each test builds its own widget, so no frame or cursor
 * passes from one test to the next. Geometry and painting tests set a size and a frame and then
 * read the result back. Input tests deliver Qt events and compare what signal spies recorded, with
 * the arguments in signal order.
 */
#include "RdpDisplayWidget.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace {

// A QImage made from a size and a format starts with undefined pixels, so the fill is required.
// The format has no alpha, which keeps later colour comparisons exact.
QImage solidFrame(QSize size, QColor color)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    return image;
}

// A frame whose left and right halves differ, to see that it is not mirrored or cropped.
QImage splitFrame(QSize size)
{
    QImage image = solidFrame(size, Qt::red);
    for (int y = 0; y < size.height(); ++y) {
        // For a width of 1280, columns 0 to 639 stay red and 640 to 1279 turn blue.
        for (int x = size.width() / 2; x < size.width(); ++x)
            image.setPixelColor(x, y, Qt::blue);
    }
    return image;
}

bool fuzzyEqual(const QRectF &a, const QRectF &b)
{
    // The expected rectangles are written with four decimals, such as 55.5556 for 55.5555…, so
    // they can't match exactly. An absolute tolerance also works where the expected value is 0,
    // which a relative comparison handles badly.
    const qreal tolerance = 0.05;
    return std::abs(a.x() - b.x()) < tolerance && std::abs(a.y() - b.y()) < tolerance
            && std::abs(a.width() - b.width()) < tolerance
            && std::abs(a.height() - b.height()) < tolerance;
}

// Compared pixel for pixel with the grabbed image, so it has to equal the colour the widget paints
// around a frame and behind the waiting text.
const QColor Background(QStringLiteral("#101214"));

} // namespace

// Qt Test finds the private slots through the meta-object and runs them in declaration order,
// initTestCase once before the others. A slot ending in _data is no test itself: it fills the
// table for the slot it is named after, which then runs once per row.
class TestRdpDisplayWidget : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void targetRect_data();
    void targetRect();
    void mapToRemote_data();
    void mapToRemote();
    void remoteSizeRules();
    void paintsFrameWithBars();
    void newRemoteSizeShowsWaitingText();
    void mouseSignals();
    void wheelSignal();
    void heldKeySendsOneRelease();
    void tabGoesToRemote();
    void cursorScaling_data();
    void cursorScaling();
    void cursorFollowsResizeAndModes();
    void viewportReportsAreDebounced();
};

void TestRdpDisplayWidget::initTestCase()
{
    // A QSettings object built without arguments picks its storage from these two names, so they
    // are set before the first widget exists.
    QCoreApplication::setOrganizationName(QStringLiteral("Tessaline"));
    QCoreApplication::setApplicationName(QStringLiteral("Kestrune"));
}

void TestRdpDisplayWidget::targetRect_data()
{
    QTest::addColumn<QSize>("widgetSize");
    QTest::addColumn<QSize>("remote");
    QTest::addColumn<QRectF>("expected");
    // The smaller of the two ratios wins: 1000/1280 is 0.781 and 500/720 is 0.694, so the frame
    // becomes 888.8889 by 500, and half of the remaining 111.1111 is the left bar of 55.5556.
    QTest::addRow("wide widget, side bars")
            << QSize(1000, 500) << QSize(1280, 720) << QRectF(55.5556, 0, 888.8889, 500);
    QTest::addRow("tall widget, top and bottom bars")
            << QSize(640, 1000) << QSize(1280, 720) << QRectF(0, 320, 640, 360);
    QTest::addRow("exact fit") << QSize(1280, 720) << QSize(1280, 720) << QRectF(0, 0, 1280, 720);
    // The ratios are 1.5625 and 2, so the width decides and the height becomes 1125. Half of the
    // spare 315 is 157.5: the origin is not rounded to whole pixels.
    QTest::addRow("scaled up") << QSize(2000, 1440) << QSize(1280, 720)
                               << QRectF(0, 157.5, 2000, 1125);
    QTest::addRow("portrait remote")
            << QSize(800, 600) << QSize(600, 800) << QRectF(175, 0, 450, 600);
}

void TestRdpDisplayWidget::targetRect()
{
    QFETCH(QSize, widgetSize);
    QFETCH(QSize, remote);
    QFETCH(QRectF, expected);
    RdpDisplayWidget widget;
    // The widget is never shown, and Qt holds back the resize event of a hidden widget. targetRect
    // must therefore be right without having seen that event.
    widget.resize(widgetSize);
    widget.setFrame(solidFrame(remote, Qt::red));
    QVERIFY2(fuzzyEqual(widget.targetRect(), expected),
             qPrintable(QStringLiteral("%1,%2 %3x%4")
                                .arg(widget.targetRect().x())
                                .arg(widget.targetRect().y())
                                .arg(widget.targetRect().width())
                                .arg(widget.targetRect().height())));
}

void TestRdpDisplayWidget::mapToRemote_data()
{
    QTest::addColumn<QPointF>("position");
    QTest::addColumn<QPoint>("remote");
    // 1000 by 500 showing 1280 by 720: the frame spans x 55.6 … 944.4 at scale 0.5625.
    QTest::addRow("left bar") << QPointF(10, 250) << QPoint(0, 360);
    // Positions in a bar are not dropped but limited to the nearest frame edge. Here (980 - 55.56)
    // * 1.44 is about 1331, which is cut to the last column, 1279.
    QTest::addRow("right bar") << QPointF(980, 250) << QPoint(1279, 360);
    // Only x is limited here. The row is 499 * 1.44 = 718.56, which truncates to 718, so the
    // bottom widget row does not reach remote row 719.
    QTest::addRow("far right edge") << QPointF(999, 499) << QPoint(1279, 718);
    QTest::addRow("beyond the widget") << QPointF(1500, 900) << QPoint(1279, 719);
    QTest::addRow("negative position") << QPointF(-20, -20) << QPoint(0, 0);
    QTest::addRow("top left of frame") << QPointF(55.6, 0) << QPoint(0, 0);
    QTest::addRow("centre") << QPointF(500, 250) << QPoint(640, 360);
    // x is (56.5 - 55.5556) * 1.44 = 1.36 and y is 0.5 * 1.44 = 0.72. Truncation gives (1, 0),
    // where rounding would give (1, 1).
    QTest::addRow("truncated toward zero") << QPointF(56.5, 0.5) << QPoint(1, 0);
}

void TestRdpDisplayWidget::mapToRemote()
{
    QFETCH(QPointF, position);
    QFETCH(QPoint, remote);
    RdpDisplayWidget widget;
    widget.resize(1000, 500);
    widget.setFrame(solidFrame(QSize(1280, 720), Qt::red));
    QCOMPARE(widget.mapToRemote(position), remote);
}

void TestRdpDisplayWidget::remoteSizeRules()
{
    RdpDisplayWidget widget;
    // Before any frame or announced size the widget already reports 1280 by 720, so positions can
    // be mapped from the start. A null frame leaves that size alone.
    QCOMPARE(widget.remoteSize(), QSize(1280, 720));
    QVERIFY(widget.frame().isNull());

    widget.setFrame(QImage());
    QCOMPARE(widget.remoteSize(), QSize(1280, 720));

    widget.setFrame(solidFrame(QSize(1024, 768), Qt::red));
    QCOMPARE(widget.remoteSize(), QSize(1024, 768));
    // Announcing the size the frame already has must keep the frame, otherwise the picture would
    // vanish for no reason.
    widget.setRemoteDesktopSize(1024, 768);
    QVERIFY(!widget.frame().isNull());
    // A zero or negative value in either dimension makes the whole call a no-op: neither the size
    // nor the frame changes.
    widget.setRemoteDesktopSize(0, 600);
    widget.setRemoteDesktopSize(800, -1);
    QCOMPARE(widget.remoteSize(), QSize(1024, 768));
    QVERIFY(!widget.frame().isNull());

    // A really different size drops the frame, because its pixels no longer belong to the desktop
    // being shown.
    widget.setRemoteDesktopSize(1920, 1080);
    QCOMPARE(widget.remoteSize(), QSize(1920, 1080));
    QVERIFY(widget.frame().isNull());
    QCOMPARE(widget.effectiveRemoteSize(), QSize(1920, 1080));
}

void TestRdpDisplayWidget::paintsFrameWithBars()
{
    RdpDisplayWidget widget;
    widget.resize(1000, 500);
    widget.setFrame(splitFrame(QSize(1280, 720)));
    // grab renders the widget without a visible window. The sample points below are image pixels
    // and equal widget coordinates as long as the device pixel ratio is 1.
    const QImage shot = widget.grab().toImage();
    QCOMPARE(shot.pixelColor(20, 250), Background);
    QCOMPARE(shot.pixelColor(980, 250), Background);
    // One sample near the top left and one near the bottom right of the frame. A mirrored frame
    // would swap the two colours.
    QCOMPARE(shot.pixelColor(60, 10), QColor(Qt::red));
    QCOMPARE(shot.pixelColor(940, 490), QColor(Qt::blue));
    // The frame runs from 55.56 to 944.44, so columns 55 and 944 are partly covered and may be
    // blended. 54 and 945 are the nearest columns that lie wholly in the bars.
    QCOMPARE(shot.pixelColor(54, 250), Background);
    QCOMPARE(shot.pixelColor(945, 250), Background);
}

void TestRdpDisplayWidget::newRemoteSizeShowsWaitingText()
{
    RdpDisplayWidget widget;
    // Exactly half of 1280 by 720, so the first frame leaves no bars and the sampled pixel can
    // only be background once the frame is gone.
    widget.resize(640, 360);
    widget.setFrame(solidFrame(QSize(1280, 720), Qt::red));
    QCOMPARE(widget.grab().toImage().pixelColor(320, 20), QColor(Qt::red));

    widget.setRemoteDesktopSize(1024, 768);
    const QImage waiting = widget.grab().toImage();
    QCOMPARE(waiting.pixelColor(320, 20), Background);
    // The waiting text is drawn in its own colour somewhere around the centre.
    bool textSeen = false;
    // Glyph shapes depend on the font, so any pixel in this central box that differs from the
    // background counts as text. Both loops stop at the first hit.
    for (int x = 200; x < 440 && !textSeen; ++x) {
        for (int y = 170; y < 190 && !textSeen; ++y)
            textSeen = waiting.pixelColor(x, y) != Background;
    }
    QVERIFY(textSeen);

    // At scale 0.46875 the new frame covers x from 80 to 560, so the centre pixel is inside it and
    // also proves that the text has been painted over.
    widget.setFrame(solidFrame(QSize(1024, 768), Qt::green));
    QCOMPARE(widget.grab().toImage().pixelColor(320, 180), QColor(Qt::green));
}

void TestRdpDisplayWidget::mouseSignals()
{
    QWidget window;
    auto *widget = new RdpDisplayWidget(&window);
    auto *other = new QLineEdit(&window);
    auto *layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(widget);
    layout->addWidget(other);
    // The fixed size keeps the layout from stretching the display, so the 1000 by 500 mapping with
    // its 55.56 wide bars holds for the positions below.
    widget->setFixedSize(1000, 500);
    widget->setFrame(solidFrame(QSize(1280, 720), Qt::red));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // The focus is parked in the other field first. Otherwise the check after the press could not
    // tell whether the press moved it.
    other->setFocus();
    QTRY_VERIFY(other->hasFocus());

    QSignalSpy buttons(widget, &RdpDisplayWidget::mouseButtonInput);
    QSignalSpy moves(widget, &RdpDisplayWidget::mouseMoveInput);
    QTest::mousePress(widget, Qt::RightButton, {}, QPoint(10, 250));
    QVERIFY(widget->hasFocus());
    QTest::mouseRelease(widget, Qt::RightButton, {}, QPoint(999, 250));
    QTest::mouseClick(widget, Qt::MiddleButton, {}, QPoint(500, 250));
    QTest::mouseClick(widget, Qt::LeftButton, {}, QPoint(500, 0));

    // Each entry holds remote x, remote y, the Qt::MouseButton value (left 1, right 2, middle 4)
    // and whether the button went down. The first press lies in the left bar and is still
    // reported, limited to x 0.
    const QList<QVariantList> expected = {
            {0, 360, 2, true},    {1279, 360, 2, false}, {640, 360, 4, true},
            {640, 360, 4, false}, {640, 0, 1, true},     {640, 0, 1, false},
    };
    QCOMPARE(buttons.count(), expected.size());
    for (qsizetype i = 0; i < expected.size(); ++i)
        QCOMPARE(buttons.at(i), expected.at(i));

    // Moves are reported without a pressed button.
    QTest::mouseMove(widget, QPoint(944, 499));
    // Delivery of the move may take a moment and other moves may come before it, so the check
    // polls and then looks at the last one only. 944 maps to 1279.36 and 499 to 718.56, both
    // truncated.
    QTRY_VERIFY(!moves.isEmpty());
    QCOMPARE(moves.last(), (QVariantList {1279, 718}));
}

void TestRdpDisplayWidget::wheelSignal()
{
    RdpDisplayWidget widget;
    // This equals the size assumed without a frame, so the scale is 1 and the position comes out
    // unchanged. Both angle deltas must arrive unscaled and with their signs.
    widget.resize(1280, 720);
    QSignalSpy spy(&widget, &RdpDisplayWidget::mouseWheelInput);
    QWheelEvent wheel(QPointF(100, 200), QPointF(100, 200), QPoint(), QPoint(-120, 240),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&widget, &wheel);
    QVERIFY(wheel.isAccepted());
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0), (QVariantList {100, 200, -120, 240}));
}

void TestRdpDisplayWidget::heldKeySendsOneRelease()
{
    RdpDisplayWidget widget;
    QSignalSpy spy(&widget, &RdpDisplayWidget::keyInput);
    const auto send = [&widget](QEvent::Type type, bool autoRepeat) {
        // 38 is the native scan code, the second value that keyInput hands on, next to the Qt key.
        QKeyEvent event(type, Qt::Key_A, Qt::ShiftModifier, 38, 0, 0, QStringLiteral("A"),
                        autoRepeat);
        QApplication::sendEvent(&widget, &event);
    };
    // A held key arrives as press, then release and press pairs marked auto-repeat.
    send(QEvent::KeyPress, false);
    for (int i = 0; i < 3; ++i) {
        send(QEvent::KeyRelease, true);
        send(QEvent::KeyPress, true);
    }
    send(QEvent::KeyRelease, false);

    // The first press, three repeated presses and the final release. The three auto-repeat
    // releases are swallowed, so the remote side sees one key held down throughout.
    QCOMPARE(spy.count(), 5);
    for (int i = 0; i < 4; ++i)
        QCOMPARE(spy.at(i),
                 (QVariantList {int(Qt::Key_A), 38u, QStringLiteral("A"), true,
                                int(Qt::ShiftModifier)}));
    QCOMPARE(spy.at(4),
             (QVariantList {int(Qt::Key_A), 38u, QStringLiteral("A"), false,
                            int(Qt::ShiftModifier)}));
}

void TestRdpDisplayWidget::tabGoesToRemote()
{
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *before = new QLineEdit(&window);
    auto *widget = new RdpDisplayWidget(&window);
    auto *after = new QLineEdit(&window);
    layout->addWidget(before);
    layout->addWidget(widget);
    layout->addWidget(after);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    widget->setFocus();
    QTRY_VERIFY(widget->hasFocus());

    QSignalSpy spy(widget, &RdpDisplayWidget::keyInput);
    // With a line edit on either side, Tab or Backtab would move the focus away if Qt treated them
    // as navigation. The display must forward both and keep the focus.
    QTest::keyClick(widget, Qt::Key_Tab);
    QTest::keyClick(widget, Qt::Key_Backtab, Qt::ShiftModifier);
    QVERIFY(widget->hasFocus());
    QList<QVariantList> tabs;
    for (const QVariantList &arguments : std::as_const(spy)) {
        const int key = arguments.at(0).toInt();
        // The click with a Shift modifier also sends Shift itself, so only the two tab keys are
        // collected, each with its pressed flag.
        if (key == Qt::Key_Tab || key == Qt::Key_Backtab)
            tabs << QVariantList {key, arguments.at(3)};
    }
    const QList<QVariantList> expected = {{int(Qt::Key_Tab), true},
                                          {int(Qt::Key_Tab), false},
                                          {int(Qt::Key_Backtab), true},
                                          {int(Qt::Key_Backtab), false}};
    QCOMPARE(tabs, expected);
}

void TestRdpDisplayWidget::cursorScaling_data()
{
    QTest::addColumn<QSize>("widgetSize");
    QTest::addColumn<QSize>("imageSize");
    QTest::addColumn<QPoint>("hotspot");
    QTest::addColumn<QSize>("cursorSize");
    QTest::addColumn<QPoint>("cursorHotspot");
    // The cursor follows the frame scale of 0.5, so 32 becomes 16 and the hot spot 31 becomes
    // 15.5, rounded up to 16.
    QTest::addRow("half size") << QSize(640, 360) << QSize(32, 32) << QPoint(31, 31)
                               << QSize(16, 16) << QPoint(16, 16);
    QTest::addRow("unscaled") << QSize(1280, 720) << QSize(32, 32) << QPoint(31, 31)
                              << QSize(32, 32) << QPoint(31, 31);
    QTest::addRow("double size") << QSize(2560, 1440) << QSize(24, 16) << QPoint(3, 5)
                                 << QSize(48, 32) << QPoint(6, 10);
    // The scale is 0.25 here, and a 1 pixel image would round to nothing, so the size has a lower
    // limit of 1.
    QTest::addRow("tiny image stays at least one pixel")
            << QSize(320, 200) << QSize(1, 1) << QPoint(0, 0) << QSize(1, 1) << QPoint(0, 0);
    // The limit is the image size itself, not size minus one: x 20 becomes 8 and y -4 becomes 0.
    QTest::addRow("hot spot outside the image is limited")
            << QSize(1280, 720) << QSize(8, 8) << QPoint(20, -4) << QSize(8, 8) << QPoint(8, 0);
}

void TestRdpDisplayWidget::cursorScaling()
{
    QFETCH(QSize, widgetSize);
    QFETCH(QSize, imageSize);
    QFETCH(QPoint, hotspot);
    QFETCH(QSize, cursorSize);
    QFETCH(QPoint, cursorHotspot);
    RdpDisplayWidget widget;
    widget.resize(widgetSize);
    widget.setFrame(solidFrame(QSize(1280, 720), Qt::red));
    QImage image(imageSize, QImage::Format_ARGB32);
    image.fill(Qt::white);
    widget.setRemoteCursor(image, hotspot);
    QCOMPARE(widget.cursorMode(), RdpDisplayWidget::CursorMode::Image);
    QCOMPARE(widget.cursor().pixmap().size(), cursorSize);
    QCOMPARE(widget.cursor().hotSpot(), cursorHotspot);
}

void TestRdpDisplayWidget::cursorFollowsResizeAndModes()
{
    // A child, as in the tab: with no cursor of its own it shows the inherited one.
    QWidget window;
    window.resize(1400, 800);
    RdpDisplayWidget widget(&window);
    widget.resize(1280, 720);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    widget.setFrame(solidFrame(QSize(1280, 720), Qt::red));
    QImage image(32, 32, QImage::Format_ARGB32);
    image.fill(Qt::white);
    widget.setRemoteCursor(image, QPoint(31, 31));
    QCOMPARE(widget.cursor().pixmap().size(), QSize(32, 32));

    // The resize alone must rebuild the cursor at the new scale, without another setRemoteCursor
    // call.
    widget.resize(640, 360);
    QCOMPARE(widget.cursor().pixmap().size(), QSize(16, 16));

    widget.hideRemoteCursor();
    QCOMPARE(widget.cursor().shape(), Qt::BlankCursor);
    // A resize while the cursor is hidden must not bring the image back.
    widget.resize(1280, 720);
    QCOMPARE(widget.cursor().shape(), Qt::BlankCursor);

    widget.resetRemoteCursor();
    QCOMPARE(widget.cursorMode(), RdpDisplayWidget::CursorMode::Default);
    // Qt sets this attribute while a widget has a cursor of its own. The shape would not do as a
    // check, since an inherited arrow looks the same as one set here.
    QVERIFY(!widget.testAttribute(Qt::WA_SetCursor));

    widget.setRemoteCursor(QImage(), QPoint(1, 1));
    QVERIFY(!widget.testAttribute(Qt::WA_SetCursor));
}

void TestRdpDisplayWidget::viewportReportsAreDebounced()
{
    RdpDisplayWidget widget;
    QSignalSpy sizes(&widget, &RdpDisplayWidget::viewportSizeChanged);
    QSignalSpy scales(&widget, &RdpDisplayWidget::displayScaleChanged);
    widget.resize(700, 400);
    widget.show();
    QVERIFY(QTest::qWaitForWindowExposed(&widget));
    // Drops whatever was reported while the window appeared, so the counts below concern the burst
    // alone.
    sizes.clear();
    scales.clear();
    for (int step = 0; step < 5; ++step)
        widget.resize(800 + step, 500 + step);
    // The five resizes happen without a return to the event loop and must end in a single report
    // carrying the last size, 804 by 504.
    QTRY_COMPARE(sizes.count(), 1);
    QCOMPARE(sizes.at(0), (QVariantList {804, 504}));
    QCOMPARE(scales.count(), 1);
    QCOMPARE(scales.at(0).at(0).toDouble(), 1.0);
    // A settled widget does not report again.
    QTest::qWait(300);
    QCOMPARE(sizes.count(), 1);
}

QTEST_MAIN(TestRdpDisplayWidget)
#include "tst_rdpdisplaywidget.moc"
