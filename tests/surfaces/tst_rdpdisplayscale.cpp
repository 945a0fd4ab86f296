/*
 * Shows the widget under a forced scale factor and compares the size and ratio it signals with
 * expected values. Factor and expectations are macros, so they have to be changed together.
 */
#include "RdpDisplayWidget.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTest>

// Built once per scale factor: the factor must be in the environment before the application
// object exists.
class TestRdpDisplayScale : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void reportsDevicePixels();
};

void TestRdpDisplayScale::reportsDevicePixels()
{
    RdpDisplayWidget widget;
    QSignalSpy sizes(&widget, &RdpDisplayWidget::viewportSizeChanged);
    QSignalSpy scales(&widget, &RdpDisplayWidget::displayScaleChanged);
    // Odd sizes bring rounding into play: at a factor of 1.5, 801 would be 1201.5 device pixels.
    widget.resize(801, 601);
    widget.show();
    QVERIFY(QTest::qWaitForWindowExposed(&widget));
    // Proves that the factor took effect; otherwise the later comparisons would mean little.
    QCOMPARE(widget.devicePixelRatio(), qreal(KESTRUNE_TEST_SCALE));
    QTRY_VERIFY(!scales.isEmpty());
    QCOMPARE(sizes.last(), (QVariantList {KESTRUNE_EXPECTED_WIDTH, KESTRUNE_EXPECTED_HEIGHT}));
    QCOMPARE(scales.last().at(0).toDouble(), KESTRUNE_EXPECTED_RATIO);
}

int main(int argc, char **argv)
{
    qputenv("QT_SCALE_FACTOR", QByteArray::number(KESTRUNE_TEST_SCALE));
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Tessaline"));
    QCoreApplication::setApplicationName(QStringLiteral("Kestrune"));
    TestRdpDisplayScale test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_rdpdisplayscale.moc"
