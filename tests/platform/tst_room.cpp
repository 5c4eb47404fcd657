// The in-process meeting server: participants of one room meet, room data and
// application data travel, the host rules hold, and release cancels callbacks.
#include "engineclient.h"
#include "support/connectionguard.h"

#include <QtTest>

#include <atomic>
#include <memory>

using namespace kovi::orv;
using enginetest::Client;
using enginetest::settle;
using orvsim::RoomControl;

namespace {

// Nearly all tests share this id, so a participant, host or data key left over from one test would
// change the counts in the next. That is why init() and cleanup() reset the control.
const std::string kRoom = "801";

// The "=value" part is left off on purpose. For the key meeting_lock this gives "appdata
// meeting_lock", and events() then counts the rows of that key whatever value they carry.
std::string hostKeyRow(const char* key)
{
    return std::string("appdata ") + key;
}

}  // namespace

// Qt Test runs each private slot as a test and feeds it the rows of the slot with the same name
// plus _data. The tests read callbacks as text rows kept by Client, such as "join 0" for a join
// result, "userleave bob" for a departure, or "leave 808 b" for a removal with its reason and
// source. A change to that text breaks the comparisons here.
class TestRoom : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls this before each test function and again before each data row, so rows of one
    // table cannot see each other's room.
    void init() { RoomControl::instance().reset(); }
    // A failed QVERIFY or QCOMPARE returns from the test at once. This still runs then, after the
    // test's local Client objects have been destroyed.
    void cleanup() { RoomControl::instance().reset(); }

    // Works on the bare interface without Client, so both rooms have to be released by hand.
    void obtainGivesOneParticipantPerCall()
    {
        IRoom* a = IRoom::obtain(kRoom);
        IRoom* b = IRoom::obtain(kRoom);
        QVERIFY(a && b && a != b);
        QVERIFY(IMAudio::getAudio(a) != IMAudio::getAudio(b));
        // An empty room id must give null instead of a room that nobody else could name.
        QVERIFY(!IRoom::obtain(""));
        QVERIFY(!IMVideo::getVideo(nullptr));
        QCOMPARE(a->getRoomId(), kRoom);
        a->release();
        b->release();
        // A second release must answer with an error code and not act again.
        QCOMPARE(a->release(), Result(kErrWrongState));
    }

    void twoParticipantsMeetAndPart()
    {
        Client a(kRoom), b(kRoom);
        QVERIFY(a.joinNow("alice", "Alice"));
        QVERIFY(b.joinNow("bob", "鲍勃"));
        // The row proves that alice heard of bob. It says nothing about bob's own log, which is
        // read by position below, hence the settle() that follows.
        QVERIFY(a.waitFor("userjoin bob"));
        settle();
        // The newcomer hears its result first, then who is there already.
        const std::vector<std::string> bobSaw = b.events();
        QCOMPARE(bobSaw.at(0), std::string("join 0"));
        QCOMPARE(bobSaw.at(1), std::string("userjoin alice"));
        // One row, not two: bob is told about alice but not about himself.
        QCOMPARE(b.events("userjoin").size(), size_t(1));
        QCOMPARE(a.users->getUsersCount(), uint32(2));
        QCOMPARE(a.users->getUser("bob").userName, std::string("鲍勃"));
        QCOMPARE(b.users->getSelfUser().userName, std::string("鲍勃"));
        std::vector<User> list;
        // The list includes the caller, and alice comes first because she joined first.
        QCOMPARE(b.users->getUsers(0, 10, list), Result(kOk));
        QCOMPARE(list.size(), size_t(2));
        QCOMPARE(list[0].userId, std::string("alice"));
        QVERIFY(list[0].status & UserStatusOnline);
        QVERIFY(a.video->isSelf("alice") && !a.video->isSelf("bob"));

        QCOMPARE(b.room->leave(0), Result(kOk));
        QVERIFY(a.waitFor("userleave bob"));
        QCOMPARE(a.users->getUsersCount(), uint32(1));
        // Leaving empties the leaver's own list, while alice still counts herself.
        QCOMPARE(b.users->getUsersCount(), uint32(0));
        QCOMPARE(b.room->updateAppData("k", "v"), Result(kErrWrongState));
        // The left room object can join again.
        QVERIFY(b.joinNow("bob"));
        QVERIFY(a.waitFor("userjoin bob"));
        // Callbacks must come from a thread other than the one that runs the test. Listeners
        // therefore have to guard what they share with the caller.
        QVERIFY(a.noneOn(std::this_thread::get_id()));
        QVERIFY(b.noneOn(std::this_thread::get_id()));
    }

    // A join has two answers: the code returned by join() and the code in the later callback. In
    // the row "network fails later" join() returns 0 and the event is "join 1016"; in the row
    // "refused at once" join() returns 1014 and no event may follow.
    void joinOutcomes_data()
    {
        QTest::addColumn<bool>("scripted");
        QTest::addColumn<int>("immediate");
        QTest::addColumn<int>("deferred");
        QTest::addColumn<bool>("roomClosed");
        QTest::addColumn<QString>("userId");
        QTest::addColumn<int>("expectedReturn");
        QTest::addColumn<QString>("expectedEvent");  // empty: no callback at all
        QTest::newRow("joins") << false << 0 << 0 << false << "u1" << 0 << "join 0";
        QTest::newRow("refused at once, nothing follows") << true << 1014 << 0 << false << "u1" << 1014 << "";
        QTest::newRow("network fails later") << true << 0 << 1016 << false << "u1" << 0 << "join 1016";
        // A closed meeting does not show in the return value: join() still gives 0, and the
        // refusal arrives as the event.
        QTest::newRow("meeting closed") << false << 0 << 0 << true << "u1" << 0 << "join 445";
        QTest::newRow("no user id") << false << 0 << 0 << false << "" << 1001 << "";
    }
    void joinOutcomes()
    {
        QFETCH(bool, scripted);
        QFETCH(int, immediate);
        QFETCH(int, deferred);
        QFETCH(bool, roomClosed);
        QFETCH(QString, userId);
        QFETCH(int, expectedReturn);
        QFETCH(QString, expectedEvent);
        // The script has to cover one call only. In the row that returns 1014 at once, the retry
        // at the end of the test must get kOk.
        if (scripted)
            RoomControl::instance().scriptResult("IRoom::join", {immediate, deferred, 5});
        // Has to be set before the join below. The retry in the closed row still expects kOk,
        // because there the refusal comes later as an event.
        RoomControl::instance().setRoomClosed(kRoom, roomClosed);
        Client c(kRoom);
        QCOMPARE(c.join(userId.toStdString()), Result(expectedReturn));
        // A fixed wait, since the rows without an event offer nothing to wait for. It is far
        // longer than the scripted delay of 5.
        settle(80);
        if (expectedEvent.isEmpty()) {
            QVERIFY(c.events().empty());
        } else {
            QCOMPARE(c.events().front(), expectedEvent.toStdString());
        }
        // Only "join 0" makes the user a member. The other rows must leave the room with 0 users,
        // even where join() itself returned 0.
        const bool in = expectedEvent == "join 0";
        QCOMPARE(RoomControl::instance().userIds(kRoom).size(), size_t(in ? 1 : 0));
        // A failed join leaves the room object free to try again.
        if (!in && !userId.isEmpty())
            QCOMPARE(c.join("u1"), Result(kOk));
    }

    // Both calls are made before the first answer is awaited, so the second one meets a join still
    // under way.
    void secondJoinWhileJoiningIsRefused()
    {
        Client c(kRoom);
        QCOMPARE(c.join("u1"), Result(kOk));
        QCOMPARE(c.join("u1"), Result(kErrWrongState));
        QVERIFY(c.waitFor("join 0"));
        settle();
        // The refused call must not produce a result row of its own, nor a second one for the
        // first join.
        QCOMPARE(c.events("join").size(), size_t(1));
    }

    void leaveBeforeTheAnswerDropsIt()
    {
        // The third value holds the answer back long enough for leave() to run first.
        RoomControl::instance().scriptResult("IRoom::join", {0, 0, 60});
        Client c(kRoom);
        QCOMPARE(c.join("u1"), Result(kOk));
        // Leaving is accepted although the join has not been answered yet.
        QCOMPARE(c.room->leave(0), Result(kOk));
        // Twice the scripted delay of 60, so an answer that was not dropped would have shown up by
        // now.
        QTest::qWait(120);
        settle();
        QVERIFY(c.events().empty());
        // Dropping the callback is not enough; the user must not turn up in the room either.
        QVERIFY(RoomControl::instance().userIds(kRoom).empty());
    }

    void appDataReachesEveryoneAndLateJoiners()
    {
        Client a(kRoom), b(kRoom);
        QVERIFY(a.joinNow("host"));
        QVERIFY(b.joinNow("guest"));
        QCOMPARE(a.room->updateAppData("meeting_host", "host"), Result(kOk));
        QCOMPARE(a.room->updateAppData("meeting_muteAudioAll", "true"), Result(kOk));
        QCOMPARE(b.room->updateAppData("anything", "x"), Result(kOk));  // not a host key
        // This was the last of three updates, so once it is here the two earlier ones should be
        // too.
        QVERIFY(b.waitFor("appdata anything=x"));
        settle();
        // Comparing whole lists checks the order as well as the content: both participants must
        // see the three updates in the order they were made.
        const std::vector<std::string> expected{"appdata meeting_host=host", "appdata meeting_muteAudioAll=true",
                                                "appdata anything=x"};
        QCOMPARE(a.events("appdata"), expected);  // the sender included
        QCOMPARE(b.events("appdata"), expected);
        // The server takes the host from the value of meeting_host, and the same change shows as a
        // status bit on the user.
        QCOMPARE(RoomControl::instance().host(kRoom), std::string("host"));
        QVERIFY(a.users->getSelfUser().status & UserStatusHost);

        // A newcomer learns the room's values after its join result, in the order the
        // keys were first set; a cleared key is gone.
        QCOMPARE(a.room->updateAppData("anything", ""), Result(kOk));
        Client c(kRoom);
        QVERIFY(c.joinNow("late"));
        settle();
        const std::vector<std::string> learned{"appdata meeting_host=host", "appdata meeting_muteAudioAll=true"};
        QCOMPARE(c.events("appdata"), learned);
        const std::vector<std::string> all = c.events();
        QCOMPARE(all.front(), std::string("join 0"));
    }

    // Seven keys with two rows each, plus one free key, make 15 runs. A new key that only the host
    // may set belongs in this list.
    void hostKeysOnlyFromTheHost_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("fromHost");
        QTest::addColumn<int>("expected");
        const char* keys[] = {"meeting_host", "meeting_muteAudioAll", "meeting_forbiddenCameraAll", "meeting_lock",
                              "meeting_focusVideo", "meeting_lecturer", "meeting_serverRecord"};
        for (const char* k : keys) {
            QTest::newRow((std::string(k) + " from a participant").c_str()) << k << "guest" << false << 1005;
            QTest::newRow((std::string(k) + " from the host").c_str()) << k << "guest" << true << 0;
        }
        QTest::newRow("other keys from anybody") << "meeting_note" << "x" << false << 0;
    }
    void hostKeysOnlyFromTheHost()
    {
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(bool, fromHost);
        QFETCH(int, expected);
        Client host(kRoom), guest(kRoom);
        QVERIFY(host.joinNow("host"));
        QVERIFY(guest.joinNow("guest"));
        // The rule needs a host in place first. Without one, the row "meeting_host from a
        // participant" would be a valid first claim and would succeed.
        QCOMPARE(host.room->updateAppData("meeting_host", "host"), Result(kOk));
        QVERIFY(guest.waitFor("appdata meeting_host=host"));
        settle();
        // Removes the "appdata meeting_host=host" row of the setup, which would otherwise be
        // counted again when meeting_host is the key under test. The settle() before it keeps late
        // setup rows from landing after the clear.
        host.clear();
        guest.clear();
        Client& sender = fromHost ? host : guest;
        QCOMPARE(sender.room->updateAppData(key.toStdString(), value.toStdString()), Result(expected));
        settle();
        // An accepted update reaches both participants once, the sender included. A refused one
        // reaches neither, so the host is not told of the attempt.
        const size_t seen = expected == 0 ? 1 : 0;
        const std::string row = hostKeyRow(key.toUtf8().constData());
        QCOMPARE(host.events(row).size(), seen);
        QCOMPARE(guest.events(row).size(), seen);
    }

    void hostRoleMovesWithTheKey()
    {
        Client a(kRoom), b(kRoom), c(kRoom);
        QVERIFY(a.joinNow("a"));
        QVERIFY(b.joinNow("b"));
        QVERIFY(c.joinNow("c"));
        // With no host the first claim wins, a second claim does not.
        QCOMPARE(b.room->updateAppData("meeting_host", "b"), Result(kOk));
        // The same call that worked for b a line earlier fails here, because the role is now
        // taken.
        QCOMPARE(a.room->updateAppData("meeting_host", "a"), Result(kErrNotPermitted));
        // The host hands over; the old host has no say any more.
        QCOMPARE(b.room->updateAppData("meeting_host", "a"), Result(kOk));
        QCOMPARE(b.room->updateAppData("meeting_lock", "true"), Result(kErrNotPermitted));
        QCOMPARE(a.room->updateAppData("meeting_lock", "true"), Result(kOk));
        // Focus: a participant may drop the focus on itself, not on somebody else.
        QCOMPARE(a.room->updateAppData("meeting_focusVideo", "c"), Result(kOk));
        QCOMPARE(b.room->updateAppData("meeting_focusVideo", ""), Result(kErrNotPermitted));
        // Works because the focus value is "c" at this point. The next line shows the limit:
        // having dropped the focus, c may not set it again, even on itself.
        QCOMPARE(c.room->updateAppData("meeting_focusVideo", ""), Result(kOk));
        QCOMPARE(c.room->updateAppData("meeting_focusVideo", "c"), Result(kErrNotPermitted));
        QVERIFY(c.waitFor("appdata meeting_focusVideo="));
        settle();
        QCOMPARE(RoomControl::instance().host(kRoom), std::string("a"));
        // The role change also reaches the others as a status change of the user, next to the data
        // key.
        QVERIFY(!c.events("userstatus a").empty());
        // When the host leaves the role is free again.
        a.release();
        settle();
        QVERIFY(RoomControl::instance().host(kRoom).empty());
        // The key itself has to go, not just the role, or a newcomer would be told of a host who
        // has left.
        QCOMPARE(RoomControl::instance().appData(kRoom).count("meeting_host"), size_t(0));
        QCOMPARE(c.room->updateAppData("meeting_host", "c"), Result(kOk));
    }

    void roomDataTravelsWithItsLength()
    {
        Client a(kRoom), b(kRoom), c(kRoom);
        QVERIFY(a.joinNow("a"));
        QVERIFY(b.joinNow("b"));
        QVERIFY(c.joinNow("c"));
        settle();
        // Six bytes with a zero in the middle, of which five are sent. Code that stops at the zero
        // would deliver "hi", and code that ignores the length would add the z.
        const char raw[] = {'h', 'i', 0, 'x', 'y', 'z'};
        QCOMPARE(a.room->sendPublicData(raw, 5), Result(kOk));  // not terminated at 5
        QCOMPARE(a.room->sendPrivateData("to-c", 4, "c"), Result(kOk));
        // The private message was sent last, so its arrival at c also means that the public one
        // has been handled.
        QVERIFY(c.waitFor("private a 4 to-c"));
        settle();
        // The log writes the zero byte as the four characters \x00, and the 5 counts the raw
        // bytes, not the characters shown.
        QCOMPARE(b.events("public"), std::vector<std::string>{"public a 5 hi\\x00xy"});
        QCOMPARE(c.events("public"), std::vector<std::string>{"public a 5 hi\\x00xy"});
        QVERIFY(a.events("public").empty());  // not back to the sender
        QVERIFY(b.events("private").empty());
        // An unknown receiver and the sender itself as receiver are refused with different codes.
        QCOMPARE(a.room->sendPrivateData("x", 1, "nobody"), Result(kErrNoUser));
        QCOMPARE(a.room->sendPrivateData("x", 1, "a"), Result(kErrInvalidArgument));
        // Null data is refused even with a length, and a length of zero even with data.
        QCOMPARE(a.room->sendPublicData(nullptr, 3), Result(kErrInvalidArgument));
        QCOMPARE(a.room->sendPublicData("x", 0), Result(kErrInvalidArgument));
    }

    void handsGoDownOnlyByTheHost()
    {
        Client host(kRoom), guest(kRoom), other(kRoom);
        QVERIFY(host.joinNow("h"));
        QVERIFY(guest.joinNow("g"));
        QVERIFY(other.joinNow("o"));
        QCOMPARE(host.room->updateAppData("meeting_host", "h"), Result(kOk));
        // The payload is base64 text around JSON, so the server has to decode it to apply the
        // rule. The cmd value decides: 101 and 100 are refused from the guest, while 7 passes.
        const QByteArray all = QByteArray(R"({"cmd":101,"content":{},"fromUserId":"g"})").toBase64();
        const QByteArray one = QByteArray(R"({"cmd":100,"fromUserId":"g","content":{"userId":"o"}})").toBase64();
        QCOMPARE(guest.room->sendPublicData(all.constData(), uint32(all.size())), Result(kErrNotPermitted));
        QCOMPARE(guest.room->sendPrivateData(one.constData(), uint32(one.size()), "o"), Result(kErrNotPermitted));
        // Other room data from a participant is not held back.
        const QByteArray note = QByteArray(R"({"cmd":7})").toBase64();
        QCOMPARE(guest.room->sendPublicData(note.constData(), uint32(note.size())), Result(kOk));
        QCOMPARE(host.room->sendPublicData(all.constData(), uint32(all.size())), Result(kOk));
        QCOMPARE(host.room->sendPrivateData(one.constData(), uint32(one.size()), "o"), Result(kOk));
        // The length in the row is that of the base64 text, since the data travels as it was sent
        // and is not unpacked on the way.
        QVERIFY(other.waitFor("private h " + std::to_string(one.size()) + " " + one.toStdString()));
        settle();
        // The guest sent two public messages, the refused command and the note. Exactly one may
        // arrive.
        QCOMPARE(other.events("public g").size(), size_t(1));
        QCOMPARE(other.events("public h").size(), size_t(1));
        // Both h and g sent the same private text, so a count of one shows that the guest's copy
        // was held back.
        QCOMPARE(other.events("private").size(), size_t(1));
    }

    void kickAndCloseAreTheHosts()
    {
        Client host(kRoom), b(kRoom), c(kRoom);
        QVERIFY(host.joinNow("h"));
        QVERIFY(b.joinNow("b"));
        QVERIFY(c.joinNow("c"));
        QCOMPARE(b.room->kickUser(0, "c"), Result(kErrNotPermitted));  // nobody is host yet
        QCOMPARE(host.room->updateAppData("meeting_host", "h"), Result(kOk));
        QCOMPARE(b.room->kickUser(0, "c"), Result(kErrNotPermitted));
        QCOMPARE(b.room->close(), Result(kErrNotPermitted));
        // A missing target and the host itself as target give different codes, and neither removes
        // anybody.
        QCOMPARE(host.room->kickUser(0, "nobody"), Result(kErrNoUser));
        QCOMPARE(host.room->kickUser(0, "h"), Result(kErrInvalidArgument));

        QCOMPARE(host.room->kickUser(0, "b"), Result(kOk));
        // The kicked user gets a leave row with the reason, the others an ordinary userleave
        // without one.
        QVERIFY(b.waitFor("leave 808 b"));
        QVERIFY(c.waitFor("userleave b"));
        QVERIFY(host.waitFor("userleave b"));
        // The room object is out of the meeting from here on, though its owner has not called
        // leave() yet.
        QCOMPARE(b.room->sendPublicData("x", 1), Result(kErrWrongState));
        QCOMPARE(b.room->leave(0), Result(kOk));  // the client still leaves; nothing happens

        QCOMPARE(host.room->close(), Result(kOk));
        QVERIFY(c.waitFor("leave 810 c"));
        settle();
        // The host learns the outcome from the return value of close() and gets no leave callback
        // for it.
        QVERIFY(host.events("leave").empty());
        QVERIFY(RoomControl::instance().userIds(kRoom).empty());
        // The app data must go with the meeting, or the next one under this id would start with
        // the old host.
        QVERIFY(RoomControl::instance().appData(kRoom).empty());
        // The room id starts a fresh meeting.
        QVERIFY(c.joinNow("c"));
        QVERIFY(RoomControl::instance().host(kRoom).empty());
    }

    // The reason has to pass through unchanged. The last row uses 4242 to show that a code outside
    // the known ones is neither dropped nor replaced.
    void theServerRemovesParticipants_data()
    {
        QTest::addColumn<int>("reason");
        QTest::newRow("signed in elsewhere") << 804;
        QTest::newRow("udp blocked") << 807;
        QTest::newRow("kicked") << 808;
        QTest::newRow("quiet") << 809;
        QTest::newRow("unlisted") << 4242;
    }
    void theServerRemovesParticipants()
    {
        QFETCH(int, reason);
        Client a(kRoom), b(kRoom);
        QVERIFY(a.joinNow("a"));
        QVERIFY(b.joinNow("b"));
        QCOMPARE(RoomControl::instance().removeUser(kRoom, "b", reason, "server"), Result(kOk));
        QVERIFY(b.waitFor("leave " + std::to_string(reason) + " server"));
        // The one who stays sees a normal departure; the reason goes to the removed user alone.
        QVERIFY(a.waitFor("userleave b"));
        QCOMPARE(RoomControl::instance().userIds(kRoom), std::vector<std::string>{"a"});
    }

    void sameAccountJoiningAgainReplacesTheFirst()
    {
        Client first(kRoom), second(kRoom), other(kRoom);
        QVERIFY(first.joinNow("me"));
        QVERIFY(other.joinNow("other"));
        QVERIFY(second.joinNow("me"));
        QVERIFY(first.waitFor("leave 804 me"));
        QVERIFY(other.waitFor("userleave me"));
        // The wait above ends at "userleave me", but the second "userjoin me" is still due after
        // it.
        settle();
        const std::vector<std::string> seen{"userjoin me", "userleave me", "userjoin me"};
        std::vector<std::string> aboutMe;
        // Filters the whole log by hand, because separate lists of joins and leaves could not show
        // that the leave fell between the two joins.
        for (const std::string& e : other.events())
            if (e == "userjoin me" || e == "userleave me")
                aboutMe.push_back(e);
        QCOMPARE(aboutMe, seen);
        // The replacement counts as a new arrival and stands behind other, although the account
        // was in the room first.
        QCOMPARE(RoomControl::instance().localUserIds(kRoom), (std::vector<std::string>{"other", "me"}));
        QCOMPARE(first.room->updateAppData("k", "v"), Result(kErrWrongState));
    }

    void endMeetingTellsEverybody()
    {
        Client a(kRoom), b(kRoom);
        QVERIFY(a.joinNow("a"));
        QVERIFY(b.joinNow("b"));
        QCOMPARE(RoomControl::instance().endMeeting(kRoom), Result(kOk));
        QVERIFY(a.waitFor("leave 810 a"));
        QVERIFY(b.waitFor("leave 810 b"));
        settle();
        // Everybody gets a leave row of their own with reason 810, so no userleave rows are sent
        // about the rest.
        QVERIFY(a.events("userleave").empty());
        QCOMPARE(a.users->getUsersCount(), uint32(0));
    }

    void connectionStates()
    {
        Client a(kRoom), b(kRoom);
        QVERIFY(a.joinNow("a"));
        QVERIFY(b.joinNow("b"));
        auto& control = RoomControl::instance();
        QCOMPARE(control.setConnectionStatus(kRoom, "b", ConnectionStatusConnecting), Result(kOk));
        QVERIFY(b.waitFor("conn 1"));
        // While connecting requests fail and events are lost.
        QCOMPARE(b.room->updateAppData("k", "v"), Result(kErrNetworkUnreachable));
        // The sender is not affected by b's broken connection: the update is accepted, and b just
        // never gets the row, not even after reconnecting.
        QCOMPARE(a.room->updateAppData("lost", "1"), Result(kOk));
        QCOMPARE(control.setConnectionStatus(kRoom, "b", ConnectionStatusReconnected), Result(kOk));
        QVERIFY(b.waitFor("conn 2"));
        QCOMPARE(b.room->updateAppData("k", "v"), Result(kOk));
        QVERIFY(a.waitFor("appdata k=v"));
        QVERIFY(b.events("appdata lost").empty());
        // A failed connection counts as leaving: a hears userleave and b's own list is emptied.
        QCOMPARE(control.setConnectionStatus(kRoom, "b", ConnectionStatusFailed), Result(kOk));
        QVERIFY(b.waitFor("conn 3"));
        QVERIFY(a.waitFor("userleave b"));
        QCOMPARE(b.users->getUsersCount(), uint32(0));
        QCOMPARE(control.setConnectionStatus(kRoom, "nobody", ConnectionStatusConnecting), Result(kErrNoUser));
    }

    void releaseCancelsPendingCallbacks()
    {
        RoomControl::instance().scriptResult("IRoom::join", {0, 0, 80});
        Client a(kRoom), b(kRoom);
        QVERIFY(b.joinNow("b"));
        QCOMPARE(a.join("a"), Result(kOk));
        QCOMPARE(b.room->updateAppData("x", "1"), Result(kOk));
        a.release();
        // The expected outcome is silence, which no waitFor() can detect, so the test waits a
        // fixed time.
        QTest::qWait(150);
        settle();
        QVERIFY(a.events().empty());
        // Release has to withdraw the join as well, or b would see a participant whose room object
        // is gone.
        QVERIFY(b.events("userjoin a").empty());
    }

    void releaseWaitsForARunningCallbackAndWorksFromOne()
    {
        // Holds a callback open for 100 ms so that release() can be called in the middle of it.
        struct Slow : Client {
            using Client::Client;
            // Atomic because the callback thread writes them while the test thread reads them.
            std::atomic<bool> started{false}, finished{false};
            void onAppDataNotify(const kovi::String& k, const kovi::String& v) override
            {
                started = true;
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                finished = true;
                Client::onAppDataNotify(k, v);
            }
        };
        auto slow = std::make_unique<Slow>(kRoom);
        QVERIFY(slow->joinNow("s"));
        QCOMPARE(slow->room->updateAppData("k", "v"), Result(kOk));
        // Release must not come before the callback has begun, or it could simply cancel it and
        // the wait would go untested.
        QTRY_VERIFY_WITH_TIMEOUT(slow->started, 2000);
        slow->release();
        QVERIFY(slow->finished);  // the listener may go once release returns
        slow.reset();

        // A listener that releases its own room from a callback.
        struct SelfRelease : Client {
            using Client::Client;
            // Here release() runs inside the callback it would normally wait for, so waiting would
            // block forever. The base call comes first so that the row is logged before the room
            // goes.
            void onLeaveIndication(Result reason, const kovi::UserId& from) override
            {
                Client::onLeaveIndication(reason, from);
                room->release();
            }
        } c(kRoom);
        QVERIFY(c.joinNow("c"));
        RoomControl::instance().removeUser(kRoom, "c", 808);
        QVERIFY(c.waitFor("leave 808 c"));
        settle();
        QCOMPARE(c.room->join(User(), "", 0), Result(kErrWrongState));
        // The room was already released in the callback, so the Client must not hold the pointer
        // when it is destroyed.
        c.room = nullptr;
    }

    // The caller is always the guest; callerIsHost only decides whether it holds the host role.
    // "other" as target is thus refused with 1005 in one row and renamed in the next.
    void renameRules_data()
    {
        QTest::addColumn<bool>("callerIsHost");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("expected");
        QTest::newRow("oneself") << false << "guest" << "新名字" << 0;
        QTest::newRow("another, as participant") << false << "other" << "x" << 1005;
        QTest::newRow("another, as host") << true << "other" << "主持人改的" << 0;
        QTest::newRow("empty name") << false << "guest" << "" << 1001;
        QTest::newRow("unknown participant") << true << "nobody" << "x" << 1006;
    }
    void renameRules()
    {
        QFETCH(bool, callerIsHost);
        QFETCH(QString, target);
        QFETCH(QString, name);
        QFETCH(int, expected);
        Client guest(kRoom), other(kRoom);
        QVERIFY(guest.joinNow("guest"));
        QVERIFY(other.joinNow("other"));
        if (callerIsHost)
            RoomControl::instance().setHost(kRoom, "guest");
        // Lets the callbacks of the joins and the host change pass before the rename is made.
        settle();
        const std::string newName = name.toStdString();
        QCOMPARE(guest.users->rename(target.toStdString(), newName), Result(expected));
        settle();
        // For the first row this is "userupdate guest 新名字". Both participants must have it after a
        // success and neither after a refusal.
        const std::string update = "userupdate " + target.toStdString() + " " + newName;
        QCOMPARE(guest.has(update), expected == 0);  // the caller hears it too
        QCOMPARE(other.has(update), expected == 0);
        if (expected == 0)
            QCOMPARE(other.users->getUser(target.toStdString()).userName, newName);
    }

    void userDataGoesToTheOthers()
    {
        Client a(kRoom), b(kRoom);
        QVERIFY(a.joinNow("a"));
        QVERIFY(b.joinNow("b"));
        QCOMPARE(a.users->updateSelfUserData(R"({"handup":true})"), Result(kOk));
        QVERIFY(b.waitFor(R"(userdata a {"handup":true})"));
        settle();
        // Unlike app data and renames, user data is not echoed to its sender.
        QVERIFY(a.events("userdata").empty());
        QCOMPARE(b.users->getUser("a").userData, std::string(R"({"handup":true})"));
        Client late(kRoom);
        QVERIFY(late.joinNow("late"));
        // A late joiner finds the data on the user entry, without a new callback being needed.
        QCOMPARE(late.users->getUser("a").userData, std::string(R"({"handup":true})"));
    }

    void remoteParticipantsArePlayedByTheControl()
    {
        auto& control = RoomControl::instance();
        Client a(kRoom);
        QVERIFY(a.joinNow("a"));
        orvsim::RemoteUser r;
        r.userId = "r1";
        r.name = "远端";
        // The host flag has to come out as the usual "appdata meeting_host=r1" row, so a client
        // sees no difference from a real participant taking the role.
        r.host = true;
        r.userData = R"({"handup":true})";
        QCOMPARE(control.addRemoteUser(kRoom, r), Result(kOk));
        QVERIFY(a.waitFor("appdata meeting_host=r1"));
        // Checked without waiting: the join must already be in the log when the host row arrives.
        QVERIFY(a.has("userjoin r1"));
        QCOMPARE(a.users->getUser("r1").userData, r.userData);
        QCOMPARE(control.sendPublicData(kRoom, "r1", "hello"), Result(kOk));
        QCOMPARE(control.sendPrivateData(kRoom, "r1", "a", "psst"), Result(kOk));
        QCOMPARE(control.setUserData(kRoom, "r1", "{}"), Result(kOk));
        // meeting_lock belongs to the host keys, so this works because r1 holds the role.
        QCOMPARE(control.updateAppData(kRoom, "r1", "meeting_lock", "true"), Result(kOk));
        QCOMPARE(control.sendChat(kRoom, "r1", "大家好"), Result(kOk));
        // The chat was sent last, so the rows of the four calls before it can be checked once it
        // is here.
        QVERIFY(a.waitFor("chat r1 远端: 大家好"));
        settle();
        QVERIFY(a.has("public r1 5 hello"));
        QVERIFY(a.has("private r1 4 psst"));
        QVERIFY(a.has("userdata r1 {}"));
        QVERIFY(a.has("appdata meeting_lock=true"));
        // As host the remote may remove the local participant.
        QCOMPARE(control.removeRemoteUser(kRoom, "r1"), Result(kOk));
        QVERIFY(a.waitFor("userleave r1"));
        QCOMPARE(control.removeRemoteUser(kRoom, "a"), Result(kErrNoUser));  // local ones leave themselves
    }

    void chatBetweenParticipants()
    {
        Client a(kRoom), b(kRoom), c(kRoom);
        QVERIFY(a.joinNow("a", "Ann"));
        QVERIFY(b.joinNow("b"));
        QVERIFY(c.joinNow("c"));
        QCOMPARE(a.chat->sendPublicMessage("hi all"), Result(kOk));
        QCOMPARE(a.chat->sendPrivateMessage("hi c", "c"), Result(kOk));
        QCOMPARE(a.chat->sendPrivateMessage("x", "nobody"), Result(kErrNoUser));
        QCOMPARE(a.chat->sendPublicMessage(""), Result(kErrInvalidArgument));
        // Chat rows carry the sender's id and display name, here "a" and "Ann".
        QVERIFY(c.waitFor("privchat a Ann: hi c"));
        settle();
        QVERIFY(b.has("chat a Ann: hi all"));
        QVERIFY(c.has("chat a Ann: hi all"));
        // The sender gets no copy of its own message and has to show it by itself.
        QVERIFY(a.events("chat").empty());
        QVERIFY(b.events("privchat").empty());
    }

    void whiteboardsAreSharedByTheirOwners()
    {
        auto& control = RoomControl::instance();
        Client a(kRoom), b(kRoom);
        QVERIFY(a.joinNow("a"));
        QVERIFY(b.joinNow("b"));
        Whiteboard board;
        board.id = "b1";
        board.name = "a的白板";
        board.width = 800;
        board.height = 600;
        board.color = 0xffffffff;
        QCOMPARE(a.boards->openBoard(&board), Result(kOk));
        // openBoard() takes a pointer because it writes back: the owner was left empty and is now
        // the caller.
        QCOMPARE(board.owner, std::string("a"));
        QCOMPARE(a.boards->showBoard("b1"), Result(kOk));
        QCOMPARE(a.boards->attachBoardWindow(&board, 42), Result(kOk));
        QVERIFY(b.waitFor("boardshare b1"));
        // The creation must be known by the time the share arrives, so that a receiver never hears
        // of sharing a board it does not know.
        QVERIFY(b.has("boardcreate b1 a"));
        // The receiver opens and shows it here; that shares nothing.
        Whiteboard copy = board;
        // The copy names a as owner and is accepted because the room already knows b1. The forged
        // b2 below is refused: nobody may create a board in another's name.
        QCOMPARE(b.boards->openBoard(&copy), Result(kOk));
        QCOMPARE(b.boards->showBoard("b1"), Result(kOk));
        Whiteboard forged;
        forged.id = "b2";
        forged.owner = "a";
        QCOMPARE(b.boards->openBoard(&forged), Result(kErrNotPermitted));
        QCOMPARE(b.boards->showBoard("none"), Result(kErrInvalidArgument));
        std::vector<Whiteboard> list;
        QCOMPARE(b.boards->getBoards(list), Result(kOk));
        // Opening the copy has not added a second board.
        QCOMPARE(list.size(), size_t(1));

        Client late(kRoom);
        QVERIFY(late.joinNow("late"));
        QVERIFY(late.waitFor("boardshare b1"));
        QVERIFY(late.has("boardcreate b1 a"));

        // Another's board is only put away; the owner's removal reaches everybody.
        QCOMPARE(b.boards->removeBoard("b1"), Result(kOk));
        QCOMPARE(control.boards(kRoom).size(), size_t(1));
        QCOMPARE(a.boards->removeBoard("b1"), Result(kOk));
        QVERIFY(late.waitFor("boardremove b1"));
        QVERIFY(b.waitFor("boardremove b1"));
        settle();
        // The owner hears nothing of its own sharing or removal. The missing boardshare also shows
        // that b's showBoard() was not passed on.
        QVERIFY(a.events("boardshare").empty() && a.events("boardremove").empty());
        QVERIFY(control.boards(kRoom).empty());

        // A played participant's board, with an annotation.
        orvsim::RemoteUser r;
        r.userId = "r";
        control.addRemoteUser(kRoom, r);
        Whiteboard theirs;
        // This "r1" is the id of the board; the participant who owns it is "r".
        theirs.id = "r1";
        QCOMPARE(control.shareBoard(kRoom, "r", theirs), Result(kOk));
        QVERIFY(b.waitFor("boardshare r1"));
        QCOMPARE(control.addAnnotation(kRoom, "r1", "line 1,1 5,5"), Result(kOk));
        QVERIFY(b.waitFor("annotadd r1 line 1,1 5,5"));
        std::vector<std::string> notes;
        QCOMPARE(b.boards->getAnnotation()->getAnnotationList("r1", notes), Result(kOk));
        QCOMPARE(notes.size(), size_t(1));
        QCOMPARE(control.closeBoard(kRoom, "r1"), Result(kOk));
        QVERIFY(b.waitFor("boardclose r1"));
        QCOMPARE(control.removeRemoteUser(kRoom, "r"), Result(kOk));
        settle();
        QVERIFY(control.boards(kRoom).empty());  // a leaver's boards go with it
    }

    void callsAreLoggedPerRoomInOrder()
    {
        auto& control = RoomControl::instance();
        Client a(kRoom);
        // Options are handed over by address as untyped pointers, so the variable's type has to
        // fit the option number.
        bool tls = true;
        const kovi::String codec = "opus";
        a.room->setOption(2, &tls);
        a.room->setStringOption(6, &codec);
        a.room->enableFeature(true);
        QVERIFY(a.joinNow("a"));
        a.room->updateAppData("k", "v");
        a.room->leave(0);
        Client other("902");
        const std::vector<std::string> names = control.callNames(kRoom);
        // Only the last six names are compared, because creating the Client has already logged the
        // obtain and setListener calls listed for room 902 below.
        const std::vector<std::string> tail(names.end() - 6, names.end());
        QCOMPARE(tail, (std::vector<std::string>{"IRoom::setOption", "IRoom::setStringOption", "IRoom::enableFeature",
                                                 "IRoom::join", "IRoom::updateAppData", "IRoom::leave"}));
        const std::vector<orvsim::Call> calls = control.calls(kRoom);
        // Five from the end is the second of the six calls above, setStringOption. Its arguments
        // are logged as text, the number 6 included.
        QCOMPARE(calls[calls.size() - 5].args, (std::vector<std::string>{"6", "opus"}));
        // The last call is leave, and it must still be logged under the user who made it.
        QCOMPARE(calls.back().userId, std::string("a"));
        // This room has seen nothing but the Client constructor, so the list pins the order in
        // which listeners are set. It also shows that the calls of room 801 are kept apart.
        QCOMPARE(control.callNames("902"), (std::vector<std::string>{"IRoom::obtain", "IRoom::setListener",
                                                                     "IMUserManager::setListener", "IMAudio::setListener",
                                                                     "IAudioDevice::setListener", "IMVideo::setListener",
                                                                     "ICameraDevice::setListener", "IMChat::setListener",
                                                                     "IMScreen::setListener",
                                                                     "IMWhiteboardModule::setListener",
                                                                     "IMAnnotaionInternal::setListener"}));
        int unknown = 1;
        QCOMPARE(a.room->setOption(99, &unknown), Result(kErrUnknownOption));
    }
};

// The class with Q_OBJECT is defined in a .cpp, so the generated moc file has to be included below
// it. Without that include the program does not link.
ORV_TEST_GUILESS_MAIN(TestRoom)
#include "tst_room.moc"
