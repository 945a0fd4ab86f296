/*
 * A one-second timer drives each wait: scheduleNext starts it, tick counts down and emits due at
 * zero, and then nothing runs until scheduleNext is called again.
 */
#include "ReconnectCountdown.h"

#include <algorithm>

namespace {

constexpr int longestDelaySeconds = 60;

} // namespace

ReconnectCountdown::ReconnectCountdown(QObject *parent)
    : QObject(parent)
{
    m_timer.setInterval(1000);
    connect(&m_timer, &QTimer::timeout, this, &ReconnectCountdown::tick);
}

int ReconnectCountdown::delayForAttempt(int attempt)
{
    if (attempt < 1)
        return 0;
    // Larger attempts never reach the shift, so it cannot overflow; 5 gives 32, and 6 gives 64,
    // cut to 60.
    if (attempt > 6)
        return longestDelaySeconds;
    return std::min(1 << attempt, longestDelaySeconds);
}

bool ReconnectCountdown::scheduleNext()
{
    m_attempting = false;
    if (m_attempt >= maxAttempts) {
        reset();
        return false;
    }
    ++m_attempt;
    m_remaining = delayForAttempt(m_attempt);
    m_timer.start();
    Q_EMIT ticked(m_remaining);
    return true;
}

void ReconnectCountdown::reset()
{
    m_timer.stop();
    m_attempt = 0;
    m_remaining = 0;
    m_attempting = false;
}

void ReconnectCountdown::tick()
{
    --m_remaining;
    if (m_remaining > 0) {
        Q_EMIT ticked(m_remaining);
        return;
    }
    m_timer.stop();
    // Set before due goes out, so its receivers already see isAttempting() as true.
    m_attempting = true;
    Q_EMIT due();
}
