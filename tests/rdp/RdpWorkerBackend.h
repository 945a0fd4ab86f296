#pragma once

#include "RdpBackendProbe.h"
#include "RdpSessionBackend.h"

#include <QThread>

// An RDP backend on a worker thread of its own, set up and torn down as a session tab does it.
class RdpWorkerBackend
{
public:
    explicit RdpWorkerBackend(const Profile &profile)
        : backend(new RdpSessionBackend(profile))
        , probe(backend)
    {
        backend->moveToThread(&thread);
        QObject::connect(&thread, &QThread::finished, backend, &QObject::deleteLater);
        thread.start();
    }
    ~RdpWorkerBackend()
    {
        if (backend)
            QMetaObject::invokeMethod(backend, &SessionBackend::disconnectSession,
                                      Qt::BlockingQueuedConnection);
        thread.quit();
        thread.wait();
    }

    // Deletes the backend on its thread, whatever its connection is doing.
    void destroyBackend()
    {
        QMetaObject::invokeMethod(
                backend, [this] { delete backend; }, Qt::BlockingQueuedConnection);
        backend = nullptr;
    }

    // Runs a slot on the worker thread and waits until it returned.
    template<typename Slot, typename... Args>
    void call(Slot slot, Args... args)
    {
        QMetaObject::invokeMethod(
                backend, [this, slot, args...] { (backend->*slot)(args...); },
                Qt::BlockingQueuedConnection);
    }
    // Queues a slot on the worker thread without waiting.
    template<typename Slot, typename... Args>
    void post(Slot slot, Args... args)
    {
        QMetaObject::invokeMethod(
                backend, [this, slot, args...] { (backend->*slot)(args...); },
                Qt::QueuedConnection);
    }
    template<typename Getter>
    auto read(Getter getter)
    {
        decltype((backend->*getter)()) value {};
        QMetaObject::invokeMethod(
                backend, [&] { value = (backend->*getter)(); }, Qt::BlockingQueuedConnection);
        return value;
    }

    QThread thread;
    RdpSessionBackend *backend;
    RdpBackendProbe probe;
};
