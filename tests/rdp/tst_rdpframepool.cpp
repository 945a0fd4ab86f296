#include "RdpFramePool.h"

#include <QtTest>

// Frames handed to the display are deep copies, and a buffer is reused only once nobody else
// holds it.
class TestRdpFramePool : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void copiesAreDeepAndReused();
    void heldImagesAreNeverWritten();
    void paddedSurfaceRows();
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
    QImage first = pool.copy(surface);
    QCOMPARE(first, surface);
    QVERIFY(first.constBits() != surface.constBits());
    surface.fill(qRgb(200, 0, 0));
    QCOMPARE(first.pixel(5, 5), qRgb(10, 20, 30));

    const uchar *buffer = first.constBits();
    first = QImage();
    const QImage second = pool.copy(surface);
    QCOMPARE(second.constBits(), buffer);
    QCOMPARE(second, surface);

    // Another size starts over.
    const QImage larger = pool.copy(surfaceOf(QSize(80, 40), qRgb(1, 2, 3)));
    QCOMPARE(larger.size(), QSize(80, 40));
    QCOMPARE(larger.pixel(79, 39), qRgb(1, 2, 3));
}

void TestRdpFramePool::heldImagesAreNeverWritten()
{
    RdpFramePool pool;
    QList<QImage> held;
    for (int i = 0; i < RdpFramePool::kMaximumImages + 2; ++i) {
        held.append(pool.copy(surfaceOf(QSize(16, 16), qRgb(i, i, i))));
        for (int j = 0; j <= i; ++j)
            QCOMPARE(held.at(j).pixel(0, 0), qRgb(j, j, j));
    }
}

void TestRdpFramePool::paddedSurfaceRows()
{
    // A surface whose stride is wider than its rows, as FreeRDP's may be.
    QByteArray memory(40 * 8, char(0x7f));
    const QImage surface(reinterpret_cast<const uchar *>(memory.constData()), 8, 8, 40,
                         QImage::Format_RGB32);
    RdpFramePool pool;
    QImage copy = pool.copy(surface);
    copy = QImage();
    copy = pool.copy(surface);
    QCOMPARE(copy.size(), QSize(8, 8));
    QCOMPARE(copy.pixel(7, 7) & 0xFFFFFF, 0x7f7f7fu);
}

QTEST_GUILESS_MAIN(TestRdpFramePool)
#include "tst_rdpframepool.moc"
