// The room window against the engine layer: creation, joining with its options,
// the join result, control mode, the relays from engine threads, connection
// states, room data and two windows meeting in one room.
#include "roomtestkit.h"

#include "modules/caudiopage.h"
#include "modules/cchatspage.h"
#include "modules/cuserpageui.h"
#include "modules/cuserspage.h"
#include "room/frametoolbar.h"
#include "room/roominfotoolbar.h"
#include "room/screentoolbar.h"
#include "room/switchtoolbar.h"
#include "shell/apputils.h"
#include "shell/cappsettings.h"
#include "shell/ctipsmsg.h"
#include "shell/msgbox.h"
#include "shell/startup.h"
#include "support/testsupport.h"
#include "sys/crashdump.h"
#include "video/cvideopage.h"

#include "orvsim/roomcontrol.h"

#include <QAction>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QtTest>

#include <signal.h>
#include <string.h>

#include <memory>
#include <thread>

using namespace kovi::orv;
using orvsim::RoomControl;
using roomtest::call_args;
using roomtest::call_names;
using roomtest::count_calls;
using roomtest::joined_frame;

namespace {

// Fills in what the tests look at: the id, the shown name and the host flag. Members not set here
// keep the defaults of RemoteUser. The host flag defaults to false, so a plain participant needs
// two arguments.
orvsim::RemoteUser remote(const std::string& id, const std::string& name, bool host = false)
{
    orvsim::RemoteUser u;
    u.userId = id;
    u.name = name;
    u.host = host;
    return u;
}

// The recorded engine calls, the scripted results and the simulated users are all looked up by
// this id, so a window made with it and the RoomControl calls beside it speak of the same room.
const char* const kRoom = "8010012345";

// Answers the next message box and keeps its text.
struct BoxAnswer {
    // Stays empty if the answered widget turns out not to be a MsgBox, so a comparison with the
    // expected text then fails instead of reading a wrong label.
    QString text;
    QString objectName;
    std::unique_ptr<orvtest::ModalAnswerer> answerer;
    // The lambda holds this object's address, so the object must stay where it was built; after a
    // move the answer would be written to the old place. Create it before the call that can open
    // the box.
    BoxAnswer()
    {
        answerer = std::make_unique<orvtest::ModalAnswerer>([this](QWidget* w) {
            objectName = w->objectName();
            if (auto* box = qobject_cast<MsgBox*>(w))
                text = box->textLabel()->text();
            // Name and text are read first, because accept() ends the dialog and the widget need
            // not outlive that.
            qobject_cast<QDialog*>(w)->accept();
        }, "MsgBox");
    }
};

// The tests send room data as Base64 text. Base64 yields ASCII characters alone, so fromLatin1()
// loses nothing, and input that is no JSON is carried just as well.
QString base64Json(const QByteArray& json)
{
    return QString::fromLatin1(json.toBase64());
}

}  // namespace

// Qt Test finds the private slots through the meta-object and runs them in the order of
// declaration, which is why the position of the last test matters. A slot whose name ends in _data
// fills the rows for the test of the same name and is not run as a test itself.
class TestRoomWindow : public QObject {
    Q_OBJECT
public:
    // Two of these values come back in the join test: userid is the id used when join() gets an
    // empty one, and audioCodec is the value expected in the string option. Changing them here
    // means changing the expectations there.
    TestRoomWindow() : m_fixture("[setting]\nuserid=cfg-user\nmediausedtls=1\naudioCodec=opus\nloglevel=info\n") {}

private slots:
    // Qt Test calls init() before and cleanup() after each data row, not just once for a test
    // function, so a script or room parameter is set anew inside the row that needs it.
    void init() { m_fixture.beforeTest(); }
    void cleanup() { m_fixture.afterTest(); }

    void creationBuildsTheWindow()
    {
        // Set before the window is made, since the checks below look at the state right after
        // construction: the info bar is locked and the toolbar action offers the opposite step,
        // unlocking.
        CAppSettings::instance()->getRoomParams().is_lock = true;
        CWndManger* frame = keep(new CWndManger(kRoom, nullptr));
        RoomWindow* room = frame->roomWindow();
        QCOMPARE(room->objectName(), QString("roomwindow"));
        QVERIFY(room->getRoom());
        QCOMPARE(room->getModulePages().size(), 5);
        QCOMPARE(room->getFrameToolbar()->objectName(), QString("roomToolbarinFrame"));
        QCOMPARE(room->getFrameToolbar()->parentWidget(), room);
        QVERIFY(room->getScreenToolbar()->isWindow());
        QVERIFY(room->getScreenToolbar()->isHidden());
        QCOMPARE(room->getScreenToolbar()->roomIdText(), "ID:" + QString(kRoom));
        QCOMPARE(room->getRoomInfoBar()->roomIdText(), QString::fromUtf8("教室ID:") + kRoom);
        QCOMPARE(room->getRoomInfoBar()->height(), 30);
        QVERIFY(room->getRoomInfoBar()->isLocked());
        QCOMPARE(room->getFrameToolbar()->lockAction()->text(), QString::fromUtf8("解除锁定"));
        QVERIFY(room->minimumSize() == QSize(670, 360));
        QVERIFY(room->is_working());
        QVERIFY(room->isConfirmLeave());
        // The engine saw the listener, then the feature switch; nothing was joined.
        const std::vector<std::string> names = call_names(kRoom);
        // Keeps the calls whose name starts with "IRoom::", in their order. rfind() with position
        // 0 can match at the start only, so calls on other interfaces, such as
        // "IMAudio::openMicrophone", do not disturb the exact comparison.
        std::vector<std::string> roomCalls;
        for (const std::string& n : names)
            if (n.rfind("IRoom::", 0) == 0)
                roomCalls.push_back(n);
        QCOMPARE(roomCalls, (std::vector<std::string>{"IRoom::obtain", "IRoom::setListener", "IRoom::enableFeature"}));
        QCOMPARE(count_calls(kRoom, "IRoom::join"), 0);
    }

    void joinArgumentsAndOptionsInOrder_data()
    {
        QTest::addColumn<QString>("userId");
        QTest::addColumn<bool>("host");
        QTest::addColumn<QString>("expectedId");
        // The empty id must be replaced before the engine is called: "cfg-user" is expected in the
        // join call, in getSelfUserId() and in the room's user list.
        QTest::newRow("empty id takes the setting") << QString() << false << "cfg-user";
        QTest::newRow("explicit id, participant") << "u-17" << false << "u-17";
        QTest::newRow("explicit id, host") << "u-18" << true << "u-18";
    }
    void joinArgumentsAndOptionsInOrder()
    {
        QFETCH(QString, userId);
        QFETCH(bool, host);
        QFETCH(QString, expectedId);
        CWndManger* frame = keep(new CWndManger(kRoom, nullptr));
        RoomWindow* room = frame->roomWindow();
        // The spy must exist before join(). wait() further down counts new emissions only, so it
        // also shows that the result comes through the event loop after join() has returned.
        QSignalSpy result(frame, SIGNAL(sig_mgr_wnd_joinresult(Result)));
        // Drops the calls made while the window was built; otherwise the exact list below would
        // start with obtain, setListener and enableFeature.
        RoomControl::instance().clearCalls(kRoom);
        QCOMPARE(room->join(QString::fromUtf8("李雷"), userId, QString(), host), Result(0));
        QCOMPARE(room->getSelfUserId(), expectedId);
        QCOMPARE(room->joinedAsOwner(), host);
        QCOMPARE(room->isHost(), host);
        const std::vector<std::string> names = call_names(kRoom);
        // The whole list is compared, so both options must be set before the join, and an
        // additional call on the room would fail the test too.
        QCOMPARE(names, (std::vector<std::string>{"IRoom::setOption", "IRoom::setStringOption", "IRoom::join"}));
        QCOMPARE(call_args(kRoom, "IRoom::setOption"), (std::vector<std::string>{"2", "true"}));
        QCOMPARE(call_args(kRoom, "IRoom::setStringOption"), (std::vector<std::string>{"6", "opus"}));
        // The engine takes the id first and the name second, the reverse of RoomWindow::join(), so
        // swapped arguments would show up here.
        QCOMPARE(call_args(kRoom, "IRoom::join"),
                 (std::vector<std::string>{expectedId.toStdString(), "李雷", "", "0"}));
        QVERIFY(result.wait(5000));
        QCOMPARE(result.first().first().toInt(), 0);
        RoomControl::instance().settle();
        const std::vector<std::string> users = RoomControl::instance().userIds(kRoom);
        QCOMPARE(users, std::vector<std::string>{expectedId.toStdString()});
        // The start button of recording is the host's.
        QCOMPARE(room->getFrameToolbar()->findChild<QToolButton*>("startRecord")->isVisibleTo(room->getFrameToolbar()),
                 host);
        if (host) {
            QTRY_COMPARE(RoomControl::instance().host(kRoom), expectedId.toStdString());
            QVERIFY(room->isHost());  // the echo of its own announcement changes nothing
        }
    }

    // The engine may admit the participant under another id than the one asked for (a
    // service that takes it from the room token): the window's own id follows it.
    void theIdTheEngineJoinedUnderIsTheOwnId_data()
    {
        QTest::addColumn<bool>("host");
        QTest::newRow("participant") << false;
        QTest::newRow("host") << true;
    }
    void theIdTheEngineJoinedUnderIsTheOwnId()
    {
        QFETCH(bool, host);
        // Has to come before joined_frame(), which performs the join. The window asks for "u-17"
        // and is admitted as "token-7"; the checks below look for places that still hold the first
        // id.
        RoomControl::instance().admitNextJoinAs(kRoom, "token-7");
        CWndManger* frame = keep(joined_frame(kRoom, "u-17", host));
        QVERIFY(frame);
        RoomWindow* room = frame->roomWindow();
        // The request itself still carries the id asked for, so the new id can only have come back
        // from the engine.
        QCOMPARE(call_args(kRoom, "IRoom::join").front(), std::string("u-17"));
        QCOMPARE(RoomControl::instance().userIds(kRoom), std::vector<std::string>{"token-7"});
        QCOMPARE(room->getSelfUserId(), QString("token-7"));
        QCOMPARE(room->getChatsPage()->selfId(), QString("token-7"));
        if (host) {
            // The host's claim names the participant the room knows.
            QTRY_COMPARE(RoomControl::instance().host(kRoom), std::string("token-7"));
            QCOMPARE(room->getHostId(), QString("token-7"));
            QVERIFY(room->isMaster("token-7"));
            QVERIFY(room->isHost());
        }
        // The own raised hand reaches the room and marks the own row.
        CUsersPage* users = room->getUsersPage();
        users->slot_self_handup();
        RoomControl::instance().settle();
        // Work relayed from engine threads waits in the queue of the GUI thread, so the queue has
        // to be run before the user list is examined.
        QCoreApplication::processEvents();
        QVERIFY(users->dockedList()->rowState("token-7"));
        QVERIFY(users->dockedList()->rowState("token-7")->handRaised);
        // A row left under the id asked for would show the own user twice, or put the raised hand
        // on a row the room does not know.
        QVERIFY(!users->dockedList()->rowState("u-17"));
        QCOMPARE(RoomControl::instance().user(kRoom, "token-7").userData, std::string(kHandUpUserData));
    }

    void joinResultTable_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("key");  // empty: no box
        QTest::newRow("0") << 0 << "";
        QTest::newRow("1014") << 1014 << "orv3.join.fail.connect_net";
        QTest::newRow("445") << 445 << "orv3.join.fail.meeting_is_closed";
        QTest::newRow("1016") << 1016 << "orv3.join.fail.net_error";
        // 1020 stands for a code without a text of its own; it is expected to give the same
        // message as 1014.
        QTest::newRow("other") << 1020 << "orv3.join.fail.connect_net";
    }
    void joinResultTable()
    {
        QFETCH(int, code);
        QFETCH(QString, key);
        // The first value is what join() returns at once, the second is the code delivered later.
        // A join can thus be accepted with 0 and still fail with 445, which is the case the window
        // has to handle.
        RoomControl::instance().scriptResult("IRoom::join", orvsim::ResultScript{0, code, 5});
        CWndManger* frame = keep(new CWndManger(kRoom, nullptr));
        // The result leaves the window once as its own signal and once through the frame. Watching
        // both catches a lost relay as well as a doubled one.
        QSignalSpy relayed(frame, SIGNAL(sig_mgr_wnd_joinresult(Result)));
        QSignalSpy direct(frame->roomWindow(), SIGNAL(sig_joinresult_notifypage(Result)));
        BoxAnswer box;
        roomtest::LogCapture log;
        QCOMPARE(frame->roomWindow()->join("Tom", "u-1", QString(), false), Result(0));
        QVERIFY(relayed.wait(5000));
        QCOMPARE(relayed.count(), 1);
        QCOMPARE(direct.count(), 1);
        QCOMPARE(relayed.first().first().toInt(), code);
        if (key.isEmpty()) {
            // That no box appears cannot be waited for, so the test leaves a short span in which a
            // wrongly opened one would be answered and noticed.
            QTest::qWait(50);
            QVERIFY(!box.answerer->answered());
            QVERIFY(log.matching("onJoinResult,success").size() == 1);
        } else {
            // Polled rather than checked at once, as the box may still be open or not yet shown
            // when the signal has arrived.
            QTRY_VERIFY(box.answerer->answered());
            QCOMPARE(box.objectName, QString("error"));
            QCOMPARE(box.text, get_string_var(key));
            // With an empty string the comparison above would also pass for a box without any
            // text.
            QVERIFY(!get_string_var(key).isEmpty());
            QCOMPARE(log.matching("onJoinResult, failed. back to login. result: " + QString::number(code)).size(), 1);
            QVERIFY(!frame->isVisible());
            QVERIFY(frame->roomWindow()->getRoom());  // the caller decides about the frame
        }
    }

    void failedJoinIsReleasedWithItsWindow()
    {
        RoomControl::instance().scriptResult("IRoom::join", orvsim::ResultScript{0, 445, 5});
        // Not handed to keep(), because this test deletes the frame itself to see what the
        // deletion does.
        auto* frame = new CWndManger(kRoom, nullptr);
        QSignalSpy relayed(frame, SIGNAL(sig_mgr_wnd_joinresult(Result)));
        BoxAnswer box;
        frame->roomWindow()->join("Tom", "u-1", QString(), false);
        QVERIFY(relayed.wait(5000));
        // The box has to be gone before the frame is deleted, so that the window is not destroyed
        // while its message is still being answered.
        QTRY_VERIFY(box.answerer->answered());
        // The failure alone releases nothing: the count is 0 here and becomes 1 with the delete,
        // so the release is tied to the end of the window and happens once.
        QCOMPARE(count_calls(kRoom, "IRoom::release"), 0);
        delete frame;
        QCOMPARE(count_calls(kRoom, "IRoom::release"), 1);
        QVERIFY(room_manager_lookup(kRoom) == nullptr);
        // Events for the room go nowhere now.
        RoomControl::instance().addRemoteUser(kRoom, remote("r-1", "Remote"));
        RoomControl::instance().settle();
        QCoreApplication::processEvents();
    }

    void noRoomObjectStillMakesAFrame()
    {
        roomtest::LogCapture log;
        // Without a room id the window gets no room object and no users page, yet the frame must
        // still be usable.
        CWndManger* frame = keep(new CWndManger(QString(), nullptr));
        RoomWindow* room = frame->roomWindow();
        QVERIFY(!room->getRoom());
        QVERIFY(!room->getUsersPage());
        QCOMPARE(log.matching("error ,room null.").size(), 1);
        QSignalSpy result(frame, SIGNAL(sig_mgr_wnd_joinresult(Result)));
        BoxAnswer box;
        // The error is returned directly and also sent as a join result, so a caller that listens
        // to the signal alone learns of it as well.
        QCOMPARE(room->join("Tom", "u-1", QString(), true), Result(kErrNoRoom));
        QVERIFY(result.wait(5000));
        QCOMPARE(result.first().first().toInt(), int(kErrNoRoom));
        QTRY_VERIFY(box.answerer->answered());
        QCOMPARE(box.text, get_string_var("orv3.join.fail.connect_net"));
        // Leaving works on it too.
        QSignalSpy closed(frame, SIGNAL(sig_close_hide(int)));
        room->emitServiceLeave();
        QVERIFY(closed.wait(5000));
        QCOMPARE(closed.first().first().toInt(), 457);
    }

    void controlModeFromRoomType_data()
    {
        QTest::addColumn<int>("roomType");
        QTest::addColumn<bool>("host");
        QTest::addColumn<bool>("control");
        QTest::addColumn<bool>("opened");
        QTest::newRow("free room, participant") << 0 << false << false << true;
        // Bit value 8 decides: 8 | 4 | 1 is 13 and still contains it, while 4 alone does not.
        // Control mode keeps the devices of a participant closed; the host's are opened in spite
        // of it.
        QTest::newRow("control room, participant") << 8 << false << true << false;
        QTest::newRow("control room with other bits, participant") << (8 | 4 | 1) << false << true << false;
        QTest::newRow("control room, host") << 8 << true << true << true;
        QTest::newRow("bit 2 only, participant") << 4 << false << false << true;
    }
    void controlModeFromRoomType()
    {
        QFETCH(int, roomType);
        QFETCH(bool, host);
        QFETCH(bool, control);
        QFETCH(bool, opened);
        // The room type is read from the shared settings, so it is set before the frame is made
        // and not passed to join().
        CAppSettings::instance()->getRoomParams().room_type = roomType;
        auto* frame = new CWndManger(kRoom, nullptr);
        keep(frame);
        // Both wishes are switched on in every row, so a device that stays closed can only be
        // explained by the room type and the role.
        frame->roomWindow()->setOpenMicrophoneOnJoin(true);
        frame->roomWindow()->setOpenCameraOnJoin(true);
        QSignalSpy result(frame, SIGNAL(sig_mgr_wnd_joinresult(Result)));
        frame->roomWindow()->join("Tom", "u-1", QString(), host);
        QVERIFY(result.wait(5000));
        QCOMPARE(frame->roomWindow()->isControlMode(), control);
        // Gives the engine time to act before the state is read; in the rows that expect closed
        // devices an early look would prove nothing.
        RoomControl::instance().settle(100);
        QCOMPARE(RoomControl::instance().isMicrophoneOpen(kRoom, "u-1"), opened);
        QCOMPARE(!RoomControl::instance().publishedCameras(kRoom, "u-1").empty(), opened);
        // Tells a request that was never made from one that was refused: in a control room a
        // participant's window does not even ask for the microphone.
        QCOMPARE(count_calls(kRoom, "IMAudio::openMicrophone"), opened ? 1 : 0);
    }

    void statisticsTimerFollowsTheRoomParameters_data()
    {
        QTest::addColumn<bool>("networkStatus");
        QTest::addColumn<int>("samplingTime");
        QTest::addColumn<bool>("running");
        QTest::newRow("off") << false << 5 << false;
        // The switch alone is not enough. With a sampling time of 0 seconds no timer may exist,
        // just as with the switch off and 5 seconds.
        QTest::newRow("on, 0 seconds") << true << 0 << false;
        QTest::newRow("on, 5 seconds") << true << 5 << true;
    }
    void statisticsTimerFollowsTheRoomParameters()
    {
        QFETCH(bool, networkStatus);
        QFETCH(int, samplingTime);
        QFETCH(bool, running);
        // Both parameters must be in place before joined_frame() builds the window and joins.
        CAppSettings::instance()->getRoomParams().network_status = networkStatus;
        CAppSettings::instance()->getRoomParams().sampling_time = samplingTime;
        CWndManger* frame = keep(joined_frame(kRoom, "u-1", false));
        QVERIFY(frame);
        QCOMPARE(frame->roomWindow()->hasStatsTimer(), running);
    }

    // The listener methods run on whatever thread the engine uses; the work must
    // reach the slots on the GUI thread, with the data read by its length.
    void relaysFromAForeignThreadReachTheGuiThread()
    {
        CWndManger* frame = keep(joined_frame(kRoom, "u-1", false));
        QVERIFY(frame);
        RoomWindow* room = frame->roomWindow();
        QSignalSpy levae(room, SIGNAL(sig_room_levae(int)));
        roomtest::LogCapture log;
        // Data bytes with a NUL inside and no terminator after them.
        const std::vector<char> bytes{'a', 'b', '\0', 'c', 'd'};
        std::thread engine([&] {
            // The length passed is 5 although a NUL sits at index 2. Code that took the bytes for
            // a C string would stop after 2, and without the NUL it would run past the end.
            room->onPublicData(bytes.data(), uint32(bytes.size()), "r-1");
            room->onPrivateData(bytes.data(), uint32(bytes.size()), "r-1");
            room->onAppDataNotify("meeting_lecturer", "r-1");
            room->onConnectionStatus(ConnectionStatusConnecting);
            room->onLeaveIndication(809, "u-1");
        });
        // std::thread::join() blocks the GUI thread without running its event loop, so what the
        // engine thread posted is still waiting afterwards. It also keeps the variables captured
        // by reference alive while the thread uses them.
        engine.join();
        QVERIFY(log.matching("onPublicData").isEmpty());  // nothing ran on the engine thread
        // onLeaveIndication() was called last, so once its signal is here the four earlier events
        // should have been handled and logged too.
        QTRY_COMPARE(levae.count(), 1);
        int off = 0;
        QCOMPARE(log.matching("onPublicData, len: 5 ,fromId: \"r-1\"", &off).size(), 1);
        QCOMPARE(log.matching("onPrivateData, len: 5 ,fromId: \"r-1\"", &off).size(), 1);
        QCOMPARE(log.matching("onAppDataNotify, key:meeting_lecturer,value:r-1").size(), 1);
        QCOMPARE(log.matching("onConnectionStatus, status: 1").size(), 1);
        QCOMPARE(log.matching("onLeaveIndication, reason: 809").size(), 1);
        // Every lookup gets a counter of its own, and the sum over the five handlers must be 0, so
        // one stray line in any of them is enough to fail.
        int offAll = 0;
        for (const char* text : {"onPublicData", "onPrivateData", "onAppDataNotify", "onConnectionStatus",
                                 "onLeaveIndication"}) {
            int o = 0;
            log.matching(text, &o);
            offAll += o;
        }
        QCOMPARE(offAll, 0);
        QCOMPARE(levae.first().first().toInt(), 809);
        QTRY_VERIFY(frame->isClosed());  // 809 leaves without a word
    }

    // Put-down commands reach both lists of a participant only from the host and
    // only on their own channel.
    void putDownCommands_data()
    {
        QTest::addColumn<bool>("isPrivate");
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("fromHost");
        QTest::addColumn<bool>("lowered");
        // Command 101 is for everyone and belongs to public data, 100 is for one participant and
        // belongs to private data. The rows below break one condition at a time: the sender, the
        // channel or the form of the JSON.
        QTest::newRow("all, public, host") << false << QByteArray("{\"cmd\":101,\"content\":{},\"fromUserId\":\"h\"}")
                                           << true << true;
        QTest::newRow("one, private, host") << true << QByteArray("{\"cmd\":100,\"fromUserId\":\"h\",\"content\":{}}")
                                            << true << true;
        QTest::newRow("all, public, not the host") << false << QByteArray("{\"cmd\":101}") << false << false;
        QTest::newRow("101 as private data") << true << QByteArray("{\"cmd\":101}") << true << false;
        QTest::newRow("100 as public data") << false << QByteArray("{\"cmd\":100}") << true << false;
        QTest::newRow("no cmd") << false << QByteArray("{\"content\":{}}") << true << false;
        // A number in quotes is not taken as a command, even though its digits are right.
        QTest::newRow("cmd as text") << false << QByteArray("{\"cmd\":\"101\"}") << true << false;
        QTest::newRow("no JSON") << false << QByteArray("cmd 101") << true << false;
    }
    void putDownCommands()
    {
        QFETCH(bool, isPrivate);
        QFETCH(QByteArray, json);
        QFETCH(bool, fromHost);
        QFETCH(bool, lowered);
        // Both remote users are in the room before the window joins, so it has to learn who the
        // host is from the room it finds and not from a later change.
        RoomControl::instance().addRemoteUser(kRoom, remote("h", "Host", true));
        RoomControl::instance().addRemoteUser(kRoom, remote("p", "Other"));
        CWndManger* frame = keep(joined_frame(kRoom, "u-1", false));
        QVERIFY(frame);
        RoomControl::instance().settle();
        // Must hold before data is sent: a command is judged by comparing its sender with the
        // known host, so an earlier one would be dropped for the wrong reason.
        QTRY_COMPARE(frame->roomWindow()->getHostId(), QString("h"));
        CUsersPage* users = frame->roomWindow()->getUsersPage();
        QSignalSpy docked(users->dockedList(), SIGNAL(sig_putdown()));
        QSignalSpy window(users->windowList(), SIGNAL(sig_putdown()));
        const std::string from = fromHost ? "h" : "p";
        // Even the row without JSON is encoded properly, so it fails at parsing and not already at
        // decoding.
        const std::string data = base64Json(json).toStdString();
        if (isPrivate)
            RoomControl::instance().sendPrivateData(kRoom, from, "u-1", data);
        else
            RoomControl::instance().sendPublicData(kRoom, from, data);
        RoomControl::instance().settle();
        // A signal that should not come needs a moment in which it could, or a count of 0 would
        // say little.
        QTest::qWait(30);
        QCOMPARE(docked.count(), lowered ? 1 : 0);
        QCOMPARE(window.count(), lowered ? 1 : 0);
    }

    void connectionStates()
    {
        CWndManger* frame = keep(joined_frame(kRoom, "u-1", false));
        QVERIFY(frame);
        RoomWindow* room = frame->roomWindow();
        CTipsMsg* tips = room->getTipsMsg();
        RoomControl::instance().setConnectionStatus(kRoom, "u-1", ConnectionStatusConnecting);
        QTRY_VERIFY(tips->isPinned());
        QCOMPARE(tips->text(), get_string_var("orv3.meeting.tip.is_connecting"));
        QTest::qWait(100);
        QVERIFY(tips->isPinned());  // stays until the state changes
        RoomControl::instance().setConnectionStatus(kRoom, "u-1", ConnectionStatusReconnected);
        QTRY_COMPARE(tips->text(), get_string_var("orv3.meeting.tip.reconnect_succeed"));
        QVERIFY(!tips->isPinned());
        // The success message is not pinned and goes away by its timer. Reading the interval of
        // 2000 ms spares the test the wait.
        QCOMPARE(int(tips->timer()->interval()), 2000);

        // Lost for good: the meeting closes with -1 and its message.
        QSignalSpy closed(frame, SIGNAL(sig_close_hide(int)));
        QString message;
        // Installed before the status changes, since the dialog has to be answered while it is
        // open. The message is read before the click, because the click closes the dialog.
        orvtest::ModalAnswerer answer([&](QWidget* w) {
            message = w->findChild<QLabel*>("label_tips")->text();
            w->findChild<QPushButton*>("pushButton_leave")->click();
        }, "CCloseGuest");
        RoomControl::instance().setConnectionStatus(kRoom, "u-1", ConnectionStatusFailed);
        QVERIFY(closed.wait(5000));
        QCOMPARE(closed.first().first().toInt(), -1);
        QCOMPARE(message, get_string_var("orv3.join.fail.connect_server"));
        QVERIFY(!tips->isPinned());
    }

    // After leaving, events that were already queued for the pages are dropped with
    // one line each.
    void queuedEventsAfterLeavingChangeNothing()
    {
        RoomControl::instance().addRemoteUser(kRoom, remote("r-1", "Remote"));
        CWndManger* frame = keep(joined_frame(kRoom, "u-1", false, false));
        QVERIFY(frame);
        RoomWindow* room = frame->roomWindow();
        CVideoPage* video = room->getVideoPage();
        const int tiles = video->videos().size();
        // One tile is the own one and one belongs to r-1. If the late join of r-2 were still
        // handled there would be three.
        QCOMPARE(tiles, 2);
        // Engine events queued but not yet handled...
        std::thread engine([room] {
            // The events are chosen for the traces they would leave: r-2 would add a tile, the
            // microphone status would reach the audio page, and "meeting_host" would make this
            // user the host.
            room->getUsersPage()->onUserJoinNotify(User{"r-2", UserStatusOnline, "Late", "", 0});
            room->getAudioPage()->onMicrophoneStatusNotify(MicrophoneStatusOpened, "u-1");
            room->onAppDataNotify("meeting_host", "u-1");
        });
        engine.join();
        roomtest::LogCapture log;
        // ...when the user leaves.
        QSignalSpy closed(frame, SIGNAL(sig_close_hide(int)));
        frame->close();
        // Counted without waiting: close() completes the leaving within the call, so the window
        // has stopped working before processEvents() delivers the queued events.
        QCOMPARE(closed.count(), 1);
        QVERIFY(!room->is_working());
        QVERIFY(!room->getRoom());
        QCoreApplication::processEvents();
        QCOMPARE(log.matching("CUsersPage::slot_onUserJoinNotify  return; _room_wnd.is_working()  false").size(), 1);
        QCOMPARE(log.matching("CAudioPage::slot_onMicrophoneStatusNotify  return; _room_wnd.is_working()  false").size(),
                 1);
        QCOMPARE(video->videos().size(), tiles);
        QVERIFY(!room->isHost());
        // A late reason does not close anything again.
        room->emitServiceLeave();
        QTest::qWait(30);
        QCOMPARE(closed.count(), 1);
        // Counted for this user alone; closing and the second request to leave together must
        // release the room once.
        QCOMPARE(count_calls(kRoom, "IRoom::release", "u-1"), 1);
    }

    void twoWindowsMeetAndPart()
    {
        CWndManger* host = keep(joined_frame(kRoom, "host-1", true, true, QString::fromUtf8("老师")));
        QVERIFY(host);
        CWndManger* guest = keep(joined_frame(kRoom, "guest-1", false, false, QString::fromUtf8("学生")));
        QVERIFY(guest);
        RoomControl::instance().settle();
        QTRY_COMPARE(host->roomWindow()->getUsersPage()->getUserCount(), 1);  // the other one
        // The video page counts the own tile and getUserCount() leaves the own user out, so two
        // people in the room give 2 here and 1 above.
        QTRY_COMPARE(host->roomWindow()->getVideoPage()->videos().size(), 2);
        QCOMPARE(guest->roomWindow()->getVideoPage()->videos().size(), 2);
        // isVisibleTo() asks whether the button would show if the toolbar did, so the answer does
        // not depend on the toolbar being on screen.
        QVERIFY(host->roomWindow()->getSwitchToolbar()->layoutButton()->isVisibleTo(host->roomWindow()->getSwitchToolbar()));
        QCOMPARE(guest->roomWindow()->getUsersPage()->getUserName("host-1"), QString::fromUtf8("老师"));
        QTRY_COMPARE(guest->roomWindow()->getHostId(), QString("host-1"));
        QVERIFY(host->roomWindow()->isHost());
        QVERIFY(!guest->roomWindow()->isHost());

        // Application data from a participant is refused; the host's reaches both.
        roomtest::LogCapture log;
        IRoom* guestRoom = guest->roomWindow()->getRoom();
        // The refusal is visible in the return value. The two refused keys are sent before the
        // accepted one, so when "meeting_lock" has arrived, they would have shown up in the log as
        // well.
        QVERIFY(guestRoom->updateAppData("meeting_muteAudioAll", "true") != 0);
        QVERIFY(guestRoom->updateAppData("meeting_host", "guest-1") != 0);
        QCOMPARE(host->roomWindow()->getRoom()->updateAppData("meeting_lock", "true"), Result(0));
        RoomControl::instance().settle();
        // Both windows live in this process and write to the same log, so one accepted change
        // gives two lines, one for each window.
        QTRY_COMPARE(log.matching("onAppDataNotify, key:meeting_lock,value:true").size(), 2);
        QCOMPARE(log.matching("key:meeting_muteAudioAll").size(), 0);
        QCOMPARE(log.matching("key:meeting_host").size(), 0);
        QCOMPARE(RoomControl::instance().host(kRoom), std::string("host-1"));
        QVERIFY(!guest->roomWindow()->isHost());

        // The participant leaves: the host sees it go.
        QSignalSpy closed(guest, SIGNAL(sig_close_hide(int)));
        guest->roomWindow()->onRoomdoleave();
        QVERIFY(closed.wait(5000));
        QCOMPARE(closed.first().first().toInt(), 0);
        QTRY_COMPARE(host->roomWindow()->getUsersPage()->getUserCount(), 0);
        QTRY_COMPARE(host->roomWindow()->getVideoPage()->videos().size(), 1);
        QVERIFY(!host->roomWindow()->getSwitchToolbar()->layoutButton()->isVisibleTo(host->roomWindow()->getSwitchToolbar()));
    }

    // A handler put in after start-up (by a library the module pages load) does not
    // outlive the making of a room window. Last: it leaves the crash handler installed.
    void roomWindowPutsTheCrashHandlerBack()
    {
        // The list and the array of saved handlers run in parallel; both loops count to 6 and have
        // to change together with them.
        const int signals_[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGSYS};
        struct sigaction saved[6];
        for (int i = 0; i < 6; ++i)
            sigaction(signals_[i], nullptr, &saved[i]);
        install_crash_handler();
        QVERIFY(orvsys::crash_handler_in_force());
        struct sigaction foreign;
        // Zeroed flags leave SA_SIGINFO unset, which makes sa_handler the member that counts.
        memset(&foreign, 0, sizeof foreign);
        foreign.sa_handler = SIG_DFL;
        sigaction(SIGSEGV, &foreign, nullptr);
        sigaction(SIGABRT, &foreign, nullptr);
        // Replacing two of the six handlers is enough for the check to answer no, so the window
        // really has something to restore.
        QVERIFY(!orvsys::crash_handler_in_force());

        CWndManger* frame = keep(new CWndManger(kRoom, nullptr));
        QVERIFY(frame->roomWindow()->getUsersPage() && frame->roomWindow()->getVideoPage());
        // The answer is kept and checked only after the old handlers are back: a failing QVERIFY
        // returns from the function at once and would skip the loop below.
        const bool inForce = orvsys::crash_handler_in_force();
        for (int i = 0; i < 6; ++i)
            sigaction(signals_[i], &saved[i], nullptr);  // the test runner's own handlers again
        QVERIFY(inForce);
    }

private:
    CWndManger* keep(CWndManger* frame) { return m_fixture.keep(frame); }

    // Built once with the test object, while beforeTest() and afterTest() run around each row.
    roomtest::RoomFixture m_fixture;
};

// The class with Q_OBJECT is defined in this source file, so its generated meta-object code has to
// be included below; without it the program would not link.
ORV_TEST_MAIN(TestRoomWindow)
#include "tst_roomwindow.moc"
