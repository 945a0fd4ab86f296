#pragma once

#include <QObject>
#include <QTimer>

class QThread;

// Waits for another program's lock on the local SQLite store to go without the window waiting
// for it: each try opens the store and reads from it on a thread of its own, over a connection
// of its own, and released() follows the first try that got through.
class StoreLockWatch : public QObject
{
    Q_OBJECT

public:
    static constexpr int retryIntervalMs = 1000;

    explicit StoreLockWatch(QObject *parent = nullptr);
    // Waits for a try still running; it ends within the store's busy wait.
    ~StoreLockWatch() override;

    void start();
    void stop();
    bool isActive() const { return m_timer.isActive() || m_try; }

Q_SIGNALS:
    void released();

private:
    void tryOnce();
    void tryEnded(bool lockGone);

    QTimer m_timer;
    QThread *m_try = nullptr;
    bool m_watching = false;
};
