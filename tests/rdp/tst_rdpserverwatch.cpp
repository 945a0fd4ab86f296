#include "RdpServerWatch.h"

#include <QtTest>

using Verdict = RdpServerWatch::Verdict;

namespace {

// The server answers a heartbeat sent at 0 with a repaint and data at kLearnedMs.
constexpr qint64 kLearnedMs = 100;

void learn(RdpServerWatch &watch)
{
    watch.heartbeatSent(0);
    watch.drawn(QRect(0, 0, 64, 64), kLearnedMs);
    watch.dataReceived(kLearnedMs);
    QVERIFY(watch.answersHeartbeats());
}

} // namespace

// An idle server is asked for a heartbeat, a busy one never; once it has answered one, a heartbeat
// left unanswered makes it not responding, any data makes it responding again, and only silence
// for the whole limit gives up on it. A server that never answers heartbeats is never judged.
class TestRdpServerWatch : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void heartbeatOnlyAfterSilence();
    void inputMetBySilenceAsksSooner();
    void unansweredHeartbeatThenLimit();
    void answerClearsTheVerdict();
    void limitIsNeverShorterThanNoticing();
    void serverThatIgnoresHeartbeatsIsNotJudged_data();
    void serverThatIgnoresHeartbeatsIsNotJudged();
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
    learn(watch);
    const qint64 sent = kLearnedMs + RdpServerWatch::kQuietMs;
    QVERIFY(watch.heartbeatDue(sent));
    watch.heartbeatSent(sent);
    QCOMPARE(watch.verdict(sent + RdpServerWatch::kAnswerMs - 1), Verdict::Responding);
    QCOMPARE(watch.verdict(sent + RdpServerWatch::kAnswerMs), Verdict::NotResponding);
    QCOMPARE(watch.verdict(kLearnedMs + 9999), Verdict::NotResponding);
    QCOMPARE(watch.verdict(kLearnedMs + 10000), Verdict::GaveUp);
}

void TestRdpServerWatch::answerClearsTheVerdict()
{
    RdpServerWatch watch;
    watch.start(0, 10);
    learn(watch);
    watch.heartbeatSent(2100);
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
    learn(watch);
    watch.heartbeatSent(kLearnedMs + RdpServerWatch::kQuietMs);
    const qint64 noticed = kLearnedMs + RdpServerWatch::kQuietMs + RdpServerWatch::kAnswerMs;
    QCOMPARE(watch.verdict(noticed), Verdict::GaveUp);
    QCOMPARE(watch.verdict(noticed - 1), Verdict::Responding);
}

void TestRdpServerWatch::serverThatIgnoresHeartbeatsIsNotJudged_data()
{
    QTest::addColumn<QRect>("drawn");
    QTest::addColumn<qint64>("drawnAtMs");
    QTest::newRow("nothing drawn") << QRect() << qint64(0);
    QTest::newRow("drawn elsewhere") << QRect(100, 100, 50, 50) << qint64(2500);
    QTest::newRow("corner drawn before the heartbeat") << QRect(0, 0, 8, 8) << qint64(1500);
    QTest::newRow("corner drawn too late")
            << QRect(0, 0, 8, 8) << qint64(2000 + RdpServerWatch::kAnswerMs);
}

void TestRdpServerWatch::serverThatIgnoresHeartbeatsIsNotJudged()
{
    QFETCH(QRect, drawn);
    QFETCH(qint64, drawnAtMs);
    RdpServerWatch watch;
    watch.start(0, 10);
    watch.heartbeatSent(2000);
    if (!drawn.isNull())
        watch.drawn(drawn, drawnAtMs);
    QVERIFY(!watch.answersHeartbeats());
    QCOMPARE(watch.verdict(60000), Verdict::Responding);
}

QTEST_APPLESS_MAIN(TestRdpServerWatch)
#include "tst_rdpserverwatch.moc"
