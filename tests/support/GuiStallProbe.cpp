/*
 * A worker thread queues one ping at a time into the application's event loop, and the time until
 * that loop runs it is the stall. Both sides share a State held by shared_ptr, so a late answer
 * still finds valid memory. The destructor stops and joins the worker.
 */
#include "GuiStallProbe.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace {

qint64 nowMs()
{
    using namespace std::chrono;
    // Steady, so changes to the wall clock cannot distort a wait.
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

} // namespace

// Shared with the posted answers, which may run after the probe is gone.
struct GuiStallProbe::State
{
    std::mutex mutex;
    std::condition_variable stopped;
    bool stopping = false;
    std::atomic<qint64> sentAtMs {0}; // 0 while no ping is outstanding
    std::atomic<qint64> longestMs {0};
    std::atomic<int> answered {0};
};

GuiStallProbe::GuiStallProbe(int intervalMs)
    : m_state(std::make_shared<State>())
{
    m_thread = std::thread([state = m_state, intervalMs] {
        std::unique_lock lock(state->mutex);
        while (!state->stopping) {
            // A 1000 ms freeze at a 100 ms interval thus leaves one ping waiting, not ten queued.
            if (state->sentAtMs.load() == 0) {
                state->sentAtMs = nowMs();
                QMetaObject::invokeMethod(
                        QCoreApplication::instance(),
                        [state] {
                            const qint64 sent = state->sentAtMs.exchange(0);
                            if (sent == 0)
                                return;
                            const qint64 waited = nowMs() - sent;
                            state->longestMs = std::max(state->longestMs.load(), waited);
                            ++state->answered;
                        },
                        Qt::QueuedConnection);
            }
            // Releases the mutex while sleeping, so the destructor can set stopping and cut the
            // interval short.
            state->stopped.wait_for(lock, std::chrono::milliseconds(intervalMs),
                                    [&] { return state->stopping; });
        }
    });
}

GuiStallProbe::~GuiStallProbe()
{
    {
        std::lock_guard lock(m_state->mutex);
        m_state->stopping = true;
    }
    m_state->stopped.notify_all();
    m_thread.join();
}

qint64 GuiStallProbe::longestStallMs() const
{
    const qint64 sent = m_state->sentAtMs.load();
    // With a ping sent at 1000 and now at 1350, this gives 350 even before any answer.
    const qint64 outstanding = sent == 0 ? 0 : nowMs() - sent;
    return std::max(m_state->longestMs.load(), outstanding);
}

int GuiStallProbe::answeredPings() const
{
    return m_state->answered.load();
}

void GuiStallProbe::reset()
{
    // An outstanding ping keeps its send time, so its wait from before the reset still counts.
    m_state->longestMs = 0;
}
