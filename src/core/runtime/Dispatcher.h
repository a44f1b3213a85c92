#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

namespace vantor {

// Hands work to the main thread. Everything in the model runs on the main thread; the HTTP
// worker posts its completions through this. post() may be called from any thread.
class Dispatcher {
public:
    virtual ~Dispatcher() = default;
    virtual void post(std::function<void()> task) = 0;
};

// The main-thread loop of the command-line tool and the tests: tasks posted from any thread
// run when the owning thread calls one of the run functions.
class RunLoop final : public Dispatcher {
public:
    void post(std::function<void()> task) override;

    // Runs every task queued now, waiting up to `wait` for the first one. Returns how many ran.
    std::size_t runOnce(std::chrono::milliseconds wait = std::chrono::milliseconds(0));
    // Runs tasks until done() holds or the timeout passes; returns done().
    bool runUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout);
    // Runs tasks for the given time.
    void runFor(std::chrono::milliseconds duration);
    // Wakes a thread blocked in one of the run functions.
    void wakeUp();
    std::size_t pending() const;

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_cv;
    std::deque<std::function<void()>> m_tasks;
    bool m_woken = false;
};

}  // namespace vantor
