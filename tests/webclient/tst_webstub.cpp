// The stand-in of the web service: its rules on accounts, sessions, rooms and
// streams, and the program as the README starts it.
#include "support/testsupport.h"
#include "webstubserver.h"
#include "webstubservice.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QtTest>

namespace {

// Checks the web service stub at two levels. Some slots hand request targets straight to a
// WebStubService in this process and read the JSON it returns, which lets them move its clock and
// inspect its record of requests. Others speak HTTP to the orvwebstub program, started once by
// programPort and stopped in cleanupTestCase, or to a WebStubServer running in this process. init
// loads the demo data again and empties the request record before each slot, but the running
// program keeps its state from slot to slot.
QString md5(const QString& text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex());
}

// Needed for values in a query: an '@' becomes %40, and an '&' or '=' inside a value would
// otherwise split it.
QByteArray enc(const QString& v)
{
    return QUrl::toPercentEncoding(v);
}

// Sends raw bytes to the server and gives the status of its answer (0 for none
// within the time limit).
int raw_status(quint16 port, const QByteArray& raw)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(5000))
        return 0;
    socket.write(raw);
    QByteArray answer;
    QElapsedTimer timer;
    timer.start();
    // Just the first line of the answer matters, so reading ends at the first line break. The loop
    // waits in steps of 200 ms, for about 10 seconds at most.
    while (!answer.contains("\r\n") && timer.elapsed() < 10000) {
        if (socket.waitForReadyRead(200))
            answer += socket.readAll();
        else if (socket.state() != QAbstractSocket::ConnectedState)
            break;
    }
    // "HTTP/1.1 404 Not Found" splits at the blanks into parts of which the second is the status,
    // 404. An answer that does not begin with "HTTP/1." counts as none and gives 0.
    const QList<QByteArray> line = answer.left(answer.indexOf("\r\n")).split(' ');
    return line.size() >= 2 && line.at(0).startsWith("HTTP/1.") ? line.at(1).toInt() : 0;
}

}  // namespace

// The service object and the program are separate: what a slot does to m_service is not seen by
// the program, which loads the demo data for itself.
class TestWebStub : public QObject {
    Q_OBJECT
private:
    WebStubService m_service;
    std::unique_ptr<QProcess> m_program;
    quint16 m_programPort = 0;

    // The stand-in program with the demo data, started once; its port, 0 when it failed.
    quint16 programPort()
    {
        // The pointer is set by the first attempt, even a failed one. After a failure the port
        // stays 0, so later slots fail at once and do not wait for another start.
        if (m_program)
            return m_programPort;
        m_program.reset(new QProcess);
        // Port 0 lets the system choose a free port, so the line the program prints is the way to
        // learn it.
        m_program->start(orvtest::app_binary("orvwebstub"), {"--port", "0"});
        if (!m_program->waitForReadyRead(10000))
            return 0;
        const QRegularExpressionMatch url =
            QRegularExpression("on http://127\\.0\\.0\\.1:(\\d+)").match(QString::fromUtf8(m_program->readLine()));
        m_programPort = url.hasMatch() ? quint16(url.captured(1).toUInt()) : 0;
        return m_programPort;
    }

    // Takes path and query as they stand in a request line and calls the service directly, without
    // a server or a connection.
    QJsonObject get(const QByteArray& target)
    {
        return QJsonDocument::fromJson(m_service.handle(target).body).object();
    }
    // Sends the MD5 digest in hex, as the service expects, not the password itself. The session_id
    // and room_token in the result open the calls that need a session or an access token.
    QJsonObject signIn(const QString& email = "demo@orvmeeting.local", const QString& password = "orvdemo123")
    {
        return get("/orv2api/v1/auth/login?email=" + enc(email) + "&password=" + enc(md5(password)));
    }

private slots:
    // QtTest calls this before each slot and before each data row, so tests that count requests
    // start from zero.
    void init()
    {
        QString error;
        QVERIFY2(m_service.loadFile(QStringLiteral(ORV_SOURCE_DIR "/tools/webstub/demo-data.json"), &error),
                 qPrintable(error));
        m_service.clearRequests();
    }

    void signInChecksTheDigest_data()
    {
        QTest::addColumn<QString>("email");
        QTest::addColumn<QByteArray>("password");
        QTest::addColumn<int>("ret");
        // The digest must belong to the account named. The other account's digest is a valid one,
        // yet it is refused here with the same 10001 as an unknown account.
        QTest::newRow("digest of the demo password") << "demo@orvmeeting.local" << md5("orvdemo123").toLatin1() << 0;
        QTest::newRow("clear password") << "demo@orvmeeting.local" << QByteArray("orvdemo123") << 10001;
        QTest::newRow("other account's digest") << "demo@orvmeeting.local" << md5("orvdemo456").toLatin1() << 10001;
        QTest::newRow("unknown account") << "x@y" << md5("orvdemo123").toLatin1() << 10001;
        QTest::newRow("empty digest") << "demo@orvmeeting.local" << QByteArray() << 10001;
    }
    void signInChecksTheDigest()
    {
        QFETCH(QString, email);
        QFETCH(QByteArray, password);
        QFETCH(int, ret);
        const QJsonObject r = get("/orv2api/v1/auth/login?email=" + enc(email) + "&password=" + password);
        QCOMPARE(r.value("ret").toInt(), ret);
        // A session id is present exactly when the sign-in succeeds.
        QCOMPARE(r.contains("session_id"), ret == 0);
        if (ret == 0) {
            QCOMPARE(r.value("user_id").toInt(), 10001);
            // Qt reports a JSON number as a double. The type matters because parse_login_respond
            // refuses these ids when they come as text.
            QVERIFY(r.value("user_id").isDouble() && r.value("site_id").isDouble());
        }
    }

    void sessionsExpireAndRefresh()
    {
        const QJsonObject login = signIn();
        const QByteArray sid = enc(login.value("session_id").toString());
        const QByteArray token = enc(login.value("room_token").toString());
        const int ttl = m_service.sessionTtlSeconds();
        QCOMPARE(get("/orv2api/v1/auth/single_login?session_id=" + sid).value("ret").toInt(), 0);
        // A refresh needs the room token of the same sign-in, and a wrong one is answered like an
        // expired session.
        QCOMPARE(get("/orv2api/v1/auth/refresh?session_id=" + sid + "&room_token=wrong").value("ret").toInt(), 10004);

        // The clock moves in milliseconds, and the cast keeps the multiplication in 64 bits. The
        // refresh comes 10 seconds before the end of the lifetime, so after 20 more seconds the
        // session is 10 seconds past its first end but just 20 seconds into the new one.
        m_service.advanceClock(qint64(ttl - 10) * 1000);
        QCOMPARE(get("/orv2api/v1/auth/refresh?session_id=" + sid + "&room_token=" + token).value("ret").toInt(), 0);
        m_service.advanceClock(20 * 1000);  // past the first lifetime, within the refreshed one
        QCOMPARE(get("/orv2api/v1/auth/single_login?session_id=" + sid).value("ret").toInt(), 0);

        // One second more than a whole lifetime, so the session is over whichever of the calls
        // above last extended it.
        m_service.advanceClock(qint64(ttl + 1) * 1000);
        QCOMPARE(get("/orv2api/v1/auth/single_login?session_id=" + sid).value("ret").toInt(), 10004);
        // The right token does not revive an expired session, so the client has to sign in again.
        QCOMPARE(get("/orv2api/v1/auth/refresh?session_id=" + sid + "&room_token=" + token).value("ret").toInt(), 10004);
        QCOMPARE(get("/orv2api/v1/room/get_invited_list?user_id=10001&session_id=" + sid).value("ret").toInt(), 10004);
    }

    void roomsLockPasswordAndHost()
    {
        const QByteArray owner = enc(signIn().value("session_id").toString());
        const QByteArray other = enc(signIn("student@orvmeeting.local", "orvdemo456").value("session_id").toString());
        // The text ends with session_id= so that the session of either account can be appended.
        const QByteArray params = "/orv2api/v1/room/get_room_params?room_id=800001&check_have_host=false&session_id=";

        // A valid session is not enough to lock a room: the second account does not own 800001 and
        // gets 10006, while the owner's same request succeeds in the next check.
        QCOMPARE(get("/orv2api/v1/room/room_lock?room_id=800001&session_id=" + other + "&is_lock=true").value("ret").toInt(),
                 10006);
        QCOMPARE(get("/orv2api/v1/room/room_lock?room_id=800001&session_id=" + owner + "&is_lock=true").value("ret").toInt(), 0);
        // The lock is read back through the room parameters, which shows that the change was
        // stored and not merely acknowledged.
        QVERIFY(get(params + owner).value("data").toObject().value("is_lock").toBool());
        QCOMPARE(get("/orv2api/v1/room/room_lock?room_id=800001&session_id=" + owner + "&is_lock=false").value("ret").toInt(), 0);
        QVERIFY(!get(params + owner).value("data").toObject().value("is_lock").toBool());

        // The password: only its digest opens, only the owner reads it back.
        QCOMPARE(get("/orv2api/v1/room/room_pass_validate?room_id=800002&password=" + md5("2468").toLatin1()).value("msg").toString(),
                 QString("success"));
        // The password in clear is refused even though it is the right one.
        QCOMPARE(get("/orv2api/v1/room/room_pass_validate?room_id=800002&password=2468").value("ret").toInt(), 10005);
        // Without a session the reply says that a password exists but leaves its text empty. The
        // second account, which owns this room, gets the text in the request after it.
        const QJsonObject guest = get("/orv2api/v1/room/get_room_params?room_id=800002&check_have_host=true");
        QVERIFY(guest.value("data").toObject().value("is_have_password").toBool());
        QCOMPARE(guest.value("data").toObject().value("room_password").toString(), QString());
        QCOMPARE(get("/orv2api/v1/room/get_room_params?room_id=800002&check_have_host=false&session_id=" + other)
                     .value("data").toObject().value("room_password").toString(),
                 QString("2468"));

        // The two requests for room 800003 differ just in check_have_host: with true the answer is
        // 10501, with false the parameters are given.
        QCOMPARE(get("/orv2api/v1/room/get_room_params?room_id=800003&check_have_host=true").value("ret").toInt(), 10501);
        QCOMPARE(get("/orv2api/v1/room/get_room_params?room_id=800003&check_have_host=false").value("ret").toInt(), 0);
        // An unknown room has a code of its own for each call: 10502 for the parameters and 10103
        // for the room token.
        QCOMPARE(get("/orv2api/v1/room/get_room_params?room_id=9&check_have_host=false").value("ret").toInt(), 10502);
        QCOMPARE(get("/orv2api/v1/auth/get_room_token?room_id=9&name=x").value("ret").toInt(), 10103);
        const QJsonObject token = get("/orv2api/v1/auth/get_room_token?room_id=800002&name=" + enc("访客"));
        QCOMPARE(token.value("name").toString(), QString::fromUtf8("访客"));
        // The ids are text here but numbers in the login reply, matching what parse_room_token and
        // parse_login_respond accept.
        QVERIFY(token.value("site_id").isString() && token.value("user_id").isString());
    }

    void datedClasses_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QDateTime>("start");
        QTest::addColumn<qint64>("lengthSecs");
        // A fixed day is handed to dated_class, so the rows do not depend on the date of the run.
        const QDate day(2030, 3, 10);
        // 50 minutes are 3000 seconds.
        QTest::newRow("today") << QByteArray(R"({"day_offset":0,"start_clock":"19:05","minutes":50})")
                               << QDateTime(day, QTime(19, 5), Qt::LocalTime) << qint64(3000);
        QTest::newRow("in two days") << QByteArray(R"({"day_offset":2,"start_clock":"08:00","minutes":30})")
                                     << QDateTime(day.addDays(2), QTime(8, 0), Qt::LocalTime) << qint64(1800);
        // Without a clock the class starts at midnight, and without minutes it lasts an hour, 3600
        // seconds.
        QTest::newRow("no clock, no length") << QByteArray(R"({"day_offset":1})")
                                             << QDateTime(day.addDays(1), QTime(0, 0), Qt::LocalTime) << qint64(3600);
        // An entry that already has its times keeps them: 100 to 200, a length of 100 seconds.
        QTest::newRow("fixed times stay") << QByteArray(R"({"start_time":"100","end_time":"200"})")
                                          << QDateTime::fromSecsSinceEpoch(100, Qt::LocalTime) << qint64(100);
    }
    void datedClasses()
    {
        QFETCH(QByteArray, json);
        QFETCH(QDateTime, start);
        QFETCH(qint64, lengthSecs);
        const QJsonObject meeting = dated_class(QJsonDocument::fromJson(json).object(), QDate(2030, 3, 10));
        // The times are seconds since the epoch written as text, the form that the client's parser
        // of the invitation list requires.
        QCOMPARE(meeting.value("start_time").toString(), QString::number(start.toSecsSinceEpoch()));
        QCOMPARE(meeting.value("end_time").toString(), QString::number(start.toSecsSinceEpoch() + lengthSecs));
        QVERIFY(!meeting.contains("day_offset"));
    }

    void classesDevicesAndStreams()
    {
        const QJsonObject login = signIn();
        const QByteArray sid = enc(login.value("session_id").toString());
        const QByteArray token = enc(login.value("room_token").toString());
        // A session can ask for its own user's list but not for that of user 10002.
        QCOMPARE(get("/orv2api/v1/room/get_invited_list?user_id=10002&session_id=" + sid).value("ret").toInt(), 10006);
        const QJsonArray classes =
            get("/orv2api/v1/room/get_invited_list?user_id=10001&session_id=" + sid).value("data").toObject().value("room_list").toArray();
        QCOMPARE(classes.size(), 4);
        QVERIFY(classes.at(0).toObject().value("start_time").isString());
        // The data file's own keys, such as invited here and the relative times below, must not
        // reach the client.
        QVERIFY(!classes.at(0).toObject().contains("invited"));
        // The demo's classes lie today and in the coming days, own ones and others'.
        QSet<QString> days, owners;
        for (const QJsonValue& value : classes) {
            const QJsonObject meeting = value.toObject();
            QVERIFY(!meeting.contains("day_offset") && !meeting.contains("start_clock") && !meeting.contains("minutes"));
            const QDateTime start =
                QDateTime::fromSecsSinceEpoch(meeting.value("start_time").toString().toLongLong(), Qt::LocalTime);
            QVERIFY(meeting.value("end_time").toString().toLongLong() > start.toSecsSinceEpoch());
            // The demo's day offsets have to stay within today and the next two days. Together the
            // classes must also include today, cover at least two days and have two different
            // owners.
            QVERIFY(start.date() >= QDate::currentDate() && start.date() <= QDate::currentDate().addDays(2));
            days << start.date().toString(Qt::ISODate);
            owners << meeting.value("owner_id").toString();
        }
        QVERIFY(days.contains(QDate::currentDate().toString(Qt::ISODate)) && days.size() >= 2);
        QCOMPARE(owners, (QSet<QString>{"10001", "10002"}));

        // A device of several protocols answers the search of each of them.
        const auto ids = [this](const QByteArray& query) {
            QList<int> found;
            const QJsonArray data =
                get("/orv2api/v1/device/search_outgoing_devices?" + query).value("data").toArray();
            for (const QJsonValue& device : data) {
                found << device.toObject().value("id").toInt();
                // A device that exposes the key "busy" adds -1 to the list, so the comparisons
                // below check the ids and the absence of that key at once.
                if (device.toObject().contains("busy"))
                    found << -1;
            }
            return found;
        };
        // Device 5005 is found under protocol 1 and again under 2, as one of several protocols.
        // Another site has no device to offer.
        QCOMPARE(ids("site_id=1&proto_type=1"), (QList<int>{5001, 5004, 5005}));
        QCOMPARE(ids("site_id=1&proto_type=2"), (QList<int>{5002, 5005, 5007}));
        QCOMPARE(ids("site_id=1&proto_type=4"), (QList<int>{5003, 5006, 5008}));
        QCOMPARE(ids("site_id=2&proto_type=4"), QList<int>());
        // Device and token decide the answer: 5007 is in the search result but cannot be invited,
        // 9999 is unknown, 5001 succeeds, and the same device with a wrong token gives 10004.
        QCOMPARE(get("/orv2api/v1/device/invite_outgoing_device?site_id=1&device_id=5007&room_id=800001&access_token=" + token)
                     .value("ret").toInt(), 10010);
        QCOMPARE(get("/orv2api/v1/device/invite_outgoing_device?site_id=1&device_id=9999&room_id=800001&access_token=" + token)
                     .value("ret").toInt(), 10007);
        QCOMPARE(get("/orv2api/v1/device/invite_outgoing_device?site_id=1&device_id=5001&room_id=800001&access_token=" + token)
                     .value("ret").toInt(), 0);
        QCOMPARE(get("/orv2api/v1/device/invite_outgoing_device?site_id=1&device_id=5001&room_id=800001&access_token=x")
                     .value("ret").toInt(), 10004);

        QCOMPARE(get("/orv2api/v1/live/createUserLive?accessToken=x&room_id=800001&creator_id=1&liver_name=a").value("ret").toInt(),
                 10004);
        const QJsonObject live =
            get("/orv2api/v1/live/createUserLive?accessToken=" + token + "&room_id=800001&creator_id=10001&liver_name=a");
        // The stream's id comes from the reply, since destroyLive needs it.
        const QByteArray id = live.value("data").toObject().value("id").toString().toLatin1();
        // The stream is listed once, destroyed, refused with 10008 at the second attempt because
        // it is gone, and no longer listed.
        QCOMPARE(get("/orv2api/v1/live/getLiveByRoomId?room_id=800001").value("data").toArray().size(), 1);
        QCOMPARE(get("/orv2api/v1/live/destroyLive?room_id=800001&liver_id=" + id).value("ret").toInt(), 0);
        QCOMPARE(get("/orv2api/v1/live/destroyLive?room_id=800001&liver_id=" + id).value("ret").toInt(), 10008);
        QCOMPARE(get("/orv2api/v1/live/getLiveByRoomId?room_id=800001").value("data").toArray().size(), 0);
        // A path the service does not know is an HTTP error, not a ret code in a JSON body.
        QCOMPARE(m_service.handle("/orv2api/v1/nothing").status, 404);
    }

    void recordsWhatItReceived()
    {
        m_service.handle("/orv2api/v1/device/get_enum_bit_data");
        m_service.handle("/orv2api/v1/auth/login?email=a%26b%3Dc&password=&email=second");
        const auto requests = m_service.requests();
        QCOMPARE(requests.size(), 2);
        // A target without a question mark has no query, which the record keeps apart from a query
        // with empty values.
        QVERIFY(!requests.at(0).hasQuery);
        QCOMPARE(requests.at(1).rawQuery, QByteArray("email=a%26b%3Dc&password=&email=second"));
        // The query is split before it is decoded, so a%26b%3Dc stays one value, "a&b=c". The
        // empty password and the repeated email are kept, in the order received.
        const QVector<QPair<QString, QString>> items{{"email", "a&b=c"}, {"password", ""}, {"email", "second"}};
        QCOMPARE(requests.at(1).items, items);
    }

    void requestRecordKeepsTheNewest()
    {
        // 2000 requests of about 15 KB come to some 30 MB, which shows why the record must be
        // bounded.
        const QByteArray padding(15 * 1024, 'x');
        for (int i = 0; i < 2000; ++i)
            m_service.handle("/orv2api/v1/system/get_version?n=" + QByteArray::number(i) + "&pad=" + padding);
        const auto requests = m_service.requests();
        QCOMPARE(requests.size(), WebStubService::kRequestRecordSize);
        QCOMPARE(requests.last().items.value(0).second, QString("1999"));
        // The requests are numbered from 0 to 1999, so with a record of N entries the oldest one
        // kept is number 2000 - N.
        QCOMPARE(requests.first().items.value(0).second, QString::number(2000 - WebStubService::kRequestRecordSize));
    }

    void serverRefusesOversizedAndForeignRequests_data()
    {
        QTest::addColumn<QByteArray>("raw");
        QTest::addColumn<int>("status");
        // The blank line that ends the head is left off so that rows can add more fields.
        const QByteArray get = "GET /orv2api/v1/system/get_version HTTP/1.1\r\nHost: x\r\n";
        QTest::newRow("plain request") << get + "\r\n" << 200;
        QTest::newRow("unknown path") << QByteArray("GET /nowhere HTTP/1.1\r\nHost: x\r\n\r\n") << 404;
        // One huge field gives 400, while about as many bytes spread over 60 fields give 431 in
        // the row further down: the two cases end in different refusals.
        QTest::newRow("60 KB header field in one read") << get + "X-Big: " + QByteArray(60000, 'a') + "\r\n\r\n" << 400;
        QByteArray many = get;
        for (int i = 0; i < 60; ++i)
            many += "X-Field-" + QByteArray::number(i) + ": " + QByteArray(1000, 'b') + "\r\n";
        QTest::newRow("60 KB head in many fields") << many + "\r\n" << 431;
        QTest::newRow("other method") << QByteArray("POST /orv2api/v1/auth/login HTTP/1.1\r\nHost: x\r\nContent-Length: 2\r\n\r\n{}")
                                      << 405;
        // A small POST is refused for its method with 405, but a body of 200000 bytes gives 413,
        // so the size decides first.
        QTest::newRow("body over the limit")
            << "POST /orv2api/v1/auth/login HTTP/1.1\r\nHost: x\r\nContent-Length: 200000\r\n\r\n" + QByteArray(200000, 'c')
            << 413;
        QTest::newRow("not HTTP") << QByteArray("HELLO\r\n\r\n") << 400;
    }
    void serverRefusesOversizedAndForeignRequests()
    {
        QFETCH(QByteArray, raw);
        QFETCH(int, status);
        // The rows share one running program, so a refused request must leave it able to answer
        // the next.
        const quint16 port = programPort();
        QVERIFY(port != 0);
        QCOMPARE(raw_status(port, raw), status);
    }

    void serverLetsIdleConnectionsGo()
    {
        const quint16 port = programPort();
        QVERIFY(port != 0);
        // Connections that never send a request: the server closes them after a
        // short while, and answers others in the meantime.
        std::vector<std::unique_ptr<QTcpSocket>> idle;
        for (int i = 0; i < 100; ++i) {
            idle.emplace_back(new QTcpSocket);
            idle.back()->connectToHost(QHostAddress::LocalHost, port);
            QVERIFY(idle.back()->waitForConnected(5000));
        }
        // Asked while the 100 silent connections are still held, so they must not use up what the
        // server needs to answer.
        QCOMPARE(raw_status(port, "GET /orv2api/v1/system/get_version HTTP/1.1\r\nHost: x\r\n\r\n"), 200);
        // The macro keeps the event loop running while it waits, which lets the sockets notice
        // that the server has closed them.
        QTRY_VERIFY_WITH_TIMEOUT(std::all_of(idle.begin(), idle.end(),
                                             [](const std::unique_ptr<QTcpSocket>& s) {
                                                 return s->state() == QAbstractSocket::UnconnectedState;
                                             }),
                                 20000);
    }

    void serverAnswersBesideSlowRequestHeads()
    {
        const quint16 port = programPort();
        QVERIFY(port != 0);
        // Clients that send their request head a byte at a time, never finishing it.
        const int kSlow = 200;
        std::vector<std::unique_ptr<QTcpSocket>> slow;
        for (int i = 0; i < kSlow; ++i) {
            slow.emplace_back(new QTcpSocket);
            slow.back()->connectToHost(QHostAddress::LocalHost, port);
            QVERIFY(slow.back()->waitForConnected(5000));
            // The request line is complete, but the bytes sent later form neither a finished field
            // nor a blank line, so the head never ends.
            slow.back()->write("GET /orv2api/v1/system/get_version HTTP/1.1\r\n");
        }
        QElapsedTimer since;
        since.start();
        QTimer trickle;
        trickle.setInterval(200);
        // The timer is declared after the sockets and is therefore destroyed before them, so its
        // handler cannot run on a list that is gone.
        connect(&trickle, &QTimer::timeout, [&slow] {
            for (const auto& s : slow)
                if (s->state() == QAbstractSocket::ConnectedState)
                    s->write("X");
        });
        trickle.start();
        QTest::qWait(500);  // every slow head is being read

        QTcpSocket normal;
        QElapsedTimer answered;
        answered.start();
        normal.connectToHost(QHostAddress::LocalHost, port);
        // The request is queued while the connection is still being made. raw_status would not do
        // here: it blocks this thread, and the timer that feeds the slow clients would stop.
        normal.write("GET /orv2api/v1/system/get_version HTTP/1.1\r\nHost: x\r\n\r\n");
        QByteArray answer;
        connect(&normal, &QTcpSocket::readyRead, [&] { answer += normal.readAll(); });
        // The wait is far longer than the second allowed below, so a late answer is reported with
        // its measured time and not just as a timeout.
        QTRY_VERIFY_WITH_TIMEOUT(answer.contains("\r\n"), 15000);
        QVERIFY2(answered.elapsed() < 1000, qPrintable(QString("answered after %1 ms").arg(answered.elapsed())));
        QVERIFY(answer.startsWith("HTTP/1.1 200"));

        // A head that does not come complete within its time is given up.
        QTRY_VERIFY_WITH_TIMEOUT(std::all_of(slow.begin(), slow.end(),
                                             [](const std::unique_ptr<QTcpSocket>& s) {
                                                 return s->state() == QAbstractSocket::UnconnectedState;
                                             }),
                                 10000);
        // Bytes keep arriving every 200 ms, so a limit on silence alone would not end these
        // connections. The time has to count for the whole head.
        QVERIFY2(since.elapsed() < 4000, qPrintable(QString("slow heads closed after %1 ms").arg(since.elapsed())));
    }

    void serverInProcessAnswersFromItsOwnThreads()
    {
        // Tests run the server beside the client in one process; the caller's thread
        // may block meanwhile.
        WebStubServer server(&m_service);
        QString error;
        QVERIFY2(server.start(QHostAddress::LocalHost, 0, &error), qPrintable(error));
        QVERIFY(server.isListening());
        // The server was started on port 0, so the port is taken from its address.
        QCOMPARE(raw_status(quint16(QUrl(server.baseUrl()).port()),
                            "GET /orv2api/v1/system/get_version HTTP/1.1\r\nHost: x\r\n\r\n"),
                 200);
        // Exactly one entry shows that the server passes requests to this service object, whose
        // record init has emptied.
        QCOMPARE(m_service.requests().size(), 1);
    }

    void cleanupTestCase()
    {
        // Runs once after the last slot. The pointer is empty when no slot has asked for the
        // program.
        if (m_program) {
            m_program->kill();
            m_program->waitForFinished(5000);
        }
    }

    // The README's way: the program beside the client with its demo data.
    void programServesTheDemoData()
    {
        // A process of its own, because this slot reads the program's output from the first line
        // on and ends it, which would break the shared one.
        QProcess stub;
        stub.start(orvtest::app_binary("orvwebstub"), {"--port", "0"});
        QVERIFY(stub.waitForStarted());
        QVERIFY(stub.waitForReadyRead(10000));
        const QString banner = QString::fromUtf8(stub.readLine());
        const QRegularExpressionMatch url = QRegularExpression("on (http://127\\.0\\.0\\.1:\\d+)").match(banner);
        QVERIFY2(url.hasMatch(), qPrintable(banner));

        QNetworkAccessManager manager;
        QNetworkReply* reply = manager.get(QNetworkRequest(QUrl(
            url.captured(1) + "/orv2api/v1/auth/login?email=demo%40orvmeeting.local&password=" + md5("orvdemo123"))));
        QTRY_VERIFY_WITH_TIMEOUT(reply->isFinished(), 10000);
        QCOMPARE(reply->error(), QNetworkReply::NoError);
        QCOMPARE(QJsonDocument::fromJson(reply->readAll()).object().value("name").toString(), QString::fromUtf8("演示老师"));
        // The reply belongs to the caller, so it is deleted here once its body has been read.
        delete reply;
        // The request line names the parameters, never their values.
        QTRY_VERIFY_WITH_TIMEOUT(stub.canReadLine(), 5000);
        const QString line = QString::fromUtf8(stub.readLine());
        // The log line must show the path, the parameter names and the status, and it must not
        // contain the digest that was sent.
        QVERIFY2(line.contains("auth/login ?email,password -> 200") && !line.contains(md5("orvdemo123")), qPrintable(line));
        stub.terminate();
        QVERIFY(stub.waitForFinished(5000));

        QProcess wide;
        // Asked to listen on all network interfaces, the program must exit by itself with code 2
        // and not start serving.
        wide.start(orvtest::app_binary("orvwebstub"), {"--host", "0.0.0.0", "--port", "0"});
        QVERIFY(wide.waitForFinished(10000));
        QCOMPARE(wide.exitCode(), 2);
    }
};

ORV_TEST_GUILESS_MAIN(TestWebStub)
#include "tst_webstub.moc"
