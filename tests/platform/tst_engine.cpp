// The in-process engine: callbacks on its own thread, scripted results, cancellation.
#include "orv/iorvengine.h"
#include "orvsim/enginecontrol.h"
#include "support/connectionguard.h"

#include <QtTest>

#include <atomic>
#include <mutex>
#include <thread>

using namespace kovi::orv;

namespace {

// Callbacks arrive on the engine's own thread while the test reads from another, so the vectors
// are filled under mutex. The two flags are atomic because onInitResult uses them before it takes
// the lock. The room callbacks have empty bodies, as these tests bring up no room.
struct Recorder : IORVEngine::IListener {
    std::mutex mutex;
    std::vector<Result> inits;
    std::vector<Result> uninits;
    std::vector<std::thread::id> threads;
    // Raised by a test around its call to init; an init result arriving in that span sets
    // calledInsideCall, whichever thread it comes on.
    std::atomic<bool> insideCall{false};
    std::atomic<bool> calledInsideCall{false};

    void onInitResult(Result r) override
    {
        if (insideCall)
            calledInsideCall = true;
        std::lock_guard<std::mutex> l(mutex);
        inits.push_back(r);
        threads.push_back(std::this_thread::get_id());
    }
    void onUninitResult(Result r) override
    {
        std::lock_guard<std::mutex> l(mutex);
        uninits.push_back(r);
    }
    void onGetRoomResult(uint32, Result, const RoomInfo&) override {}
    void onFindRoomsResult(uint32, Result, const RoomInfosType&) override {}
    void onScheduleRoomResult(uint32, Result, const kovi::RoomId&) override {}
    void onCancelRoomResult(uint32, Result, const kovi::RoomId&) override {}
    void onGetUsersCountResult(uint32, Result, uint32, const kovi::RoomId&) override {}

    size_t initCount()
    {
        std::lock_guard<std::mutex> l(mutex);
        return inits.size();
    }
};

}  // namespace

// Drives the process-wide engine through IORVEngine::Instance() and scripts or inspects it through
// orvsim::EngineControl. A script gives an immediate return value, a deferred result and a delay
// in ms: a nonzero immediate value ends the matter, otherwise the deferred one reaches the
// listener later. The listeners live on the test's stack, so no callback may come once release has
// returned.
class TestEngine : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs init before each test function and each data row. The engine outlives them, so
    // without the reset an earlier script, option or recorded call would reach the next test.
    void init() { orvsim::EngineControl::instance().reset(); }

    void scriptedInitResults_data()
    {
        QTest::addColumn<int>("immediate");
        QTest::addColumn<int>("deferred");
        QTest::addColumn<int>("delayMs");
        QTest::addColumn<int>("expectedReturn");
        QTest::addColumn<int>("expectedCallbacks");
        QTest::newRow("fails at once") << 1001 << 0 << 0 << 1001 << 0;
        QTest::newRow("fails later with 1014") << 0 << 1014 << 10 << 0 << 1;
        QTest::newRow("succeeds after a delay") << 0 << 0 << 80 << 0 << 1;
    }
    void scriptedInitResults()
    {
        QFETCH(int, immediate);
        QFETCH(int, deferred);
        QFETCH(int, delayMs);
        QFETCH(int, expectedReturn);
        QFETCH(int, expectedCallbacks);
        auto& control = orvsim::EngineControl::instance();
        control.scriptInit({immediate, deferred, delayMs});
        Recorder listener;
        listener.insideCall = true;
        const Result r = IORVEngine::Instance()->init(&listener, "http://s", "tok");
        listener.insideCall = false;
        QCOMPARE(r, expectedReturn);
        QCOMPARE(listener.initCount(), size_t(0));  // never from inside the call
        // Waits 50 ms past the scripted delay, which makes 50, 60 and 130 ms for the three rows,
        // so that a callback not seen by then is missing and not just late.
        control.settle(delayMs + 50);
        QCOMPARE(int(listener.initCount()), expectedCallbacks);
        QVERIFY(!listener.calledInsideCall);
        if (expectedCallbacks) {
            QCOMPARE(listener.inits.front(), deferred);
            QVERIFY(listener.threads.front() != std::this_thread::get_id());
            QCOMPARE(control.isInitialised(), deferred == 0);
        }
    }

    void defaultInitNeedsUrlAndToken()
    {
        Recorder listener;
        QCOMPARE(IORVEngine::Instance()->init(&listener, "", "tok"), Result(kErrInvalidArgument));
        QCOMPARE(IORVEngine::Instance()->init(&listener, "http://s", ""), Result(kErrInvalidArgument));
        QCOMPARE(IORVEngine::Instance()->init(&listener, "http://s", "tok"), Result(kOk));
        orvsim::EngineControl::instance().settle();
        // A single entry proves that the two refused calls neither called back nor left the engine
        // in a state that blocks the third.
        QCOMPARE(listener.inits, std::vector<Result>{kOk});
        QCOMPARE(orvsim::EngineControl::instance().token(), std::string("tok"));
        // A second init without uninit is refused.
        QCOMPARE(IORVEngine::Instance()->init(&listener, "http://s", "tok"), Result(kErrWrongState));
    }

    void uninitCancelsPendingInit()
    {
        auto& control = orvsim::EngineControl::instance();
        control.scriptInit({0, 0, 100});
        Recorder listener;
        QCOMPARE(IORVEngine::Instance()->init(&listener, "http://s", "tok"), Result(kOk));
        // Without this check the test could pass with nothing pending for uninit to cancel.
        QVERIFY(control.isInitPending());
        IORVEngine::Instance()->uninit();
        // Twice the scripted 100 ms: had the pending init survived, its callback would be recorded
        // by now.
        QTest::qWait(200);
        control.settle();
        QCOMPARE(listener.initCount(), size_t(0));
        QVERIFY(!control.isInitialised());
    }

    void nothingCallsBackAfterRelease()
    {
        auto& control = orvsim::EngineControl::instance();
        control.scriptInit({0, 0, 80});
        Recorder listener;
        QCOMPARE(IORVEngine::Instance()->init(&listener, "http://s", "tok"), Result(kOk));
        IORVEngine::Instance()->release();
        QTest::qWait(150);
        control.settle();
        QCOMPARE(listener.initCount(), size_t(0));
    }

    void releaseWaitsForARunningCallback()
    {
        // The flags bracket a 100 ms sleep, so a release that returns too early finds finished
        // still false. The override does not call Recorder's, so inits stays empty here.
        struct Slow : Recorder {
            std::atomic<bool> started{false}, finished{false};
            void onInitResult(Result r) override
            {
                started = true;
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                finished = true;
            }
        } listener;
        auto& control = orvsim::EngineControl::instance();
        control.scriptInit({0, 0, 0});
        QCOMPARE(IORVEngine::Instance()->init(&listener, "http://s", "tok"), Result(kOk));
        // The callback has to be running before release is called; a release that came first could
        // cancel the init, and finished would stay false for another reason.
        QTRY_VERIFY_WITH_TIMEOUT(listener.started, 2000);
        IORVEngine::Instance()->release();
        QVERIFY(listener.finished);  // the listener may be destroyed once release returns
    }

    void callsAreRecordedInOrder()
    {
        auto& control = orvsim::EngineControl::instance();
        int quality = 3;
        bool flag = true;
        const int format[4] = {1280, 720, 15, 0};
        IORVEngine::setLogParams("info", "/tmp/x.log");
        IORVEngine::Instance()->setOption(4, &quality);
        IORVEngine::Instance()->setOption(27, &flag);
        IORVEngine::Instance()->setOption(1, format);
        // Number 99 is refused but still recorded, which is why expected holds four setOption
        // entries for three accepted options.
        QCOMPARE(IORVEngine::Instance()->setOption(99, &quality), Result(kErrUnknownOption));
        Recorder listener;
        IORVEngine::Instance()->uninit();
        IORVEngine::Instance()->init(&listener, "http://s", "tok");
        IORVEngine::Instance()->release();
        const std::vector<std::string> expected{"setLogParams", "setOption", "setOption", "setOption",
                                                "setOption", "uninit", "init", "release"};
        QCOMPARE(control.callNames(), expected);
        // Index 6 is init: one setLogParams, four setOption and one uninit come before it.
        QCOMPARE(control.calls().at(6).args, (std::vector<std::string>{"http://s", "tok"}));
        QCOMPARE(control.logLevel(), std::string("info"));
    }

    void optionsAreKeptBeforeStart()
    {
        auto& control = orvsim::EngineControl::instance();
        int quality = 3;
        bool flag = true;
        const int format[4] = {1280, 720, 15, 0};
        IORVEngine::Instance()->setOption(2, &quality);
        IORVEngine::Instance()->setOption(5, &flag);
        IORVEngine::Instance()->setOption(1, format);
        // The option number decides how the untyped pointer is read: 2 as an int, 5 as a bool, 1
        // as an array of ints.
        QCOMPARE(control.option(2).intValue, 3);
        QVERIFY(control.option(5).boolValue);
        QCOMPARE(control.option(1).format[1], 720);
        // callsAreRecordedInOrder sets option 4, so this also shows that the reset in init clears
        // the options.
        QVERIFY(!control.hasOption(4));
    }

    void errorMessages()
    {
        QCOMPARE(QString::fromStdString(IORVEngine::getErrorMessage(1014)), QString::fromUtf8("网络不可达"));
        QVERIFY(IORVEngine::getErrorMessage(987654).empty());
    }
};

ORV_TEST_GUILESS_MAIN(TestEngine)
#include "tst_engine.moc"
