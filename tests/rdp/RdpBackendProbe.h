#pragma once

#include "RemoteDesktopBackend.h"

#include <QImage>
#include <QList>
#include <QObject>
#include <QSize>
#include <QStringList>

#include <functional>

// Records what a backend reports, on the test's thread: every signal arrives through a queued
// connection, whichever thread emitted it.
class RdpBackendProbe : public QObject
{
    Q_OBJECT

public:
    struct State
    {
        SessionState state;
        QString message;
    };
    struct Error
    {
        QString display;
        QString raw;
    };

    explicit RdpBackendProbe(RemoteDesktopBackend *backend, QObject *parent = nullptr);

    QList<State> states;
    QStringList events;
    QList<Error> errors;
    int frameCount = 0;
    QImage lastFrame;
    QList<QSize> desktopSizes;
    // "image WxH at X,Y", "hidden" or "reset", in order.
    QStringList cursorEvents;
    QImage lastCursor;
    QStringList remoteClipboardTexts;
    // How often the backend asked for a password.
    int passwordRequests = 0;

    static bool waitFor(const std::function<bool()> &condition, int timeoutMs = 15000);
    bool waitForState(SessionState state, int timeoutMs = 15000);
    bool waitForEventLine(const QString &line, int timeoutMs = 15000);
    bool waitForFrameOfSize(QSize size, int timeoutMs = 15000);
    int countEvents(const QString &line) const { return int(events.count(line)); }
    bool hasState(SessionState state, const QString &message) const;
    SessionState lastState() const;
    QString describe() const;
};
