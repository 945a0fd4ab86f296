#pragma once

#include <QtGlobal>

#include <memory>
#include <thread>

// Measures how long the GUI thread leaves a ping unanswered, as a window manager's
// _NET_WM_PING would: a thread of its own posts a ping to the GUI thread every interval and
// keeps the longest wait until the answer. A ping still outstanding counts up to now, so a
// window that froze and never recovered is caught too.
class GuiStallProbe
{
public:
    explicit GuiStallProbe(int intervalMs = 100);
    ~GuiStallProbe();

    GuiStallProbe(const GuiStallProbe &) = delete;
    GuiStallProbe &operator=(const GuiStallProbe &) = delete;

    // Called on the GUI thread.
    [[nodiscard]] qint64 longestStallMs() const;
    [[nodiscard]] int answeredPings() const;
    void reset();

    struct State;

private:
    std::shared_ptr<State> m_state;
    std::thread m_thread;
};
