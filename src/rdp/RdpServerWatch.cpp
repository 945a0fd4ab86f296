#include "RdpServerWatch.h"

void RdpServerWatch::start(qint64 nowMs, int limitSeconds)
{
    m_lastDataMs = nowMs;
    m_heartbeatMs = -1;
    m_inputMs = -1;
    // Never shorter than it takes to notice at all.
    m_limitMs = qMax<qint64>(qint64(limitSeconds) * 1000, kQuietMs + kAnswerMs);
}

void RdpServerWatch::dataReceived(qint64 nowMs)
{
    m_lastDataMs = nowMs;
    m_heartbeatMs = -1;
    m_inputMs = -1;
}

void RdpServerWatch::inputSent(qint64 nowMs)
{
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
}

RdpServerWatch::Verdict RdpServerWatch::verdict(qint64 nowMs) const
{
    if (m_heartbeatMs < 0 || nowMs - m_heartbeatMs < kAnswerMs)
        return Verdict::Responding;
    return nowMs - m_lastDataMs >= m_limitMs ? Verdict::GaveUp : Verdict::NotResponding;
}
