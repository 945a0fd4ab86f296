/*
 * Checks the reconnect back-off: how many seconds precede a given attempt, and that scheduling
 * stops after the maximum number of tries. The delays come from a static function, so no test
 * waits for real time to pass.
 */
#include "ReconnectCountdown.h"

#include <QTest>

class TestReconnectCountdown : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void delays_data();
    void delays();
    void givesUpAfterTenTries();
};

void TestReconnectCountdown::delays_data()
{
    QTest::addColumn<int>("attempt");
    QTest::addColumn<int>("seconds");
    QTest::newRow("first") << 1 << 2;
    QTest::newRow("second") << 2 << 4;
    QTest::newRow("third") << 3 << 8;
    QTest::newRow("fifth") << 5 << 32;
    // Delays double from 2 seconds; the sixth would be 64 and is held at 60.
    QTest::newRow("sixth, capped") << 6 << 60;
    QTest::newRow("tenth") << 10 << 60;
}

void TestReconnectCountdown::delays()
{
    QFETCH(int, attempt);
    QFETCH(int, seconds);
    QCOMPARE(ReconnectCountdown::delayForAttempt(attempt), seconds);
}

void TestReconnectCountdown::givesUpAfterTenTries()
{
    ReconnectCountdown countdown;
    // Schedules again while the previous countdown is still running; each call must still advance
    // the attempt by one.
    for (int i = 1; i <= ReconnectCountdown::maxAttempts; ++i) {
        QVERIFY(countdown.scheduleNext());
        QCOMPARE(countdown.attempt(), i);
        QVERIFY(countdown.isCountingDown());
    }
    // One call past the maximum is refused, and it also ends the running countdown and resets the
    // attempt to 0.
    QVERIFY(!countdown.scheduleNext());
    QVERIFY(!countdown.isCountingDown());
    QCOMPARE(countdown.attempt(), 0);
}

QTEST_GUILESS_MAIN(TestReconnectCountdown)
#include "tst_reconnectcountdown.moc"
