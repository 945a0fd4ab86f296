/*
 * Judges whether a server still answers, from times the caller passes in. Silence or unanswered
 * input makes a heartbeat due, incoming data clears the wait, and verdict() measures the silence;
 * -1 marks a time not set.
 */
#include "RdpServerWatch.h"

void RdpServerWatch::start(qint64 nowMs, int limitSeconds)
{
    m_lastDataMs = nowMs;
    m_heartbeatMs = -1;
    m_inputMs = -1;
    m_lastHeartbeatMs = -1;
    m_answersHeartbeats = false;
    // Never shorter than it takes to notice at all.
    m_limitMs = qMax<qint64>(qint64(limitSeconds) * 1000, kQuietMs + kAnswerMs);
}

void RdpServerWatch::dataReceived(qint64 nowMs)
{
    m_lastDataMs = nowMs;
    m_heartbeatMs = -1;
    m_inputMs = -1;
}

void RdpServerWatch::drawn(const QRect &area, qint64 nowMs)
{
    // Uses m_lastHeartbeatMs because dataReceived() may already have cleared m_heartbeatMs.
    if (m_lastHeartbeatMs >= 0 && nowMs >= m_lastHeartbeatMs
        && nowMs - m_lastHeartbeatMs < kAnswerMs && area.intersects(kHeartbeatArea))
        m_answersHeartbeats = true;
}

void RdpServerWatch::inputSent(qint64 nowMs)
{
    // Keeps the first unanswered input, so steady typing can't push the deadline back.
    if (m_inputMs < 0)
        m_inputMs = nowMs;
}

bool RdpServerWatch::heartbeatDue(qint64 nowMs) const
{
    if (m_heartbeatMs >= 0)
        return false;
    return nowMs - m_lastDataMs >= kQuietMs
            || (m_inputMs >= 0 && nowMs - m_inputMs >= kInputQuietMs);
}

void RdpServerWatch::heartbeatSent(qint64 nowMs)
{
    m_heartbeatMs = nowMs;
    m_lastHeartbeatMs = nowMs;
}

RdpServerWatch::Verdict RdpServerWatch::verdict(qint64 nowMs) const
{
    // A server not yet seen to answer a heartbeat is not judged by its silence.
    if (!m_answersHeartbeats || m_heartbeatMs < 0 || nowMs - m_heartbeatMs < kAnswerMs)
        return Verdict::Responding;
    return nowMs - m_lastDataMs >= m_limitMs ? Verdict::GaveUp : Verdict::NotResponding;
}
