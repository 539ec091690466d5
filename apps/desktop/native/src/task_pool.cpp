/*
 * Runs queued tasks on detached threads that are started on demand and leave after a time without
 * work. The queue and the counters live in one shared state under a mutex; spawn either wakes an
 * idle worker or starts another, with no upper limit. Destroying the pool waits until the queue is
 * drained and the last worker has left.
 */
#include "tarnvik_desktop/task_pool.hpp"

#include <thread>

namespace tarnvik_desktop {

struct TaskPool::State {
    std::mutex mu;
    std::condition_variable work_cv;
    std::condition_variable done_cv;
    std::deque<std::function<void()>> queue;
    std::size_t workers = 0;
    std::size_t idle = 0;
    std::size_t keep_idle;
    std::chrono::milliseconds idle_exit;
    bool stopping = false;
};

namespace {

// The worker holds its own reference to the state, because the pool may be gone while this thread
// is still releasing the mutex.
void worker_loop(std::shared_ptr<TaskPool::State> s) {
    std::unique_lock lock(s->mu);
    for (;;) {
        while (s->queue.empty()) {
            // Stopping is looked at only when the queue is empty, so tasks already queued still
            // run.
            if (s->stopping) goto leave;
            ++s->idle;
            bool woke = s->work_cv.wait_for(lock, s->idle_exit, [&] { return !s->queue.empty() || s->stopping; });
            --s->idle;
            if (!woke && s->workers > s->keep_idle) goto leave;
        }
        {
            auto task = std::move(s->queue.front());
            s->queue.pop_front();
            lock.unlock();
            try {
                task();
            } catch (...) {
                // Tasks answer their own failures; nothing may end the worker.
            }
            lock.lock();
        }
    }
leave:
    --s->workers;
    s->done_cv.notify_all();
}

}  // namespace

TaskPool::TaskPool(std::size_t keep_idle, std::chrono::milliseconds idle_exit) : state_(std::make_shared<State>()) {
    state_->keep_idle = keep_idle;
    state_->idle_exit = idle_exit;
}

TaskPool::~TaskPool() {
    std::unique_lock lock(state_->mu);
    state_->stopping = true;
    state_->work_cv.notify_all();
    state_->done_cv.wait(lock, [&] { return state_->workers == 0; });
}

void TaskPool::spawn(std::function<void()> task) {
    std::lock_guard lock(state_->mu);
    state_->queue.push_back(std::move(task));
    // Each queued task needs its own free worker; count the ones already claimed by the queue.
    if (state_->idle >= state_->queue.size()) {
        state_->work_cv.notify_one();
        return;
    }
    // Counted before the thread runs, so the destructor waits for a worker that has not yet
    // started.
    ++state_->workers;
    std::thread(worker_loop, state_).detach();
}

std::size_t TaskPool::workers() const {
    std::lock_guard lock(state_->mu);
    return state_->workers;
}

}  // namespace tarnvik_desktop
