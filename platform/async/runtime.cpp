/*
 * Runs tasks on detached threads that share one queue. A push queues the task, may start a worker
 * and wakes one; the worker takes the oldest task, runs it unlocked and returns to waiting.
 */
#include "platform/async/runtime.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace platform {

namespace {

class Pool {
public:
    void push(std::function<void()> task) {
        std::unique_lock lock(mutex_);
        queue_.push_back(std::move(task));
        // Grow while every worker is busy, so a sleeping task never delays another.
        if (idle_ == 0 && workers_.size() < max_workers) {
            // The new thread blocks on mutex_ until push() unlocks, then finds the task already
            // queued.
            workers_.emplace_back([this] { work(); });
            workers_.back().detach();
        }
        lock.unlock();
        ready_.notify_one();
    }

private:
    static constexpr std::size_t max_workers = 16;

    void work() {
        std::unique_lock lock(mutex_);
        for (;;) {
            ++idle_;
            ready_.wait(lock, [this] { return !queue_.empty(); });
            --idle_;
            auto task = std::move(queue_.front());
            queue_.pop_front();
            lock.unlock();
            // Runs without the lock, so a task may itself call spawn(). An exception leaving the
            // task would end the process.
            task();
            lock.lock();
        }
    }

    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<std::function<void()>> queue_;
    std::vector<std::thread> workers_;
    std::size_t idle_ = 0;
};

Pool& pool() {
    static Pool* instance = new Pool;  // lives as long as the process; workers never join
    return *instance;
}

}  // namespace

void spawn(std::function<void()> task) { pool().push(std::move(task)); }

// Blocks the worker's thread, which takes up one of the 16 places meanwhile.
void sleep_for(std::chrono::milliseconds duration) { std::this_thread::sleep_for(duration); }

}  // namespace platform
