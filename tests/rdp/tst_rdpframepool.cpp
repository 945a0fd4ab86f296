#include "RdpFramePool.h"

#include <QtTest>

// Frames handed to the display are deep copies, a buffer is reused only once nobody else holds
// it, and a reused buffer is brought up to date wherever the surface changed since it was filled.
class TestRdpFramePool : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void copiesAreDeepAndReused();
    void heldImagesAreNeverWritten();
    void paddedSurfaceRows();
    void reusedImageCatchesUpOnMissedDamage();
};

namespace {

QImage surfaceOf(QSize size, QRgb color)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    return image;
}

} // namespace

void TestRdpFramePool::copiesAreDeepAndReused()
{
    RdpFramePool pool;
    QImage surface = surfaceOf(QSize(64, 32), qRgb(10, 20, 30));
    QImage first = pool.copy(surface, surface.rect());
    QCOMPARE(first, surface);
    QVERIFY(first.constBits() != surface.constBits());
    surface.fill(qRgb(200, 0, 0));
    QCOMPARE(first.pixel(5, 5), qRgb(10, 20, 30));

    const uchar *buffer = first.constBits();
    first = QImage();
    const QImage second = pool.copy(surface, surface.rect());
    QCOMPARE(second.constBits(), buffer);
    QCOMPARE(second, surface);

    // Another size starts over.
    const QImage larger = pool.copy(surfaceOf(QSize(80, 40), qRgb(1, 2, 3)), QRect(0, 0, 1, 1));
    QCOMPARE(larger.size(), QSize(80, 40));
    QCOMPARE(larger.pixel(79, 39), qRgb(1, 2, 3));
}

void TestRdpFramePool::heldImagesAreNeverWritten()
{
    RdpFramePool pool;
    QList<QImage> held;
    for (int i = 0; i < RdpFramePool::kMaximumImages; ++i) {
        held.append(pool.copy(surfaceOf(QSize(16, 16), qRgb(i, i, i)), QRect(0, 0, 16, 16)));
        for (int j = 0; j <= i; ++j)
            QCOMPARE(held.at(j).pixel(0, 0), qRgb(j, j, j));
    }
    // With every buffer held there is no frame rather than another allocation.
    QVERIFY(pool.copy(surfaceOf(QSize(16, 16), qRgb(99, 99, 99)), QRect(0, 0, 16, 16)).isNull());
    for (int j = 0; j < held.size(); ++j)
        QCOMPARE(held.at(j).pixel(0, 0), qRgb(j, j, j));
}

void TestRdpFramePool::paddedSurfaceRows()
{
    // A surface whose stride is wider than its rows, as FreeRDP's may be.
    QByteArray memory(40 * 8, char(0x7f));
    const QImage surface(reinterpret_cast<const uchar *>(memory.constData()), 8, 8, 40,
                         QImage::Format_RGB32);
    RdpFramePool pool;
    QImage copy = pool.copy(surface, surface.rect());
    copy = QImage();
    copy = pool.copy(surface, surface.rect());
    QCOMPARE(copy.size(), QSize(8, 8));
    QCOMPARE(copy.pixel(7, 7) & 0xFFFFFF, 0x7f7f7fu);
}

void TestRdpFramePool::reusedImageCatchesUpOnMissedDamage()
{
    RdpFramePool pool;
    QImage surface = surfaceOf(QSize(40, 20), qRgb(0, 0, 0));
    QImage first = pool.copy(surface, surface.rect());
    QImage second = pool.copy(surface, QRect());
    QVERIFY(first.constBits() != second.constBits());

    // Two frames change two places while the first image is still shown.
    surface.setPixel(3, 4, qRgb(255, 0, 0));
    second = pool.copy(surface, QRect(3, 4, 1, 1));
    surface.setPixel(30, 10, qRgb(0, 255, 0));
    surface.setPixel(31, 10, qRgb(9, 9, 9));
    // Drawn but not reported: it stays out of the copy, so only damage is copied.
    surface.setPixel(0, 19, qRgb(1, 1, 1));
    second = QImage();
    const uchar *firstBuffer = first.constBits();
    first = QImage();
    const QImage third = pool.copy(surface, QRect(30, 10, 2, 1));
    QCOMPARE(third.constBits(), firstBuffer);
    QCOMPARE(third.pixel(3, 4), qRgb(255, 0, 0));
    QCOMPARE(third.pixel(30, 10), qRgb(0, 255, 0));
    QCOMPARE(third.pixel(31, 10), qRgb(9, 9, 9));
    QCOMPARE(third.pixel(0, 19), qRgb(0, 0, 0));
}

QTEST_GUILESS_MAIN(TestRdpFramePool)
#include "tst_rdpframepool.moc"
