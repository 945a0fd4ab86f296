#include "RdpFrameGate.h"

#include <QtTest>

// A frame reaches the display once per server frame: at its end marker, or after each batch of
// drawing when the server sends no markers; a lost end marker delays it only briefly.
class TestRdpFrameGate : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void withoutMarkersEachBatchIsAFrame();
    void markedFrameWaitsForItsEnd();
    void lostEndMarkerTimesOut();
};

void TestRdpFrameGate::withoutMarkersEachBatchIsAFrame()
{
    RdpFrameGate gate;
    QVERIFY(!gate.takeDue(0));
    gate.drawn();
    gate.drawn();
    QVERIFY(gate.takeDue(1));
    QVERIFY(!gate.takeDue(2));
}

void TestRdpFrameGate::markedFrameWaitsForItsEnd()
{
    RdpFrameGate gate;
    gate.frameBegun(1000);
    gate.drawn();
    QVERIFY(!gate.takeDue(1010));
    gate.drawn();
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
    gate.drawn();
    QVERIFY(!gate.takeDue(5000 + RdpFrameGate::kMarkerTimeoutMs - 1));
    QVERIFY(gate.takeDue(5000 + RdpFrameGate::kMarkerTimeoutMs));
    gate.reset();
    QVERIFY(!gate.takeDue(9000));
    gate.drawn();
    QVERIFY(gate.takeDue(9000));
}

QTEST_GUILESS_MAIN(TestRdpFrameGate)
#include "tst_rdpframegate.moc"
