/*
 * Keeps a queue of tasks under one mutex and runs them in batches on the thread that calls
 * runOnce. runUntil and runFor repeat runOnce until a steady-clock deadline. post and wakeUp
 * change the state under the mutex, then notify the condition variable to end a wait early.
 */
#include "runtime/Dispatcher.h"

#include <algorithm>

namespace vantor {

void RunLoop::post(std::function<void()> task)
{
    {
        std::lock_guard lock(m_mutex);
        m_tasks.push_back(std::move(task));
    }
    m_cv.notify_all();
}

void RunLoop::wakeUp()
{
    {
        std::lock_guard lock(m_mutex);
        m_woken = true;
    }
    m_cv.notify_all();
}

std::size_t RunLoop::pending() const
{
    std::lock_guard lock(m_mutex);
    return m_tasks.size();
}

std::size_t RunLoop::runOnce(std::chrono::milliseconds wait)
{
    std::deque<std::function<void()>> batch;
    {
        std::unique_lock lock(m_mutex);
        if (m_tasks.empty() && wait.count() > 0)
            m_cv.wait_for(lock, wait, [this] { return !m_tasks.empty() || m_woken; });
        m_woken = false;
        // Taking the whole queue lets tasks run without the lock, so a task may call post(); what
        // it posts waits for the next runOnce.
        batch.swap(m_tasks);
    }
    for (auto& task : batch)
        task();
    return batch.size();
}

bool RunLoop::runUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline)
            return done();
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now);
        // The 50 ms cap rechecks done() even when nothing is posted: an idle 120 ms timeout waits
        // about 50, 50 and 20.
        runOnce(std::min(left, std::chrono::milliseconds(50)));
    }
    return true;
}

void RunLoop::runFor(std::chrono::milliseconds duration)
{
    const auto deadline = std::chrono::steady_clock::now() + duration;
    for (;;) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline)
            return;
        runOnce(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now));
    }
}

}  // namespace vantor
