#pragma once

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "runtime/Dispatcher.h"

namespace vantor {

// Work of one kind off the main thread: each run computes a value on a thread of its own and
// hands it to the main thread through the dispatcher. A new run cancels the ones before it;
// a cancelled run's value is dropped. Going away cancels the runs and waits for their threads.
template <class T>
class BackgroundWork final {
public:
    using Work = std::function<T(const std::atomic<bool>& cancelled)>;
    using Done = std::function<void(T)>;

    BackgroundWork() : m_self(std::make_shared<BackgroundWork*>(this)) {}
    ~BackgroundWork()
    {
        m_self.reset();
        for (auto& job : m_jobs) {
            job->cancelled = true;
            if (job->thread.joinable())
                job->thread.join();
        }
    }
    BackgroundWork(const BackgroundWork&) = delete;
    BackgroundWork& operator=(const BackgroundWork&) = delete;

    void start(std::shared_ptr<Dispatcher> dispatcher, Work work, Done done)
    {
        cancel();
        auto job = std::make_shared<Job>();
        job->done = std::move(done);
        m_jobs.push_back(job);
        std::weak_ptr<BackgroundWork*> self = m_self;
        Job* raw = job.get();
        raw->thread = std::thread([raw, self, work = std::move(work), dispatcher = std::move(dispatcher)] {
            raw->value = work(raw->cancelled);
            dispatcher->post([self, raw] {
                if (auto me = self.lock())
                    (*me)->landed(raw);
            });
        });
    }
    void cancel()
    {
        for (auto& job : m_jobs)
            job->cancelled = true;
    }
    // Whether a run that is not cancelled is on its way.
    bool isRunning() const
    {
        return std::any_of(m_jobs.begin(), m_jobs.end(), [](const auto& job) { return !job->cancelled; });
    }
    // Whether any run has yet to land, cancelled ones included.
    bool hasPending() const { return !m_jobs.empty(); }

private:
    struct Job {
        std::atomic<bool> cancelled{false};
        std::thread thread;
        T value{};
        Done done;
    };

    void landed(Job* raw)
    {
        auto it = std::find_if(m_jobs.begin(), m_jobs.end(), [raw](const auto& job) { return job.get() == raw; });
        if (it == m_jobs.end())
            return;
        std::shared_ptr<Job> job = *it;
        m_jobs.erase(it);
        job->thread.join();
        if (!job->cancelled && job->done)
            job->done(std::move(job->value));
    }

    std::vector<std::shared_ptr<Job>> m_jobs;
    std::shared_ptr<BackgroundWork*> m_self;
};

}  // namespace vantor
