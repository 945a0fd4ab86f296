#include "RdpFrameGate.h"

#include <QtTest>

// A frame reaches the display once per server frame: at its end marker, or after each batch of
// drawing when the server sends no markers; a lost end marker delays it only briefly; frames
// never come faster than the display refreshes, and each carries all that was drawn before it.
class TestRdpFrameGate : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void withoutMarkersEachBatchIsAFrame();
    void markedFrameWaitsForItsEnd();
    void lostEndMarkerTimesOut();
    void framesKeepTheDisplayPace();
    void damageGathersUntilTaken();
};

void TestRdpFrameGate::withoutMarkersEachBatchIsAFrame()
{
    RdpFrameGate gate;
    QVERIFY(!gate.takeDue(0));
    gate.drawn(QRect(0, 0, 8, 8));
    gate.drawn(QRect(0, 0, 8, 8));
    QVERIFY(gate.takeDue(1));
    QVERIFY(!gate.takeDue(2));
}

void TestRdpFrameGate::markedFrameWaitsForItsEnd()
{
    RdpFrameGate gate;
    gate.frameBegun(1000);
    gate.drawn(QRect(0, 0, 8, 8));
    QVERIFY(!gate.takeDue(1010));
    gate.drawn(QRect(0, 0, 8, 8));
    QVERIFY(!gate.takeDue(1020));
    gate.frameEnded();
    QVERIFY(gate.takeDue(1021));
    QVERIFY(!gate.takeDue(1022));

    // A frame with nothing drawn shows nothing.
    gate.frameBegun(2000);
    gate.frameEnded();
    QVERIFY(!gate.takeDue(2001));
}

void TestRdpFrameGate::lostEndMarkerTimesOut()
{
    RdpFrameGate gate;
    gate.frameBegun(5000);
    gate.drawn(QRect(0, 0, 8, 8));
    QVERIFY(!gate.takeDue(5000 + RdpFrameGate::kMarkerTimeoutMs - 1));
    QVERIFY(gate.takeDue(5000 + RdpFrameGate::kMarkerTimeoutMs));
    gate.reset();
    QVERIFY(!gate.takeDue(9000));
    gate.drawn(QRect(0, 0, 8, 8));
    QVERIFY(gate.takeDue(9000));
}

void TestRdpFrameGate::framesKeepTheDisplayPace()
{
    RdpFrameGate gate;
    QCOMPARE(gate.waitMs(100, 25), 25);
    gate.drawn(QRect(0, 0, 1, 1));
    QCOMPARE(gate.waitMs(100, 25), 0);
    QVERIFY(gate.takeDue(100));
    gate.drawn(QRect(0, 0, 1, 1));
    QVERIFY(!gate.takeDue(105));
    // The loop sleeps until the frame is due, never past it.
    QCOMPARE(gate.waitMs(105, 25), 100 + RdpFrameGate::kMinimumIntervalMs - 105);
    QVERIFY(gate.takeDue(100 + RdpFrameGate::kMinimumIntervalMs));
    // A frame put back for want of a buffer waits for the next turn, not in a busy loop.
    gate.putBack(QRegion(0, 0, 2, 2));
    QCOMPARE(gate.waitMs(100 + RdpFrameGate::kMinimumIntervalMs, 25),
             RdpFrameGate::kMinimumIntervalMs);
}

void TestRdpFrameGate::damageGathersUntilTaken()
{
    RdpFrameGate gate;
    gate.drawn(QRect(0, 0, 10, 10));
    gate.drawn(QRect(100, 0, 10, 10));
    QVERIFY(gate.takeDue(0));
    QCOMPARE(gate.takeDamage(), QRegion(0, 0, 10, 10) + QRegion(100, 0, 10, 10));
    QVERIFY(gate.takeDamage().isEmpty());
    gate.putBack(QRegion(5, 5, 1, 1));
    gate.drawn(QRect(6, 5, 1, 1));
    QCOMPARE(gate.takeDamage(), QRegion(5, 5, 2, 1));
    // However many small updates come, the damage stays a short list.
    for (int i = 0; i < 1000; ++i)
        gate.drawn(QRect(i * 3, i % 7, 1, 1));
    const QRegion many = gate.takeDamage();
    QVERIFY(many.rectCount() <= 64);
    QVERIFY(many.contains(QRect(0, 0, 1, 1)));
    QVERIFY(many.contains(QRect(999 * 3, 999 % 7, 1, 1)));
}

QTEST_GUILESS_MAIN(TestRdpFrameGate)
#include "tst_rdpframegate.moc"
