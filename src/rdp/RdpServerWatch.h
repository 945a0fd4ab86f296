#pragma once

#include <QRect>
#include <QtGlobal>

// Tells a server that has stopped answering from one that has nothing to draw. TCP keepalive
// cannot: a hung server process still has a kernel that acknowledges. So when the server has been
// silent a while, or the user's input met silence, the session asks it to repaint a small corner
// (the heartbeat). Not every server answers that (FreeRDP's shadow server does not), so a server
// is judged only once it has been seen repainting the corner after a heartbeat: then one that
// leaves a heartbeat unanswered is not responding, and one that stays silent for the limit has
// failed. Time comes in as nowMs; protocol thread only.
class RdpServerWatch
{
public:
    enum class Verdict { Responding, NotResponding, GaveUp };

    // Silence this long asks for a heartbeat.
    static constexpr qint64 kQuietMs = 2000;
    // Input this long without an answer asks for one sooner.
    static constexpr qint64 kInputQuietMs = 500;
    // A heartbeat unanswered this long means the server is not responding.
    static constexpr qint64 kAnswerMs = 3000;
    // What the heartbeat asks to have repainted.
    static constexpr QRect kHeartbeatArea = QRect(0, 0, 16, 16);

    void start(qint64 nowMs, int limitSeconds);
    void dataReceived(qint64 nowMs);
    // The server drew this area of the desktop.
    void drawn(const QRect &area, qint64 nowMs);
    void inputSent(qint64 nowMs);
    // True when a heartbeat should go out now; the caller sends it and calls heartbeatSent.
    [[nodiscard]] bool heartbeatDue(qint64 nowMs) const;
    void heartbeatSent(qint64 nowMs);
    [[nodiscard]] Verdict verdict(qint64 nowMs) const;
    [[nodiscard]] bool answersHeartbeats() const { return m_answersHeartbeats; }
    [[nodiscard]] int limitSeconds() const { return int(m_limitMs / 1000); }

private:
    qint64 m_lastDataMs = 0;
    // -1: none since the last data.
    qint64 m_heartbeatMs = -1;
    qint64 m_inputMs = -1;
    // When the last heartbeat went out, answered or not; -1: none yet.
    qint64 m_lastHeartbeatMs = -1;
    bool m_answersHeartbeats = false;
    qint64 m_limitMs = 0;
};
