// The engine over Janus against a Janus, the room service and the web-service
// stand-in of its own (JanusStack, in the namespace of netns-run.sh): this process
// is one participant, janusbot in another process the other. Joining and the
// participant list, chat, room and user data, the host's rules as the server holds
// them, removal and the end of the meeting, the codes of failures, and a dropped
// connection coming back.
#include "botprocess.h"
#include "heardlines.h"
#include "janusstack.h"
#include "janussuite.h"

#include "orv/imaudio.h"
#include "orv/imchat.h"
#include "orv/imusermanager.h"
#include "orv/iorvengine.h"
#include "orv/iroom.h"
#include "orvjanus/roomprobe.h"
#include "support/connectionguard.h"

#include <QThread>
#include <QtTest>

#include <atomic>
#include <mutex>

using namespace kovi::orv;

namespace {

// The expected lines in the tests spell this id out as a1, so a change of the constant has to be
// followed there.
constexpr const char* kSelf = JanusSuite::kSelf;

// Every listener of this process's participant; each call becomes one line.
class Heard : public JanusSuite::EngineLines,
              public IRoom::IListener,
              public IMUserManager::IListener,
              public IMChat::IListener,
              public IMAudio::IListener {
public:
    void onJoinResult(Result r) override { add("joined " + QString::number(r)); }
    void onLeaveIndication(Result reason, const kovi::UserId& from) override
    {
        add("leave " + QString::number(reason) + " " + q(from));
    }
    void onPublicData(const char* data, uint32 len, const kovi::UserId& from) override
    {
        // Hex keeps binary data on one readable line, zero bytes included. The seven bytes sent in
        // participantsChatAndData become 000120726177ff.
        add("data public " + q(from) + " " + QByteArray(data, int(len)).toHex());
    }
    void onPrivateData(const char* data, uint32 len, const kovi::UserId& from) override
    {
        add("data private " + q(from) + " " + QByteArray(data, int(len)).toHex());
    }
    void onAppDataNotify(const kovi::String& key, const kovi::String& value) override
    {
        add("appdata " + q(key) + " " + q(value));
    }
    void onRoomStatusNotify(int) override {}
    void onConnectionStatus(ConnectionStatus status) override { add("connection " + QString::number(status)); }

    void onUserJoinNotify(const User& u) override { add("join " + q(u.userId) + " " + q(u.userName)); }
    void onUserLeaveNotify(const User& u) override { add("left " + q(u.userId)); }
    void onUserUpdateNotify(const User& u) override { add("update " + q(u.userId) + " " + q(u.userName)); }
    void onUserStatusNotify(UserStatus status, const kovi::UserId& id) override
    {
        add("status " + q(id) + " " + QString::number(status));
    }
    void onUserDataNotify(const kovi::String& data, const kovi::UserId& from) override
    {
        add("userdata " + q(from) + " " + q(data));
    }
    void onPublicMessage(const Message& m) override
    {
        add("public " + q(m.senderId) + " " + q(m.senderName) + " " + q(m.text));
        lastTime = m.time;
    }
    void onPrivateMessage(const Message& m) override
    {
        add("private " + q(m.senderId) + " " + q(m.senderName) + " " + q(m.text));
        lastTime = m.time;
    }

    void onMicrophoneStatusNotify(MicrophoneStatus status, const kovi::UserId& from) override
    {
        add("mic " + q(from) + " " + QString::number(status));
    }
    void onAudioLevelMonitorNotify(const AudioInfo&) override {}
    void onOpenMicrophoneResult(Result r) override { add("micopen " + QString::number(r)); }
    void onCloseMicrophoneResult(Result r) override { add("micclose " + QString::number(r)); }
    void onOpenRemoteMicrophoneResult(Result r, const kovi::UserId& userId) override
    {
        add("remotemic open " + QString::number(r) + " " + q(userId));
    }
    void onCloseRemoteMicrophoneResult(Result r, const kovi::UserId& userId) override
    {
        add("remotemic close " + QString::number(r) + " " + q(userId));
    }

    // Atomic because the listener writes it on the engine's thread while the test reads it on its
    // own.
    std::atomic<uint32> lastTime{0};
};

User self(const char* name = "Alice")
{
    User u;
    u.userId = kSelf;
    u.userName = name;
    return u;
}

}  // namespace

class TestJanusEngine : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // start() answers with an error text, empty on success, so the text itself can serve as
        // the failure message.
        const QString error = JanusSuite::start(m_stack, m_heard);
        QVERIFY2(error.isEmpty(), qPrintable(error));
    }
    void cleanupTestCase()
    {
        JanusSuite::finish();
    }

    void participantsChatAndData()
    {
        // The whole case is one conversation in one room. Later steps build on the role, names and
        // members left by earlier ones, so they cannot be reordered freely.
        IRoom* room = joinAsHost("810001");
        QVERIFY2(room, qPrintable(m_heard.all() + "\n" + m_stack.logs()));
        IMUserManager* users = IMUserManager::getUserManager(room);
        BotProcess bob(m_stack.roomServerUrl(), m_stack.makeToken("b1", "Bob", "*"), "810001", "b1", "Bob");
        QCOMPARE(bob.take("joined"), QString("joined 0"));
        // The joiner learns who is there; the others hear of the joiner.
        QCOMPARE(bob.take("join a1"), QString("join a1 Alice 3"));
        // The two sides print different lines for a join: the bot adds the status as a last field,
        // this process's listener leaves it out.
        QCOMPARE(m_heard.take("join b1"), QString("join b1 Bob"));
        QCOMPARE(bob.take("appdata meeting_host"), QString("appdata meeting_host a1"));
        QCOMPARE(users->getUsersCount(), 2u);
        std::vector<User> list;
        // The return value is a result code, 0 for success, and not the number of users; that is
        // why the size of the list is checked apart.
        QCOMPARE(users->getUsers(0, 10, list), 0);
        QCOMPARE(int(list.size()), 2);
        QCOMPARE(list[0].userId, std::string("a1"));  // join order
        // The status is a set of bits. Online is 1 and host is 2, so the host shows as 3 in the
        // "status" and "join" lines and an ordinary participant as 1.
        QCOMPARE(list[0].status, uint32(UserStatusOnline | UserStatusHost));
        QCOMPARE(list[1].userName, std::string("Bob"));
        QCOMPARE(users->getUser("b1").status, uint32(UserStatusOnline));
        // A lookup of an unknown user gives a User with an empty id, not an error code.
        QVERIFY(users->getUser("nobody").userId.empty());

        // Chat both ways, a private message, names and times from the server, no echo.
        const uint32 before = uint32(QDateTime::currentSecsSinceEpoch());
        QCOMPARE(IMChat::getChat(room)->sendPublicMessage("hello 你好"), 0);
        // The bot's line is "public", sender, name, time and text. With one space in the text it
        // splits into six parts, and parts 4 and 5 joined again give the message.
        const QStringList heard = bob.take("public a1").split(' ');
        QCOMPARE(heard.size(), 6);
        QCOMPARE(heard[2], QString("Alice"));
        // Times are whole seconds and come from the server, so one second of slack is left below
        // and five above for rounding and delivery.
        QVERIFY(heard[3].toUInt() >= before - 1 && heard[3].toUInt() <= before + 5);
        QCOMPARE(heard.mid(4).join(' '), QString::fromUtf8("hello 你好"));
        bob.send("chat hi there");
        QCOMPARE(m_heard.take("public"), QString("public b1 Bob hi there"));
        QVERIFY(m_heard.lastTime >= before - 1);
        bob.send("whisper a1 just you");
        QCOMPARE(m_heard.take("private"), QString("private b1 Bob just you"));
        QCOMPARE(IMChat::getChat(room)->sendPrivateMessage("back to you", "b1"), 0);
        // The bot's line has the time between the name and the text, which is not known
        // beforehand, so just its beginning and end are compared.
        QVERIFY(bob.take("private a1 Alice").endsWith(" back to you"));
        // An echo would arrive a little later, and an absence cannot be waited for as a line can.
        // Without this pause the next check could pass too early.
        QTest::qWait(200);
        QVERIFY2(!m_heard.has("public a1"), "the own message came back");
        // These refusals come back from the call itself and not through a listener: a message to
        // oneself, one to somebody who is not in the room, and an empty one.
        QCOMPARE(IMChat::getChat(room)->sendPrivateMessage("x", kSelf), int(kErrInvalidArgument));
        QCOMPARE(IMChat::getChat(room)->sendPrivateMessage("x", "nobody"), int(kErrNoUser));
        QCOMPARE(IMChat::getChat(room)->sendPublicMessage(""), int(kErrInvalidArgument));

        // Room data, binary, both ways.
        const QByteArray bytes("\x00\x01 raw\xff", 7);
        // The length goes along explicitly, since the data begins with a zero byte and would be
        // empty if it were read as a C string.
        QCOMPARE(room->sendPublicData(bytes.constData(), uint32(bytes.size())), 0);
        QCOMPARE(bob.take("data a1 0"), QString("data a1 0 ") + bytes.toHex());
        bob.send("count");
        QCOMPARE(bob.take("result count"), QString("result count 2"));

        // User data, and a hand raised on the other side.
        bob.send("userdata hand=1");
        QCOMPARE(m_heard.take("userdata"), QString("userdata b1 hand=1"));
        // The notice has been taken by now, so the user list must already hold the new value: a
        // listener's reader can rely on both agreeing.
        QCOMPARE(users->getUser("b1").userData, std::string("hand=1"));

        // Host-only keys: refused from the other, accepted and told to everybody from the host.
        bob.send("appdata meeting_muteAudioAll 1");
        QCOMPARE(bob.take("result appdata"), QString("result appdata %1").arg(kErrNotPermitted));
        // The caller gets its own change back as a notice too, which the check on m_heard two
        // lines below depends on.
        QCOMPARE(room->updateAppData("meeting_muteAudioAll", "1"), 0);
        QCOMPARE(bob.take("appdata meeting_muteAudioAll"), QString("appdata meeting_muteAudioAll 1"));
        QCOMPARE(m_heard.take("appdata meeting_muteAudioAll"), QString("appdata meeting_muteAudioAll 1"));
        bob.send("kick a1");
        QCOMPARE(bob.take("result kick"), QString("result kick %1").arg(kErrNotPermitted));
        bob.send("close");
        QCOMPARE(bob.take("result close"), QString("result close %1").arg(kErrNotPermitted));

        // Renames: oneself (every participant hears it, the caller too), another only as host.
        QCOMPARE(users->renameUser(kSelf, "Alice B."), 0);
        QCOMPARE(m_heard.take("update a1"), QString("update a1 Alice B."));
        QCOMPARE(bob.take("update a1"), QString("update a1 Alice B. 3"));
        bob.send("rename a1 Mallory");
        QCOMPARE(bob.take("result rename"), QString("result rename %1").arg(kErrNotPermitted));
        // Read after the refused rename, so it shows both that the own rename took effect and that
        // the other's attempt changed nothing.
        QCOMPARE(users->getSelfUser().userName, std::string("Alice B."));

        // The host hands the role over.
        QCOMPARE(room->updateAppData("meeting_host", "b1"), 0);
        // Handing over gives two notices, one for the new host (3) and one for the old (1). Both
        // are taken here, so that the later wait for "status a1" cannot pick up an old line.
        QCOMPARE(m_heard.take("status b1"), QString("status b1 3"));
        QCOMPARE(m_heard.take("status a1"), QString("status a1 1"));
        QCOMPARE(users->getSelfUser().status, uint32(UserStatusOnline));
        // The former host is refused at once by the return value, which shows that the client has
        // taken in the loss of the role.
        QCOMPARE(room->kickUser(0, "b1"), int(kErrNotPermitted));
        bob.send("appdata meeting_host a1");
        QCOMPARE(bob.take("result appdata"), QString("result appdata 0"));
        // The removal below needs the host role, so the test first waits until this side has heard
        // that it is host again.
        QCOMPARE(m_heard.take("status a1"), QString("status a1 3"));

        // Removal: the other leaves with 808, the host sees it go.
        QCOMPARE(room->kickUser(0, "b1"), 0);
        // 808 reaches the removed participant as the reason of its leave, while the remaining one
        // hears an ordinary "left".
        QCOMPARE(bob.take("leave"), QString("leave 808"));
        QCOMPARE(m_heard.take("left b1"), QString("left b1"));
        QCOMPARE(users->getUsersCount(), 1u);
        QVERIFY2(!m_heard.onGuiThread, "a listener was called on the GUI thread");
        room->release();
    }

    void endingTheMeetingAndJoiningItAgain()
    {
        IRoom* room = joinAsHost("810002");
        QVERIFY2(room, qPrintable(m_heard.all()));
        BotProcess bob(m_stack.roomServerUrl(), m_stack.makeToken("b1", "Bob", "*"), "810002", "b1", "Bob");
        QCOMPARE(bob.take("joined"), QString("joined 0"));
        QCOMPARE(m_heard.take("join b1"), QString("join b1 Bob"));
        QCOMPARE(room->close(), 0);
        QCOMPARE(bob.take("leave"), QString("leave 810"));
        // close() puts the caller out as well: its user list is empty when the call has returned,
        // and it gets no leave notice for what it did itself, as the next check shows.
        QCOMPARE(IMUserManager::getUserManager(room)->getUsersCount(), 0u);  // the closer is out too
        QVERIFY(!m_heard.has("leave"));
        // An ended meeting cannot be joined again: 445.
        QCOMPARE(room->join(self(), std::string(), 0), 0);
        // join() itself returned 0, which means the attempt was started. The refusal comes later
        // through onJoinResult, so both have to be checked.
        QCOMPARE(m_heard.take("joined"), QString("joined %1").arg(kErrMeetingClosed));
        room->release();
    }

    void aDroppedConnectionComesBack()
    {
        IRoom* room = joinAsHost("810003");
        QVERIFY2(room, qPrintable(m_heard.all()));
        BotProcess bob(m_stack.roomServerUrl(), m_stack.makeToken("b1", "Bob", "*"), "810003", "b1", "Bob");
        QCOMPARE(bob.take("joined"), QString("joined 0"));
        QCOMPARE(m_heard.take("join b1"), QString("join b1 Bob"));
        QVERIFY(orvjanus::dropConnections(room));
        // Status 1 reports the loss and 2 the return. Taking them one after the other makes sure
        // the connection was really down before it is used again; the second may take up to 15
        // seconds.
        QCOMPARE(m_heard.take("connection"), QString("connection 1"));
        QCOMPARE(m_heard.take("connection", 15000), QString("connection 2"));
        // Still in the room, with the others: nobody heard a leave, chat and data pass.
        QCOMPARE(IMUserManager::getUserManager(room)->getUsersCount(), 2u);
        // Here an empty answer is the good one: the bot is given half a second to report a leave,
        // and it must not.
        QVERIFY(!bob.take("left a1", 500).size());
        QCOMPARE(IMChat::getChat(room)->sendPublicMessage("still here"), 0);
        QVERIFY(bob.take("public a1").endsWith("still here"));
        QCOMPARE(room->updateAppData("meeting_lock", "1"), 0);
        QCOMPARE(bob.take("appdata meeting_lock"), QString("appdata meeting_lock 1"));
        bob.send("chat and back");
        QCOMPARE(m_heard.take("public b1"), QString("public b1 Bob and back"));
        room->release();
        // Contrast to the dropped connection above: releasing the room is a real leave, and now
        // the other does hear it.
        QCOMPARE(bob.take("left a1"), QString("left a1"));
    }

    // The host opens and closes another's microphone through the room service: the
    // host hears the verdict, the other's client acts on the request as on its own;
    // anybody else is refused, by the client and by the service.
    void theHostOpensAnothersMicrophone()
    {
        IRoom* room = joinAsHost("810005");
        QVERIFY2(room, qPrintable(m_heard.all()));
        IMAudio* audio = IMAudio::getAudio(room);
        // joinAsHost sets the room, user and chat listeners but not the one for audio, so the
        // verdicts on remote microphones would not be heard without this line.
        audio->setListener(&m_heard);
        BotProcess bob(m_stack.roomServerUrl(), m_stack.makeToken("b1", "Bob", "*"), "810005", "b1", "Bob");
        QCOMPARE(bob.take("joined"), QString("joined 0"));
        QCOMPARE(m_heard.take("join b1"), QString("join b1 Bob"));

        QCOMPARE(audio->openRemoteMicrophone("b1"), 0);
        QCOMPARE(m_heard.take("remotemic"), QString("remotemic open 0 b1"));
        // The verdict shows just that the service accepted the request. The line in the bot's log
        // shows that it arrived at the other client, and from whom.
        QVERIFY2(bob.take("log orvjanus: remote \"microphone\" open from \"a1\"").size(), qPrintable(bob.transcript()));
        QCOMPARE(audio->closeRemoteMicrophone("b1"), 0);
        QCOMPARE(m_heard.take("remotemic"), QString("remotemic close 0 b1"));
        QVERIFY(bob.take("log orvjanus: remote \"microphone\" close from \"a1\"").size());

        // Oneself and unknown users are turned down by the call, so no "remotemic" line follows
        // that a later take could mistake for its own.
        QCOMPARE(audio->openRemoteMicrophone(kSelf), int(kErrInvalidArgument));
        QCOMPARE(audio->openRemoteMicrophone("nobody"), int(kErrNoUser));
        // Not the host: refused (the room service refuses it too, see its own tests).
        bob.send("remotemic a1 1");
        QCOMPARE(bob.take("result remotemic"), QString("result remotemic %1").arg(kErrNotPermitted));
        // Handed over, the other is the host and may.
        QCOMPARE(room->updateAppData("meeting_host", "b1"), 0);
        // The bot's client also checks the role, so the test waits until the bot knows that it is
        // the host; a request sent earlier could still be refused.
        QCOMPARE(bob.take("status b1"), QString("status b1 3"));
        QCOMPARE(audio->openRemoteMicrophone("b1"), int(kErrNotPermitted));
        bob.send("remotemic a1 1");
        QCOMPARE(bob.take("result remotemic"), QString("result remotemic 0"));
        QCOMPARE(bob.take("remotemic"), QString("remotemic open 0 a1"));
        // Undoes the listener set in this case, before the room is given up.
        audio->setListener(nullptr);
        room->release();
    }

    void failuresAndTheirCodes()
    {
        // The room service is gone: a join cannot reach it.
        m_stack.stopRoomServer();
        // joinAsHost would wait for a join that is meant to fail, so the room is set up by hand
        // with the one listener needed.
        IRoom* room = IRoom::obtain("810004");
        room->setListener(&m_heard);
        // With the service stopped the call still returns 0, because the connection is tried
        // afterwards; the code for an unreachable service arrives through onJoinResult.
        QCOMPARE(room->join(self(), std::string(), 0), 0);
        QCOMPARE(m_heard.take("joined"), QString("joined %1").arg(kErrNetworkUnreachableJoin));
        // The failed join has left the client outside the room, and room data may be changed only
        // from inside.
        QCOMPARE(room->updateAppData("meeting_lock", "1"), int(kErrWrongState));
        QString error;
        // The cases after this one use the same stack, so the service has to run again before this
        // one ends.
        QVERIFY2(m_stack.startRoomServer(&error), qPrintable(error));
        room->release();
        QCOMPARE(room->join(self(), std::string(), 0), int(kErrWrongState));
    }

    void theParticipantIsTheTokensHolder_data()
    {
        QTest::addColumn<QString>("room");
        QTest::addColumn<QString>("givenId");
        QTest::addColumn<QString>("givenName");
        QTest::addColumn<QString>("name");
        // A name given with the join wins over the token's, whatever becomes of the id: a1 with
        // "Alice" joins as b1 named Alice. In the next row the name is empty, and the token's
        // "Bob" is used.
        QTest::newRow("an account's own id, its name kept") << "810005" << "a1" << "Alice" << "Alice";
        QTest::newRow("a guest's id without a name") << "810006" << "guest7" << "" << "Bob";
    }
    void theParticipantIsTheTokensHolder()
    {
        // The engine starts with Bob's token; whatever id the join brings, Bob joins.
        QFETCH(QString, room);
        QFETCH(QString, givenId);
        QFETCH(QString, givenName);
        QFETCH(QString, name);
        IORVEngine* engine = IORVEngine::Instance();
        // The engine is one for the process and still runs on Alice's token, so it is shut down
        // before it can be started with Bob's.
        engine->uninit();
        QCOMPARE(engine->init(&m_heard, m_stack.roomServerUrl().toStdString(),
                              m_stack.makeToken("b1", "Bob", "*").toStdString()),
                 0);
        // init() returns 0 once the start is under way. Whether the token was accepted is told by
        // this line.
        QCOMPARE(m_heard.take("init"), QString("init 0"));
        IRoom* r = IRoom::obtain(room.toStdString());
        r->setListener(&m_heard);
        IMUserManager* users = IMUserManager::getUserManager(r);
        User given;
        given.userId = givenId.toStdString();
        given.userName = givenName.toStdString();
        QCOMPARE(r->join(given, std::string(), 0), 0);
        QCOMPARE(m_heard.take("joined"), QString("joined 0"));
        QCOMPARE(users->getSelfUserId(), std::string("b1"));
        QCOMPARE(users->getSelfUser().userId, std::string("b1"));
        QCOMPARE(QString::fromStdString(users->getSelfUser().userName), name);
        // The join was given another id, yet b1 counts as oneself here. The check for a message to
        // oneself therefore goes by the token's id.
        QCOMPARE(IMChat::getChat(r)->sendPrivateMessage("x", "b1"), int(kErrInvalidArgument));  // oneself
        std::vector<User> list;
        QCOMPARE(users->getUsers(0, 10, list), 0);
        QCOMPARE(int(list.size()), 1);
        QCOMPARE(list[0].userId, std::string("b1"));
        // The others know the participant by that id too.
        BotProcess carol(m_stack.roomServerUrl(), m_stack.makeToken("c1", "Carol", "*"), room, "c1", "Carol");
        QCOMPARE(carol.take("joined"), QString("joined 0"));
        // Compares just the first two fields, since the name after them differs from row to row.
        QCOMPARE(carol.take("join b1").section(' ', 0, 1), QString("join b1"));
        QCOMPARE(IMChat::getChat(r)->sendPublicMessage("from the holder"), 0);
        QVERIFY(carol.take("public b1").endsWith("from the holder"));
        r->release();
        // Puts Alice's token back, which the later cases expect. Left as it is, they would join as
        // b1 and wait in vain for lines about a1.
        engine->uninit();
        QCOMPARE(engine->init(&m_heard, m_stack.roomServerUrl().toStdString(),
                              m_stack.makeToken(kSelf, "Alice", "*").toStdString()),
                 0);
        QCOMPARE(m_heard.take("init"), QString("init 0"));
    }

    void aForgedOrUnreachableServiceTokenIsRefused()
    {
        IORVEngine* engine = IORVEngine::Instance();
        engine->uninit();
        QCOMPARE(engine->init(&m_heard, m_stack.roomServerUrl().toStdString(), "orv1.forged.token"), 0);
        // A forged token does not fail the call but the result that follows, here with 401.
        QCOMPARE(m_heard.take("init"), QString("init 401"));
        // Follows a failed init() without an uninit() between them: a start that was refused
        // leaves the engine ready for another try.
        QCOMPARE(engine->init(&m_heard, "ws://127.0.1.1:1", "t"), 0);
        QCOMPARE(m_heard.take("init"), QString("init %1").arg(kErrNetworkUnreachable));
        QCOMPARE(engine->init(&m_heard, m_stack.roomServerUrl().toStdString(),
                              m_stack.makeToken(kSelf, "Alice", "*").toStdString()),
                 0);
        QCOMPARE(m_heard.take("init"), QString("init 0"));
    }

private:
    // Joins room as this process's participant and claims the host role.
    IRoom* joinAsHost(const QString& room)
    {
        // The listeners are in place before the join, so the notices that come with it are not
        // missed.
        IRoom* r = IRoom::obtain(room.toStdString());
        r->setListener(&m_heard);
        IMUserManager::getUserManager(r)->setListener(&m_heard);
        IMChat::getChat(r)->setListener(&m_heard);
        if (!JanusSuite::join(r, m_heard) || !JanusSuite::claimHost(r, m_heard))
            return nullptr;
        // Waits until the role is in effect on this side and takes the line away. Otherwise a test
        // that later expects "status a1 1" would find this old 3 first.
        if (m_heard.take("status a1") != "status a1 3")
            return nullptr;
        return r;
    }

    JanusStack m_stack;
    Heard m_heard;
};

ORV_TEST_MAIN(TestJanusEngine)
#include "tst_janusengine.moc"
