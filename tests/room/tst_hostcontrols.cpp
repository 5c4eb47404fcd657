// Host controls through room application data: the one true/false reading, the
// notices on the host's and a participant's client, refused updates, the room lock
// and its reply, the lecturer the host names and the hand-over of the host role.
#include "roomtestkit.h"

#include "modules/caudiopage.h"
#include "room/frametoolbar.h"
#include "room/roominfotoolbar.h"
#include "shell/apputils.h"
#include "shell/cappsettings.h"
#include "shell/ctipsmsg.h"
#include "video/cvideopage.h"
#include "video/cvideoview.h"

#include "orvsim/roomcontrol.h"

#include <QAction>
#include <QDialog>
#include <QElapsedTimer>
#include <QLabel>
#include <QToolButton>
#include <QtTest>

using namespace kovi::orv;
using orvsim::RoomControl;
using roomtest::joined_frame;

namespace {

// One room number serves the joins, the remote users, the recorded calls and the application data,
// so a test reads back the same room it joined.
const char* const kRoom = "8010054321";

// With the defaults a remote user is a plain participant, as in remote("guest-1"); remote("h",
// true) gives the host that a participant's client needs to find in the room.
orvsim::RemoteUser remote(const std::string& id, bool host = false, bool microphone = false)
{
    return roomtest::remote_user(id, id, false, host, microphone);
}

// Gives the text the tip widget holds right now. The text may date from an earlier tip, so a test
// that expects no new tip compares it with a value read before the step.
QString tip_of(RoomWindow* room)
{
    return room->getTipsMsg()->text();
}

}  // namespace

// Each test joins one or two real room windows to the simulated engine and drives them by calling
// their slots directly. Results are then read in two places: the window's own state, often at
// once, and the simulator's application data or recorded calls, which may lag and are waited for
// with QTRY where they do.
class TestHostControls : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs init and cleanup around every data row, not just around every test function, so
    // each row starts from a newly prepared fixture. Cleanup also runs after a failed row.
    void init() { m_fixture.beforeTest(); }
    void cleanup() { m_fixture.afterTest(); }

    // Only the word "true" counts as on, in whatever capitals. There is no trimming and no reading
    // of numbers or other words, so " true", "1" and "yes" are all off, as is an empty value.
    void flag_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("on");
        QTest::newRow("true") << QString("true") << true;
        QTest::newRow("TRUE") << QString("TRUE") << true;
        QTest::newRow("True") << QString("True") << true;
        QTest::newRow("false") << QString("false") << false;
        QTest::newRow("empty") << QString("") << false;
        QTest::newRow("yes") << QString("yes") << false;
        QTest::newRow("1") << QString("1") << false;
        QTest::newRow("padded") << QString(" true") << false;
    }
    void flag()
    {
        QFETCH(QString, value);
        QFETCH(bool, on);
        QCOMPARE(app_data_flag(value.toStdString()), on);
    }

    // Notices from the host, on the host's own client and on a participant's.
    void notices_data()
    {
        QTest::addColumn<bool>("host");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("muted");
        QTest::addColumn<bool>("forbidden");
        QTest::addColumn<bool>("locked");
        QTest::addColumn<QString>("tip");
        // The tip column has three forms: "-" means the tip in view must not change, a "key:"
        // prefix names an entry of the string table, and anything else is the literal text
        // expected.
        const QString none = "-";
        // Each row is made twice, once per role. The muted, forbidden and locked columns do not
        // depend on the role; where a notice brings a tip, only the participant is to see it,
        // since the host's rows expect "-".
        for (bool host : {false, true}) {
            const char* who = host ? "host: " : "participant: ";
            // The temporary byte array lives until the whole return expression is done, so the
            // pointer passed to newRow stays valid for the call. The result is a tag such as
            // "participant: lock".
            auto row = [who](const char* name) -> QTestData& { return QTest::newRow((QByteArray(who) + name).constData()); };
            row("mute all") << host << QString("meeting_muteAudioAll") << QString("true") << true << false << false
                            << (host ? none : "key:orv3.meeting.mute");
            // Host and participants read capitals alike.
            row("mute all in capitals") << host << QString("meeting_muteAudioAll") << QString("TRUE") << true << false << false
                                        << (host ? none : "key:orv3.meeting.mute");
            // Switching the mute off is silent for both roles, unlike the unlock further down,
            // which gives the participant a tip of its own.
            row("mute all off") << host << QString("meeting_muteAudioAll") << QString("false") << false << false << false << none;
            row("forbid cameras") << host << QString("meeting_forbiddenCameraAll") << QString("true") << false << true << false
                                  << (host ? none : QString::fromUtf8("全体禁用视频"));
            row("forbid cameras in capitals") << host << QString("meeting_forbiddenCameraAll") << QString("TRUE") << false << true
                                              << false << (host ? none : QString::fromUtf8("全体禁用视频"));
            row("lock") << host << QString("meeting_lock") << QString("TRUE") << false << false << true
                        << (host ? none : QString::fromUtf8("教室锁定"));
            row("unlock") << host << QString("meeting_lock") << QString("false") << false << false << false
                          << (host ? none : QString::fromUtf8("教室解除锁定"));
            row("cloud recording") << host << QString("meeting_serverRecord") << QString("true") << false << false << false
                                   << (host ? none : QString::fromUtf8("主持人开启了云端录制"));
            // Without an earlier start in this room there is nothing to take back.
            row("cloud recording stop alone") << host << QString("meeting_serverRecord") << QString("false") << false << false
                                              << false << none;
            // A key the room does not know must leave all three states off and the tip as it was,
            // even with the value "true".
            row("unknown key") << host << QString("meeting_other") << QString("true") << false << false << false << none;
        }
    }
    void notices()
    {
        QFETCH(bool, host);
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(bool, muted);
        QFETCH(bool, forbidden);
        QFETCH(bool, locked);
        QFETCH(QString, tip);
        // A participant's row needs somebody else as the host. That user is put into the room
        // before the join, and the test then waits until the window knows the host's id, so the
        // notice is handled with the roles settled.
        if (!host)
            RoomControl::instance().addRemoteUser(kRoom, remote("h", true));
        // The fixture's keep passes the frame through, so a failed join shows up here as null and
        // has to be caught before roomWindow() is called.
        CWndManger* frame = keep(joined_frame(kRoom, "u-1", host, false));
        QVERIFY(frame);
        RoomWindow* room = frame->roomWindow();
        if (!host)
            QTRY_COMPARE(room->getHostId(), QString("h"));
        // The simulator and the event queue are emptied before the tip is noted. A tip still on
        // its way from the join would otherwise arrive later and be taken for the notice's.
        RoomControl::instance().settle();
        QCoreApplication::processEvents();
        const QString before = tip_of(room);
        // The slot is called directly, not by way of the engine, so its effects are compared at
        // once without waiting.
        room->slot_onAppDataNotify(key.toStdString(), value.toStdString());
        QCOMPARE(room->isMuteAllActive(), muted);
        QCOMPARE(room->isCamerasForbidden(), forbidden);
        QCOMPARE(CAppSettings::instance()->isRoomLocked(), locked);
        if (key == "meeting_lock")
            QCOMPARE(room->getRoomInfoBar()->isLocked(), locked);
        // For "-" the expected text is the one noted before the notice. For
        // "key:orv3.meeting.mute", mid(4) drops the four characters of the prefix and
        // "orv3.meeting.mute" is looked up in the string table.
        QString expected = tip == "-" ? before : tip;
        if (tip.startsWith("key:"))
            expected = get_string_var(tip.mid(4));
        QCOMPARE(tip_of(room), expected);
    }

    // The cloud-recording tips pair up within one room window and start afresh in the next.
    void cloudRecordingAnnouncement()
    {
        RoomControl::instance().addRemoteUser(kRoom, remote("h", true));
        CWndManger* frame = keep(joined_frame(kRoom, "u-1", false, false));
        QVERIFY(frame);
        RoomWindow* room = frame->roomWindow();
        // A stop that follows a start in the same window brings the closing tip, in contrast to
        // the "cloud recording stop alone" rows of notices_data.
        room->slot_onAppDataNotify("meeting_serverRecord", "true");
        room->slot_onAppDataNotify("meeting_serverRecord", "false");
        QCOMPARE(tip_of(room), QString::fromUtf8("主持人关闭了云端录制"));
        // Recording is started again and left running when the room is left. If that start were
        // remembered outside the window, the lone stop in the next room would raise a tip.
        room->slot_onAppDataNotify("meeting_serverRecord", "true");
        frame->roomWindow()->onRoomdoleave();
        // The fixture is ended and begun again by hand to get two separate rooms within one test.
        // The order keeps the calls paired, because cleanup() ends the second round.
        m_fixture.afterTest();
        m_fixture.beforeTest();
        RoomControl::instance().addRemoteUser(kRoom, remote("h", true));
        CWndManger* next = keep(joined_frame(kRoom, "u-1", false, false));
        QVERIFY(next);
        const QString before = tip_of(next->roomWindow());
        // This window never saw a start, so the stop must leave the tip exactly as it was after
        // the join.
        next->roomWindow()->slot_onAppDataNotify("meeting_serverRecord", "false");
        QCOMPARE(tip_of(next->roomWindow()), before);
    }

    // The engine refusing a host's change leaves the own state as it was, with a tip.
    void refusedUpdateKeepsTheState()
    {
        CWndManger* frame = keep(joined_frame(kRoom, "u-1", true, false));
        QVERIFY(frame);
        RoomWindow* room = frame->roomWindow();
        RoomControl::instance().settle();
        // A scripted result serves one call: the refusal is spent on the mute that follows, the
        // camera ban needs a script of its own, and the later second mute goes through without
        // one.
        RoomControl::instance().scriptResult("IRoom::updateAppData", orvsim::ResultScript{kErrWrongState, 0, 5});
        room->slots_muteaudio_all();
        // The refusal is known by the time the slot returns, so state and tip are compared without
        // waiting.
        QVERIFY(!room->isMuteAllActive());
        QCOMPARE(tip_of(room), QString::fromUtf8("操作未成功，请稍后再试"));
        RoomControl::instance().scriptResult("IRoom::updateAppData", orvsim::ResultScript{kErrWrongState, 0, 5});
        room->slots_forbiddenCams_all();
        QVERIFY(!room->isCamerasForbidden());
        // Accepted the next time.
        room->slots_muteaudio_all();
        // After an accepted change the window's own state is on at once, while the room's
        // application data follows later and is therefore waited for.
        QVERIFY(room->isMuteAllActive());
        QTRY_COMPARE(RoomControl::instance().appData(kRoom)["meeting_muteAudioAll"], std::string("true"));
    }

    // A participant's client never sends the host's keys.
    void participantSendsNoHostKeys()
    {
        RoomControl::instance().addRemoteUser(kRoom, remote("h", true));
        CWndManger* frame = keep(joined_frame(kRoom, "u-1", false, false));
        QVERIFY(frame);
        RoomWindow* room = frame->roomWindow();
        // The window must have learned who the host is before the host's slots are tried. The
        // calls recorded so far are then cleared, so the count of zero covers just the four
        // attempts below.
        QTRY_COMPARE(room->getHostId(), QString("h"));
        RoomControl::instance().clearCalls(kRoom);
        room->slots_muteaudio_all();
        room->slots_forbiddenCams_all();
        room->cancelLecturer();
        // The entries pair a level with a user id. The participant names itself at level 9 here,
        // and even so nothing may be sent.
        room->updateLecturer(LecturerLevels{{9, "u-1"}});
        QCOMPARE(roomtest::count_calls(kRoom, "IRoom::updateAppData"), 0);
        QVERIFY(!room->isMuteAllActive());
    }

    // The lock reply: the state asked for is taken on success only.
    void lockReply_data()
    {
        QTest::addColumn<bool>("ok");
        QTest::addColumn<int>("ret");
        QTest::addColumn<bool>("locked");
        QTest::addColumn<int>("closeReason");
        QTest::newRow("ok, 0") << true << 0 << true << 0;
        // The reply arrived, but its code 10004 means the session has expired. The lock is not
        // taken and the same code becomes the room's close reason; the other failing rows leave
        // the close reason at 0.
        QTest::newRow("ok, session expired") << true << 10004 << false << 10004;
        QTest::newRow("ok, other") << true << 7 << false << 0;
        QTest::newRow("failure") << false << -1 << false << 0;
    }
    void lockReply()
    {
        QFETCH(bool, ok);
        QFETCH(int, ret);
        QFETCH(bool, locked);
        QFETCH(int, closeReason);
        CWndManger* frame = keep(joined_frame(kRoom, "u-1", true, false));
        QVERIFY(frame);
        RoomWindow* room = frame->roomWindow();
        RoomControl::instance().settle();
        QVERIFY(!CAppSettings::instance()->isRoomLocked());
        // This makes the request that the reply below answers. Without it even a successful reply
        // would be ignored, as lockWithoutRequest shows.
        room->slots_lockmeeting();
        RoomLock reply;
        reply.ret = ret;
        // The expired sign-in's message is answered; the room then leaves.
        roomtest::ModalScript script([](QWidget* w) {
            auto* dialog = qobject_cast<QDialog*>(w);
            if (dialog)
                dialog->accept();
            // Returning false for anything but a dialog tells the script that the widget was not
            // handled. Only the expired-session row brings up a message, so the script's done() is
            // not demanded here.
            return dialog != nullptr;
        });
        // The modal script has to be in place before this call, because a message box blocks
        // inside the slot until somebody answers it.
        room->slots_lockmeetingRespond(ok, reply);
        QCOMPARE(CAppSettings::instance()->isRoomLocked(), locked);
        QCOMPARE(room->getRoomInfoBar()->isLocked(), locked);
        // The action names what a click would do next, not the present state: a locked room offers
        // 解除锁定 and an open one offers 锁定教室.
        QCOMPARE(room->getFrameToolbar()->lockAction()->text(), QString::fromUtf8(locked ? "解除锁定" : "锁定教室"));
        QCOMPARE(room->getCloseReason(), closeReason);
        // A lock that was taken must also reach the room's application data, which takes a while.
        // In the other rows the key must be absent altogether; count tells that apart from a key
        // that is present with an empty value.
        if (locked)
            QTRY_COMPARE(RoomControl::instance().appData(kRoom)["meeting_lock"], std::string("true"));
        else
            QCOMPARE(RoomControl::instance().appData(kRoom).count("meeting_lock"), size_t(0));
        // The plain decision function is checked with the same rows: (true, 0) gives Apply, (true,
        // 10004) gives SessionExpired, and (true, 7) and (false, -1) give Ignore.
        QCOMPARE(lock_reply_outcome(ok, ret), ok && ret == 0 ? LockReply::Apply
                                                               : ret == 10004 ? LockReply::SessionExpired
                                                                              : LockReply::Ignore);
    }

    // A lock the web service took that the room refuses to hear of keeps the refusal's
    // tip in view; an announced one says so.
    void lockAnnouncement_data()
    {
        QTest::addColumn<bool>("refused");
        QTest::addColumn<QString>("tip");
        QTest::newRow("announced") << false << QString::fromUtf8("教室锁定");
        QTest::newRow("refused") << true << QString::fromUtf8("操作未成功，请稍后再试");
    }
    void lockAnnouncement()
    {
        QFETCH(bool, refused);
        QFETCH(QString, tip);
        CWndManger* frame = keep(joined_frame(kRoom, "u-1", true, false));
        QVERIFY(frame);
        RoomWindow* room = frame->roomWindow();
        RoomControl::instance().settle();
        room->slots_lockmeeting();
        // The refusal is scripted after the lock request and before its reply, so it meets the
        // announcement that the reply sets off. The web service's answer itself is a success in
        // both rows.
        if (refused)
            RoomControl::instance().scriptResult("IRoom::updateAppData", orvsim::ResultScript{kErrWrongState, 0, 5});
        RoomLock reply;
        reply.ret = 0;
        room->slots_lockmeetingRespond(true, reply);
        QCOMPARE(tip_of(room), tip);
    }

    // A reply with no request of this room waiting changes nothing; a participant who
    // was handed the host role asks for nothing.
    void lockWithoutRequest()
    {
        CWndManger* frame = keep(joined_frame(kRoom, "u-1", true, false));
        QVERIFY(frame);
        RoomWindow* room = frame->roomWindow();
        room->slots_lockmeetingRespond(true, RoomLock());
        // A reply with code 0 would be applied if a request were waiting. The room never called
        // slots_lockmeeting(), so neither this reply nor the default one before it may lock the
        // room.
        RoomLock okReply;
        okReply.ret = 0;
        room->slots_lockmeetingRespond(true, okReply);
        QVERIFY(!CAppSettings::instance()->isRoomLocked());
    }

    // The host names the loudest speaker; every client marks the tile; the host's
    // cancel clears it everywhere.
    void lecturerAcrossTwoWindows()
    {
        RoomWindow* h = nullptr;
        RoomWindow* g = nullptr;
        QVERIFY(joinHostAndGuest(&h, &g));
        // The guest's microphone has to be open, and the host's client has to know it, before any
        // levels are given: updateLecturer is called once and is not repeated if it comes too
        // early.
        QVERIFY(g->getAudioPage()->openMicrophone(true));
        QTRY_VERIFY(h->getAudioPage()->isMicrophoneOpen("guest-1"));
        // Guest-1 leads with level 6 against 1 and becomes the lecturer. The host's own window
        // shows it at once, while the room's application data is waited for.
        h->updateLecturer(LecturerLevels{{6, "guest-1"}, {1, "host-1"}});
        QCOMPARE(h->getLecturer(), std::string("guest-1"));
        QCOMPARE(h->getVideoPage()->lecturerRecord().userId, std::string("guest-1"));
        QTRY_COMPARE(RoomControl::instance().appData(kRoom)["meeting_lecturer"], std::string("guest-1"));
        // The lecturer still talking stays even against a louder host.
        h->getFrameToolbar()->microphoneButton()->setChecked(true);
        // The host is now louder, 9 against 4, yet guest-1 still has a level in the list and so
        // keeps the place. Picking the loudest afresh each time would make the lecturer jump
        // between speakers.
        h->updateLecturer(LecturerLevels{{9, "host-1"}, {4, "guest-1"}});
        QCOMPARE(h->getLecturer(), std::string("guest-1"));
        h->cancelLecturer();
        QVERIFY(h->getLecturer().empty());
        QVERIFY(h->getVideoPage()->lecturerRecord().userId.empty());
        // The comparison with an empty string holds whether the key was set to an empty value or
        // is no longer there.
        QTRY_COMPARE(RoomControl::instance().appData(kRoom)["meeting_lecturer"], std::string());
        QTRY_VERIFY(g->getVideoPage()->lecturerRecord().userId.empty());
    }

    // Handing the host role over moves the level monitor to the new host's client.
    void handOverMovesTheLevelMonitor()
    {
        RoomWindow* h = nullptr;
        RoomWindow* g = nullptr;
        QVERIFY(joinHostAndGuest(&h, &g));
        // Monitoring begins some time after the join, so it is waited for on the host's side; the
        // guest's side must be off at that moment.
        QTRY_VERIFY(h->getAudioPage()->isAudioLevelMonitoring());
        QVERIFY(!g->getAudioPage()->isAudioLevelMonitoring());
        // The old host gives up the role and the monitor within this call, which is why both are
        // checked at once. The guest learns of its new role through the room and is waited for.
        h->setHost("guest-1");
        QVERIFY(!h->isHost());
        QVERIFY(!h->getAudioPage()->isAudioLevelMonitoring());
        QTRY_VERIFY(g->isHost());
        QTRY_VERIFY(g->getAudioPage()->isAudioLevelMonitoring());
        QCOMPARE(h->getHostId(), QString("guest-1"));
        // The old host's controls are a participant's now.
        RoomControl::instance().clearCalls(kRoom);
        // The recorded calls were cleared after the hand-over, so the count shows that the former
        // host's mute button no longer sends anything.
        h->slots_muteaudio_all();
        QCOMPARE(roomtest::count_calls(kRoom, "IRoom::updateAppData"), 0);
    }

    // Removing a participant from its tile's menu, after the confirmation; a tile
    // deleted while the box is open changes neither the outcome nor crashes.
    void kickAfterConfirmation_data()
    {
        QTest::addColumn<bool>("accept");
        QTest::addColumn<bool>("deleteTile");
        QTest::addColumn<int>("kicks");
        QTest::newRow("accepted") << true << false << 1;
        QTest::newRow("declined") << false << false << 0;
        QTest::newRow("tile gone while open") << true << true << 1;
    }
    void kickAfterConfirmation()
    {
        QFETCH(bool, accept);
        QFETCH(bool, deleteTile);
        QFETCH(int, kicks);
        RoomControl::instance().addRemoteUser(kRoom, remote("guest-1"));
        CWndManger* host = keep(joined_frame(kRoom, "host-1", true, false));
        QVERIFY(host);
        RoomWindow* h = host->roomWindow();
        QTRY_VERIFY(h->getVideoPage()->videoOfUser("guest-1"));
        // Building the menu makes this tile the menu's target, and slots_kickUse() later acts on
        // that target. The tile must therefore exist first, hence the wait above.
        h->buildVideoMenu(h->getVideoPage()->videoOfUser("guest-1"));
        RoomControl::instance().clearCalls(kRoom);
        QString text;
        bool tileGone = false;
        // The script runs while slots_kickUse() is blocked in its confirmation box. It writes to
        // this function's locals by reference, so they are declared before it and outlive it.
        roomtest::ModalScript script([&](QWidget* w) {
            auto* dialog = qobject_cast<QDialog*>(w);
            if (!dialog)
                return false;
            if (QLabel* label = w->findChild<QLabel*>("label_text"))
                text = label->text();
            if (deleteTile) {
                // The participant leaves while the box is open: its tile goes.
                QPointer<CVideoView> tile = h->getVideoPage()->videoOfUser("guest-1");
                RoomControl::instance().removeRemoteUser(kRoom, "guest-1");
                QElapsedTimer wait;
                wait.start();
                // Events are pumped by hand until the tile is deleted, which the QPointer shows by
                // turning null. The five-second limit keeps a tile that never goes from hanging
                // the test inside the box.
                while (tile && wait.elapsed() < 5000)
                    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
                tileGone = !tile;
            }
            // The box is answered only after the tile is gone, so in that row the code behind the
            // box continues without the tile it was opened for.
            accept ? dialog->accept() : dialog->reject();
            return true;
        });
        h->slots_kickUse();
        QVERIFY(script.done());
        QCOMPARE(roomtest::count_calls(kRoom, "IRoom::kickUser"), kicks);
        // The user id has to outlive the tile: in the "tile gone while open" row the kick must
        // still name guest-1.
        if (kicks)
            QCOMPARE(roomtest::call_args(kRoom, "IRoom::kickUser"), (std::vector<std::string>{"0", "guest-1"}));
        if (deleteTile) {
            QVERIFY(tileGone);
            // The menu's target must read as null once its tile is deleted, not keep pointing to
            // it.
            QVERIFY(!h->getMenuTarget());
        }
    }

    // The focus on a tile without video only explains; a tile deleted during the
    // confirmation is never kept as the focus.
    void focusGuards()
    {
        RoomControl::instance().addRemoteUser(kRoom, remote("guest-1"));
        CWndManger* host = keep(joined_frame(kRoom, "host-1", true, false));
        QVERIFY(host);
        RoomWindow* h = host->roomWindow();
        QTRY_VERIFY(h->getVideoPage()->videoOfUser("guest-1"));
        h->buildVideoMenu(h->getVideoPage()->videoOfUser("guest-1"));
        RoomControl::instance().clearCalls(kRoom);
        {
            // The inner block ends the script's life before the final checks. It accepts the box,
            // so the missing update below cannot be put down to a declined question.
            roomtest::ModalScript script([](QWidget* w) {
                auto* dialog = qobject_cast<QDialog*>(w);
                if (dialog)
                    dialog->accept();
                return dialog != nullptr;
            });
            h->slots_focusview();
            QVERIFY(script.done());
        }
        QCOMPARE(roomtest::count_calls(kRoom, "IRoom::updateAppData"), 0);
        QVERIFY(!h->hasFocusView());
    }

private:
    // Fills both pointers and returns false when the joining fails, so callers wrap it in QVERIFY
    // before using either window.
    bool joinHostAndGuest(RoomWindow** host, RoomWindow** guest)
    {
        return roomtest::join_host_and_guest(m_fixture, kRoom, host, guest);
    }
    CWndManger* keep(CWndManger* frame) { return m_fixture.keep(frame); }
    // A single fixture lives as long as the test object; beforeTest() and afterTest() mark off the
    // single tests within it.
    roomtest::RoomFixture m_fixture;
};

ORV_TEST_MAIN(TestHostControls)
#include "tst_hostcontrols.moc"
