// The connection guard of the test suites: the connections of this client are made
// in the string form, which Qt checks only at run time, with a warning. Every suite
// runs through ORV_TEST_MAIN (or ORV_TEST_GUILESS_MAIN), whose message handler
// turns those warnings into failures of the running test.
#pragma once

#include <QString>
#include <QtGlobal>

class QObject;

namespace orvtest {

// True for Qt's warnings of a broken connection: a signal or slot that does not
// exist ("QObject::connect: No such signal/slot ...") and queued arguments of a
// type the meta-type system does not know ("Cannot queue arguments of type ...").
// Qt's own connection of the tray icon to the platform, which the offscreen
// platform lacks, is not counted.
bool is_broken_connection_warning(QtMsgType type, const QString& message);

// QTest::qExec with the guard: a broken connection warning on the GUI thread
// fails the running test function; one from another thread fails the function
// running when it reaches the GUI thread, or else the whole run.
int exec_guarded(QObject* testObject, int argc, char** argv);

}  // namespace orvtest

#define ORV_TEST_MAIN_IMPL(AppClass, TestObject)                        \
    QT_PREPEND_NAMESPACE(QTest::Internal::callInitMain)<TestObject>(); \
    AppClass app(argc, argv);                                           \
    app.setAttribute(Qt::AA_Use96Dpi, true);                            \
    TestObject tc;                                                      \
    QTEST_SET_MAIN_SOURCE_PATH                                          \
    return orvtest::exec_guarded(&tc, argc, argv);

// QTEST_MAIN with the connection guard.
#define ORV_TEST_MAIN(TestObject)                  \
    int main(int argc, char* argv[])               \
    {                                              \
        ORV_TEST_MAIN_IMPL(QApplication, TestObject) \
    }

// QTEST_GUILESS_MAIN with the connection guard.
#define ORV_TEST_GUILESS_MAIN(TestObject)              \
    int main(int argc, char* argv[])                   \
    {                                                  \
        ORV_TEST_MAIN_IMPL(QCoreApplication, TestObject) \
    }
