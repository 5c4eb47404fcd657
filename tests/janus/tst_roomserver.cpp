// The room server against a real media server, spoken to by raw WebSocket clients
// (not the program): admission, the host rules, removing, ending, duplicates and
// coming back after a drop. Runs inside netns-run.sh.
#include "janusstack.h"
#include "roomtoken.h"
#include "support/testsupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkRequest>
#include <QWebSocket>
#include <QtTest>

namespace {

// Tests join this room unless told otherwise. The admission test uses 800002 as the room a guest
// token does not cover.
const QString kRoom = QStringLiteral("800001");

// Text that is not a JSON object gives an empty object, not an error, so such a frame carries no
// "ev" and would be filed among the replies.
QJsonObject parse(const QString& text)
{
    return QJsonDocument::fromJson(text.toUtf8()).object();
}

// Keeps the order of the array, so comparing the result with a list checks the order of the
// participants as well as who is there.
QStringList uids_of(const QJsonArray& users)
{
    QStringList out;
    for (const QJsonValue& u : users)
        out << u.toObject().value("uid").toString();
    return out;
}

}  // namespace

// One raw connection to a WebSocket server: requests answered by tid, events kept
// in the order they came.
class RawClient : public QObject {
    Q_OBJECT
public:
    // Only starts the connection. Frames and state changes arrive while an event loop runs, so
    // callers go through waitOpen() or another wait before they rely on it. The sub-protocol
    // differs by server: the default is the room server's, JanusProbe passes its own.
    explicit RawClient(const QString& url, const QByteArray& protocol = "orv-room-1")
    {
        // Connected before open(), so no early frame is lost. The one test for an event is the
        // "ev" key. Janus frames have none, so whatever the media server sends, asked for or not,
        // lands in replies.
        connect(&socket, &QWebSocket::textMessageReceived, this, [this](const QString& text) {
            const QJsonObject frame = parse(text);
            if (frame.contains("ev"))
                events.append(frame);
            else
                replies.append(frame);
        });
        // The flag is never set back. The reply waits watch it so that they end early when the
        // server hangs up.
        connect(&socket, &QWebSocket::disconnected, this, [this] { closed = true; });
        QNetworkRequest request{QUrl(url)};
        request.setRawHeader("Sec-WebSocket-Protocol", protocol);
        socket.open(request);
    }

    // False after ten seconds without a connection. The wait runs the event loop, which is what
    // lets the handshake go on.
    bool waitOpen() { return QTest::qWaitFor([this] { return socket.state() == QAbstractSocket::ConnectedState; }, 10000); }

    // Sends one frame and waits for the reply that carries its tid.
    QJsonObject request(QJsonObject frame)
    {
        // Numbers rise from 1 within one client. Frames that tests number by hand use values that
        // request() has not reached at that moment, or 0, so a reply cannot be taken for
        // another's.
        const int tid = m_tid++;
        // The frame is a copy, so the caller's object stays without a tid and can be used again.
        frame.insert("tid", tid);
        return requestRaw(QJsonDocument(frame).toJson(QJsonDocument::Compact), tid);
    }
    // For frames that are already serialised, tid included. The tid argument must be the one
    // written in text; it is not read from there.
    QJsonObject requestRaw(const QByteArray& text, int tid)
    {
        socket.sendTextMessage(QString::fromUtf8(text));
        QJsonObject found;
        (void)QTest::qWaitFor(
            [&] {
                // A reply without a tid reads as -1 and so matches no request. A match is taken
                // out of the list, which leaves in replies just those nobody has waited for;
                // boardLimits counts on that.
                for (int i = 0; i < replies.size(); ++i)
                    if (replies.at(i).value("tid").toInt(-1) == tid) {
                        found = replies.takeAt(i);
                        return true;
                    }
                // Looked at after the list, so an answer that came just before the close is still
                // found. A closed connection ends the wait without a reply.
                return closed;
            },
            10000);
        // Empty when no reply came. That reads as ok false and code 0, so a check for code 0 alone
        // would also accept silence; the tests check "ok" beside it.
        return found;
    }
    // A frame answered without a tid (a malformed one): the next reply that has none.
    QJsonObject untaggedReply(const QByteArray& text)
    {
        socket.sendTextMessage(QString::fromUtf8(text));
        QJsonObject found;
        (void)QTest::qWaitFor(
            [&] {
                // Takes the oldest reply without a tid, whatever it answers. An earlier one left
                // unclaimed would be returned in place of the expected one.
                for (int i = 0; i < replies.size(); ++i)
                    if (!replies.at(i).contains("tid")) {
                        found = replies.takeAt(i);
                        return true;
                    }
                return closed;
            },
            10000);
        return found;
    }

    // The token travels as an ordinary JSON string. A refused hello still comes back as a reply
    // here, so callers have to look at "ok".
    QJsonObject hello(const QByteArray& token) { return request({{"req", "hello"}, {"token", QString::fromLatin1(token)}}); }
    QJsonObject join(const QString& uid, const QString& name, const QString& room = kRoom)
    {
        return request({{"req", "join"}, {"room", room}, {"uid", uid}, {"name", name}, {"flags", 0}});
    }

    // Waits for an event of the kind; takes it and what came before it.
    QJsonObject waitEvent(const QString& kind, QList<QJsonObject>* before = nullptr, int timeoutMs = 10000)
    {
        QJsonObject found;
        (void)QTest::qWaitFor(
            [&] {
                for (int i = 0; i < events.size(); ++i)
                    if (events.at(i).value("ev").toString() == kind) {
                        // Filled only when the event is found; after a timeout the caller's list
                        // is as it was. An empty list therefore proves nothing unless the returned
                        // event is checked too.
                        if (before)
                            *before = events.mid(0, i);
                        found = events.at(i);
                        // Later events stay for the next wait, so two events of one kind can be
                        // read by two calls in a row.
                        events = events.mid(i + 1);
                        return true;
                    }
                // Unlike the reply waits, this one does not stop on a closed connection. An event
                // that does not come costs the whole timeout.
                return false;
            },
            timeoutMs);
        return found;
    }

    QWebSocket socket;
    // Both lists run from oldest to newest. The tests read and clear them directly, for instance
    // to begin a check with nothing pending.
    QList<QJsonObject> replies, events;
    bool closed = false;

private:
    // Starts at 1, which keeps 0 free for the pings that idleConnectionsAreDropped sends past
    // request().
    int m_tid = 1;
};

// A client of the media server's own API.
class JanusProbe : public RawClient {
public:
    // Janus speaks its API over WebSocket under this sub-protocol name.
    explicit JanusProbe(const QString& url) : RawClient(url, "janus-protocol") {}
    QJsonObject call(QJsonObject frame)
    {
        // Janus has no tid; it echoes the "transaction" string instead. The texts p1, p2 and so on
        // are unique within one probe, which is enough since each probe has its own connection.
        const QString transaction = QStringLiteral("p%1").arg(m_next++);
        frame.insert("transaction", transaction);
        socket.sendTextMessage(QString::fromUtf8(QJsonDocument(frame).toJson(QJsonDocument::Compact)));
        QJsonObject found;
        (void)QTest::qWaitFor(
            [&] {
                // For an asynchronous plugin request, such as a videoroom join, Janus first sends
                // an "ack" and later the result, both with the same transaction. Taking the ack
                // would hide the result, so it is passed over and stays in replies.
                for (int i = 0; i < replies.size(); ++i)
                    if (replies.at(i).value("transaction").toString() == transaction &&
                        replies.at(i).value("janus").toString() != "ack") {
                        found = replies.takeAt(i);
                        return true;
                    }
                return closed;
            },
            10000);
        return found;
    }
    // The code of a session create with token: 0 when the media server made one.
    int createSession(const QString& token, qint64* session = nullptr)
    {
        // A null token leaves the field out altogether, which is a different request from one with
        // a token Janus does not know.
        QJsonObject frame{{"janus", "create"}};
        if (!token.isNull())
            frame.insert("token", token);
        const QJsonObject r = call(frame);
        // Qt hands JSON numbers out as doubles, and Janus keeps its ids small enough for a double
        // to hold exactly. After a refusal there is no "data", so the session becomes 0.
        if (session)
            *session = qint64(r.value("data").toObject().value("id").toDouble());
        // An error without a code, or no answer at all, gives -1, so neither can pass for success
        // or for an expected 403.
        return r.value("janus").toString() == "success" ? 0 : r.value("error").toObject().value("code").toInt(-1);
    }

private:
    int m_next = 1;
};

// Qt Test calls init() and cleanup() around each test function and each data row, so every row
// gets its own servers and an empty room. A test may rely on being the first in the room and on
// user lists holding just those it let in.
class TestRoomServer : public QObject {
    Q_OBJECT
private:
    // Made by startStack() and dropped in cleanup(). The clients are locals of the test functions,
    // so they are gone before the servers they talk to.
    std::unique_ptr<JanusStack> m_stack;

    // Connects, says hello and joins kRoom, in the order the server needs. Null means that one of
    // the steps failed, and the client is then destroyed, which also ends its connection.
    // tokenRoom changes only what the token covers, not the room joined.
    std::unique_ptr<RawClient> joined(const QString& uid, const QString& name, QJsonObject* reply = nullptr,
                                      const QString& tokenRoom = "*")
    {
        std::unique_ptr<RawClient> c(new RawClient(m_stack->roomServerUrl()));
        if (!c->waitOpen())
            return nullptr;
        if (!c->hello(m_stack->makeToken(uid, name, tokenRoom)).value("ok").toBool())
            return nullptr;
        // From here on the caller's reply is filled in, even when the join is refused. If
        // connecting or the hello failed, it keeps its old content.
        const QJsonObject r = c->join(uid, name);
        if (reply)
            *reply = r;
        // The move is needed: c inside a conditional expression is not moved by itself, and a
        // unique_ptr cannot be copied.
        return r.value("ok").toBool() ? std::move(c) : nullptr;
    }

    // Short grace and hello times; no web service (the tests sign their own tokens).
    static JanusStack::Options quickOptions()
    {
        // The grace time must outlast a quick reconnect, yet run out well within the ten seconds a
        // client waits for an event. 1500 ms does both.
        JanusStack::Options options;
        options.graceMs = 1500;
        options.helloMs = 1500;
        options.webStub = false;
        return options;
    }
    // A fresh stack; the reason when it does not start.
    QString startStack(const JanusStack::Options& options)
    {
        // Also replaces a stack that is running: reset() destroys the old one before start() is
        // called on the new. Tests that need other options use this after init() has already
        // started the usual stack.
        m_stack.reset(new JanusStack);
        QString error;
        return m_stack->start(options, &error) ? QString() : error;
    }

    // from's request is refused with code, and nothing of it reaches listener: the
    // next thing it hears is a harmless change from.
    static bool refusedUnheard(RawClient& from, const QJsonObject& request, int code, RawClient& listener)
    {
        // Silence cannot be waited for directly, so a marker is sent after the refused request.
        // Events reach the listener in order; if the first one is the marker, the request caused
        // none. The listener's list must be empty beforehand, or older events would count against
        // it.
        const QJsonObject refused = from.request(request);
        // Both are checked: the request has to be refused, and for the expected reason. The answer
        // is printed because the caller's QVERIFY would show only false.
        if (refused.value("ok").toBool() || refused.value("code").toInt() != code) {
            qWarning("answered %s", QJsonDocument(refused).toJson().constData());
            return false;
        }
        if (!from.request({{"req", "userdata"}, {"data", "hand"}}).value("ok").toBool())
            return false;
        QList<QJsonObject> before;
        // The wait stands left of the &&, so before is filled by the time it is looked at.
        return listener.waitEvent("user_data", &before).value("data").toString() == "hand" && before.isEmpty();
    }

    // u1 "Host", in the room and holding the role.
    std::unique_ptr<RawClient> hostJoined()
    {
        // The role is claimed by writing the participant's own uid under meeting_host. The claimer
        // hears that change itself, so the returned client may have an "appdata" event pending,
        // which callers that compare events must clear.
        auto host = joined("u1", "Host");
        if (!host || !host->request({{"req", "appdata"}, {"key", "meeting_host"}, {"value", "u1"}}).value("ok").toBool())
            return nullptr;
        return host;
    }

private slots:
    void initTestCase()
    {
        // A skip in initTestCase() skips the whole test class, so a machine that cannot run the
        // servers reports a skip and not a row of failures.
        const QString reason = JanusStack::unavailableReason();
        if (!reason.isEmpty())
            QSKIP(qPrintable(reason));
    }

    void init()
    {
        // With no stack running each later step would fail for the wrong reason, so the start
        // error is shown and the test ends here.
        const QString error = startStack(quickOptions());
        QVERIFY2(error.isEmpty(), qPrintable(error));
    }
    void cleanup()
    {
        // The logs belong to the stack, so they are printed before it is dropped, and only for a
        // failed test.
        if (QTest::currentTestFailed() && m_stack)
            qWarning("%s", qPrintable(m_stack->logs()));
        m_stack.reset();
    }

    void admission_data()
    {
        // A code of 0 stands for accepted. The rows separate two refusals: 401 when the token
        // itself is not accepted, which also holds for the join after it, and 403 when the token
        // is good but does not cover the room or uid asked for.
        QTest::addColumn<QString>("token");
        QTest::addColumn<QString>("joinUid");
        QTest::addColumn<int>("helloCode");
        QTest::addColumn<int>("joinCode");
        QTest::newRow("account token") << "account" << "u1" << 0 << 0;
        QTest::newRow("guest token for this room") << "guest" << "u1" << 0 << 0;
        // The hello passes because it names no room; the mismatch can show only at the join.
        QTest::newRow("guest token for another room") << "other-room" << "u1" << 0 << 403;
        QTest::newRow("another user's uid") << "account" << "u2" << 0 << 403;
        QTest::newRow("expired") << "expired" << "u1" << 401 << 401;
        QTest::newRow("signed with another key") << "forged" << "u1" << 401 << 401;
        QTest::newRow("no token") << "none" << "u1" << 401 << 401;
    }
    void admission()
    {
        QFETCH(QString, token);
        QFETCH(QString, joinUid);
        QFETCH(int, helloCode);
        QFETCH(int, joinCode);
        QByteArray t;
        // "none" matches no branch and leaves the token empty. The forged one is well formed, has
        // a key of the right length and runs for another 60 seconds, so its signature is the only
        // thing that can get it refused.
        if (token == "account")
            t = m_stack->makeToken("u1", "One", "*");
        else if (token == "guest")
            t = m_stack->makeToken("u1", "One", kRoom);
        else if (token == "other-room")
            t = m_stack->makeToken("u1", "One", "800002");
        else if (token == "expired")
            t = m_stack->makeToken("u1", "One", "*", -5);
        else if (token == "forged")
            t = orvroom::make_room_token(orvroom::RoomTokenClaims{"u1", "One", "*", QDateTime::currentSecsSinceEpoch() + 60},
                                         QByteArray(orvroom::kRoomKeyBytes, 'x'));

        RawClient c(m_stack->roomServerUrl());
        QVERIFY(c.waitOpen());
        const QJsonObject hello = c.hello(t);
        QCOMPARE(hello.value("ok").toBool(), helloCode == 0);
        QCOMPARE(hello.value("code").toInt(), helloCode);
        // Sent even after a refused hello, to show that the connection still answers and that the
        // refusal carries over to the join.
        const QJsonObject join = c.join(joinUid, "One");
        // A reply without a code reads as 0, so success passes here whether or not the server
        // sends the field.
        QCOMPARE(join.value("code").toInt(), joinCode);
        QCOMPARE(join.value("ok").toBool(), joinCode == 0);
        // Only an admitted participant learns where the room is on the media server.
        QCOMPARE(join.contains("janus_token"), joinCode == 0);
        QCOMPARE(join.contains("pin"), joinCode == 0);
        if (joinCode == 0) {
            // The room was empty before, so the list holds the newcomer alone: the reply counts
            // the one who has just joined.
            QCOMPARE(uids_of(join.value("users").toArray()), QStringList{"u1"});
            QCOMPARE(join.value("janus").toString(), m_stack->janusUrl());
        }
    }

    // The media server takes nobody in without the stored token the room server
    // handed out: no session, so no room to join, list or read.
    void mediaServerNeedsTheStoredToken()
    {
        // This participant stays in the room for the whole test, since its stored token is the one
        // the probe borrows below.
        QJsonObject reply;
        auto a = joined("u1", "One", &reply);
        QVERIFY(a);
        JanusProbe probe(m_stack->janusUrl());
        QVERIFY(probe.waitOpen());
        // No token, an unknown one and a valid room token are all refused with Janus's 403. The
        // third shows that the token for the room server does not open the media server.
        QCOMPARE(probe.createSession(QString()), 403);
        QCOMPARE(probe.createSession("0123456789abcdef0123456789abcdef"), 403);
        QCOMPARE(probe.createSession(QString::fromLatin1(m_stack->makeToken("u1", "One", "*"))), 403);

        qint64 session = 0;
        const QString jt = reply.value("janus_token").toString();
        QCOMPARE(probe.createSession(jt, &session), 0);
        // With token authentication on, Janus wants the token in each request, not just when the
        // session is made. The ids go back as doubles because that is how JSON numbers are held
        // here.
        const QJsonObject attached = probe.call({{"janus", "attach"}, {"session_id", double(session)},
                                                 {"plugin", "janus.plugin.videoroom"}, {"token", jt}});
        QCOMPARE(attached.value("janus").toString(), QString("success"));
        const double handle = attached.value("data").toObject().value("id").toDouble();
        // The room exists, and a join without its pin is refused.
        const QJsonObject exists = probe.call({{"janus", "message"}, {"session_id", double(session)}, {"handle_id", handle},
                                               {"token", jt},
                                               {"body", QJsonObject{{"request", "exists"}, {"room", reply.value("videoroom")}}}});
        QVERIFY2(exists.value("plugindata").toObject().value("data").toObject().value("exists").toBool(),
                 QJsonDocument(exists).toJson());
        // The id 77 is arbitrary. This join is asynchronous, so the refusal comes in the event
        // after the ack, which call() waits for.
        const QJsonObject noPin = probe.call({{"janus", "message"}, {"session_id", double(session)}, {"handle_id", handle},
                                              {"token", jt},
                                              {"body", QJsonObject{{"request", "join"}, {"ptype", "publisher"},
                                                                   {"room", reply.value("videoroom")}, {"id", 77}}}});
        // The exact plugin error is left open; a code other than 0 is enough to show that nobody
        // was let in.
        QVERIFY2(noPin.value("plugindata").toObject().value("data").toObject().value("error_code").toInt() != 0,
                 QJsonDocument(noPin).toJson());
    }

    void hostOnlyRequestsAreRefused_data()
    {
        // In most rows u2 asks for something only the host may do and gets 1005. The last two rows
        // are refused for other reasons: 1006 for a uid that is not in the room and 1001 for a
        // malformed request.
        QTest::addColumn<QJsonObject>("request");
        QTest::addColumn<int>("code");
        for (const char* key : {"meeting_host", "meeting_muteAudioAll", "meeting_forbiddenCameraAll", "meeting_lock",
                                "meeting_focusVideo", "meeting_lecturer", "meeting_serverRecord"})
            QTest::addRow("%s", key) << QJsonObject{{"req", "appdata"}, {"key", key}, {"value", "u2"}} << 1005;
        QTest::newRow("kick the host") << QJsonObject{{"req", "kick"}, {"uid", "u1"}, {"type", 0}} << 1005;
        QTest::newRow("end the meeting") << QJsonObject{{"req", "close"}} << 1005;
        QTest::newRow("rename the host") << QJsonObject{{"req", "rename"}, {"uid", "u1"}, {"name", "X"}} << 1005;
        QTest::newRow("open the host's microphone")
            << QJsonObject{{"req", "remote"}, {"what", "microphone"}, {"open", true}, {"uid", "u1"}} << 1005;
        // The command is encoded twice: the outer base64 is what the "b64" field needs, the inner
        // one is part of the message itself. The refusal shows that the server looks through both
        // layers, since ordinary data from u2 is let through.
        QTest::newRow("lower the hands") << QJsonObject{{"req", "data"}, {"b64", QString::fromLatin1(QByteArray(R"({"cmd":100})").toBase64().toBase64())}}
                                         << 1005;
        QTest::newRow("rename nobody") << QJsonObject{{"req", "rename"}, {"uid", "u9"}, {"name", "X"}} << 1006;
        QTest::newRow("empty key") << QJsonObject{{"req", "appdata"}, {"key", ""}, {"value", "x"}} << 1001;
    }
    void hostOnlyRequestsAreRefused()
    {
        QFETCH(QJsonObject, request);
        QFETCH(int, code);
        auto host = hostJoined();
        QVERIFY(host);
        auto other = joined("u2", "Other");
        QVERIFY(other);
        // The host must have heard of u2 before its events are cleared; otherwise the user_join
        // could arrive later and be taken for an effect of the refused request.
        QVERIFY(!host->waitEvent("user_join").isEmpty());
        host->events.clear();

        QVERIFY(refusedUnheard(*other, request, code, *host));
        // A refusal costs neither side its connection, not even when the request was to kick the
        // host or to end the meeting.
        QVERIFY(!host->closed && !other->closed);
        // And the room still stands as it was.
        auto late = joined("u3", "Late");
        QVERIFY(late);
        QJsonObject lateReply;
        auto again = joined("u4", "Later", &lateReply);
        QVERIFY(again);
        // Only the server's own view, as given to a newcomer, shows whether a refused request
        // changed the room without telling anyone.
        QCOMPARE(lateReply.value("host").toString(), QString("u1"));
        // Compared as a whole object, so a refused key that had been stored anyway would show up
        // as an extra entry.
        QCOMPARE(lateReply.value("appdata").toObject(), (QJsonObject{{"meeting_host", "u1"}}));
        // Users are listed in the order they joined. The host being there also shows that the kick
        // had no effect, and its name below that the rename had none.
        QCOMPARE(uids_of(lateReply.value("users").toArray()), (QStringList{"u1", "u2", "u3", "u4"}));
        QCOMPARE(lateReply.value("users").toArray().at(0).toObject().value("name").toString(), QString("Host"));
    }

    void hostRemovesAParticipant()
    {
        auto host = hostJoined();
        QVERIFY(host);
        QJsonObject reply;
        auto other = joined("u2", "Other", &reply);
        QVERIFY(other);
        const QString jt = reply.value("janus_token").toString();
        JanusProbe probe(m_stack->janusUrl());
        QVERIFY(probe.waitOpen());
        // Shows that the token works while u2 is in the room. Without this, the 403 at the end
        // could just mean that it had never been valid.
        QCOMPARE(probe.createSession(jt), 0);

        // The host may not kick itself (1001), and a uid that is not in the room gives 1006. Both
        // come before the real kick, so the one that follows also shows that the failed ones
        // changed nothing.
        QCOMPARE(host->request({{"req", "kick"}, {"uid", "u1"}, {"type", 0}}).value("code").toInt(), 1001);
        QCOMPARE(host->request({{"req", "kick"}, {"uid", "u9"}, {"type", 0}}).value("code").toInt(), 1006);
        QVERIFY(host->request({{"req", "kick"}, {"uid", "u2"}, {"type", 0}}).value("ok").toBool());
        // The removed client is told why before its connection is closed. The event carries reason
        // 808 and the uid of the one who removed it.
        const QJsonObject leave = other->waitEvent("leave");
        QCOMPARE(leave.value("reason").toInt(), 808);
        QCOMPARE(leave.value("from").toString(), QString("u1"));
        QTRY_VERIFY(other->closed);
        // Those who stay hear an ordinary user_leave for the removed participant.
        QCOMPARE(host->waitEvent("user_leave").value("uid").toString(), QString("u2"));
        // The removed participant's media-server token is taken back.
        QTRY_COMPARE(probe.createSession(jt), 403);
    }

    void hostEndsTheMeeting()
    {
        auto host = hostJoined();
        QVERIFY(host);
        QJsonObject reply;
        auto b = joined("u2", "B", &reply);
        auto c = joined("u3", "C");
        QVERIFY(b && c);
        QVERIFY(host->request({{"req", "close"}}).value("ok").toBool());
        // Every participant but the host gets the leave event, here with reason 810, and is then
        // disconnected.
        for (RawClient* other : {b.get(), c.get()}) {
            QCOMPARE(other->waitEvent("leave").value("reason").toInt(), 810);
            QTRY_VERIFY(other->closed);
        }
        // The host's connection is kept, which is what allows the next join to be tried on it. It
        // needs no new hello.
        QVERIFY(!host->closed);
        // The meeting stays ended: nobody comes in again, the host neither.
        QCOMPARE(host->join("u1", "Host").value("code").toInt(), 445);
        RawClient late(m_stack->roomServerUrl());
        QVERIFY(late.waitOpen());
        // The hello still succeeds, because the token is good. It is the room that refuses with
        // 445, and a newcomer is treated just like the former host.
        QVERIFY(late.hello(m_stack->makeToken("u4", "D", kRoom)).value("ok").toBool());
        QCOMPARE(late.join("u4", "D").value("code").toInt(), 445);
        JanusProbe probe(m_stack->janusUrl());
        QVERIFY(probe.waitOpen());
        // Tried repeatedly, because the token may still be accepted for a moment after the room
        // server has answered the host.
        QTRY_COMPARE(probe.createSession(reply.value("janus_token").toString()), 403);
    }

    void sameUserJoinsAgain()
    {
        auto first = joined("u1", "One");
        auto other = joined("u2", "Two");
        QVERIFY(first && other);
        QJsonObject reply;
        auto second = joined("u1", "One", &reply);
        QVERIFY(second);
        const QJsonObject leave = first->waitEvent("leave");
        // The older connection gives way, not the newer one. Reason 804, with the user's own uid
        // as the sender, tells it that the same user has joined elsewhere.
        QCOMPARE(leave.value("reason").toInt(), 804);
        QCOMPARE(leave.value("from").toString(), QString("u1"));
        QTRY_VERIFY(first->closed);
        // u1 was first and is now last: it was taken out and added as a new participant, not given
        // its old place. A resume keeps the place, as droppedParticipantComesBack shows.
        QCOMPARE(uids_of(reply.value("users").toArray()), (QStringList{"u2", "u1"}));
        // Read in the order of arrival. The leave has to come before the join, or the others would
        // drop the user who is present.
        QCOMPARE(other->waitEvent("user_leave").value("uid").toString(), QString("u1"));
        QCOMPARE(other->waitEvent("user_join").value("user").toObject().value("uid").toString(), QString("u1"));
        QVERIFY(!second->closed);
    }

    void droppedParticipantComesBack()
    {
        QJsonObject reply;
        auto a = joined("u1", "One", &reply);
        auto b = joined("u2", "Two");
        QVERIFY(a && b);
        // Set before the drop, so that the resume reply can be checked for the state of the others
        // as well as for their names.
        QVERIFY(b->request({{"req", "userdata"}, {"data", "hand"}}).value("ok").toBool());
        // abort() cuts the connection without a closing handshake, as a lost network would. The
        // server keeps the participant for the grace time and does not treat it as leaving.
        a->socket.abort();

        RawClient back(m_stack->roomServerUrl());
        QVERIFY(back.waitOpen());
        // A resume carries its own token, so no hello goes before it. A valid token is not enough:
        // the session from the join reply must match too. The refusal leaves the connection usable
        // for the second try below.
        const QJsonObject wrongSession = back.request({{"req", "resume"}, {"token", QString::fromLatin1(m_stack->makeToken("u1", "One", "*"))},
                                                       {"room", kRoom}, {"uid", "u1"}, {"session", "nope"}});
        QCOMPARE(wrongSession.value("code").toInt(), 1006);
        const QJsonObject resumed = back.request({{"req", "resume"}, {"token", QString::fromLatin1(m_stack->makeToken("u1", "One", "*"))},
                                                  {"room", kRoom}, {"uid", "u1"}, {"session", reply.value("session")}});
        QVERIFY2(resumed.value("ok").toBool(), QJsonDocument(resumed).toJson());
        // u1 is still first, so its place was kept.
        QCOMPARE(uids_of(resumed.value("users").toArray()), (QStringList{"u1", "u2"}));
        QCOMPARE(resumed.value("users").toArray().at(1).toObject().value("data").toString(), QString("hand"));
        // The same stored token comes back, so the client can go on with the media session it has.
        QCOMPARE(resumed.value("janus_token"), reply.value("janus_token"));
        // The others never heard of the drop: the first thing they hear is the comer-back.
        QVERIFY(back.request({{"req", "userdata"}, {"data", "back"}}).value("ok").toBool());
        QList<QJsonObject> before;
        // The same marker as in refusedUnheard(): a user_leave or user_join caused by the drop
        // would be found before it.
        QCOMPARE(b->waitEvent("user_data", &before).value("data").toString(), QString("back"));
        QCOMPARE(before, QList<QJsonObject>());

        // Gone for longer than the grace time: out of the room.
        back.socket.abort();
        // This takes about the 1500 ms of grace, well inside the wait of ten seconds.
        QCOMPARE(b->waitEvent("user_leave").value("uid").toString(), QString("u1"));
        RawClient late(m_stack->roomServerUrl());
        QVERIFY(late.waitOpen());
        // The session that worked a moment ago gives 1006 now, since the participant it belonged
        // to has left the room.
        QCOMPARE(late.request({{"req", "resume"}, {"token", QString::fromLatin1(m_stack->makeToken("u1", "One", "*"))},
                               {"room", kRoom}, {"uid", "u1"}, {"session", reply.value("session")}})
                     .value("code")
                     .toInt(),
                 1006);
    }

    void dataAndRequestsOfTheHost()
    {
        // hostJoined() is not used here: the claim has to come after the others have joined, so
        // that they hear it.
        auto host = joined("u1", "Host");
        auto b = joined("u2", "B");
        auto c = joined("u3", "C");
        QVERIFY(host && b && c);
        QVERIFY(host->request({{"req", "appdata"}, {"key", "meeting_host"}, {"value", "u1"}}).value("ok").toBool());
        QCOMPARE(b->waitEvent("appdata").value("key").toString(), QString("meeting_host"));
        // A change of appdata goes to the one who made it as well, unlike the board events further
        // down.
        QCOMPARE(host->waitEvent("appdata").value("value").toString(), QString("u1"));

        // The length is given because the bytes begin with a zero; without it the array would end
        // there and be empty. Eight bytes: zero, one, the five letters and 0xff, which is not
        // valid UTF-8. They show that the payload passes through unchanged.
        const QString bytes = QString::fromLatin1(QByteArray("\x00\x01hello\xff", 8).toBase64());
        QVERIFY(b->request({{"req", "data"}, {"b64", bytes}}).value("ok").toBool());
        QJsonObject got = c->waitEvent("data");
        QCOMPARE(got.value("b64").toString(), bytes);
        QCOMPARE(got.value("private").toBool(), false);
        // With "to" the message is marked private, so the receiver can tell it from one sent to
        // the room.
        QVERIFY(b->request({{"req", "data"}, {"b64", bytes}, {"to", "u3"}}).value("ok").toBool());
        got = c->waitEvent("data");
        QCOMPARE(got.value("private").toBool(), true);
        QCOMPARE(got.value("from").toString(), QString("u2"));
        // Three ways to fail: data to oneself (1001), to a uid that is not in the room (1006), and
        // text that is not base64 (1001).
        QCOMPARE(b->request({{"req", "data"}, {"b64", bytes}, {"to", "u2"}}).value("code").toInt(), 1001);
        QCOMPARE(b->request({{"req", "data"}, {"b64", bytes}, {"to", "u9"}}).value("code").toInt(), 1006);
        QCOMPARE(b->request({{"req", "data"}, {"b64", "!!"}}).value("code").toInt(), 1001);

        QVERIFY(host->request({{"req", "remote"}, {"what", "microphone"}, {"open", true}, {"uid", "u2"}}).value("ok").toBool());
        got = b->waitEvent("remote");
        QCOMPARE(got.value("what").toString(), QString("microphone"));
        QCOMPARE(got.value("open").toBool(), true);
        QCOMPARE(got.value("from").toString(), QString("u1"));
        QVERIFY(host->request({{"req", "rename"}, {"uid", "u3"}, {"name", "Cee"}}).value("ok").toBool());
        // The renamed participant hears of the change too, not only the others.
        QCOMPARE(c->waitEvent("user_update").value("user").toObject().value("name").toString(), QString("Cee"));

        // Handing the role over moves the host bit for both, and the old host is refused after.
        QVERIFY(host->request({{"req", "appdata"}, {"key", "meeting_host"}, {"value", "u2"}}).value("ok").toBool());
        // The two updates come as separate events, first the one losing the role and then the one
        // gaining it. Reading them into two variables depends on that order.
        const QJsonObject oldHost = c->waitEvent("user_update").value("user").toObject();
        const QJsonObject newHost = c->waitEvent("user_update").value("user").toObject();
        QCOMPARE(oldHost.value("uid").toString(), QString("u1"));
        QCOMPARE(oldHost.value("host").toBool(), false);
        QCOMPARE(newHost.value("uid").toString(), QString("u2"));
        QCOMPARE(newHost.value("host").toBool(), true);
        // The old host is refused at once, though it is still in the room.
        QCOMPARE(host->request({{"req", "close"}}).value("code").toInt(), 1005);
        // The host leaving frees the role for the next claim.
        QVERIFY(b->request({{"req", "leave"}, {"reason", 0}}).value("ok").toBool());
        QCOMPARE(c->waitEvent("user_leave").value("uid").toString(), QString("u2"));
        // The same claim is refused while somebody else holds the role, as the meeting_host row of
        // hostOnlyRequestsAreRefused shows.
        QVERIFY(c->request({{"req", "appdata"}, {"key", "meeting_host"}, {"value", "u3"}}).value("ok").toBool());
    }

    // A board made, shared and drawn on by one reaches the others; a late joiner gets
    // it with its marks in the join reply; undo and clear reach the others too.
    void boardsReachEverybodyAndLateJoiners()
    {
        auto host = hostJoined();
        auto b = joined("u2", "B");
        QVERIFY(host && b);
        // The colour needs all 32 bits, which is more than an int holds, so it is passed as a
        // double. The name is not plain ASCII, to show that it survives the way there and back.
        const QJsonObject board{{"id", "w1"}, {"name", "Host的白板"}, {"width", 400}, {"height", 300},
                                {"color", double(0xffffffffu)}};
        QVERIFY(host->request({{"req", "board_open"}, {"whiteboard", board}}).value("ok").toBool());
        QJsonObject got = b->waitEvent("board_open").value("whiteboard").toObject();
        // The request named no owner; the server filled in the sender.
        QCOMPARE(got.value("owner").toString(), QString("u1"));
        QCOMPARE(got.value("name").toString(), QString::fromUtf8("Host的白板"));
        QCOMPARE(got.value("color").toDouble(), double(0xffffffffu));
        QVERIFY(host->request({{"req", "board_share"}, {"board", "w1"}}).value("ok").toBool());
        QCOMPARE(b->waitEvent("board_share").value("whiteboard").toObject().value("id").toString(), QString("w1"));
        QVERIFY(host->request({{"req", "mark_add"}, {"board", "w1"},
                               {"mark", QJsonObject{{"id", "h1"}, {"text", "stroke ff0000ff 5 50,50"}}}})
                    .value("ok").toBool());
        // Points are kept on the board.
        QVERIFY(host->request({{"req", "mark_extend"}, {"board", "w1"}, {"id", "h1"},
                               {"points", QJsonArray{150, 50, 900, -4}}})
                    .value("ok").toBool());
        got = b->waitEvent("mark_add");
        QCOMPARE(got.value("mark").toObject().value("author").toString(), QString("u1"));
        QCOMPARE(got.value("mark").toObject().value("text").toString(), QString("stroke ff0000ff 5 50,50"));
        // The board is 400 by 300, so x runs to 399 at most and y starts at 0. The sent point
        // 900,-4 arrives as 399,0, while 150,50 is untouched.
        QCOMPARE(b->waitEvent("mark_update").value("points").toArray(), (QJsonArray{150, 50, 399, 0}));
        QVERIFY(b->request({{"req", "mark_add"}, {"board", "w1"},
                            {"mark", QJsonObject{{"id", "b1"}, {"text", "stroke ff0000ff 4 20,20"}}}})
                    .value("ok").toBool());
        QCOMPARE(host->waitEvent("mark_add").value("mark").toObject().value("author").toString(), QString("u2"));

        QJsonObject lateReply;
        auto late = joined("u3", "Late", &lateReply);
        QVERIFY(late);
        // The join reply is the only source for a late joiner: it gets no events for what happened
        // before it came.
        const QJsonArray boards = lateReply.value("boards").toArray();
        QCOMPARE(boards.size(), 1);
        const QJsonObject w1 = boards.at(0).toObject();
        QCOMPARE(w1.value("id").toString(), QString("w1"));
        QCOMPARE(w1.value("owner").toString(), QString("u1"));
        QCOMPARE(w1.value("width").toInt(), 400);
        QCOMPARE(w1.value("shared").toBool(), true);
        const QJsonArray marks = w1.value("marks").toArray();
        QCOMPARE(marks.size(), 2);
        // Added points become part of the mark's text: "50,50" from the start, then 150,50 and the
        // limited 399,0. A late joiner thus needs no separate list of points.
        QCOMPARE(marks.at(0).toObject().value("text").toString(), QString("stroke ff0000ff 5 50,50 150,50 399,0"));
        QCOMPARE(marks.at(1).toObject().value("author").toString(), QString("u2"));

        // The viewer takes its stroke back; the owner clears every stroke.
        QVERIFY(b->request({{"req", "mark_remove"}, {"board", "w1"}, {"id", "b1"}}).value("ok").toBool());
        got = late->waitEvent("mark_remove");
        QCOMPARE(got.value("id").toString(), QString("b1"));
        QVERIFY(host->request({{"req", "board_clear"}, {"board", "w1"}, {"all", true}}).value("ok").toBool());
        got = late->waitEvent("board_clear");
        QCOMPARE(got.value("from").toString(), QString("u1"));
        QCOMPARE(got.value("all").toBool(), true);
        // Closing ends the sharing but keeps the board. The next join reply still has it, with
        // "shared" false and, after the clear, no marks.
        QVERIFY(host->request({{"req", "board_close"}, {"board", "w1"}}).value("ok").toBool());
        QCOMPARE(late->waitEvent("board_close").value("board").toString(), QString("w1"));
        QJsonObject later;
        auto fourth = joined("u4", "Fourth", &later);
        QVERIFY(fourth);
        QCOMPARE(later.value("boards").toArray().at(0).toObject().value("marks").toArray(), QJsonArray());
        QCOMPARE(later.value("boards").toArray().at(0).toObject().value("shared").toBool(), false);
        // The owner's removal takes the board from everybody; nobody hears its own.
        QVERIFY(host->request({{"req", "board_remove"}, {"board", "w1"}}).value("ok").toBool());
        QCOMPARE(fourth->waitEvent("board_remove").value("board").toString(), QString("w1"));
        // The wait for b's mark dropped what came before it, so this covers the clear, the closing
        // and the removal. Only names starting with "board" count, because the host does hear b
        // take back its stroke.
        for (const QJsonObject& e : host->events)
            QVERIFY2(!e.value("ev").toString().startsWith("board"), qPrintable(e.value("ev").toString()));
    }

    void boardRequestsOfOthersAreRefused_data()
    {
        // The host's board is w1, its stroke h1; the sender's own stroke is b1. 1005 means that
        // the thing belongs to somebody else, 1001 that the request itself does not hold up.
        QTest::addColumn<QJsonObject>("request");
        QTest::addColumn<int>("code");
        QTest::newRow("clear the host's strokes") << QJsonObject{{"req", "board_clear"}, {"board", "w1"}, {"all", true}}
                                                  << 1005;
        QTest::newRow("remove the host's board") << QJsonObject{{"req", "board_remove"}, {"board", "w1"}} << 1005;
        QTest::newRow("close the host's board") << QJsonObject{{"req", "board_close"}, {"board", "w1"}} << 1005;
        QTest::newRow("share the host's board") << QJsonObject{{"req", "board_share"}, {"board", "w1"}} << 1005;
        // Being allowed to draw on a shared board does not extend to the strokes of others,
        // neither to removing nor to extending them.
        QTest::newRow("take back the host's stroke") << QJsonObject{{"req", "mark_remove"}, {"board", "w1"}, {"id", "h1"}}
                                                     << 1005;
        QTest::newRow("extend the host's stroke")
            << QJsonObject{{"req", "mark_extend"}, {"board", "w1"}, {"id", "h1"}, {"points", QJsonArray{1, 1}}} << 1005;
        QTest::newRow("a board in the host's name")
            << QJsonObject{{"req", "board_open"}, {"whiteboard", QJsonObject{{"id", "w2"}, {"owner", "u1"}}}} << 1005;
        QTest::newRow("a board of the same id")
            << QJsonObject{{"req", "board_open"}, {"whiteboard", QJsonObject{{"id", "w1"}}}} << 1001;
        QTest::newRow("a board without an id")
            << QJsonObject{{"req", "board_open"}, {"whiteboard", QJsonObject{{"name", "x"}}}} << 1001;
        // 4294967296 is one more than 0xffffffff, the largest value that fits 32 bits.
        QTest::newRow("a colour out of range")
            << QJsonObject{{"req", "board_open"}, {"whiteboard", QJsonObject{{"id", "w3"}, {"color", 4294967296.0}}}}
            << 1001;
        QTest::newRow("a stroke on no board")
            << QJsonObject{{"req", "mark_add"}, {"board", "w9"}, {"mark", QJsonObject{{"id", "x"}, {"text", "stroke"}}}}
            << 1001;
        QTest::newRow("a stroke of an id in use")
            << QJsonObject{{"req", "mark_add"}, {"board", "w1"}, {"mark", QJsonObject{{"id", "h1"}, {"text", "x"}}}}
            << 1001;
        QTest::newRow("a stroke without text")
            << QJsonObject{{"req", "mark_add"}, {"board", "w1"}, {"mark", QJsonObject{{"id", "x"}}}} << 1001;
        QTest::newRow("a mark too long")
            << QJsonObject{{"req", "mark_add"}, {"board", "w1"},
                           {"mark", QJsonObject{{"id", "x"}, {"text", QString(4097, 'a')}}}}
            << 1001;
        // This row and the two after it extend b1, the sender's own stroke, so ownership cannot be
        // the reason and only the points can be at fault.
        QTest::newRow("points that are not numbers")
            << QJsonObject{{"req", "mark_extend"}, {"board", "w1"}, {"id", "b1"}, {"points", QJsonArray{1, "2"}}} << 1001;
        QTest::newRow("an odd count of numbers")
            << QJsonObject{{"req", "mark_extend"}, {"board", "w1"}, {"id", "b1"}, {"points", QJsonArray{1, 2, 3}}} << 1001;
        // 3e9 is above 2147483647, the largest int. Such a point is refused, whereas one that is
        // merely off the board is moved to its edge.
        QTest::newRow("a point past the int range")
            << QJsonObject{{"req", "mark_extend"}, {"board", "w1"}, {"id", "b1"}, {"points", QJsonArray{1, 3e9}}} << 1001;
    }
    void boardRequestsOfOthersAreRefused()
    {
        QFETCH(QJsonObject, request);
        QFETCH(int, code);
        auto host = hostJoined();
        auto other = joined("u2", "Other");
        QVERIFY(host && other);
        QVERIFY(host->request({{"req", "board_open"}, {"whiteboard", QJsonObject{{"id", "w1"}, {"name", "H"}}}})
                    .value("ok").toBool());
        QVERIFY(host->request({{"req", "board_share"}, {"board", "w1"}}).value("ok").toBool());
        QVERIFY(host->request({{"req", "mark_add"}, {"board", "w1"}, {"mark", QJsonObject{{"id", "h1"}, {"text", "stroke ff0000ff 5 1,1"}}}})
                    .value("ok").toBool());
        QVERIFY(other->request({{"req", "mark_add"}, {"board", "w1"}, {"mark", QJsonObject{{"id", "b1"}, {"text", "stroke ff0000ff 5 2,2"}}}})
                    .value("ok").toBool());
        // Waits for the last event of the preparation, then clears, so that the host's list is
        // empty when refusedUnheard() begins.
        QVERIFY(!host->waitEvent("mark_add").isEmpty());
        host->events.clear();

        // Nothing reached the host, and the board stands as it was.
        QVERIFY(refusedUnheard(*other, request, code, *host));
        QJsonObject lateReply;
        auto late = joined("u3", "Late", &lateReply);
        QVERIFY(late);
        const QJsonArray boards = lateReply.value("boards").toArray();
        QCOMPARE(boards.size(), 1);
        QCOMPARE(boards.at(0).toObject().value("shared").toBool(), true);
        const QJsonArray marks = boards.at(0).toObject().value("marks").toArray();
        // Both strokes are still there, so none was added, removed or cleared. The first one's
        // unchanged text shows that it was not extended either.
        QCOMPARE(marks.size(), 2);
        QCOMPARE(marks.at(0).toObject().value("text").toString(), QString("stroke ff0000ff 5 1,1"));
    }

    // A participant's own clear takes its strokes only; a leaver's boards go with it.
    void ownClearAndALeaversBoards()
    {
        auto host = hostJoined();
        auto other = joined("u2", "Other");
        QVERIFY(host && other);
        QVERIFY(host->request({{"req", "board_open"}, {"whiteboard", QJsonObject{{"id", "w1"}}}}).value("ok").toBool());
        // Shows that opening a board is not reserved for the host, and gives u2 a board to leave
        // behind.
        QVERIFY(other->request({{"req", "board_open"}, {"whiteboard", QJsonObject{{"id", "w2"}}}}).value("ok").toBool());
        for (RawClient* c : {host.get(), other.get()})
            QVERIFY(c->request({{"req", "mark_add"}, {"board", "w1"},
                                {"mark", QJsonObject{{"id", c == host.get() ? "h" : "o"}, {"text", "x"}}}})
                        .value("ok").toBool());
        // Without "all" the clear takes the sender's strokes only, which anyone may do on w1. With
        // "all" the same request from u2 would be refused.
        QVERIFY(other->request({{"req", "board_clear"}, {"board", "w1"}}).value("ok").toBool());
        const QJsonObject cleared = host->waitEvent("board_clear");
        QCOMPARE(cleared.value("from").toString(), QString("u2"));
        QCOMPARE(cleared.value("all").toBool(), false);
        QVERIFY(other->request({{"req", "leave"}, {"reason", 0}}).value("ok").toBool());
        QCOMPARE(host->waitEvent("user_leave").value("uid").toString(), QString("u2"));
        QJsonObject lateReply;
        auto late = joined("u3", "Late", &lateReply);
        QVERIFY(late);
        const QJsonArray boards = lateReply.value("boards").toArray();
        // w2 went with its owner. The host's w1 stays and keeps only the host's stroke, since u2's
        // had been cleared before.
        QCOMPARE(boards.size(), 1);
        QCOMPARE(boards.at(0).toObject().value("id").toString(), QString("w1"));
        const QJsonArray marks = boards.at(0).toObject().value("marks").toArray();
        QCOMPARE(marks.size(), 1);
        QCOMPARE(marks.at(0).toObject().value("id").toString(), QString("h"));
    }

    // What a client may pile up is bounded: boards of a meeting, marks of a board,
    // points of a stroke and bytes of a board.
    void boardLimits()
    {
        auto a = joined("u1", "A");
        QVERIFY(a);
        // Boards w0 to w31 fill the limit of 32; w32 would be the 33rd and gets 1002. The count is
        // for the whole meeting, and here one participant uses it up.
        for (int i = 0; i < 32; ++i)
            QVERIFY(a->request({{"req", "board_open"}, {"whiteboard", QJsonObject{{"id", QString("w%1").arg(i)}}}})
                        .value("ok").toBool());
        QCOMPARE(a->request({{"req", "board_open"}, {"whiteboard", QJsonObject{{"id", "w32"}}}}).value("code").toInt(),
                 1002);
        // Sent without waiting for each answer, which saves 2000 round trips. The tids from 100000
        // on keep their replies apart from those of request().
        for (int i = 0; i < 2000; ++i)
            a->socket.sendTextMessage(QString::fromUtf8(QJsonDocument(QJsonObject{
                {"req", "mark_add"}, {"board", "w0"}, {"tid", 100000 + i},
                {"mark", QJsonObject{{"id", QString("m%1").arg(i)}, {"text", "x"}}}}).toJson(QJsonDocument::Compact)));
        // The ping serves as a barrier: once it is answered, the marks sent before it have been
        // answered too. Tid 99 is free, as hello, join and 33 board requests have used 1 to 35.
        QCOMPARE(a->requestRaw(QJsonDocument(QJsonObject{{"req", "ping"}, {"tid", 99}}).toJson(), 99).value("ok").toBool(), true);
        int refusedMarks = 0;
        // The ping's reply has been taken out, so what remains are the answers to the marks. Any
        // refusal among them would mean that the limit is below 2000.
        for (const QJsonObject& r : a->replies)
            refusedMarks += r.value("ok").toBool() ? 0 : 1;
        QCOMPARE(refusedMarks, 0);
        // Emptied so that later searches do not run through 2000 old replies.
        a->replies.clear();
        QCOMPARE(a->request({{"req", "mark_add"}, {"board", "w0"}, {"mark", QJsonObject{{"id", "one more"}, {"text", "x"}}}})
                     .value("code").toInt(),
                 1002);

        // A stroke takes 20000 points at most; later ones are left off.
        auto b = joined("u2", "B");
        // b joins after the flood and so is not sent an event for each of those marks.
        QVERIFY(b);
        QVERIFY(a->request({{"req", "mark_add"}, {"board", "w1"}, {"mark", QJsonObject{{"id", "s"}, {"text", "stroke ff0000ff 1 0,0"}}}})
                    .value("ok").toBool());
        QJsonArray points;
        for (int i = 0; i < 4096; ++i)
            points << 1 << 1;
        int kept = 0;
        // Five requests of 4096 points make 20480, while the stroke already has its starting point
        // and may take 19999 more. Four go in whole (16384) and the fifth is cut to 3615.
        for (int i = 0; i < 5; ++i) {
            QVERIFY(a->request({{"req", "mark_extend"}, {"board", "w1"}, {"id", "s"}, {"points", points}}).value("ok").toBool());
            // The event carries only the points that were kept, two numbers each, so the others
            // draw just what the server stored.
            kept += b->waitEvent("mark_update").value("points").toArray().size() / 2;
        }
        QCOMPARE(kept, 19999);
        // The stroke is full, yet an odd count is still refused with 1001 and not accepted as
        // points to be left off: the form is checked whatever room is left.
        QJsonArray odd = points;
        odd.append(1);
        QCOMPARE(a->request({{"req", "mark_extend"}, {"board", "w1"}, {"id", "s"}, {"points", odd}}).value("code").toInt(), 1001);

        // A board holds 1 MiB of marks: past it new strokes are refused and points left off.
        int strokes = 0;
        // One full stroke takes about 80 KB: 21 bytes to start and 19999 points of four bytes each
        // (" 1,1"). Thirteen fit into 1048576 bytes and the fourteenth is cut short, so the loop
        // ends well before 20.
        for (; strokes < 20; ++strokes) {
            const QString id = QString("b%1").arg(strokes);
            const QJsonObject added = a->request({{"req", "mark_add"}, {"board", "w2"}, {"mark", QJsonObject{{"id", id}, {"text", "stroke ff0000ff 1 0,0"}}}});
            if (!added.value("ok").toBool()) {
                QCOMPARE(added.value("code").toInt(), 1002);
                break;
            }
            // These succeed even on a full board, because points that do not fit are dropped
            // without an error. Only a new stroke is refused, and that is what ends the loop.
            for (int i = 0; i < 5; ++i)
                QVERIFY(a->request({{"req", "mark_extend"}, {"board", "w2"}, {"id", id}, {"points", points}}).value("ok").toBool());
        }
        // Below 20 means that the loop ended on a refusal and did not run out of attempts.
        QVERIFY2(strokes > 1 && strokes < 20, qPrintable(QString::number(strokes)));
        QJsonObject lateReply;
        auto late = joined("u3", "Late", &lateReply);
        QVERIFY(late);
        // Counted in UTF-8 bytes from what a newcomer receives, so the limit is checked on the
        // stored text and not on what was sent.
        qint64 bytes = 0;
        for (const QJsonValue& board : lateReply.value("boards").toArray())
            if (board.toObject().value("id").toString() == "w2")
                for (const QJsonValue& mark : board.toObject().value("marks").toArray())
                    bytes += mark.toObject().value("text").toString().toUtf8().size();
        // The sum may stay a little under the limit, because points go in whole and a new stroke
        // needs 21 bytes. 64 bytes of slack covers both.
        QVERIFY2(bytes <= 1 << 20 && bytes > (1 << 20) - 64, qPrintable(QString::number(bytes)));
        QVERIFY(!a->closed && !b->closed);
    }

    void malformedFramesAreAnswered_data()
    {
        QTest::addColumn<QByteArray>("frame");
        QTest::newRow("not json") << QByteArray("{{{");
        QTest::newRow("array") << QByteArray("[1,2]");
        QTest::newRow("no req") << QByteArray(R"({"x":1})");
        QTest::newRow("req a number") << QByteArray(R"({"req":5})");
        QTest::newRow("unknown req") << QByteArray(R"({"req":"fly"})");
    }
    void malformedFramesAreAnswered()
    {
        QFETCH(QByteArray, frame);
        auto a = joined("u1", "One");
        auto b = joined("u2", "Two");
        QVERIFY(a && b);
        // None of these frames has a tid, so the refusal has none either and has to be looked for
        // as the reply without one.
        const QJsonObject r = a->untaggedReply(frame);
        QCOMPARE(r.value("ok").toBool(), false);
        QCOMPARE(r.value("code").toInt(), 1);
        // With a tid, the refusal carries it.
        QJsonObject tagged = QJsonDocument::fromJson(frame).object();
        // The first two rows do not parse to an object, so there is nothing to put a tid into and
        // this step is left out for them.
        if (!tagged.isEmpty()) {
            tagged.insert("tid", 99);
            QCOMPARE(a->requestRaw(QJsonDocument(tagged).toJson(), 99).value("code").toInt(), 1);
        }
        // A bad frame does not end the connection; the same client can go on asking.
        QVERIFY(a->request({{"req", "ping"}}).value("ok").toBool());
        QVERIFY(!a->closed && !b->closed);
    }

    // A joined connection that neither pings nor asks is dropped after the idle time
    // and, the grace time later, out of the room; one that pings stays.
    void idleConnectionsAreDropped()
    {
        JanusStack::Options options = quickOptions();
        // Both are shorter than usual to keep the test quick. The pings below come every 200 ms,
        // five times within the idle time, so a late one does no harm.
        options.idleMs = 1000;
        options.graceMs = 500;
        const QString error = startStack(options);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        auto quiet = joined("u1", "Quiet");
        auto talker = joined("u2", "Talker");
        QVERIFY(quiet && talker);
        QTimer pinger;
        // Sent without waiting, because the main flow is busy with its own waits, and those keep
        // the timer running. The replies carry tid 0 and are left unclaimed.
        connect(&pinger, &QTimer::timeout, talker.get(),
                [&talker] { talker->socket.sendTextMessage(R"({"req":"ping","tid":0})"); });
        pinger.start(200);
        QTRY_VERIFY_WITH_TIMEOUT(quiet->closed, 10000);
        // Comes the grace time after the close: an idle drop is handled like a lost connection,
        // not like a leave.
        QCOMPARE(talker->waitEvent("user_leave").value("uid").toString(), QString("u1"));
        QVERIFY(!talker->closed);
    }

    // Beyond the cap per address or the overall one a new connection is closed at once,
    // and those served go on; once one of them goes, a new one is served again.
    void connectionsAreCapped_data()
    {
        // In each row one cap is 3 and the other 50, so only the one being tested can be reached.
        QTest::addColumn<int>("overall");
        QTest::addColumn<int>("perAddress");
        QTest::newRow("per address") << 50 << 3;
        QTest::newRow("overall") << 3 << 50;
    }
    void connectionsAreCapped()
    {
        QFETCH(int, overall);
        QFETCH(int, perAddress);
        JanusStack::Options options = quickOptions();
        options.maxConnections = overall;
        options.maxPerAddress = perAddress;
        const QString error = startStack(options);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        // Holds the clients so that their connections stay open; the three of them use up the
        // smaller cap exactly.
        std::vector<std::unique_ptr<RawClient>> served;
        for (int i = 0; i < 3; ++i) {
            served.push_back(joined(QStringLiteral("u%1").arg(i + 1), "Somebody"));
            QVERIFY(served.back());
        }
        RawClient extra(m_stack->roomServerUrl());
        // Waits for the close and not for an open connection, since the server may end it right
        // after the handshake.
        QTRY_VERIFY_WITH_TIMEOUT(extra.closed, 5000);
        QCOMPARE(extra.socket.closeCode(), QWebSocketProtocol::CloseCodePolicyViolated);
        for (auto& c : served)
            QVERIFY(c->request({{"req", "ping"}}).value("ok").toBool());
        served.front()->socket.close();
        QTRY_VERIFY_WITH_TIMEOUT(served.front()->closed, 5000);
        // Tried again until it works, because the server may notice the freed place a moment
        // later. Each attempt is a new client that is dropped at once, so failed ones do not pile
        // up.
        QTRY_VERIFY_WITH_TIMEOUT(bool(joined("u9", "Later")), 5000);
    }

    // Janus starts anew and forgets its rooms and stored tokens: the room server makes
    // them again, so that the meeting goes on for those in it and for those who come.
    void meetingsComeBackAfterTheMediaServerStartsAnew()
    {
        QJsonObject first;
        auto host = joined("u1", "Host", &first);
        QVERIFY(host);
        // Only the media server stops. The room server and the host's connection to it go on.
        m_stack->stopJanus();
        QString error;
        QVERIFY2(m_stack->startJanus(&error), qPrintable(error));
        // The log line is the sign that the rooms have been made again. Letting u2 join earlier
        // could meet a media server that does not know them yet.
        QTRY_VERIFY_WITH_TIMEOUT(m_stack->logs().contains("the rooms of " + QString(kRoom) + " are back"), 15000);

        QJsonObject second;
        auto other = joined("u2", "Other", &second);
        QVERIFY2(other, qPrintable(m_stack->logs()));
        // The room number must not change, because the host still uses the one from its first
        // reply.
        QCOMPARE(second.value("videoroom").toDouble(), first.value("videoroom").toDouble());
        QCOMPARE(host->waitEvent("user_join").value("user").toObject().value("uid").toString(), QString("u2"));
        // The host's reply dates from before the restart and the other's from after it, so this
        // covers a token that had to be stored again and a new one.
        for (const QJsonObject& reply : {first, second}) {
            // Each stored token admits its holder again, and the rooms take the pin.
            JanusProbe probe(m_stack->janusUrl());
            QVERIFY(probe.waitOpen());
            const QString jt = reply.value("janus_token").toString();
            qint64 session = 0;
            QCOMPARE(probe.createSession(jt, &session), 0);
            // A meeting has a room in each of the two plugins, under separate numbers, so both are
            // looked up.
            for (const char* plugin : {"janus.plugin.videoroom", "janus.plugin.textroom"}) {
                const QJsonObject attached = probe.call({{"janus", "attach"}, {"session_id", double(session)},
                                                         {"plugin", plugin}, {"token", jt}});
                const double handle = attached.value("data").toObject().value("id").toDouble();
                const bool video = QByteArray(plugin).contains("video");
                const QJsonObject exists = probe.call(
                    {{"janus", "message"}, {"session_id", double(session)}, {"handle_id", handle}, {"token", jt},
                     {"body", QJsonObject{{"request", "exists"},
                                          {"room", reply.value(video ? "videoroom" : "textroom")}}}});
                QVERIFY2(exists.value("plugindata").toObject().value("data").toObject().value("exists").toBool(),
                         QJsonDocument(exists).toJson());
            }
        }
    }

    void silentConnectionsGo()
    {
        RawClient mute(m_stack->roomServerUrl());
        QVERIFY(mute.waitOpen());
        // Without a hello even a complete join gives 401. The refused request does not count as
        // one either: the hello time runs on and ends the connection.
        QCOMPARE(mute.request({{"req", "join"}, {"room", kRoom}, {"uid", "u1"}}).value("code").toInt(), 401);
        QTRY_VERIFY_WITH_TIMEOUT(mute.closed, 10000);  // no hello within the hello time
    }
};

// The classes with Q_OBJECT are defined in this .cpp and not in a header, so moc's output has to
// be included below; without it their meta-objects would be missing when linking.
ORV_TEST_GUILESS_MAIN(TestRoomServer)
#include "tst_roomserver.moc"
