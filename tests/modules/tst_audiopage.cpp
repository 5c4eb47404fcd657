// The audio page with real room windows on the engine layer: callbacks from engine
// threads, the guard while leaving, the microphone rules, the lecturer levels and the
// device menu.
#include "room/roomtestkit.h"

#include "modules/caudiopage.h"
#include "modules/cuseritem.h"
#include "modules/cuserpageui.h"
#include "modules/cuserspage.h"
#include "orv/iorvengine.h"
#include "room/caudiosetmenu.h"
#include "room/frametoolbar.h"
#include "shell/apputils.h"
#include "shell/cappsettings.h"
#include "shell/ctipsmsg.h"
#include "shell/startup.h"
#include "support/testsupport.h"

#include "orvsim/roomcontrol.h"

#include <QLabel>
#include <QListWidget>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

#include <functional>
#include <thread>

using namespace kovi::orv;
using orvsim::RoomControl;
using roomtest::count_calls;
using roomtest::joined_frame;

namespace {

// Joined windows, simulated users, scripted state and call counts are all keyed by this one room
// id. Tests that compare exact call counts therefore clear the recorded calls after their own
// setup.
const char* const kRoom = "8030012345";

// Only fills in a value; the user exists for the simulation once the result is given to
// addRemoteUser. With the defaults it is a plain participant whose microphone is closed.
orvsim::RemoteUser remote(const std::string& id, const std::string& name, bool host = false, bool mic = false)
{
    orvsim::RemoteUser u;
    u.userId = id;
    u.name = name;
    u.host = host;
    u.microphoneOpen = mic;
    return u;
}

// Finds the button by object name, so renaming it in the toolbar makes this return null and breaks
// each test that clicks or reads it.
QToolButton* mic_button(RoomWindow* room)
{
    return room->getFrameToolbar()->findChild<QToolButton*>("microphone");
}

// "7:B,5:u-1" for a level sample.
QString levels_text(const LecturerLevels& levels)
{
    // Keeps the container's own iteration order, so comparing the text checks the sorting of the
    // levels as well as the entries.
    QStringList parts;
    for (const auto& entry : levels)
        parts << QString("%1:%2").arg(entry.first).arg(QString::fromStdString(entry.second));
    return parts.join(',');
}

// One engine callback of a page, as the engine thread would make it.
struct Callback {
    // Serves twice: as the name of the data row and as the start of the log line expected when the
    // slot is refused. It has to match that line character for character.
    const char* slot;
    std::function<void(RoomWindow*)> call;
};

// The list is static, so the reference the test takes to one entry stays valid for the whole test,
// and an index means the same entry in the data function and in the test.
const QList<Callback>& callbacks()
{
    // "r-1" is the user the test puts into the room, so these callbacks concern somebody known.
    // "r-2" is new: if its join got past the guard, a row would appear in a user list that must
    // stay empty.
    static const QList<Callback> list{
        {"CAudioPage::slot_onMicrophoneStatusNotify",
         [](RoomWindow* r) { r->getAudioPage()->onMicrophoneStatusNotify(MicrophoneStatusOpened, "r-1"); }},
        {"CAudioPage::slot_onAudioLevelMonitorNotify",
         [](RoomWindow* r) { r->getAudioPage()->onAudioLevelMonitorNotify(AudioInfo{5, {{"r-1", 7}}}); }},
        {"CAudioPage::slot_onOpenMicrophoneResult", [](RoomWindow* r) { r->getAudioPage()->onOpenMicrophoneResult(0); }},
        {"CAudioPage::slot_onCloseMicrophoneResult",
         [](RoomWindow* r) { r->getAudioPage()->onCloseMicrophoneResult(0); }},
        {"CAudioPage::slot_onMicrophonePlugin",
         [](RoomWindow* r) { r->getAudioPage()->onMicrophonePlugin(Microphone{"mic-9", "USB"}); }},
        {"CAudioPage::slot_onMicrophonePlugout",
         [](RoomWindow* r) { r->getAudioPage()->onMicrophonePlugout(Microphone{"mic-0", "Built-in"}); }},
        {"CAudioPage::slot_onSpeakerPlugin",
         [](RoomWindow* r) { r->getAudioPage()->onSpeakerPlugin(Speaker{"spk-9", "USB"}); }},
        {"CAudioPage::slot_onSpeakerPlugout",
         [](RoomWindow* r) { r->getAudioPage()->onSpeakerPlugout(Speaker{"speaker-0", "Built-in"}); }},
        {"CUsersPage::slot_onUserJoinNotify",
         [](RoomWindow* r) { r->getUsersPage()->onUserJoinNotify(User{"r-2", UserStatusOnline, "Late", "", 0}); }},
        {"CUsersPage::slot_onUserLeaveNotify",
         [](RoomWindow* r) { r->getUsersPage()->onUserLeaveNotify(User{"r-1", UserStatusOnline, "Remote", "", 0}); }},
        {"CUsersPage::slot_onUserUpdateNotify",
         [](RoomWindow* r) { r->getUsersPage()->onUserUpdateNotify(User{"r-1", UserStatusOnline, "New", "", 0}); }},
        {"CUsersPage::slot_onUserStatusNotify",
         [](RoomWindow* r) { r->getUsersPage()->onUserStatusNotify(UserStatusOnline, "r-1"); }},
        {"CUsersPage::slot_onUserDataNotify",
         [](RoomWindow* r) { r->getUsersPage()->onUserDataNotify(kHandUpUserData, "r-1"); }},
    };
    return list;
}

}  // namespace

// Qt Test runs each private slot as a test, except the slots ending in _data, which supply the
// rows for the test of the same name. Frames go through keep() so that the fixture knows of them.
class TestAudioPage : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls this before each data row, not just once per test function, so a row starts
    // from the fixture's state and not from what the previous row left.
    void init() { m_fixture.beforeTest(); }
    void cleanup() { m_fixture.afterTest(); }

    // Callbacks made on a foreign thread do their work on the GUI thread.
    void callbacksFromAnEngineThreadRunOnTheGuiThread()
    {
        // Added before the window joins, so that the row for "r-1" is there to be changed by the
        // microphone and hand callbacks.
        RoomControl::instance().addRemoteUser(kRoom, remote("r-1", "Remote"));
        CWndManger* frame = keep(joined_frame(kRoom, "u-1", false));
        QVERIFY(frame);
        RoomWindow* room = frame->roomWindow();
        // Created after the join, to keep lines written while joining out of the counts below.
        roomtest::LogCapture log;
        // Three of the calls have to be carried over to the GUI thread. The fourth, the volume
        // change, writes its log line directly and so serves as the counterexample for the thread
        // check.
        std::thread engine([room] {
            room->getAudioPage()->onMicrophonePlugin(Microphone{"mic-7", "Headset"});
            room->getAudioPage()->onMicrophoneStatusNotify(MicrophoneStatusOpened, "r-1");
            room->getUsersPage()->onUserDataNotify(kHandUpUserData, "r-1");
            room->getAudioPage()->onMicrophoneVolumeChanged(42);
        });
        // Joining blocks the GUI thread without running its event loop. Whatever the engine thread
        // queued is therefore still waiting when the next checks run.
        engine.join();
        // The volume line is the one written on the engine thread itself.
        int off = 0;
        // The second argument receives how many of the matching lines were written off the GUI
        // thread: 1 for the volume line, 0 for the plug-in line further down.
        QCOMPARE(log.matching("onMicrophoneVolumeChanged= 42", &off).size(), 1);
        QCOMPARE(off, 1);
        // Has to stand before the first QTRY macro, because those run the event loop and would
        // deliver the queued plug-in event.
        QVERIFY(log.matching("onMicrophonePlugin=").isEmpty());
        QTRY_COMPARE(log.matching("onMicrophonePlugin= \"mic-7\"", &off).size(), 1);
        QCOMPARE(off, 0);
        // A row that moves is made again: it is looked up afresh.
        auto row = [room] { return room->getUsersPage()->dockedList()->getUserItem("r-1"); };
        QVERIFY(row());
        QTRY_VERIFY(row()->isMicrophoneOn());
        QTRY_VERIFY(row()->isHandRaised());
        // Needs no waiting of its own: the docked list has already shown the raised hand, and both
        // lists are expected to change in the same step.
        QVERIFY(room->getUsersPage()->separateList()->getUserItem("r-1")->isHandRaised());
    }

    // An event queued before the room is left is dropped with one line naming the slot.
    void eventsWhileLeavingAreDroppedWithOneLine_data()
    {
        // The row carries an index because a column type must be known to Qt's meta-type system,
        // and Callback is not declared to it.
        QTest::addColumn<int>("index");
        for (int i = 0; i < callbacks().size(); ++i)
            QTest::newRow(callbacks()[i].slot) << i;
    }
    void eventsWhileLeavingAreDroppedWithOneLine()
    {
        QFETCH(int, index);
        const Callback& cb = callbacks()[index];
        RoomControl::instance().addRemoteUser(kRoom, remote("r-1", "Remote"));
        CWndManger* frame = keep(joined_frame(kRoom, "u-1", false, false));
        QVERIFY(frame);
        RoomWindow* room = frame->roomWindow();
        // Capturing by reference is fine here, since the thread is joined on the next line, while
        // cb and room are still in scope.
        std::thread engine([&] { cb.call(room); });
        engine.join();
        // The order is the point of the test: the callback has been queued, the room is left, and
        // only then does the event loop get to deliver the event.
        frame->close();
        // A precondition for the rest. If the window still counted as working, the slot would do
        // its normal work and the guard line would never be written.
        QVERIFY(!room->is_working());
        const QString tipBefore = room->getTipsMsg()->text();
        // Starts after close(), because the log is later compared as a whole and lines written
        // while leaving would spoil it.
        roomtest::LogCapture log;
        // Delivers the queued slot; the short wait after it gives any follow-up work time to show
        // itself before the log is read.
        QCoreApplication::processEvents();
        QTest::qWait(20);
        const QString guard = QString(cb.slot) + "  return; _room_wnd.is_working()  false";
        // The first comparison proves that the guard wrote its line exactly once, the second that
        // nothing else was logged, such as the slot's ordinary message.
        QCOMPARE(log.matching("return; _room_wnd.is_working()"), QStringList{guard});
        QCOMPARE(log.lines(), QStringList{guard});
        // Leaving has emptied both lists, so a row here could only come from a callback that
        // slipped through, for instance the join of "r-2".
        QCOMPARE(room->getUsersPage()->dockedList()->count(), 0);
        QCOMPARE(room->getUsersPage()->separateList()->count(), 0);
        QCOMPARE(room->getTipsMsg()->text(), tipBefore);
    }

    // openMicrophone under control mode, the host, mute-all, the devices and the
    // engine's answers.
    void openingTheMicrophone_data()
    {
        // The first six columns set the scene, isOn is the state the user asks for, and the rest
        // are expectations. openCalls and closeCalls count what reaches the engine, returns is the
        // immediate answer, and button is where the toolbar button ends up.
        QTest::addColumn<bool>("control");
        QTest::addColumn<bool>("host");
        QTest::addColumn<bool>("muteAll");
        QTest::addColumn<bool>("realMic");
        QTest::addColumn<int>("immediate");
        QTest::addColumn<int>("deferred");
        QTest::addColumn<bool>("isOn");
        QTest::addColumn<int>("openCalls");
        QTest::addColumn<int>("closeCalls");
        QTest::addColumn<bool>("returns");
        QTest::addColumn<bool>("button");
        QTest::addColumn<QString>("tip");  // "": unchanged, "key:": a text by key

        // The "key:" prefix tells the test to look the text up when it compares. Tips without the
        // prefix, such as the mute-all text, are compared literally.
        const QString control = "key:orv3.meeting.tip.control_mode_lack_right";
        const QString noMic = "key:orv3.meeting.tip.lack_audio_device";
        const QString muted = QString::fromUtf8("主持人开启了全员静音");
        // control host mute real imm def on -> open close returns button tip
        QTest::newRow("participant opens") << false << false << false << true << 0 << 0 << true << 1 << 0 << true
                                           << true << "";
        QTest::newRow("participant closes") << false << false << false << true << 0 << 0 << false << 0 << 1 << true
                                            << false << "";
        // Refused before the engine is asked, so both call counts are 0, and the button the click
        // had switched on goes off again.
        QTest::newRow("control mode: participant opens") << true << false << false << true << 0 << 0 << true << 0
                                                         << 0 << false << false << control;
        // The click has already switched the button off. As closing is refused too, the button
        // must return to on, which makes this the one row where it ends opposite to a request to
        // close.
        QTest::newRow("control mode: participant closes, the button springs back")
            << true << false << false << true << 0 << 0 << false << 0 << 0 << false << true << control;
        QTest::newRow("control mode: host opens") << true << true << false << true << 0 << 0 << true << 1 << 0 << true
                                                  << true << "";
        // Under mute-all a request to open turns into a close: 0 open calls, 1 close call, a false
        // result and a tip giving the reason.
        QTest::newRow("mute-all: participant opens") << false << false << true << true << 0 << 0 << true << 0 << 1
                                                     << false << false << muted;
        // The same close call and false result as for opening, but the user asked for nothing that
        // was denied, so the tip stays as it was.
        QTest::newRow("mute-all: participant closes, no tip") << false << false << true << true << 0 << 0 << false << 0
                                                              << 1 << false << false << "";
        // Mute-all does not bind the host, who gets the same outcome as a participant in an
        // unmuted room.
        QTest::newRow("mute-all: host opens") << false << true << true << true << 0 << 0 << true << 1 << 0 << true
                                              << true << "";
        // Without a usable device the page gives up before calling the engine, hence 0 calls and
        // the tip about the missing audio device.
        QTest::newRow("only the placeholder microphone") << false << false << false << false << 0 << 0 << true << 0
                                                         << 0 << false << false << noMic;
        // Here the engine is asked, so one open call is counted, but its immediate error makes the
        // page return false and show the engine's own message.
        QTest::newRow("engine refuses at once") << false << false << false << true << int(kErrNotPermitted) << 0
                                                << true << 1 << 0 << false << false
                                                << QString::fromStdString(IORVEngine::getErrorMessage(kErrNotPermitted));
        // The call itself is accepted, so the page returns true. The failure arrives afterwards
        // through the result callback, which switches the button off and sets the tip.
        QTest::newRow("engine fails later") << false << false << false << true << 0 << int(kErrNoDevice) << true << 1
                                            << 0 << true << false << noMic;
    }
    void openingTheMicrophone()
    {
        QFETCH(bool, control);
        QFETCH(bool, host);
        QFETCH(bool, muteAll);
        QFETCH(bool, realMic);
        QFETCH(int, immediate);
        QFETCH(int, deferred);
        QFETCH(bool, isOn);
        QFETCH(int, openCalls);
        QFETCH(int, closeCalls);
        QFETCH(bool, returns);
        QFETCH(bool, button);
        QFETCH(QString, tip);

        // Set before joining, so that the window comes up in the wanted mode. Type 8 gives control
        // mode and 0 does not, as the check after the join confirms.
        CAppSettings::instance()->getRoomParams().room_type = control ? 8 : 0;
        // A participant needs somebody else as host. The same user "h" later turns on mute-all in
        // the host's name.
        if (!host)
            RoomControl::instance().addRemoteUser(kRoom, remote("h", "Host", true));
        CWndManger* frame = keep(joined_frame(kRoom, "u-1", host, false));
        QVERIFY(frame);
        RoomWindow* room = frame->roomWindow();
        QCOMPARE(room->isControlMode(), control);
        // The two routes to the same state: the local host uses the window's own slot, while for a
        // participant the remote host changes the room's app data and the window has to learn of
        // it.
        if (muteAll) {
            if (host)
                room->slots_muteaudio_all();
            else
                QCOMPARE(RoomControl::instance().updateAppData(kRoom, "h", "meeting_muteAudioAll", "true"), Result(0));
            QTRY_VERIFY(room->isMuteAllActive());
        }
        // Taking away the built-in microphone leaves just the placeholder in the device list.
        if (!realMic)
            RoomControl::instance().unplugMicrophone("mic-0");
        // Lets the notifications caused by the setup finish first. Otherwise a late one could
        // change the button or the tip, or add to the counts, after the starting state was
        // recorded.
        RoomControl::instance().settle();
        QCoreApplication::processEvents();
        const char* op = isOn ? "IMAudio::openMicrophone" : "IMAudio::closeMicrophone";
        // With both codes 0 nothing is scripted and the simulation answers in its normal way.
        // Otherwise the script is set for the one engine call that matches the request.
        if (immediate || deferred)
            RoomControl::instance().scriptResult(op, orvsim::ResultScript{immediate, deferred, 5});
        RoomControl::instance().clearCalls(kRoom);
        // Read after the setup, because joining or mute-all may have set a tip of its own. An
        // empty expectation means that this text is still there.
        const QString tipBefore = room->getTipsMsg()->text();

        // The user's click has toggled the button before the page is asked.
        mic_button(room)->setChecked(isOn);
        QCOMPARE(room->getAudioPage()->openMicrophone(isOn), returns);
        // Gives a deferred answer time to come back and be handled, so that the button and tip are
        // read in their final state.
        RoomControl::instance().settle(100);
        QTest::qWait(20);

        QCOMPARE(count_calls(kRoom, "IMAudio::openMicrophone", "u-1"), openCalls);
        QCOMPARE(count_calls(kRoom, "IMAudio::closeMicrophone", "u-1"), closeCalls);
        QCOMPARE(mic_button(room)->isChecked(), button);
        // The microphone is open only if opening was asked for and succeeded. In the control-mode
        // close row the button ends up on, yet the expectation is false: the microphone was never
        // opened in that test.
        QCOMPARE(RoomControl::instance().isMicrophoneOpen(kRoom, "u-1"), isOn && button);
        QString expectedTip = tip.isEmpty() ? tipBefore : tip;
        // mid(4) drops the four characters of "key:" and leaves the string key.
        if (tip.startsWith("key:"))
            expectedTip = get_string_var(tip.mid(4));
        QCOMPARE(room->getTipsMsg()->text(), expectedTip);
    }

    // A list without the engine's placeholder still counts its one real microphone.
    void usableMicrophones_data()
    {
        // The placeholder is told apart by its exact name. A count of list size minus one would
        // give 0 for a lone real microphone, and -1 for the empty list.
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<int>("usable");
        QTest::newRow("placeholder only") << QStringList{"fake_audio_device"} << 0;
        QTest::newRow("placeholder and one") << QStringList{"fake_audio_device", "Built-in"} << 1;
        QTest::newRow("one, no placeholder") << QStringList{"Built-in"} << 1;
        QTest::newRow("empty") << QStringList{} << 0;
        QTest::newRow("a name that only contains it") << QStringList{"fake_audio_device 2"} << 1;
    }
    void usableMicrophones()
    {
        QFETCH(QStringList, names);
        QFETCH(int, usable);
        std::vector<Microphone> list;
        // The ids differ from the names, so a count that looked for the placeholder among the ids
        // would fail here.
        for (const QString& n : names)
            list.push_back(Microphone{"id-" + n.toStdString(), n.toStdString()});
        QCOMPARE(usable_microphone_count(list), usable);
    }

    // The host's control of another microphone is the host's alone.
    void remoteMicrophonesOnlyFromTheHost()
    {
        CWndManger* host = keep(joined_frame(kRoom, "host-1", true, false));
        QVERIFY(host);
        CWndManger* guest = keep(joined_frame(kRoom, "guest-1", false, false));
        QVERIFY(guest);
        RoomControl::instance().settle();
        // Waits until the guest knows who the host is. Without this, its refusal below might only
        // show that the host id had not arrived yet.
        QTRY_COMPARE(guest->roomWindow()->getHostId(), QString("host-1"));
        RoomControl::instance().clearCalls(kRoom);

        guest->roomWindow()->getAudioPage()->openOtherAudio("host-1", true);
        // Counted without a user id, so that a call made in anyone's name would be noticed, not
        // just one by the guest.
        QCOMPARE(count_calls(kRoom, "IMAudio::openRemoteMicrophone"), 0);

        host->roomWindow()->getAudioPage()->openOtherAudio("guest-1", true);
        QCOMPARE(count_calls(kRoom, "IMAudio::openRemoteMicrophone", "host-1"), 1);
        // The host's request has to travel all the way: the guest's microphone opens, the guest's
        // own button follows, and the host's page knows the new state. Closing is then followed
        // back along the same way.
        QTRY_VERIFY(RoomControl::instance().isMicrophoneOpen(kRoom, "guest-1"));
        QTRY_VERIFY(mic_button(guest->roomWindow())->isChecked());
        QVERIFY(host->roomWindow()->getAudioPage()->isMicrophoneOpen("guest-1"));
        host->roomWindow()->getAudioPage()->openOtherAudio("guest-1", false);
        QTRY_VERIFY(!RoomControl::instance().isMicrophoneOpen(kRoom, "guest-1"));
        QTRY_VERIFY(!mic_button(guest->roomWindow())->isChecked());
    }

    // The level sample: loudest first, the own level first among equals.
    void levelSample_data()
    {
        // A level appears once in the sample, held by one user. With own level 5, A at 5 and B at
        // 7, the result is "7:B,5:self": A is dropped because the own entry holds level 5.
        QTest::addColumn<int>("own");
        QTest::addColumn<QStringList>("users");  // "id=level"
        QTest::addColumn<QString>("sample");
        QTest::newRow("equal own and A, louder B") << 5 << QStringList{"A=5", "B=7"} << "7:B,5:self";
        // Between two remote users at the same level the earlier one keeps the place, so B is left
        // out although it is as loud as A.
        QTest::newRow("earlier listed wins") << 0 << QStringList{"A=3", "B=3"} << "3:A,0:self";
        QTest::newRow("own only") << 2 << QStringList{} << "2:self";
        QTest::newRow("all equal") << 4 << QStringList{"A=4", "B=4"} << "4:self";
    }
    void levelSample()
    {
        QFETCH(int, own);
        QFETCH(QStringList, users);
        QFETCH(QString, sample);
        AudioInfo info;
        info.level = own;
        // Splits "A=5" at the equals sign into the id "A" and the level 5, keeping the order of
        // the list, on which the tie between equals depends.
        for (const QString& u : users)
            info.users.emplace_back(u.section('=', 0, 0).toStdString(), u.section('=', 1).toInt());
        QCOMPARE(levels_text(lecturer_levels(info, "self")), sample);
    }

    // The host's rule over one sample, after a lecturer may have been named.
    void lecturerRule_data()
    {
        // An empty current means that no lecturer has been named yet, and an empty lecturer that
        // none is expected afterwards.
        QTest::addColumn<QString>("current");
        QTest::addColumn<int>("currentLevel");  // -1: not in the sample
        QTest::addColumn<QString>("candidate");
        QTest::addColumn<int>("candidateLevel");
        QTest::addColumn<bool>("ownButton");
        QTest::addColumn<QString>("lecturer");
        QTest::newRow("none yet: the loudest with an open microphone") << "" << -1 << "A" << 2 << false << "A";
        QTest::newRow("a closed microphone is never chosen") << "" << -1 << "C" << 9 << false << "";
        // The own microphone is judged by the local toolbar button. This row and the next differ
        // in nothing else, and the result changes from nobody to "u-1".
        QTest::newRow("own candidate with the button off") << "" << -1 << "u-1" << 9 << false << "";
        QTest::newRow("own candidate with the button on") << "" << -1 << "u-1" << 9 << true << "u-1";
        QTest::newRow("lecturer at 4 stays") << "A" << 4 << "B" << 9 << false << "A";
        // The lead alone does not decide. A lecturer at 3 gives way to a candidate just 1 louder,
        // while two rows down a lecturer at 1 holds out against a lead of 2.
        QTest::newRow("lecturer at 3 is replaced") << "A" << 3 << "B" << 4 << false << "B";
        QTest::newRow("a lead of 3 over level 1 replaces") << "A" << 1 << "B" << 4 << false << "B";
        QTest::newRow("a lead of 2 over level 1 does not") << "A" << 1 << "B" << 3 << false << "A";
        // A candidate who may not be chosen does not clear the lecturer either, even though A is
        // at level 0.
        QTest::newRow("a closed candidate keeps the lecturer") << "A" << 0 << "C" << 9 << false << "A";
        // Absence counts as level 0, so B leads by 3 and takes over. The same B at 3 fails against
        // an A at 1.
        QTest::newRow("a lecturer missing from the sample is silent") << "A" << -1 << "B" << 3 << false << "B";
        QTest::newRow("the lecturer loudest again") << "A" << -1 << "A" << 8 << false << "A";
    }
    void lecturerRule()
    {
        QFETCH(QString, current);
        QFETCH(int, currentLevel);
        QFETCH(QString, candidate);
        QFETCH(int, candidateLevel);
        QFETCH(bool, ownButton);
        QFETCH(QString, lecturer);
        // A and B have open microphones and can be chosen; C, added next, has a closed one and
        // stands for the candidate who must be passed over.
        for (const char* id : {"A", "B"})
            RoomControl::instance().addRemoteUser(kRoom, remote(id, id, false, true));
        RoomControl::instance().addRemoteUser(kRoom, remote("C", "C"));
        CWndManger* frame = keep(joined_frame(kRoom, "u-1", true, false));
        QVERIFY(frame);
        RoomWindow* room = frame->roomWindow();
        RoomControl::instance().settle();
        QCoreApplication::processEvents();
        // The rule asks the page whether a microphone is open, so the page must have learned the
        // remote states before a sample is judged.
        QTRY_VERIFY(room->getAudioPage()->isMicrophoneOpen("A"));
        if (!current.isEmpty()) {
            // Names the starting lecturer through the rule itself: with nobody chosen yet, a
            // single open microphone at level 9 wins.
            room->updateLecturer(LecturerLevels{{9, current.toStdString()}});
            QCOMPARE(QString::fromStdString(room->getLecturer()), current);
        }
        mic_button(room)->setChecked(ownButton);
        RoomControl::instance().settle();
        // Comes after the starting lecturer was named, as that choice also writes app data and
        // would otherwise be counted as a switch.
        RoomControl::instance().clearCalls(kRoom);
        LecturerLevels sample{{candidateLevel, candidate.toStdString()}};
        // Left out for -1, which makes the lecturer missing from the sample. In the rows that do
        // add it, the candidate is louder and so comes first.
        if (currentLevel >= 0)
            sample.emplace(currentLevel, current.toStdString());
        room->updateLecturer(sample);
        QCOMPARE(QString::fromStdString(room->getLecturer()), lecturer);
        // The room's app data may be written only when the lecturer changes; confirming the same
        // one must cost no call.
        const bool switched = lecturer != current;
        QCOMPARE(count_calls(kRoom, "IRoom::updateAppData", "u-1"), switched ? 1 : 0);
        RoomControl::instance().settle();
        // Reading a key that was never set gives an empty string, which suits the rows that expect
        // no lecturer.
        QCOMPARE(QString::fromStdString(RoomControl::instance().appData(kRoom)["meeting_lecturer"]), lecturer);
    }

    // Levels reach the rule on the host only, never with the first notification and
    // then at most once per 4 s; the lecturer closing the microphone clears the key.
    void levelsFeedTheLecturerOnTheHost()
    {
        RoomControl::instance().addRemoteUser(kRoom, remote("A", "Anna", false, true));
        RoomControl::instance().setAudioLevel(kRoom, "A", 8);
        CWndManger* frame = keep(joined_frame(kRoom, "u-1", true, false));
        QVERIFY(frame);
        RoomWindow* room = frame->roomWindow();
        CAudioPage* audio = room->getAudioPage();
        // The host's page monitors levels right after joining, without a user list having to be
        // opened first, unlike a participant's.
        QVERIFY(audio->isAudioLevelMonitoring());
        QVERIFY(room->getUsersPage()->dockedList()->getUserItem("A"));
        // Level 8 is expected to show as this picture. Finding it in Anna's row proves that
        // notifications have travelled from the engine to the list.
        const QImage loud = QPixmap(app_dir_path() + "custom/images/audio/a4.png").toImage();
        const auto rowImage = [room] {
            // Looks the row up on each call, as a row can be replaced between two tries. A missing
            // row or picture yields a null image, so the comparison simply tries again.
            CUserItem* row = room->getUsersPage()->dockedList()->getUserItem("A");
            const QPixmap* p = row ? row->findChild<QLabel*>("label_audio")->pixmap() : nullptr;
            return p ? p->toImage() : QImage();
        };
        QTRY_COMPARE(rowImage(), loud);  // the first notifications have been handled
        QTest::qWait(700);               // two more within the 4 s
        QCOMPARE(room->getLecturer(), std::string());
        // Checks that the key is absent and not merely empty, so the early notifications have
        // written nothing at all.
        QVERIFY(RoomControl::instance().appData(kRoom).count("meeting_lecturer") == 0);

        // Moves the last update back by the full interval, so the next notification may feed the
        // rule and the test need not wait four seconds.
        audio->setLastLecturerUpdate(CAudioPage::Clock::now() - std::chrono::seconds(4));
        QTRY_COMPARE(room->getLecturer(), std::string("A"));
        QTRY_COMPARE(RoomControl::instance().appData(kRoom)["meeting_lecturer"], std::string("A"));
        // The update must have renewed the time stamp. The value set above would give a difference
        // of at least 4 s and fail.
        QVERIFY(CAudioPage::Clock::now() - audio->lastLecturerUpdate() < std::chrono::seconds(2));

        // Closing the microphone clears the lecturer in the window and in the room's app data,
        // without a new level sample having to choose somebody else.
        RoomControl::instance().setMicrophone(kRoom, "A", false);
        QTRY_COMPARE(room->getLecturer(), std::string());
        QTRY_COMPARE(RoomControl::instance().appData(kRoom)["meeting_lecturer"], std::string());
    }

    // For a participant the levels end at the pictures in the list: they never name a lecturer or
    // write app data.
    void participantOnlyShowsLevels()
    {
        RoomControl::instance().addRemoteUser(kRoom, remote("h", "Host", true, true));
        RoomControl::instance().setAudioLevel(kRoom, "h", 5);
        CWndManger* frame = keep(joined_frame(kRoom, "u-1", false, false));
        QVERIFY(frame);
        RoomWindow* room = frame->roomWindow();
        roomtest::LogCapture log;
        // Far beyond the 4 s interval, so that the interval cannot be the reason why no lecturer
        // is written.
        room->getAudioPage()->setLastLecturerUpdate(CAudioPage::Clock::now() - std::chrono::seconds(10));
        room->getUsersPage()->showUserPage(true);  // the list starts the monitor
        QVERIFY(room->getAudioPage()->isAudioLevelMonitoring());
        // The picture expected for level 5; level 8 in the host's test shows a different one.
        const QImage level = QPixmap(app_dir_path() + "custom/images/audio/a2.png").toImage();
        const auto rowImage = [room] {
            CUserItem* row = room->getUsersPage()->separateList()->getUserItem("h");
            const QPixmap* p = row ? row->findChild<QLabel*>("label_audio")->pixmap() : nullptr;
            return p ? p->toImage() : QImage();
        };
        QTRY_COMPARE(rowImage(), level);
        // Levels keep coming; the log notes the participant's once.
        QSignalSpy levels(room->getAudioPage(), SIGNAL(sig_onAudioLevelMonitorNotify(const kovi::orv::AudioInfo&)));
        // Several notifications must arrive first, otherwise a single log line would not prove
        // that the later ones stay silent.
        QTRY_VERIFY(levels.count() >= 3);
        // The spy records a signal as it is emitted, while the page's slot may still be queued.
        // Handling the queue first means the log includes those notifications.
        QCoreApplication::processEvents();
        QCOMPARE(log.matching(" audio level ,but not master").size(), 1);
        QCOMPARE(count_calls(kRoom, "IRoom::updateAppData", "u-1"), 0);
        // Closing the list stops the monitor of a participant.
        room->getUsersPage()->separateList()->close();
        QVERIFY(!room->getAudioPage()->isAudioLevelMonitoring());
    }

    // The device menu: the placeholder is hidden, rows are 30 px, a click on another
    // device reports it once.
    void deviceMenuLists_data()
    {
        QTest::addColumn<QStringList>("microphones");
        QTest::addColumn<QStringList>("shown");
        QTest::newRow("placeholder hidden") << QStringList{"fake_audio_device", "Built-in"} << QStringList{"Built-in"};
        // Hiding goes by the exact name, as in the microphone count: a device whose name merely
        // begins with the placeholder's is listed.
        QTest::newRow("a name containing it shows")
            << QStringList{"fake_audio_device", "fake_audio_device 2"} << QStringList{"fake_audio_device 2"};
        QTest::newRow("empty") << QStringList{} << QStringList{};
    }
    void deviceMenuLists()
    {
        QFETCH(QStringList, microphones);
        QFETCH(QStringList, shown);
        CAudioSetMenu menu(nullptr);
        std::vector<Microphone> mics;
        for (const QString& n : microphones)
            mics.push_back(Microphone{"id:" + n.toStdString(), n.toStdString()});
        // The last microphone is made the current one, and in the rows with devices it is not the
        // placeholder. The empty case is handled apart because back() on an empty vector is
        // undefined.
        menu.setMicrophones(mics, mics.empty() ? std::string() : mics.back().id);
        // One speaker bears the placeholder's name on purpose, to show that the filter applies to
        // microphones alone.
        menu.setSpeakers({Speaker{"s1", "fake_audio_device"}, Speaker{"s2", "Phones"}}, "s2");
        auto* micList = menu.findChild<QListWidget*>("listWidget_mic");
        auto* speakerList = menu.findChild<QListWidget*>("listWidget_speaker");
        QStringList names;
        for (int i = 0; i < micList->count(); ++i) {
            names << micList->item(i)->text();
            QCOMPARE(micList->item(i)->sizeHint().height(), 30);
        }
        QCOMPARE(names, shown);
        // Equal minimum and maximum fix the list at exactly its rows: 30 for one device, 0 for
        // none. The hidden placeholder must not leave an empty gap.
        QCOMPARE(micList->maximumHeight(), 30 * shown.size());
        QCOMPARE(micList->minimumHeight(), 30 * shown.size());
        if (!shown.isEmpty())
            QCOMPARE(micList->currentItem()->text(), shown.last());
        // isHidden() is used because the menu is never shown here, so isVisible() would be false
        // regardless. The heading has to stay even above an empty list.
        QVERIFY(!menu.findChild<QLabel*>("label_mic")->isHidden());
        QCOMPARE(speakerList->count(), 2);  // no speaker is skipped
        QCOMPARE(speakerList->maximumHeight(), 60);
        QCOMPARE(speakerList->currentItem()->text(), QString("Phones"));
    }

    // A click switches only to another device, once.
    void deviceMenuClicks_data()
    {
        // Both lists go through the same steps, and the flag selects which one is clicked and
        // which signal must stay silent.
        QTest::addColumn<bool>("speakers");
        QTest::newRow("microphones") << false;
        QTest::newRow("speakers") << true;
    }
    void deviceMenuClicks()
    {
        QFETCH(bool, speakers);
        CAudioSetMenu menu(nullptr);
        // Both lists use the same ids, so a click that reported through the wrong signal would
        // carry a plausible id; the second spy is there to catch it.
        menu.setMicrophones({Microphone{"m1", "One"}, Microphone{"m2", "Two"}}, "m1");
        menu.setSpeakers({Speaker{"m1", "One"}, Speaker{"m2", "Two"}}, "m1");
        QSignalSpy switched(&menu, speakers ? SIGNAL(switchSpeaker(kovi::DeviceId&))
                                            : SIGNAL(switchMicrophone(kovi::DeviceId&)));
        QSignalSpy other(&menu, speakers ? SIGNAL(switchMicrophone(kovi::DeviceId&))
                                         : SIGNAL(switchSpeaker(kovi::DeviceId&)));
        auto* list = menu.findChild<QListWidget*>(speakers ? "listWidget_speaker" : "listWidget_mic");
        // Emits the list's signal directly in place of a mouse click, so the menu need not be on
        // screen. Item 0 is the current device "m1", hence no report.
        emit list->itemClicked(list->item(0));
        QCOMPARE(switched.count(), 0);
        emit list->itemClicked(list->item(1));
        QCOMPARE(switched.count(), 1);
        QCOMPARE(speakers ? menu.currentSpeaker() : menu.currentMicrophone(), std::string("m2"));
        // The menu has taken over "m2" as current by itself, so clicking it again reports nothing,
        // and the following click on "m1" counts as a switch again.
        emit list->itemClicked(list->item(1));
        QCOMPARE(switched.count(), 1);
        emit list->itemClicked(list->item(0));
        QCOMPARE(switched.count(), 2);
        QCOMPARE(other.count(), 0);
    }

    // The room window's drop-down: filled from the device, run above the button,
    // switching while it runs and only then; plug events refresh a menu shown before.
    void deviceMenuRunsAndSwitches()
    {
        // Plugged in before the join, so the device is already known when the menu is filled.
        RoomControl::instance().plugMicrophone("mic-1", "USB Mic");
        CWndManger* frame = keep(joined_frame(kRoom, "u-1", false, false));
        QVERIFY(frame);
        RoomWindow* room = frame->roomWindow();
        // Small and at the corner, so the menu fits above its button on the screen.
        frame->show();
        frame->setGeometry(0, 0, 700, 450);
        QCoreApplication::processEvents();
        CAudioSetMenu* menu = room->getAudioSetMenu();
        auto* list = menu->findChild<QListWidget*>("listWidget_mic");
        roomtest::LogCapture log;
        // A plug event before the menu was ever shown is only logged.
        RoomControl::instance().plugMicrophone("mic-2", "Headset");
        // Waiting for the log line makes sure the event was handled; only then does the empty list
        // show that a menu never shown is not filled.
        QTRY_COMPARE(log.matching("onMicrophonePlugin= \"mic-2\"").size(), 1);
        QCOMPARE(list->count(), 0);

        QToolButton* anchor = room->getFrameToolbar()->findChild<QToolButton*>("microphoneSelect");
        QStringList seen;
        QPoint at;
        // Must be armed before the menu is shown, because showAudioSetMenu() does not return until
        // the menu closes. For the same reason the lambda may capture the locals by reference.
        QTimer::singleShot(50, menu, [&] {
            // Position and rows are noted while the menu is open and checked afterwards, once the
            // call has returned.
            at = menu->pos();
            for (int i = 0; i < list->count(); ++i)
                seen << list->item(i)->text();
            // Row 1 is "USB Mic" with the id "mic-1", the one argument the device must receive
            // below.
            emit list->itemClicked(list->item(1));  // not the current device
            // Ends the menu's run; without it the call that shows the menu would not come back and
            // the test would hang.
            menu->close();
        });
        room->showAudioSetMenu();
        QCOMPARE(seen, (QStringList{"Microphone (built-in)", "USB Mic", "Headset"}));
        // The menu's top edge lies its own height plus 10 px above the button's top-left corner,
        // leaving a gap of 10 px between them.
        QCOMPARE(at, anchor->mapToGlobal(QPoint(0, -menu->sizeHint().height() - 10)));
        QCOMPARE(count_calls(kRoom, "IAudioDevice::selectMicrophone", "u-1"), 1);
        QCOMPARE(roomtest::call_args(kRoom, "IAudioDevice::selectMicrophone"), std::vector<std::string>{"mic-1"});
        // After the menu closed its clicks no longer reach the device.
        emit list->itemClicked(list->item(2));
        QCOMPARE(count_calls(kRoom, "IAudioDevice::selectMicrophone", "u-1"), 1);

        // Now plugging and unplugging refresh it.
        RoomControl::instance().plugMicrophone("mic-3", "Dock");
        // Built-in, USB Mic, Headset and Dock make 4; unplugging "mic-1" below brings the list
        // back to 3.
        QTRY_COMPARE(list->count(), 4);
        RoomControl::instance().unplugMicrophone("mic-1");
        QTRY_COMPARE(list->count(), 3);
        RoomControl::instance().plugSpeaker("spk-2", "Speaker Dock");
        auto* speakers = menu->findChild<QListWidget*>("listWidget_speaker");
        QTRY_COMPARE(speakers->count(), 2);
        QCOMPARE(log.matching("onSpeakerPlugin= \"spk-2\"").size(), 1);
    }

private:
    // Returns the frame it was given, so a join can be wrapped in one expression. The tests check
    // for null only afterwards, so a failed join passes through here too.
    CWndManger* keep(CWndManger* frame) { return m_fixture.keep(frame); }

    // One test object serves all the tests, so this member outlives each of them; init() and
    // cleanup() mark where one test's state ends and the next begins.
    roomtest::RoomFixture m_fixture;
};

ORV_TEST_MAIN(TestAudioPage)
#include "tst_audiopage.moc"
