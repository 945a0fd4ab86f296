#include "DetachedSessionThreads.h"
#include "SessionTabTestUtil.h"

#include <QPointer>
#include <QSemaphore>
#include <QTest>
#include <QThread>

#include <atomic>
#include <thread>

// What a backend did, readable after the backend is gone.
struct BackendTrace
{
    QMutex mutex;
    QStringList events;
    std::atomic<bool> destroyed {false};
    std::atomic<bool> destroyedOnGuiThread {false};

    void add(const QString &event)
    {
        QMutexLocker lock(&mutex);
        events << event;
    }
    QStringList all()
    {
        QMutexLocker lock(&mutex);
        return events;
    }
};

// Sleeps in the slots a test names, to stand for a backend stuck in a slow network call.
class SlowBackend : public SessionBackend
{
    Q_OBJECT

public:
    SlowBackend(const Profile &profile, std::shared_ptr<BackendTrace> trace, int connectMs,
                int disconnectMs)
        : SessionBackend(profile)
        , m_trace(std::move(trace))
        , m_connectMs(connectMs)
        , m_disconnectMs(disconnectMs)
    { }
    ~SlowBackend() override
    {
        m_trace->destroyedOnGuiThread
                = QThread::currentThread() == QCoreApplication::instance()->thread();
        m_trace->add(QStringLiteral("destroyed"));
        m_trace->destroyed = true;
    }

    void connectSession(SessionConnectOptions) override
    {
        m_trace->add(QStringLiteral("connect"));
        QThread::msleep(m_connectMs);
        m_trace->add(QStringLiteral("connect done"));
        Q_EMIT stateChanged(SessionState::Connected, QStringLiteral("Slowly connected."));
    }
    void disconnectSession() override
    {
        m_trace->add(QStringLiteral("disconnect"));
        QThread::msleep(m_disconnectMs);
        m_trace->add(QStringLiteral("disconnect done"));
        Q_EMIT stateChanged(SessionState::Disconnected, QStringLiteral("Slowly disconnected."));
    }
    void reconnectSession(SessionConnectOptions) override { }
    void sendInput(QString) override { }
    void confirmHostKey(bool) override { }
    void updateTerminalSize(int, int) override { }

private:
    std::shared_ptr<BackendTrace> m_trace;
    int m_connectMs;
    int m_disconnectMs;
};

// Floods the tab from its own thread, as a protocol thread does, until it is destroyed.
class FloodingBackend : public RemoteDesktopBackend
{
    Q_OBJECT

public:
    FloodingBackend(const Profile &profile, std::shared_ptr<BackendTrace> trace,
                    QSemaphore *flooding)
        : RemoteDesktopBackend(profile)
        , m_trace(std::move(trace))
        , m_flooding(flooding)
    { }
    ~FloodingBackend() override
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        m_trace->destroyed = true;
    }

    void connectSession(SessionConnectOptions) override
    {
        QImage frame(32, 32, QImage::Format_RGB32);
        frame.fill(Qt::blue);
        // Queued signals the tab will not get to handle before it goes.
        for (int i = 0; i < 500; ++i) {
            Q_EMIT stateChanged(SessionState::Connected, QStringLiteral("Flooding."));
            Q_EMIT outputReceived(QStringLiteral("line %1\n").arg(i));
            Q_EMIT frameUpdated(frame);
            Q_EMIT cursorHidden();
            Q_EMIT remoteClipboardTextChanged(QStringLiteral("clip %1").arg(i));
        }
        m_thread = std::thread([this, frame] {
            for (int i = 0; i < 200000 && !m_stop; ++i) {
                Q_EMIT frameUpdated(frame);
                Q_EMIT eventLogged(QStringLiteral("protocol thread %1").arg(i));
                if (i == 100)
                    m_flooding->release();
            }
        });
    }
    void disconnectSession() override { m_trace->add(QStringLiteral("disconnect")); }
    void reconnectSession(SessionConnectOptions) override { }
    void sendInput(QString) override { m_trace->add(QStringLiteral("input")); }
    void confirmHostKey(bool) override { }
    void updateTerminalSize(int, int) override { }

private:
    std::shared_ptr<BackendTrace> m_trace;
    QSemaphore *m_flooding;
    std::thread m_thread;
    std::atomic<bool> m_stop {false};
};

class TestSessionTabTeardown : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void quickBackendIsDisconnectedAndDeletedWithTheTab();
    void slowBackendOutlivesTheTab_data();
    void slowBackendOutlivesTheTab();
    void queuedSignalsInFlightAreDropped_data();
    void queuedSignalsInFlightAreDropped();
    void shutdownWaitsForDetachedThreads();
};

void TestSessionTabTeardown::initTestCase()
{
    QCoreApplication::setOrganizationName(QStringLiteral("Tessaline"));
    QCoreApplication::setApplicationName(QStringLiteral("Kestrune"));
}

void TestSessionTabTeardown::quickBackendIsDisconnectedAndDeletedWithTheTab()
{
    auto trace = std::make_shared<BackendTrace>();
    auto *tab = new SessionTab(testProfile(QStringLiteral("RDP")), SessionPreferences(),
                               [trace](const Profile &profile) {
                                   return std::make_unique<SlowBackend>(profile, trace, 0, 0);
                               });
    QTRY_COMPARE(tab->state(), SessionState::Connected);
    QPointer<QThread> thread = tab->findChild<QThread *>();
    QVERIFY(thread);

    delete tab;
    // Disconnected on its own thread, then deleted there when the thread finished.
    QVERIFY(trace->destroyed);
    QVERIFY(!trace->destroyedOnGuiThread);
    QVERIFY(thread.isNull());
    QCOMPARE(trace->all(),
             QStringList({QStringLiteral("connect"), QStringLiteral("connect done"),
                          QStringLiteral("disconnect"), QStringLiteral("disconnect done"),
                          QStringLiteral("destroyed")}));
}

void TestSessionTabTeardown::slowBackendOutlivesTheTab_data()
{
    QTest::addColumn<int>("connectMs");
    QTest::addColumn<int>("disconnectMs");
    QTest::addColumn<QStringList>("events");

    QTest::newRow("disconnect longer than the wait")
            << 0 << 2600
            << QStringList({QStringLiteral("connect"), QStringLiteral("connect done"),
                            QStringLiteral("disconnect"), QStringLiteral("disconnect done"),
                            QStringLiteral("destroyed")});
    // The tab goes while its backend is still inside the connect slot.
    QTest::newRow("busy connecting")
            << 3000 << 0
            << QStringList({QStringLiteral("connect"), QStringLiteral("connect done"),
                            QStringLiteral("disconnect"), QStringLiteral("disconnect done"),
                            QStringLiteral("destroyed")});
}

void TestSessionTabTeardown::slowBackendOutlivesTheTab()
{
    QFETCH(int, connectMs);
    QFETCH(int, disconnectMs);
    QFETCH(QStringList, events);

    auto trace = std::make_shared<BackendTrace>();
    auto *tab = new SessionTab(
            testProfile(QStringLiteral("VNC")), SessionPreferences(), [=](const Profile &profile) {
                return std::make_unique<SlowBackend>(profile, trace, connectMs, disconnectMs);
            });
    if (connectMs == 0)
        QTRY_COMPARE(tab->state(), SessionState::Connected);
    else
        QTRY_VERIFY(trace->all().contains(QStringLiteral("connect")));
    QPointer<QThread> thread = tab->findChild<QThread *>();

    delete tab;
    // The tab did not wait for the slow slot, and did not destroy the running thread.
    QVERIFY(!trace->all().contains(QStringLiteral("disconnect done")));
    QVERIFY(!trace->destroyed);
    QVERIFY(thread);
    QVERIFY(!thread->parent());

    // Once the slot returns, the thread finishes, deletes the backend there and then itself.
    QTRY_VERIFY_WITH_TIMEOUT(trace->destroyed, 15000);
    QVERIFY(!trace->destroyedOnGuiThread);
    QTRY_VERIFY_WITH_TIMEOUT(thread.isNull(), 5000);
    QCOMPARE(trace->all(), events);
}

void TestSessionTabTeardown::queuedSignalsInFlightAreDropped_data()
{
    QTest::addColumn<QString>("protocol");
    QTest::newRow("display") << QStringLiteral("RDP");
    QTest::newRow("text view") << QStringLiteral("VNC");
}

void TestSessionTabTeardown::queuedSignalsInFlightAreDropped()
{
    QFETCH(QString, protocol);
    auto trace = std::make_shared<BackendTrace>();
    QSemaphore flooding;
    auto *tab = new SessionTab(
            testProfile(protocol), SessionPreferences(), [&](const Profile &profile) {
                return std::make_unique<FloodingBackend>(profile, trace, &flooding);
            });
    // One turn of the event loop starts the connect; after that the loop is not run again,
    // so everything the backend sends stays queued.
    QCoreApplication::processEvents();
    QVERIFY(flooding.tryAcquire(1, 10000));
    // Requests in flight the other way, too.
    for (int i = 0; i < 100; ++i)
        Q_EMIT tab->requestInput(QStringLiteral("x"));

    delete tab;
    QVERIFY(trace->destroyed);
    // Whatever was still queued for the tab must not be delivered to what is left of it.
    QTest::qWait(100);
    const QStringList events = trace->all();
    QCOMPARE(events.filter(QStringLiteral("input")).size(), 100);
    QCOMPARE(events.constLast(), QStringLiteral("disconnect"));
}

// What the program does once its event loop has ended: no deferred deletion runs any more, so the
// wait itself has to end the threads' lives.
void TestSessionTabTeardown::shutdownWaitsForDetachedThreads()
{
    auto trace = std::make_shared<BackendTrace>();
    auto *tab = new SessionTab(testProfile(QStringLiteral("VNC")), SessionPreferences(),
                               [trace](const Profile &profile) {
                                   return std::make_unique<SlowBackend>(profile, trace, 0, 3500);
                               });
    QTRY_COMPARE(tab->state(), SessionState::Connected);
    QPointer<QThread> thread = tab->findChild<QThread *>();
    delete tab;
    QCOMPARE(DetachedSessionThreads::count(), 1);

    QVERIFY(!DetachedSessionThreads::waitForAll(10));
    QVERIFY(!trace->destroyed);
    QVERIFY(thread);

    QVERIFY(DetachedSessionThreads::waitForAll(15000));
    QVERIFY(trace->destroyed);
    QVERIFY(!trace->destroyedOnGuiThread);
    QVERIFY(thread.isNull());
    QCOMPARE(DetachedSessionThreads::count(), 0);
    QVERIFY(DetachedSessionThreads::waitForAll(0));
}

QTEST_MAIN(TestSessionTabTeardown)
#include "tst_sessiontabteardown.moc"
