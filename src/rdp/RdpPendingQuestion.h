#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>

// A question FreeRDP's protocol thread puts to the user in the middle of a callback that must
// return the answer: the thread waits here until the worker thread hands the answer in, or until
// the attempt is stopped. One question at a time. A cancel holds until the next reset, so a
// stop that comes just before the question is asked still ends it.
template<typename Answer>
class RdpPendingQuestion
{
public:
    // Worker thread, before an attempt's protocol thread starts.
    void reset()
    {
        std::lock_guard lock(m_mutex);
        m_asking = false;
        m_cancelled = false;
        m_answer.reset();
    }

    // Protocol thread: post puts the question to the user; returns nothing once cancelled.
    [[nodiscard]] std::optional<Answer> ask(const std::function<void()> &post)
    {
        {
            std::lock_guard lock(m_mutex);
            if (m_cancelled)
                return std::nullopt;
            m_asking = true;
            m_answer.reset();
        }
        post();
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_cancelled || m_answer.has_value(); });
        m_asking = false;
        std::optional<Answer> answer = std::move(m_answer);
        m_answer.reset();
        return m_cancelled ? std::nullopt : std::move(answer);
    }

    // False when nothing is asked, so that a late answer to an ended attempt goes nowhere.
    bool answer(Answer answer)
    {
        std::lock_guard lock(m_mutex);
        if (!m_asking || m_cancelled)
            return false;
        m_answer = std::move(answer);
        m_changed.notify_all();
        return true;
    }

    // Any thread.
    void cancel()
    {
        std::lock_guard lock(m_mutex);
        m_cancelled = true;
        m_changed.notify_all();
    }

    [[nodiscard]] bool isAsking() const
    {
        std::lock_guard lock(m_mutex);
        return m_asking;
    }

private:
    // Guards the three members below; never held while the question is posted.
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_asking = false;
    bool m_cancelled = false;
    std::optional<Answer> m_answer;
};
