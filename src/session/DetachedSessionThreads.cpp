#include "DetachedSessionThreads.h"

#include <QDeadlineTimer>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QThread>

namespace {

// Touched on the GUI thread only, where the threads' objects live and are deleted.
QList<QPointer<QThread>> &adoptedThreads()
{
    static QList<QPointer<QThread>> threads;
    return threads;
}

void forgetDeleted()
{
    adoptedThreads().removeIf([](const QPointer<QThread> &thread) { return thread.isNull(); });
}

} // namespace

namespace DetachedSessionThreads {

void adopt(QThread *thread)
{
    forgetDeleted();
    adoptedThreads().append(thread);
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    // It may have finished before the connect, and then the signal is gone.
    if (thread->isFinished())
        thread->deleteLater();
}

int count()
{
    forgetDeleted();
    return int(adoptedThreads().size());
}

bool waitForAll(int timeoutMs)
{
    forgetDeleted();
    const QDeadlineTimer deadline(timeoutMs);
    bool allFinished = true;
    // Without an event loop the deferred deletions would never run, so finished threads go here.
    for (const QPointer<QThread> &thread : std::as_const(adoptedThreads())) {
        if (thread->wait(deadline))
            delete thread.data();
        else
            allFinished = false;
    }
    forgetDeleted();
    return allFinished;
}

} // namespace DetachedSessionThreads
