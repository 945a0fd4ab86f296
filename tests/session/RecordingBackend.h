/*
 * Turns each request to a remote desktop backend into one line of text and answers connect,
 * reconnect and disconnect at once, so a session can be tested without a server. The request
 * methods pass through record(), which appends to a list under a mutex, and the test reads that
 * list through calls() from its own thread. A request is recorded before its state signal goes
 * out, so a test that waits for the state finds the line already there.
 */
#pragma once

#include "RemoteDesktopBackend.h"

#include <QCoreApplication>
#include <QMutex>
#include <QMutexLocker>
#include <QStringList>
#include <QThread>

#include <atomic>
#include <functional>

// A backend for tests: records every request it gets, with a note when it ran on the GUI thread
// instead of its worker, and reports Connected on every connect. Tests make it emit by
// running code on its thread with runOnWorker().
class RecordingBackend : public RemoteDesktopBackend
{
    Q_OBJECT

public:
    explicit RecordingBackend(const Profile &profile)
        : RemoteDesktopBackend(profile)
    { }

    QStringList calls() const
    {
        // The list is copied under the lock, because the worker may append while the test's thread
        // reads.
        QMutexLocker lock(&m_mutex);
        return m_calls;
    }

    void runOnWorker(std::function<void(RecordingBackend *)> action)
    {
        // Queued even if the caller is already on the backend's thread: action runs later, from
        // that thread's event loop. The lambda keeps its own copy of action, but whatever action
        // captured by reference must still exist by then.
        QMetaObject::invokeMethod(this, [this, action] { action(this); }, Qt::QueuedConnection);
    }

public Q_SLOTS:
    void connectSession(SessionConnectOptions options) override
    {
        // With the password "s3cret pass", no key path and the policy "Ask" this gives "connect
        // s3cret pass||Ask".
        record(QStringLiteral("connect %1|%2|%3")
                       .arg(options.password.toString(), options.privateKeyPath,
                            options.knownHostsPolicy));
        Q_EMIT stateChanged(SessionState::Connecting, QStringLiteral("Connecting to test."));
        Q_EMIT stateChanged(SessionState::Connected, QStringLiteral("Test connected."));
    }
    void disconnectSession() override
    {
        record(QStringLiteral("disconnect"));
        Q_EMIT stateChanged(SessionState::Disconnected, QStringLiteral("Test disconnected."));
    }
    void reconnectSession(SessionConnectOptions options) override
    {
        record(QStringLiteral("reconnect %1").arg(options.password.toString()));
        // Goes straight to Connected, without the Connecting step of connectSession().
        Q_EMIT stateChanged(SessionState::Connected, QStringLiteral("Test reconnected."));
    }
    void sendInput(QString input) override { record(QStringLiteral("input ") + input); }
    void confirmHostKey(bool trustHost) override
    {
        record(QStringLiteral("hostkey %1").arg(trustHost));
    }
    void updateTerminalSize(int columns, int rows) override
    {
        record(QStringLiteral("size %1 %2").arg(columns).arg(rows));
    }
    void updateDisplayScale(double ratio) override
    {
        record(QStringLiteral("scale %1").arg(ratio));
    }
    void setClipboardText(QString text) override { record(QStringLiteral("clipboard ") + text); }
    void sendKeyEvent(int key, uint scanCode, QString text, bool pressed, int modifiers) override
    {
        record(QStringLiteral("key %1 %2 %3 %4 %5")
                       .arg(key)
                       .arg(scanCode)
                       .arg(text)
                       .arg(pressed)
                       .arg(modifiers));
    }
    void sendMouseMoveEvent(int x, int y) override
    {
        record(QStringLiteral("move %1 %2").arg(x).arg(y));
    }
    void sendMouseButtonEvent(int x, int y, int button, bool pressed) override
    {
        record(QStringLiteral("button %1 %2 %3 %4").arg(x).arg(y).arg(button).arg(pressed));
    }
    void sendMouseWheelEvent(int x, int y, int deltaX, int deltaY) override
    {
        record(QStringLiteral("wheel %1 %2 %3 %4").arg(x).arg(y).arg(deltaX).arg(deltaY));
    }

private:
    void record(const QString &call)
    {
        QMutexLocker lock(&m_mutex);
        // Compares the thread that makes the request, so it must be evaluated here and not in
        // calls(). The mark becomes part of the line, which makes a test that compares whole lines
        // fail when a request came in on the GUI thread.
        const bool onGuiThread = QThread::currentThread() == QCoreApplication::instance()->thread();
        m_calls << (onGuiThread ? QStringLiteral("ON GUI THREAD ") + call : call);
    }

    mutable QMutex m_mutex;
    QStringList m_calls;
};
