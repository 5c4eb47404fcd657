// The engine's own thread: runs listener callbacks, each after an optional delay.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

namespace orvsim {

class Dispatcher {
public:
    static Dispatcher& instance();

    // Runs task on the engine thread after delayMs, unless it is cancelled first.
    // owner: the object whose release drops the task; group: a smaller unit that
    // can be cancelled alone (a pending request). Both are ids from newId().
    void post(std::uint64_t owner, std::uint64_t group, int delayMs, std::function<void()> task);

    // Drop every queued task of the group, or of the owner. When such a task runs
    // at this moment on the engine thread, wait for it to finish (unless called from
    // it), so that no callback of theirs is in progress when these return.
    void cancelGroup(std::uint64_t group);
    void cancelOwner(std::uint64_t owner);

    // A fresh id for an owner or a group.
    std::uint64_t newId();

    bool onEngineThread() const;

    // Blocks until no task is due within ms milliseconds.
    void settle(int ms) const;

private:
    Dispatcher();
    ~Dispatcher();
    void loop();

    void cancel(bool byOwner, std::uint64_t id);

    struct Task {
        std::uint64_t owner;
        std::uint64_t group;
        std::function<void()> fn;
    };
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_wake;
    mutable std::condition_variable m_idle;
    std::multimap<std::chrono::steady_clock::time_point, Task> m_tasks;
    std::uint64_t m_runningOwner = 0;  // tags of the running task, 0 when none
    std::uint64_t m_runningGroup = 0;
    std::uint64_t m_nextId = 1;
    bool m_stop = false;
    std::thread m_thread;
    std::atomic<std::thread::id> m_threadId{};
};

}  // namespace orvsim
