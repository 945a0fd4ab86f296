#include "RdpPendingQuestion.h"

#include <QTest>

#include <atomic>
#include <chrono>
#include <thread>

// The hand-over between FreeRDP's protocol thread, which waits inside a callback, and the
// worker thread, which answers or stops the attempt.
class TestRdpPendingQuestion : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void answerReachesTheWaitingThread();
    void stopEndsTheWait();
    void stopBeforeTheQuestionStillEndsIt();
    void answerWithNothingAskedGoesNowhere();
};

namespace {

// Runs ask() on a thread of its own, as the protocol thread does.
struct Asker
{
    explicit Asker(RdpPendingQuestion<int> &question)
        : thread([this, &question] {
            answer = question.ask([this] { posted = true; });
            done = true;
        })
    { }
    ~Asker() { thread.join(); }

    std::atomic_bool posted = false;
    std::atomic_bool done = false;
    std::optional<int> answer;
    std::thread thread;
};

bool waitFor(const std::atomic_bool &flag)
{
    for (int i = 0; i < 500 && !flag; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return flag;
}

} // namespace

void TestRdpPendingQuestion::answerReachesTheWaitingThread()
{
    RdpPendingQuestion<int> question;
    Asker asker(question);
    QVERIFY(waitFor(asker.posted));
    QTRY_VERIFY(question.isAsking());
    QVERIFY(!asker.done);
    QVERIFY(question.answer(42));
    QVERIFY(waitFor(asker.done));
    QCOMPARE(asker.answer, std::optional<int>(42));
    QVERIFY(!question.isAsking());
}

void TestRdpPendingQuestion::stopEndsTheWait()
{
    RdpPendingQuestion<int> question;
    Asker asker(question);
    QVERIFY(waitFor(asker.posted));
    question.cancel();
    QVERIFY(waitFor(asker.done));
    QCOMPARE(asker.answer, std::nullopt);
    // The answer that comes too late finds nobody.
    QVERIFY(!question.answer(7));
}

void TestRdpPendingQuestion::stopBeforeTheQuestionStillEndsIt()
{
    RdpPendingQuestion<int> question;
    question.cancel();
    {
        Asker asker(question);
        QVERIFY(waitFor(asker.done));
        QVERIFY(!asker.posted);
        QCOMPARE(asker.answer, std::nullopt);
    }
    // The next attempt asks afresh.
    question.reset();
    Asker asker(question);
    QVERIFY(waitFor(asker.posted));
    QVERIFY(question.answer(3));
    QVERIFY(waitFor(asker.done));
    QCOMPARE(asker.answer, std::optional<int>(3));
}

void TestRdpPendingQuestion::answerWithNothingAskedGoesNowhere()
{
    RdpPendingQuestion<int> question;
    QVERIFY(!question.answer(1));
    Asker asker(question);
    QVERIFY(waitFor(asker.posted));
    QVERIFY(question.answer(2));
    QVERIFY(waitFor(asker.done));
    // Not the stale 1 from before the question.
    QCOMPARE(asker.answer, std::optional<int>(2));
}

QTEST_GUILESS_MAIN(TestRdpPendingQuestion)
#include "tst_rdppendingquestion.moc"
