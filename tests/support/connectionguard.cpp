#include "support/connectionguard.h"

#include <QCoreApplication>
#include <QMutex>
#include <QMutexLocker>
#include <QStringList>
#include <QThread>
#include <QtTest>

#include <cstdio>

namespace orvtest {

namespace {

QtMessageHandler g_previous = nullptr;
QMutex g_mutex;
QStringList g_pending;  // warnings from other threads not yet reported

bool on_gui_thread()
{
    QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

void fail_running_test(const QString& message)
{
    const QByteArray text = "Broken connection: " + message.toLocal8Bit();
    QTest::qFail(text.constData(), __FILE__, __LINE__);
}

// On the GUI thread: fails the running test function with the warnings that came
// from other threads; gives false when no test function runs.
bool report_pending()
{
    if (!QTest::currentTestFunction())
        return false;
    QStringList pending;
    {
        QMutexLocker lock(&g_mutex);
        pending.swap(g_pending);
    }
    for (const QString& message : pending)
        fail_running_test(message);
    return true;
}

void guard_handler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (g_previous)
        g_previous(type, context, message);
    if (!is_broken_connection_warning(type, message))
        return;
    if (on_gui_thread() && QTest::currentTestFunction()) {
        fail_running_test(message);
        return;
    }
    {
        QMutexLocker lock(&g_mutex);
        g_pending.append(message);
    }
    if (QCoreApplication* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, [] { report_pending(); }, Qt::QueuedConnection);
}

}  // namespace

bool is_broken_connection_warning(QtMsgType type, const QString& message)
{
    if (type != QtWarningMsg && type != QtCriticalMsg)
        return false;
    // Qt's own: the tray icon asks the platform for a signal that the offscreen
    // platform does not have.
    if (message.contains(QLatin1String("QPlatformNativeInterface::systemTrayWindowChanged")))
        return false;
    return message.startsWith(QLatin1String("QObject::connect: No such signal")) ||
           message.startsWith(QLatin1String("QObject::connect: No such slot")) ||
           message.startsWith(QLatin1String("QObject::disconnect: No such signal")) ||
           message.startsWith(QLatin1String("QObject::disconnect: No such slot")) ||
           message.contains(QLatin1String("Cannot queue arguments of type"));
}

int exec_guarded(QObject* testObject, int argc, char** argv)
{
    QTest::qInit(testObject, argc, argv);
    // After qInit: the test library's own handler is in place and is passed every message.
    g_previous = qInstallMessageHandler(guard_handler);
    int failed = QTest::qRun();
    qInstallMessageHandler(g_previous);
    QStringList left;
    {
        QMutexLocker lock(&g_mutex);
        left.swap(g_pending);
    }
    for (const QString& message : left)
        std::fprintf(stderr, "FAIL!  : broken connection outside a test function: %s\n", qPrintable(message));
    if (!left.isEmpty() && failed == 0)
        failed = 1;
    QTest::qCleanup();
    return failed;
}

}  // namespace orvtest
