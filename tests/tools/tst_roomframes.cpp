// The room server's frame readers: which frames count as requests or as media-server
// messages. A frame that names a member twice is malformed, whatever its values.
#include "roomframes.h"

#include "support/connectionguard.h"

#include <QtTest>

class RoomFramesTest : public QObject {
    Q_OBJECT

private slots:
    void requests_data()
    {
        QTest::addColumn<QByteArray>("frame");
        QTest::addColumn<bool>("read");
        QTest::addColumn<QString>("req");
        QTest::newRow("request") << QByteArray(R"({"req":"join","tid":7,"room":"800001"})") << true << "join";
        QTest::newRow("no kind") << QByteArray(R"({"tid":7})") << false << "";
        QTest::newRow("kind not text") << QByteArray(R"({"req":5,"tid":7})") << false << "";
        QTest::newRow("not an object") << QByteArray(R"(["req","join"])") << false << "";
        QTest::newRow("not JSON") << QByteArray("req=join") << false << "";
        QTest::newRow("kind twice") << QByteArray(R"({"req":"ping","req":"close","tid":1})") << false << "";
        QTest::newRow("object member twice")
            << QByteArray(R"({"req":"appdata","body":{"a":[1,2]},"body":{"b":{"c":1}},"tid":1})") << false << "";
        QTest::newRow("nested member twice")
            << QByteArray(R"({"req":"appdata","body":{"key":"x","key":"y"},"tid":1})") << false << "";
        QTest::newRow("same name at two levels")
            << QByteArray(R"({"req":"data","data":{"data":"eA=="},"tid":1})") << true << "data";
        QTest::newRow("deeply nested") << QByteArray(20000, '[') << false << "";
    }
    void requests()
    {
        QFETCH(QByteArray, frame);
        QFETCH(bool, read);
        QFETCH(QString, req);
        orvroom::RoomRequest request;
        QCOMPARE(orvroom::parse_room_request(frame, &request), read);
        if (read)
            QCOMPARE(request.req, req);
    }

    void mediaServerMessages_data()
    {
        QTest::addColumn<QByteArray>("frame");
        QTest::addColumn<bool>("read");
        QTest::newRow("event") << QByteArray(
            R"({"janus":"event","sender":456,"plugindata":{"plugin":"janus.plugin.videoroom","data":{"videoroom":"event"}}})")
                               << true;
        QTest::newRow("plugin data twice") << QByteArray(
            R"({"janus":"event","sender":456,"plugindata":{"data":{"videoroom":"event","error_code":425},"data":{"x":1}}})")
                                           << false;
    }
    void mediaServerMessages()
    {
        QFETCH(QByteArray, frame);
        QFETCH(bool, read);
        orvroom::JanusMessage message;
        QCOMPARE(orvroom::parse_janus_message(frame, &message), read);
    }
};

ORV_TEST_GUILESS_MAIN(RoomFramesTest)
#include "tst_roomframes.moc"
