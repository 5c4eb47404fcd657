// Reading Janus's frames, the room service's frames and the text room's messages:
// what is read from good frames, and that any bytes are read without harm.
#include "janusframes.h"
#include "replies.h"
#include "support/connectionguard.h"

#include <QtTest>

using namespace orvjanus;

// Hands fixed byte strings to the three readers, with no server or network behind them. A reader
// takes the bytes and a frame to fill, and returns whether the bytes were a frame of its kind; a
// field that is absent or unusable reads as 0, empty or -1 without making the whole frame bad.
// Most tests read several frames into one object, so they also show that a read clears what the
// one before it left. The slots ending in _data supply the rows for the slot of the same name.
class TestJanusReplies : public QObject {
    Q_OBJECT
private slots:
    // Goes through the shapes one frame type has to hold: a success, a refusal, a plugin's event,
    // a session description and candidates.
    void janusFrames()
    {
        JanusFrame f;
        QVERIFY(readJanusFrame(kFrame1, &f));
        QCOMPARE(f.kind, QString("success"));
        QCOMPARE(f.transaction, QString("t1"));
        // Needs 64 bits, and lies below 2^53 = 9007199254740992, so it survives exactly even when
        // the JSON number is held as a double.
        QCOMPARE(f.dataId, Q_INT64_C(4412158843659324));

        QVERIFY(readJanusFrame(kFrame2, &f));
        QCOMPARE(f.errorCode, 403);
        QCOMPARE(f.errorText, QString("Unauthorized"));

        // A plugin's refusal comes inside its data.
        const QByteArray frame1 = kFrame3;
        QVERIFY(readJanusFrame(frame1, &f));
        QCOMPARE(f.sender, Q_INT64_C(7));
        QCOMPARE(f.plugin, QString("janus.plugin.videoroom"));
        // Lands in the same field as the refusal by Janus itself above, so a caller has one place
        // to look for an error.
        QCOMPARE(f.errorCode, 426);

        QVERIFY(readJanusFrame(kFrame4, &f));
        QCOMPARE(f.jsepType, QString("offer"));
        QCOMPARE(f.jsepSdp, QString("v=0\r\n"));

        QVERIFY(readJanusFrame(kFrame5, &f));
        QCOMPARE(f.candidateLine, 0);
        QVERIFY(f.candidate.startsWith("candidate:1"));
        QVERIFY(readJanusFrame(kFrame6, &f));
        QVERIFY(f.candidatesDone);
        // 0 is a real line, as in the frame before, so "no line" has to be -1. The 0 of that frame
        // must not remain.
        QCOMPARE(f.candidateLine, -1);
    }

    // The video room's news: publishers and their streams (a disabled one, one without
    // a mid left out, a publisher without an id left out), a subscription's streams,
    // a feed that stopped or left.
    void videoRoomNews()
    {
        JanusFrame f;
        QVERIFY(readJanusFrame(kFrame23, &f));
        QCOMPARE(f.publishers.size(), 1);
        const VideoRoomPublisher& p = f.publishers[0];
        QCOMPARE(p.feed, Q_INT64_C(77));
        QCOMPARE(p.display, QString("Bo"));
        QCOMPARE(p.streams.size(), 3);
        QCOMPARE(p.streams[0].type, QString("audio"));
        QCOMPARE(p.streams[0].description, QString("microphone"));
        QVERIFY(!p.streams[0].disabled);
        QCOMPARE(p.streams[1].mid, QString("video0"));
        // A disabled stream stays in the list with its mark, unlike one without a mid, which is
        // dropped.
        QVERIFY(p.streams[1].disabled);
        QCOMPARE(p.streams[2].description, QString("camera-low:Cam"));
        // The streams a publisher offers are kept under that publisher; the frame's own list is
        // for those of a subscription.
        QVERIFY(f.streams.isEmpty());

        QVERIFY(readJanusFrame(kFrame24, &f));
        QCOMPARE(f.pluginEvent, QString("updated"));
        QCOMPARE(f.jsepType, QString("offer"));
        QCOMPARE(f.streams.size(), 2);
        QCOMPARE(f.streams[0].feed, Q_INT64_C(77));
        QCOMPARE(f.streams[0].feedMid, QString("video0"));
        QVERIFY(f.streams[0].active);
        QVERIFY(!f.streams[1].active);
        // An inactive stream has no feed behind it, and 0 stands for that. It still takes its
        // place in the list.
        QCOMPARE(f.streams[1].feed, Q_INT64_C(0));
        // The publisher of the frame before must be gone, or old news would be handled twice.
        QVERIFY(f.publishers.isEmpty());

        QVERIFY(readJanusFrame(kFrame25, &f));
        QCOMPARE(f.unpublished, Q_INT64_C(77));
        // Stopping to publish and leaving are told apart by which of the two fields is not 0.
        QCOMPARE(f.leaving, Q_INT64_C(0));
        QVERIFY(readJanusFrame(kFrame26, &f));
        QCOMPARE(f.leaving, Q_INT64_C(78));
        QCOMPARE(f.unpublished, Q_INT64_C(0));  // "ok" answers the own unpublish
    }

    // The rows go through all three readers, so a row has to be bad for each of them, not just for
    // Janus's.
    void framesThatAreNotRead_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("not json") << QByteArray("janus");
        QTest::newRow("array") << QByteArray("[1,2]");
        QTest::newRow("no kind") << QByteArray(kFrame7);
        QTest::newRow("kind not text") << QByteArray(kFrame8);
        QTest::newRow("truncated") << QByteArray(kFrame9);
        QTest::newRow("empty kind") << QByteArray("{\"janus\":\"\"}");
    }
    void framesThatAreNotRead()
    {
        QFETCH(QByteArray, bytes);
        JanusFrame j;
        // Planted to show that a failed read clears the frame too.
        j.kind = "stale";
        QVERIFY(!readJanusFrame(bytes, &j));
        QVERIFY(j.kind.isEmpty());  // nothing of an earlier frame is left
        ControlFrame c;
        QVERIFY(!readControlFrame(bytes, &c));
        TextRoomFrame t;
        QVERIFY(!readTextRoomFrame(bytes, &t));
    }

    // Beyond 2^53 a double no longer holds every whole number: 2^53 + 1 becomes 2^53, another id.
    // 1e300 and -1e19 do not even fit 64 bits, and converting them would be undefined, so the
    // range has to be checked first.
    void idsOutOfRangeOrFractionalAreNone_data()
    {
        QTest::addColumn<QByteArray>("id");
        QTest::newRow("fraction") << QByteArray("1.5");
        QTest::newRow("beyond 2^53") << QByteArray("1e300");
        QTest::newRow("text") << QByteArray("\"12\"");
        QTest::newRow("negative huge") << QByteArray("-1e19");
    }
    void idsOutOfRangeOrFractionalAreNone()
    {
        QFETCH(QByteArray, id);
        JanusFrame f;
        // The row is put in without quotes, so the row "text" brings its own. The frame itself is
        // good and is read; just its id counts as none.
        QVERIFY(readJanusFrame("{\"janus\":\"success\",\"data\":{\"id\":" + id + "}}", &f));
        QCOMPARE(f.dataId, Q_INT64_C(0));
    }

    void controlJoinReply()
    {
        ControlFrame f;
        const QByteArray frame2 = kFrame10;
        QVERIFY(readControlFrame(frame2, &f));
        // Two flags tell three cases apart: a granted request has both, a refusal has reply alone,
        // and an event has no reply.
        QVERIFY(f.reply && f.ok);
        QCOMPARE(f.tid, Q_INT64_C(3));
        QCOMPARE(f.janus, QString("ws://127.0.1.1:8188"));
        QCOMPARE(f.janusToken, QString("JT"));
        QCOMPARE(f.videoroom, Q_INT64_C(11));
        QCOMPARE(f.textroom, Q_INT64_C(12));
        QCOMPARE(f.feed, Q_INT64_C(77));
        QCOMPARE(f.session, QString("s9"));
        QCOMPARE(f.host, QString("u2"));
        // In join order; entries without an id are left out.
        QCOMPARE(f.users.size(), 2);
        QCOMPARE(f.users[0].uid, QString("u1"));
        QCOMPARE(f.users[1].uid, QString("u2"));
        // The host is named twice, by the room's host field and by the mark on the user, and both
        // have to agree on u2.
        QVERIFY(f.users[1].host);
        QCOMPARE(f.users[1].data, QString("d"));
        QCOMPARE(f.appData.size(), 1);
        QCOMPARE(f.appData[0].first, QString("meeting_lock"));
    }

    // The boards of a join reply with their marks; those without an id are left out,
    // numbers out of range read as 0.
    void controlBoards()
    {
        ControlFrame f;
        QVERIFY(readControlFrame(kFrame19, &f));
        QCOMPARE(f.boards.size(), 2);
        const RoomBoard& b = f.boards[0];
        QCOMPARE(b.owner, QString("u1"));
        QCOMPARE(b.name, QString::fromUtf8("白板"));
        QCOMPARE(b.width, 400);
        // Above the largest signed 32-bit number, 2147483647, so reading it as an int would lose
        // the opaque white.
        QCOMPARE(b.color, std::uint32_t(0xffffffffu));
        QVERIFY(b.shared);
        QCOMPARE(b.marks.size(), 1);
        QCOMPARE(b.marks[0].author, QString("u2"));
        QCOMPARE(b.marks[0].text, QByteArray("stroke ff0000ff 5 1,1"));
        QCOMPARE(f.boards[1].color, std::uint32_t(0));
        QCOMPARE(f.boards[1].width, 0);
        QVERIFY(readControlFrame(kFrame20, &f));
        QCOMPARE(f.board, QString("w1"));
        QCOMPARE(f.markId, QString("m1"));
        // Negative coordinates are kept: a point may lie outside the board.
        QCOMPARE(f.points, (QVector<int>{150, 50, 250, -4}));
        QVERIFY(readControlFrame(kFrame21, &f));
        QVERIFY(f.points.isEmpty());  // not all whole numbers: none
    }

    void controlRefusalsAndEvents()
    {
        ControlFrame f;
        QVERIFY(readControlFrame(kFrame11, &f));
        QVERIFY(f.reply && !f.ok);
        QCOMPARE(f.code, 445);
        QVERIFY(readControlFrame(kFrame12, &f));
        QCOMPARE(f.code, 1);  // a refusal without a code is still one
        QVERIFY(readControlFrame(kFrame13, &f));
        // The object last held a refusal; an event must not look like another answer.
        QVERIFY(!f.reply);
        QCOMPARE(f.event, QString("leave"));
        QCOMPARE(f.reason, 808);
        QVERIFY(readControlFrame(kFrame14, &f));
        // The length is given because the first byte is zero: without it the expected array would
        // end there and be empty.
        QCOMPARE(f.bytes, QByteArray("\x00\x01\x02\xff", 4));
        QVERIFY(f.isPrivate);
        QVERIFY(readControlFrame(kFrame15, &f));
        // The frame still counts as read; it merely carries no bytes, and those of the frame
        // before are gone.
        QVERIFY(f.bytes.isEmpty());
        QVERIFY(!readControlFrame(kFrame16, &f));  // neither a reply nor an event
    }

    void textRoomMessages()
    {
        TextRoomFrame f;
        const QByteArray frame3 = kFrame17;
        QVERIFY(readTextRoomFrame(frame3, &f));
        QCOMPARE(f.kind, QString("message"));
        QCOMPARE(f.from, QString("u2"));
        QCOMPARE(f.text, QString::fromUtf8("你好"));
        QVERIFY(f.whisper);
        // The same moment as the first four rows of textRoomTimes_data, here taken out of a whole
        // message.
        QCOMPARE(f.time, std::uint32_t(1798330237));
        QVERIFY(readTextRoomFrame(kFrame18, &f));
        QCOMPARE(f.errorCode, 417);
        QCOMPARE(f.transaction, QString("x1"));
    }

    // The first four rows are one moment written in different ways: 08:10:37 less 8 hours and
    // 19:10:37 of the day before plus 5 hours both give 00:10:37 UTC. The remaining rows give 0,
    // which stands for no time.
    void textRoomTimes_data()
    {
        QTest::addColumn<QString>("date");
        QTest::addColumn<uint>("seconds");
        QTest::newRow("utc offset") << "2026-12-27T00:10:37+0000" << 1798330237u;
        QTest::newRow("east of utc") << "2026-12-27T08:10:37+0800" << 1798330237u;
        QTest::newRow("colon in offset") << "2026-12-26T19:10:37-05:00" << 1798330237u;
        QTest::newRow("zulu") << "2026-12-27T00:10:37Z" << 1798330237u;
        // Without a zone the moment is not known; taking local time would make the result depend
        // on the machine.
        QTest::newRow("no zone") << "2026-12-27T00:10:37" << 0u;
        QTest::newRow("bad offset") << "2026-12-27T00:10:37+2500" << 0u;
        QTest::newRow("not a date") << "yesterday, at noon" << 0u;
        // It would be -315619200, which in an unsigned number wraps to a date far in the future.
        QTest::newRow("before the epoch") << "1960-01-01T00:00:00+0000" << 0u;
    }
    void textRoomTimes()
    {
        QFETCH(QString, date);
        QFETCH(uint, seconds);
        QCOMPARE(uint(textRoomTime(date)), seconds);
    }
};

ORV_TEST_GUILESS_MAIN(TestJanusReplies)
#include "tst_janusreplies.moc"
