// The engine's own thread. Its sockets, timers and media pipelines live there, and
// every listener of the engine is called there.
#pragma once

#include <QObject>
#include <QThread>

#include <functional>

namespace orvjanus {

class EngineThread {
public:
    static EngineThread& instance();

    // An object living on the thread, parent of the engine's objects there.
    QObject* context();

    // Runs task on the thread, later.
    void post(std::function<void()> task);
    // Runs task on the thread and returns once it ran (at once when called there).
    void run(const std::function<void()>& task);

    bool onThread() const;

private:
    EngineThread();
    void start();

    QThread m_thread;
    QObject* m_context = nullptr;
};

}  // namespace orvjanus
