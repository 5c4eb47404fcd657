// The engine start-up worker on its own thread, driven like the login window does.
#include "orvsim/enginecontrol.h"
#include "shell/cappsettings.h"
#include "shell/initworker.h"
#include "shell/startup.h"
#include "support/testsupport.h"

#include <QtTest>

#include <algorithm>
#include <memory>

using orvsim::EngineControl;
using orvsim::InitScript;

// Sends the requests the login window sends.
class Driver : public QObject {
    Q_OBJECT
signals:
    void sig_initSdkWithToken(QString token, bool join_tag);
    void sig_uinitEngin();
};

// Takes the results where the login window does, and notes where the worker dies.
class Results : public QObject {
    Q_OBJECT
public:
    QList<int> results;
    bool offGuiThread = false;
    QThread* destroyedOn = nullptr;  // written on the worker thread, read after join

public slots:
    // This object lives on the test's thread, so a result must arrive there through the event
    // queue. Delivery on the worker thread would set the flag, which stays set for the rest of the
    // test.
    void slot_onInitResult(Result result)
    {
        if (QThread::currentThread() != thread())
            offGuiThread = true;
        results << result;
    }
    // Reached by a direct connection, so the current thread is the one that destroys the worker.
    // The plain pointer needs no lock because it is read only after the thread was joined.
    void slot_workerDestroyed() { destroyedOn = QThread::currentThread(); }
};

// A worker thread set up as the login window's constructor does.
struct Rig {
    QThread thread;
    // Has no parent, which moveToThread() requires, and is not deleted by this struct: the
    // finished() connection below disposes of it on its own thread.
    initworker* worker = new initworker;
    Driver driver;
    Results results;

    Rig()
    {
        worker->moveToThread(&thread);
        // Deferred deletions are still carried out while a QThread finishes, so the worker is
        // destroyed on its own thread before wait() returns.
        QObject::connect(&thread, SIGNAL(finished()), worker, SLOT(deleteLater()));
        // Has to be direct: a queued call would run on the test's thread and note the wrong
        // thread.
        QObject::connect(worker, SIGNAL(destroyed()), &results, SLOT(slot_workerDestroyed()), Qt::DirectConnection);
        QObject::connect(&driver, SIGNAL(sig_initSdkWithToken(QString, bool)), worker,
                         SLOT(slot_initSdkWithToken(QString, bool)));
        QObject::connect(&driver, SIGNAL(sig_uinitEngin()), worker, SLOT(slot_uinitEngin()));
        QObject::connect(worker, SIGNAL(sig_onInitResult(Result)), &results, SLOT(slot_onInitResult(Result)));
        thread.start(QThread::InheritPriority);
    }
    // The shutdown order of the login window: one more uninit, quit, join.
    void shutdown()
    {
        // Makes a second call harmless. A test may shut down by hand, and the destructor then
        // calls this again.
        if (!thread.isRunning())
            return;
        // Emitted before quit(), so the request is in the worker's queue first. A test below
        // expects this uninit as the last call before the release.
        emit driver.sig_uinitEngin();
        thread.quit();
        thread.wait();
    }
    // Joins before the members are destroyed, so driver and results outlive everything the worker
    // may still send them.
    ~Rig() { shutdown(); }
};

static int count_of(const std::vector<std::string>& names, const char* name)
{
    return static_cast<int>(std::count(names.begin(), names.end(), std::string(name)));
}

class TestInitWorker : public QObject {
    Q_OBJECT
public:
    TestInitWorker() : m_app(true) {}

private slots:
    void initTestCase()
    {
        // A queued signal can carry Result only if that type name is known to Qt's meta-type
        // system, so this comes before the first Rig is built.
        register_meta_types();
        QVERIFY(CAppSettings::instance());  // loaded here, before any worker thread reads it
    }
    // The engine control is one instance for the whole process, and the tests compare its complete
    // call list, so each must begin from a reset.
    void init() { EngineControl::instance().reset(); }

    void immediateFailureSignalsOnce()
    {
        EngineControl::instance().scriptInit(InitScript{1016, 0, 5});
        Rig rig;
        emit rig.driver.sig_initSdkWithToken("tok-1", false);
        QTRY_COMPARE(rig.results.results.size(), 1);
        QCOMPARE(rig.results.results.first(), 1016);
        EngineControl::instance().settle(100);
        // A second signal would be queued for this thread, so the event loop has to run before the
        // count is checked again.
        QTest::qWait(50);
        QCOMPARE(rig.results.results.size(), 1);
        QVERIFY(!rig.results.offGuiThread);
        // The uninit comes first even though nothing was initialised before.
        const std::vector<std::string> expected{"uninit", "init"};
        QCOMPARE(EngineControl::instance().callNames(), expected);
    }

    void deferredResultWaitsForTheEngine_data()
    {
        QTest::addColumn<int>("deferred");
        QTest::newRow("success") << 0;
        QTest::newRow("network unreachable") << 1014;
    }
    void deferredResultWaitsForTheEngine()
    {
        QFETCH(int, deferred);
        EngineControl::instance().scriptInit(InitScript{0, deferred, 200});
        Rig rig;
        emit rig.driver.sig_initSdkWithToken("tok-2", true);
        // The pending state is awaited first. Otherwise an empty result list might only mean that
        // the request had not reached the worker yet.
        QTRY_VERIFY(EngineControl::instance().isInitPending());
        QTest::qWait(20);
        QVERIFY(rig.results.results.isEmpty());  // init returned 0: nothing until the callback

        QTRY_COMPARE(rig.results.results.size(), 1);
        QCOMPARE(rig.results.results.first(), deferred);
        QVERIFY(!EngineControl::instance().isInitPending());
        QCOMPARE(EngineControl::instance().isInitialised(), deferred == 0);
        QVERIFY(!rig.results.offGuiThread);
        EngineControl::instance().settle(100);
        QCOMPARE(rig.results.results.size(), 1);
    }

    void everyInitUninitialisesFirst()
    {
        Rig rig;
        emit rig.driver.sig_initSdkWithToken("first", false);
        QTRY_COMPARE(rig.results.results.size(), 1);
        emit rig.driver.sig_initSdkWithToken(QString::fromUtf8("second-令牌"), false);
        QTRY_COMPARE(rig.results.results.size(), 2);
        emit rig.driver.sig_uinitEngin();
        // An uninit request sends no signal to wait for, so the call list is polled: two starts of
        // two calls each, plus this one, make 5.
        QTRY_COMPARE(EngineControl::instance().callNames().size(), size_t(5));
        EngineControl::instance().settle(100);

        QCOMPARE(rig.results.results, (QList<int>{0, 0}));  // an uninit request gives no signal
        const std::vector<orvsim::Call> calls = EngineControl::instance().calls();
        const std::vector<std::string> expected{"uninit", "init", "uninit", "init", "uninit"};
        QCOMPARE(EngineControl::instance().callNames(), expected);
        const std::string site = CAppSettings::instance()->getInitSite().toStdString();
        // Entries 1 and 3 are the two init calls. Each takes the site, then the token; the second
        // token shows that characters outside ASCII arrive as UTF-8.
        QCOMPARE(calls[1].args, (std::vector<std::string>{site, "first"}));
        QCOMPARE(calls[3].args, (std::vector<std::string>{site, "second-令牌"}));
    }

    void releasedOnceWhenTheThreadEnds()
    {
        Rig rig;
        emit rig.driver.sig_initSdkWithToken("tok-3", false);
        QTRY_COMPARE(rig.results.results.size(), 1);
        // No release while the worker lives, so the one counted below belongs to the end of the
        // thread.
        QCOMPARE(count_of(EngineControl::instance().callNames(), "release"), 0);

        QThread* workerThread = &rig.thread;
        rig.shutdown();
        const std::vector<std::string> names = EngineControl::instance().callNames();
        QCOMPARE(count_of(names, "release"), 1);
        QCOMPARE(names.back(), std::string("release"));
        QCOMPARE(names.at(names.size() - 2), std::string("uninit"));  // the shutdown uninit ran first
        QCOMPARE(rig.results.destroyedOn, workerThread);
    }

    void castsToTheListener()
    {
        initworker worker;
        using Listener = kovi::orv::IORVEngine::IListener;
        // The worker has more than one base class, and a base may lie at another address than the
        // object. The listener's expected pointer therefore comes from a static_cast, while the
        // class's own name must give the object's address.
        QCOMPARE(worker.qt_metacast("initworker"), static_cast<void*>(&worker));
        QCOMPARE(worker.qt_metacast("kovi::orv::IORVEngine::IListener"),
                 static_cast<void*>(static_cast<Listener*>(&worker)));
    }

private:
    orvtest::TestAppDir m_app;
};

ORV_TEST_GUILESS_MAIN(TestInitWorker)
#include "tst_initworker.moc"
