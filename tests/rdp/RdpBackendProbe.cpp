/*
 * Turns a backend's signals into lists and counters that a test can wait on and compare. The
 * constructor connects one lambda per signal, and each adds to or replaces members that tests also
 * read directly. The wait methods poll those members through waitFor, which runs the event loop
 * between checks; without that loop nothing queued would arrive and no wait could succeed. Nothing
 * here clears the record, so counts and lists cover the probe's whole life.
 */
#include "RdpBackendProbe.h"

#include <QDeadlineTimer>
#include <QTest>

RdpBackendProbe::RdpBackendProbe(RemoteDesktopBackend *backend, QObject *parent)
    : QObject(parent)
{
    // The lambdas run one after another in the probe's own thread while it processes events, so
    // the members need no lock. A signal that has been emitted is not visible until the next turn
    // of the event loop.
    const auto q = Qt::QueuedConnection;
    connect(
            backend, &SessionBackend::stateChanged, this,
            [this](SessionState state, const QString &message) { states.append({state, message}); },
            q);
    connect(
            backend, &SessionBackend::eventLogged, this,
            [this](const QString &line) { events.append(line); }, q);
    connect(
            backend, &SessionBackend::connectionError, this,
            [this](const QString &display, const QString &raw) { errors.append({display, raw}); },
            q);
    connect(
            backend, &RemoteDesktopBackend::frameUpdated, this,
            [this](const QImage &frame) {
                ++frameCount;
                lastFrame = frame;
            },
            q);
    connect(
            backend, &RemoteDesktopBackend::remoteDesktopSizeChanged, this,
            [this](int width, int height) { desktopSizes.append(QSize(width, height)); }, q);
    connect(
            backend, &RemoteDesktopBackend::cursorImageChanged, this,
            [this](const QImage &image, QPoint hotspot) {
                lastCursor = image;
                cursorEvents.append(QStringLiteral("image %1x%2 at %3,%4")
                                            .arg(image.width())
                                            .arg(image.height())
                                            .arg(hotspot.x())
                                            .arg(hotspot.y()));
            },
            q);
    connect(
            backend, &RemoteDesktopBackend::cursorHidden, this,
            [this] { cursorEvents.append(QStringLiteral("hidden")); }, q);
    connect(
            backend, &RemoteDesktopBackend::cursorReset, this,
            [this] { cursorEvents.append(QStringLiteral("reset")); }, q);
    connect(
            backend, &RemoteDesktopBackend::remoteClipboardTextChanged, this,
            [this](const QString &text) { remoteClipboardTexts.append(text); }, q);
    connect(
            backend, &SessionBackend::passwordRequested, this, [this] { ++passwordRequests; }, q);
}

bool RdpBackendProbe::waitFor(const std::function<bool()> &condition, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        // The condition is tested before the deadline, so one that already holds succeeds even
        // with a timeout of 0.
        if (deadline.hasExpired())
            return false;
        QTest::qWait(10);
    }
    return true;
}

bool RdpBackendProbe::waitForState(SessionState state, int timeoutMs)
{
    // Only the newest state counts: if Connecting and Failed arrive within one poll, a wait for
    // Connecting does not see it. hasState searches the whole record instead.
    return waitFor([this, state] { return !states.isEmpty() && states.last().state == state; },
                   timeoutMs);
}

bool RdpBackendProbe::waitForEventLine(const QString &line, int timeoutMs)
{
    return waitFor([this, line] { return events.contains(line); }, timeoutMs);
}

bool RdpBackendProbe::waitForFrameOfSize(QSize size, int timeoutMs)
{
    return waitFor([this, size] { return frameCount > 0 && lastFrame.size() == size; }, timeoutMs);
}

bool RdpBackendProbe::hasState(SessionState state, const QString &message) const
{
    for (const State &entry : states) {
        if (entry.state == state && entry.message == message)
            return true;
    }
    return false;
}

SessionState RdpBackendProbe::lastState() const
{
    // Disconnected also stands for an empty record, so check states itself where the two must be
    // told apart.
    return states.isEmpty() ? SessionState::Disconnected : states.last().state;
}

QString RdpBackendProbe::describe() const
{
    QStringList lines;
    for (const State &entry : states)
        lines.append(QStringLiteral("state %1: %2").arg(int(entry.state)).arg(entry.message));
    for (const Error &error : errors)
        lines.append(QStringLiteral("error: %1 | %2").arg(error.display, error.raw));
    lines.append(events);
    return lines.join(QLatin1Char('\n'));
}
