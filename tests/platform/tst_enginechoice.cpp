// The choice of the engine from the room server address, and the module getters
// reaching the engine that made a room.
#include "orv/enginechoice.h"
#include "orv/imchat.h"
#include "orv/imusermanager.h"
#include "orv/iorvengine.h"
#include "orv/iroom.h"

#include "support/connectionguard.h"

#include <QtTest>

using namespace kovi::orv;

// Feeds addresses to isMediaServerAddress and chooseEngineFor and watches which engine
// IORVEngine::Instance() yields. The last test asks the static module getters about a real room, a
// null pointer and a made-up one.
class TestEngineChoice : public QObject {
    Q_OBJECT
private slots:
    // The chosen engine is process-wide, so the choice is made anew after each test function and
    // data row.
    void cleanup() { chooseEngineFor(""); }

    void mediaServerAddresses_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("mediaServer");
        QTest::newRow("ws") << "ws://127.0.0.1:8188" << true;
        QTest::newRow("wss") << "wss://meet.example.org/room" << true;
        QTest::newRow("scheme in capitals") << "WS://10.0.0.2:8188" << true;
        QTest::newRow("host and port") << "127.0.0.1:7000" << false;
        QTest::newRow("http") << "http://127.0.0.1:8188" << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("scheme alone, short") << "ws:/" << false;
        QTest::newRow("scheme later in the text") << " ws://x" << false;
        QTest::newRow("wsx") << "wsx://host" << false;
    }
    void mediaServerAddresses()
    {
        QFETCH(QString, address);
        QFETCH(bool, mediaServer);
        QCOMPARE(isMediaServerAddress(address.toStdString()), mediaServer);
    }

    void anotherAddressThanAMediaServerKeepsTheInProcessEngine()
    {
        IORVEngine* before = IORVEngine::Instance();
        QVERIFY(before);
        QVERIFY(!chooseEngineFor("127.0.0.1:7000"));
        QCOMPARE(IORVEngine::Instance(), before);
    }

    void modulesComeOnlyForRoomsAnEngineMade()
    {
        IRoom* room = IRoom::obtain("choice-1");
        QVERIFY(room);
        QVERIFY(IMUserManager::getUserManager(room));
        QVERIFY(IMChat::getChat(room));
        QVERIFY(!IMChat::getChat(nullptr));
        // An address that is no room object of any engine.
        int notARoom = 0;
        // No room object lies behind this pointer, so the getter has to know rooms by their
        // address; a virtual call through it would be undefined.
        QVERIFY(!IMUserManager::getUserManager(reinterpret_cast<IRoom*>(&notARoom)));
        room->release();
    }
};

ORV_TEST_GUILESS_MAIN(TestEngineChoice)
#include "tst_enginechoice.moc"
