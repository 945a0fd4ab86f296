// How the session event log absorbs a burst of backend lines: lines arrive from a worker thread
// through queued calls, as a backend's do, while a 1 ms timer on the GUI thread measures how
// long the event loop is kept from running.

#include "SessionEventLog.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QThread>
#include <QTimer>

#include <cstdio>

namespace {

constexpr int BurstLines = 10000;
constexpr int NaiveSamples = 100;

class Producer : public QObject
{
    Q_OBJECT

public:
    void run()
    {
        for (int i = 0; i < BurstLines; ++i)
            Q_EMIT line(QStringLiteral("channel drdynvc: received PDU %1 of the dynamic resize")
                                .arg(i));
    }

Q_SIGNALS:
    void line(QString message);
};

struct BurstResult
{
    double totalMs = 0;
    double maxStallMs = 0;
};

BurstResult measureBurst()
{
    SessionEventLog log(true);
    log.resize(900, 400);
    log.show();
    QCoreApplication::processEvents();

    QThread thread;
    Producer producer;
    producer.moveToThread(&thread);
    QObject::connect(&producer, &Producer::line, &log, &SessionEventLog::addEvent,
                     Qt::QueuedConnection);
    thread.start();

    const QString last = QStringLiteral("PDU %1 ").arg(BurstLines - 1);
    BurstResult result;
    QElapsedTimer clock;
    QElapsedTimer sinceTick;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(1);
    QEventLoop loop;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        result.maxStallMs = std::max(result.maxStallMs, sinceTick.nsecsElapsed() / 1e6);
        sinceTick.restart();
        if (log.eventsView()->document()->lastBlock().text().contains(last)) {
            result.totalMs = clock.nsecsElapsed() / 1e6;
            loop.quit();
        }
    });
    // The burst is given at most a minute; a slower log shows as that figure.
    QTimer::singleShot(60000, &loop, [&] {
        result.totalMs = clock.nsecsElapsed() / 1e6;
        loop.quit();
    });
    clock.start();
    sinceTick.start();
    ticker.start();
    QMetaObject::invokeMethod(&producer, &Producer::run, Qt::QueuedConnection);
    loop.exec();
    thread.quit();
    thread.wait();
    return result;
}

// The rewrite of the whole view that a log doing it on every entry would pay, once full.
double measureNaiveRewriteMs()
{
    QPlainTextEdit view;
    view.setReadOnly(true);
    view.resize(900, 400);
    view.show();
    QStringList lines;
    for (int i = 0; i < SessionEventLog::MaximumEntries; ++i)
        lines << QStringLiteral("[2026-01-01 12:00:00] channel drdynvc: received PDU %1").arg(i);
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < NaiveSamples; ++i) {
        lines.removeFirst();
        lines << QStringLiteral("[2026-01-01 12:00:00] channel drdynvc: new PDU %1").arg(i);
        view.setPlainText(lines.join(QLatin1Char('\n')));
        view.moveCursor(QTextCursor::End);
        QCoreApplication::processEvents();
    }
    return clock.nsecsElapsed() / 1e6 / NaiveSamples;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    const BurstResult burst = measureBurst();
    const double naive = measureNaiveRewriteMs();
    std::printf("eventlog_burst_10k_ms: %.1f ms\n", burst.totalMs);
    std::printf("eventlog_max_stall_ms: %.1f ms\n", burst.maxStallMs);
    std::printf("eventlog_naive_rewrite_per_entry_ms: %.2f ms\n", naive);
    std::printf("eventlog_naive_burst_10k_estimate_ms: %.0f ms\n", naive * BurstLines);
    return 0;
}

#include "bench_eventlog.moc"
