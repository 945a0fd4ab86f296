#include "RdpServerWatch.h"

#include <QtTest>

using Verdict = RdpServerWatch::Verdict;

// An idle server is asked for a heartbeat, a busy one never; a heartbeat left unanswered makes
// the server not responding, any data makes it responding again, and only silence for the whole
// limit gives up on it.
class TestRdpServerWatch : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void heartbeatOnlyAfterSilence();
    void inputMetBySilenceAsksSooner();
    void unansweredHeartbeatThenLimit();
    void answerClearsTheVerdict();
    void limitIsNeverShorterThanNoticing();
};

void TestRdpServerWatch::heartbeatOnlyAfterSilence()
{
    RdpServerWatch watch;
    watch.start(0, 30);
    QVERIFY(!watch.heartbeatDue(RdpServerWatch::kQuietMs - 1));
    watch.dataReceived(1500);
    QVERIFY(!watch.heartbeatDue(1500 + RdpServerWatch::kQuietMs - 1));
    QVERIFY(watch.heartbeatDue(1500 + RdpServerWatch::kQuietMs));
    watch.heartbeatSent(4000);
    // One at a time: TCP delivers it, a second would only queue behind it.
    QVERIFY(!watch.heartbeatDue(20000));
}

void TestRdpServerWatch::inputMetBySilenceAsksSooner()
{
    RdpServerWatch watch;
    watch.start(0, 30);
    watch.inputSent(100);
    watch.inputSent(300);
    QVERIFY(!watch.heartbeatDue(100 + RdpServerWatch::kInputQuietMs - 1));
    QVERIFY(watch.heartbeatDue(100 + RdpServerWatch::kInputQuietMs));
    watch.dataReceived(500);
    QVERIFY(!watch.heartbeatDue(1000));
}

void TestRdpServerWatch::unansweredHeartbeatThenLimit()
{
    RdpServerWatch watch;
    watch.start(0, 10);
    watch.heartbeatSent(2000);
    QCOMPARE(watch.verdict(2000 + RdpServerWatch::kAnswerMs - 1), Verdict::Responding);
    QCOMPARE(watch.verdict(2000 + RdpServerWatch::kAnswerMs), Verdict::NotResponding);
    QCOMPARE(watch.verdict(9999), Verdict::NotResponding);
    QCOMPARE(watch.verdict(10000), Verdict::GaveUp);
}

void TestRdpServerWatch::answerClearsTheVerdict()
{
    RdpServerWatch watch;
    watch.start(0, 10);
    watch.heartbeatSent(2000);
    QCOMPARE(watch.verdict(6000), Verdict::NotResponding);
    watch.dataReceived(7000);
    QCOMPARE(watch.verdict(7000), Verdict::Responding);
    QCOMPARE(watch.verdict(30000), Verdict::Responding);
    QVERIFY(watch.heartbeatDue(7000 + RdpServerWatch::kQuietMs));
}

void TestRdpServerWatch::limitIsNeverShorterThanNoticing()
{
    RdpServerWatch watch;
    watch.start(0, 1);
    watch.heartbeatSent(RdpServerWatch::kQuietMs);
    const qint64 noticed = RdpServerWatch::kQuietMs + RdpServerWatch::kAnswerMs;
    QCOMPARE(watch.verdict(noticed), Verdict::GaveUp);
    QCOMPARE(watch.verdict(noticed - 1), Verdict::Responding);
}

QTEST_APPLESS_MAIN(TestRdpServerWatch)
#include "tst_rdpserverwatch.moc"
