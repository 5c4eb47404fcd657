/*
 * Keeps one thread for the process and sends tasks to it through a QObject living there; the first
 * context(), post() or outside run() starts it.
 */
#include "enginethread.h"

#include <QMetaObject>

#include <gst/gst.h>

#include <mutex>

namespace orvjanus {

EngineThread& EngineThread::instance()
{
    static EngineThread* t = new EngineThread;  // lives for the whole process
    return *t;
}

EngineThread::EngineThread()
{
    m_thread.setObjectName("orvjanus");
}

void EngineThread::start()
{
    static std::once_flag once;
    // Callers racing for the first start wait here until m_context is set.
    std::call_once(once, [this] {
        gst_init(nullptr, nullptr);
        m_context = new QObject;
        m_context->moveToThread(&m_thread);
        m_thread.start();
    });
}

QObject* EngineThread::context()
{
    start();
    return m_context;
}

void EngineThread::post(std::function<void()> task)
{
    QMetaObject::invokeMethod(context(), std::move(task), Qt::QueuedConnection);
}

void EngineThread::run(const std::function<void()>& task)
{
    // A blocking call from the thread to itself would deadlock, so the task runs directly.
    if (onThread()) {
        task();
        return;
    }
    QMetaObject::invokeMethod(context(), task, Qt::BlockingQueuedConnection);
}

bool EngineThread::onThread() const
{
    return QThread::currentThread() == &m_thread;
}

}  // namespace orvjanus
