#pragma once
// The pool that runs commands. Every command blocks on git or the network, so the pool grows on
// demand: a task never waits behind busy workers (a clone cancel must not queue behind clones).
// Idle workers above the floor leave after a while.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace tarnvik_desktop {

class TaskPool {
public:
    explicit TaskPool(std::size_t keep_idle = 4, std::chrono::milliseconds idle_exit = std::chrono::seconds(30));
    ~TaskPool();  // waits for running tasks; queued tasks still run
    TaskPool(const TaskPool&) = delete;
    TaskPool& operator=(const TaskPool&) = delete;

    // Starts the task at once: on an idle worker, else on a new one.
    void spawn(std::function<void()> task);

    std::size_t workers() const;

    struct State;

private:
    std::shared_ptr<State> state_;
};

}  // namespace tarnvik_desktop
