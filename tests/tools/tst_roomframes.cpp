// The room server's frame readers: which frames count as requests or as media-server
// messages. A frame that names a member twice is malformed, whatever its values.
#include "roomframes.h"

#include "support/connectionguard.h"

#include <QJsonDocument>
#include <QtTest>

// Feeds literal JSON to the readers of roomframes.h and compares what they accept with each row's
// expectation. Requests and media-server messages go in as raw bytes, because a QJsonObject holds
// one value per name and a repeated member would already be lost in it. Board records and points
// go in as objects that QJsonDocument has parsed. Every row starts with a fresh result object, so
// no row depends on another.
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
        // Both kinds are valid alone; accepting the frame would mean picking one of them silently.
        QTest::newRow("kind twice") << QByteArray(R"({"req":"ping","req":"close","tid":1})") << false << "";
        // The first body contains an array and commas, so the search for repeated names has to
        // step over whole nested values to meet the second body.
        QTest::newRow("object member twice")
            << QByteArray(R"({"req":"appdata","body":{"a":[1,2]},"body":{"b":{"c":1}},"tid":1})") << false << "";
        // The outer names are all different here; the repetition is one level down, so inner
        // objects need the same check.
        QTest::newRow("nested member twice")
            << QByteArray(R"({"req":"appdata","body":{"key":"x","key":"y"},"tid":1})") << false << "";
        // Names are compared within one object only. The outer and the inner "data" belong to
        // different objects and do not clash.
        QTest::newRow("same name at two levels")
            << QByteArray(R"({"req":"data","data":{"data":"eA=="},"tid":1})") << true << "data";
        // A reader that recurses once per bracket without a limit could exhaust the stack here;
        // the frame has to be refused, not crash the process.
        QTest::newRow("deeply nested") << QByteArray(20000, '[') << false << "";
    }
    void requests()
    {
        QFETCH(QByteArray, frame);
        QFETCH(bool, read);
        QFETCH(QString, req);
        orvroom::RoomRequest request;
        QCOMPARE(orvroom::parse_room_request(frame, &request), read);
        // The req column is empty for refused frames, so the request's content is compared only
        // after a successful read.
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
        // The first data carries an error code and the second does not: a reader keeping the last
        // one would lose the error.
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

    void boardRecords_data()
    {
        QTest::addColumn<QByteArray>("record");
        QTest::addColumn<bool>("read");
        // 4294967295 is 2^32 - 1, the largest colour that fits in 32 bits, and is more than an int
        // can hold.
        QTest::newRow("whole") << QByteArray(R"({"id":"w1","name":"n","width":400,"height":300,"color":4294967295})") << true;
        // Only the id is required; the other members may be absent, but have to be valid when
        // present.
        QTest::newRow("an id alone") << QByteArray(R"({"id":"w1"})") << true;
        QTest::newRow("no id") << QByteArray(R"({"name":"n"})") << false;
        QTest::newRow("id a number") << QByteArray(R"({"id":5})") << false;
        QTest::newRow("id too long") << "{\"id\":\"" + QByteArray(129, 'i') + "\"}" << false;
        QTest::newRow("name too long") << "{\"id\":\"w\",\"name\":\"" + QByteArray(257, 'n') + "\"}" << false;
        QTest::newRow("width not whole") << QByteArray(R"({"id":"w","width":1.5})") << false;
        // The number is whole but above 2147483647, so converting it to int would not keep its
        // value.
        QTest::newRow("width past int") << QByteArray(R"({"id":"w","width":3000000000})") << false;
        QTest::newRow("width as text") << QByteArray(R"({"id":"w","width":"400"})") << false;
        QTest::newRow("colour past 32 bits") << QByteArray(R"({"id":"w","color":4294967296})") << false;
        QTest::newRow("colour below 0") << QByteArray(R"({"id":"w","color":-1})") << false;
    }
    void boardRecords()
    {
        QFETCH(QByteArray, record);
        QFETCH(bool, read);
        orvroom::BoardRecord r;
        QCOMPARE(orvroom::parse_board_record(QJsonDocument::fromJson(record).object(), &r), read);
        // A refused record leaves the id empty, even when the id itself was good and a later
        // member failed, as with a width of 1.5.
        QCOMPARE(r.id.isEmpty(), !read);
    }

    void points_data()
    {
        QTest::addColumn<QByteArray>("frame");
        QTest::addColumn<int>("count");  // -1: refused
        // Numbers are taken in pairs, x then y: 1,2,-3,4 gives (1,2) and (-3,4).
        QTest::newRow("two points") << QByteArray(R"({"points":[1,2,-3,4]})") << 2;
        // An empty array is a valid list of no points, while a missing member is refused.
        QTest::newRow("none") << QByteArray(R"({"points":[]})") << 0;
        QTest::newRow("absent") << QByteArray(R"({})") << -1;
        QTest::newRow("odd count") << QByteArray(R"({"points":[1,2,3]})") << -1;
        QTest::newRow("text") << QByteArray(R"({"points":[1,"2"]})") << -1;
        QTest::newRow("fraction") << QByteArray(R"({"points":[1,2.5]})") << -1;
        // 2147483648 is one above the largest int.
        QTest::newRow("past int") << QByteArray(R"({"points":[1,2147483648]})") << -1;
        QTest::newRow("nested") << QByteArray(R"({"points":[[1,2]]})") << -1;
        // Eight numbers make four points, one over the limit of 3 that points() passes.
        QTest::newRow("more than allowed") << QByteArray(R"({"points":[1,1,2,2,3,3,4,4]})") << -1;
    }
    void points()
    {
        QFETCH(QByteArray, frame);
        QFETCH(int, count);
        // The point put in beforehand shows that the reader empties the list in each case: for
        // "none" the size has to be 0, not 1.
        QVector<QPoint> points{QPoint(9, 9)};
        QCOMPARE(orvroom::parse_points(QJsonDocument::fromJson(frame).object(), 3, &points), count >= 0);
        // A refused frame has the count -1, which becomes 0 here because the list must then be
        // empty.
        QCOMPARE(points.size(), std::max(count, 0));
        if (count == 2)
            QCOMPARE(points.at(1), QPoint(-3, 4));
    }
};

ORV_TEST_GUILESS_MAIN(RoomFramesTest)
#include "tst_roomframes.moc"
