#include "AppIcon.h"

#include <QPainterPath>
#include <QTest>

class TestAppIcon : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cornersStayTransparent_data();
    void cornersStayTransparent();
    void drawingIsRepeatable();
    void tileGeometryAt256();
    void windowIconHoldsSevenSizes();
};

void TestAppIcon::cornersStayTransparent_data()
{
    QTest::addColumn<int>("size");
    for (int size : {16, 24, 32, 48, 64, 128, 256})
        QTest::addRow("%d", size) << size;
}

void TestAppIcon::cornersStayTransparent()
{
    QFETCH(int, size);
    const QImage image = makeAppIconPixmap(size).toImage();
    QCOMPARE(image.size(), QSize(size, size));
    const int last = size - 1;
    for (const QPoint corner : {QPoint(0, 0), QPoint(last, 0), QPoint(0, last), QPoint(last, last)})
        QCOMPARE(qAlpha(image.pixel(corner)), 0);
    // The tile itself is opaque in the middle of its left edge.
    QCOMPARE(qAlpha(image.pixel(int(0.1 * size), size / 2)), 255);
}

void TestAppIcon::drawingIsRepeatable()
{
    for (int size : {16, 100, 256})
        QCOMPARE(makeAppIconPixmap(size).toImage(), makeAppIconPixmap(size).toImage());
}

void TestAppIcon::tileGeometryAt256()
{
    const QImage image = makeAppIconPixmap(256).toImage();
    // The tile spans 15.36..240.64 with a 48.64 corner radius: just inside its straight left
    // edge is tile colour, just outside is transparent.
    QCOMPARE(qAlpha(image.pixel(14, 128)), 0);
    QCOMPARE(qAlpha(image.pixel(16, 128)), 255);
    QCOMPARE(qAlpha(image.pixel(128, 14)), 0);
    QCOMPARE(qAlpha(image.pixel(128, 241)), 0);
    // On the diagonal the rounded corner cuts in: (20, 20) lies outside a 48.64 radius arc.
    QCOMPARE(qAlpha(image.pixel(20, 20)), 0);
    QCOMPARE(qAlpha(image.pixel(35, 35)), 255);
    // The light dot at (0.77 s, 0.2 s).
    const QColor dot = image.pixelColor(197, 51);
    QVERIFY2(dot.red() > 200 && dot.green() > 200 && dot.blue() > 200, qPrintable(dot.name()));
}

void TestAppIcon::windowIconHoldsSevenSizes()
{
    const QList<QSize> sizes = makeAppIcon().availableSizes();
    QCOMPARE(sizes,
             (QList<QSize> {QSize(16, 16), QSize(24, 24), QSize(32, 32), QSize(48, 48),
                            QSize(64, 64), QSize(128, 128), QSize(256, 256)}));
}

QTEST_MAIN(TestAppIcon)
#include "tst_appicon.moc"
