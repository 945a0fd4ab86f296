#pragma once

#include <QObject>
#include <QTimer>

// Connects a dropped session again by itself: waits 2, 4, 8 … at most 60 s before each try, and
// gives up after ten. Stopped by the user, by success, or by a new connection of the user's own.
class ReconnectCountdown : public QObject
{
    Q_OBJECT

public:
    static constexpr int maxAttempts = 10;

    explicit ReconnectCountdown(QObject *parent = nullptr);

    static int delayForAttempt(int attempt);

    // Counts down to the next try; false when every try has been used.
    bool scheduleNext();
    // The try that came due has begun; its outcome decides what follows.
    bool isAttempting() const { return m_attempting; }
    bool isCountingDown() const { return m_timer.isActive(); }
    int attempt() const { return m_attempt; }
    int remainingSeconds() const { return m_remaining; }
    void reset();

Q_SIGNALS:
    void ticked(int remainingSeconds);
    void due();

private:
    void tick();

    QTimer m_timer;
    int m_attempt = 0;
    int m_remaining = 0;
    bool m_attempting = false;
};
