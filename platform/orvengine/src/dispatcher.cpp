/*
 * Runs posted callables one at a time on a background thread, ordered by due time. post() queues a
 * task under its deadline; loop() sleeps until the earliest is due, takes it out and calls it with
 * the mutex released. Meanwhile the task's owner and group ids stay in the running tags, which let
 * cancel() and settle() wait for its end. One mutex guards the queue, the tags and the stop flag.
 */
#include "dispatcher.h"

#include <chrono>
#include <vector>

namespace orvsim {

Dispatcher& Dispatcher::instance()
{
    static Dispatcher dispatcher;
    return dispatcher;
}

// The thread starts with the first task, so that merely loading settings into the
// engine starts no thread.
Dispatcher::Dispatcher() = default;

Dispatcher::~Dispatcher()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
        m_tasks.clear();
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

void Dispatcher::post(std::uint64_t owner, std::uint64_t group, int delayMs, std::function<void()> task)
{
    auto due = std::chrono::steady_clock::now() + std::chrono::milliseconds(delayMs < 0 ? 0 : delayMs);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_stop)
            return;
        // A multimap keeps equal keys in insertion order, so tasks with the same deadline run in
        // the order they were queued.
        m_tasks.emplace(due, Task{owner, group, std::move(task)});
        if (!m_thread.joinable()) {
            m_thread = std::thread([this] { loop(); });
            m_threadId = m_thread.get_id();
        }
    }
    m_wake.notify_all();
}

void Dispatcher::cancelGroup(std::uint64_t group)
{
    cancel(false, group);
}

void Dispatcher::cancelOwner(std::uint64_t owner)
{
    cancel(true, owner);
}

void Dispatcher::cancel(bool byOwner, std::uint64_t id)
{
    // 0 is also the tag while nothing runs, so the wait below would hang on an idle dispatcher.
    if (id == 0)
        return;
    std::vector<std::function<void()>> dropped;  // destroyed without the lock held
    std::unique_lock<std::mutex> lock(m_mutex);
    for (auto it = m_tasks.begin(); it != m_tasks.end();) {
        if ((byOwner ? it->second.owner : it->second.group) == id) {
            dropped.push_back(std::move(it->second.fn));
            it = m_tasks.erase(it);
        } else {
            ++it;
        }
    }
    // A task that cancels its own owner must not wait for itself. Other callers must hold no lock
    // that the running task takes.
    if (std::this_thread::get_id() != m_threadId.load())
        m_idle.wait(lock, [&] { return (byOwner ? m_runningOwner : m_runningGroup) != id; });
    lock.unlock();
    dropped.clear();
}

std::uint64_t Dispatcher::newId()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_nextId++;
}

bool Dispatcher::onEngineThread() const
{
    return std::this_thread::get_id() == m_threadId.load();
}

void Dispatcher::settle(int ms) const
{
    auto horizon = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    std::unique_lock<std::mutex> lock(m_mutex);
    // The horizon is fixed at the call: settle(100) ignores a task due in 300 ms, and gives up
    // after 5100 ms.
    m_idle.wait_until(lock, horizon + std::chrono::seconds(5), [&] {
        bool dueSoon = !m_tasks.empty() && m_tasks.begin()->first <= horizon;
        return !dueSoon && m_runningOwner == 0;
    });
}

void Dispatcher::loop()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    while (!m_stop) {
        if (m_tasks.empty()) {
            m_wake.wait(lock);
            continue;
        }
        auto first = m_tasks.begin();
        if (first->first > std::chrono::steady_clock::now()) {
            const auto due = first->first;  // the node may go while we wait
            m_wake.wait_until(lock, due);
            continue;
        }
        Task task = std::move(first->second);
        m_tasks.erase(first);
        m_runningOwner = task.owner;
        m_runningGroup = task.group;
        lock.unlock();
        task.fn();
        // The captures are destroyed while the tags are still set, so a waiting cancel returns
        // only once they are gone.
        task.fn = nullptr;
        lock.lock();
        m_runningOwner = 0;
        m_runningGroup = 0;
        m_idle.notify_all();
    }
}

}  // namespace orvsim
