#include "StoreLockWatch.h"

#include "ProfileRepository.h"

#include <QThread>

#include <atomic>
#include <memory>

StoreLockWatch::StoreLockWatch(QObject *parent)
    : QObject(parent)
{
    m_timer.setSingleShot(true);
    m_timer.setInterval(retryIntervalMs);
    connect(&m_timer, &QTimer::timeout, this, &StoreLockWatch::tryOnce);
}

StoreLockWatch::~StoreLockWatch()
{
    if (m_try) {
        m_try->wait();
        delete m_try;
    }
}

void StoreLockWatch::start()
{
    m_watching = true;
    if (!m_try)
        m_timer.start();
}

void StoreLockWatch::stop()
{
    m_watching = false;
    m_timer.stop();
}

void StoreLockWatch::tryOnce()
{
    if (m_try)
        return;
    auto lockGone = std::make_shared<std::atomic<bool>>(false);
    m_try = QThread::create([lockGone] {
        // Opening reads the schema, and a lookup reads a table: both wait for a lock that keeps
        // readers out, as the window's own store would. Any other failure is for the window to
        // report.
        ProfileRepository probe(QStringLiteral("kestrune_lock_watch"));
        if (!probe.initError().isEmpty()) {
            *lockGone = !probe.initErrorIsBusy();
            return;
        }
        static_cast<void>(probe.findProfile(-1));
        *lockGone = !probe.lastErrorIsBusy();
    });
    connect(m_try, &QThread::finished, this, [this, lockGone] { tryEnded(*lockGone); });
    m_try->start();
}

void StoreLockWatch::tryEnded(bool lockGone)
{
    m_try->wait();
    delete m_try;
    m_try = nullptr;
    if (!m_watching)
        return;
    if (!lockGone) {
        m_timer.start();
        return;
    }
    m_watching = false;
    Q_EMIT released();
}
