// Leaving and closing a meeting with every close reason, the frame window (title,
// registry, docking) and the two leave dialogs.
#include "roomtestkit.h"

#include "modules/cuserpageui.h"
#include "modules/cuserspage.h"
#include "room/ccloseguest.h"
#include "room/cclosemaster.h"
#include "shell/apputils.h"
#include "shell/cappsettings.h"
#include "shell/startup.h"
#include "support/testsupport.h"
#include "ui_close_guest.h"
#include "ui_close_master.h"

#include "orvsim/roomcontrol.h"

#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QtTest>

using namespace kovi::orv;
using orvsim::RoomControl;
using roomtest::count_calls;
using roomtest::joined_frame;
using roomtest::ModalScript;

namespace {

// The simulator's call log and member list are queried by this id, and the counts below are exact
// (0 or 1), so calls left from an earlier row would break them.
const char* const kRoom = "8020012345";
const char* const kUser = "u-1";
// Must differ from the reasons a row can expect. -1 is already taken by the lost connection, so a
// plain negative one would not do.
constexpr int kStays = -999;  // no sig_close_hide expected

// Dialogs are collected in the order they are met. A "master" entry keeps an empty text; "guest"
// and "message" are the same class, CCloseGuest, told apart by its cancel button.
struct SeenDialog {
    QString kind;  // "master", "guest", "message"
    QString text;
};

// What one modal leave dialog showed; answers it with the named button.
bool answer_dialog(QWidget* w, const QString& button, QList<SeenDialog>* seen)
{
    SeenDialog d;
    if (qobject_cast<CCloseMaster*>(w)) {
        d.kind = "master";
    } else if (auto* guest = qobject_cast<CCloseGuest*>(w)) {
        // isVisibleTo() asks whether the button would show inside its dialog, whatever the state
        // of the dialog itself, so the kind comes out right even if the dialog is not on screen
        // yet.
        const bool cancel = guest->findChild<QPushButton*>("pushButton_cancel")->isVisibleTo(guest);
        d.kind = cancel ? "guest" : "message";
        d.text = guest->tips();
    } else {
        return false;  // a toast or another box: not ours
    }
    // Recorded before the button is looked up, so a dialog that a row did not expect still counts.
    // With an empty answer the name becomes "pushButton_", no button is found, and the size check
    // on the list fails the row.
    seen->append(d);
    // The cross is a tool button, the rest are push buttons: "leave" becomes "pushButton_leave",
    // "close" becomes "toolButton_close".
    const QString name = button == "close" ? QString("toolButton_close") : "pushButton_" + button;
    // Looked up by the common base class, so that one call finds both kinds of button.
    QAbstractButton* b = w->findChild<QAbstractButton*>(name);
    if (!b)
        return false;
    b->click();
    return true;
}

}  // namespace

// Qt Test runs the private slots as tests. A slot ending in _data fills the table for its
// namesake, which then runs once per row.
class TestRoomClose : public QObject {
    Q_OBJECT
private slots:
    // Runs before each data row, not just once per function, so each row gets its own fixture
    // cycle.
    void init() { m_fixture.beforeTest(); }
    void cleanup() { m_fixture.afterTest(); }

    void closeReasons_data()
    {
        // "button" leaves from inside the room and "frame" closes the window. "kick:N" removes the
        // user with code N; the other words name one event each and are matched in closeReasons().
        QTest::addColumn<QString>("trigger");
        QTest::addColumn<bool>("host");
        QTest::addColumn<bool>("confirm");
        // The tail of the button's object name as answer_dialog() builds it, or empty where no
        // dialog may appear.
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("dialog");  // "" none
        QTest::addColumn<QString>("text");    // message of a "message" dialog
        // Which engine call ends the meeting: "leave" takes out this user alone, "close" empties
        // the room. Empty means neither call may be made.
        QTest::addColumn<QString>("engine");  // "leave", "close", ""
        QTest::addColumn<int>("reason");      // kStays: the meeting goes on

        const QString kicked = get_string_var("orv3.meeting.tip.kicked_out_notify");
        QTest::newRow("0 host, stays") << "button" << true << true << "cancel" << "master" << "" << "" << kStays;
        // The cross has to act like cancel here: no engine call and no signal.
        QTest::newRow("0 host, close cross") << "button" << true << true << "close" << "master" << "" << "" << kStays;
        QTest::newRow("0 host, leaves") << "button" << true << true << "leave" << "master" << "" << "leave" << 0;
        // Ending for all differs from leaving in the engine call only; the reason reported to the
        // creator is 0 in both cases.
        QTest::newRow("0 host, ends for all") << "button" << true << true << "finish" << "master" << "" << "close" << 0;
        QTest::newRow("0 host, closes the window") << "frame" << true << true << "leave" << "master" << "" << "leave" << 0;
        QTest::newRow("0 participant, confirms") << "button" << false << true << "leave" << "guest" << "" << "leave" << 0;
        QTest::newRow("0 participant, stays") << "button" << false << true << "cancel" << "guest" << "" << "" << kStays;
        QTest::newRow("0 participant, no confirmation") << "button" << false << false << "" << "" << "" << "leave" << 0;
        QTest::newRow("0 participant, window, no confirmation") << "frame" << false << false << "" << "" << ""
                                                                << "leave" << 0;
        QTest::newRow("808 removed") << "kick:808" << false << true << "leave" << "message" << kicked << "leave" << 808;
        // A removed host gets the one-button message, not the choice between finishing and
        // leaving.
        QTest::newRow("808 removed, host") << "kick:808" << true << true << "leave" << "message" << kicked << "leave"
                                           << 808;
        // Code 0 already stands for the user's own leave, so a removal that carries 0 is reported
        // as 808, with the text for 808.
        QTest::newRow("0 from the server") << "kick:0" << false << true << "leave" << "message" << kicked << "leave"
                                           << 808;
        // Answered with the cross on purpose: in a message, unlike in a question, the cross does
        // not keep the user in the meeting.
        QTest::newRow("810 ended") << "end" << false << true << "close" << "message"
                                   << get_string_var("orv3.meeting.tip.meeting_ended_notify") << "leave" << 810;
        QTest::newRow("804 relogin") << "kick:804" << false << true << "leave" << "message"
                                     << get_string_var("orv3.meeting.tip.relogin_notify") << "leave" << 804;
        QTest::newRow("807 udp") << "kick:807" << false << true << "leave" << "message" << "UDP is not accessible"
                                 << "leave" << 807;
        QTest::newRow("-1 connection lost") << "lost" << false << true << "leave" << "message"
                                            << get_string_var("orv3.join.fail.connect_server") << "leave" << -1;
        QTest::newRow("10004 sign-in expired") << "lock10004" << true << true << "leave" << "message"
                                               << QString::fromUtf8("登录失效，请重新登录！") << "leave" << 10004;
        // Reported to the creator like the others but without a dialog, hence the empty answer,
        // dialog and text.
        QTest::newRow("809 silent") << "kick:809" << false << true << "" << "" << "" << "leave" << 809;
        QTest::newRow("457 new join request") << "service" << true << true << "" << "" << "" << "leave" << 457;
        QTest::newRow("unlisted code from the server") << "kick:901" << false << true << "leave" << "message"
                                                       << get_string_var("orv3.meeting.tip.removed_notify")
                                                              .replace("%1", "901")
                                                       << "leave" << 901;
        // The master dialog returns 2 for finishing. Expecting "leave" here shows that server code
        // 2 does not end the meeting for everyone.
        QTest::newRow("unlisted code, host cannot stay") << "kick:2" << true << true << "leave" << "message"
                                                         << get_string_var("orv3.meeting.tip.removed_notify")
                                                                .replace("%1", "2")
                                                         << "leave" << 2;
    }
    void closeReasons()
    {
        QFETCH(QString, trigger);
        QFETCH(bool, host);
        QFETCH(bool, confirm);
        QFETCH(QString, answer);
        QFETCH(QString, dialog);
        QFETCH(QString, text);
        QFETCH(QString, engine);
        QFETCH(int, reason);

        CWndManger* frame = keep(joined_frame(kRoom, kUser, host, confirm));
        QVERIFY(frame);
        RoomWindow* room = frame->roomWindow();
        // Checks the premise of the row: with the wrong role the dialog expectations below would
        // mean nothing.
        QCOMPARE(room->isHost(), host);
        frame->show();
        // Attached before the trigger, because the signal may be sent before the triggering call
        // returns.
        QSignalSpy closed(frame, SIGNAL(sig_close_hide(int)));
        QList<SeenDialog> seen;
        // Has to exist before the trigger, since a modal dialog blocks the call that opens it. It
        // fills the list by reference, so the list is declared first and outlives it.
        ModalScript script([&](QWidget* w) { return answer_dialog(w, answer, &seen); });
        // Created after the join, so that the "stop record" lines counted below belong to the
        // leaving.
        roomtest::LogCapture log;

        if (trigger == "button") {
            room->onRoomdoleave();
        } else if (trigger == "frame") {
            frame->close();
        } else if (trigger.startsWith("kick:")) {
            // mid(5) skips "kick:", so "kick:808" gives 808. The result is checked because a
            // refused removal would otherwise surface only as a timeout further down.
            QCOMPARE(RoomControl::instance().removeUser(kRoom, kUser, trigger.mid(5).toInt()), Result(0));
        } else if (trigger == "end") {
            RoomControl::instance().endMeeting(kRoom);
        } else if (trigger == "lost") {
            RoomControl::instance().setConnectionStatus(kRoom, kUser, ConnectionStatusFailed);
        } else if (trigger == "lock10004") {
            // The lock reply goes straight to the room's slot, carrying 10004 as its result, so no
            // real lock request is needed.
            RoomLock lock;
            lock.ret = 10004;
            room->slots_lockmeetingRespond(true, lock);
        } else if (trigger == "service") {
            room->emitServiceLeave();
        }

        if (reason == kStays) {
            QTRY_VERIFY(script.done());
            // That nothing happens can only be seen by waiting: a close started by mistake gets
            // 100 ms to arrive before the count is read.
            QTest::qWait(100);
            QCOMPARE(closed.count(), 0);
            QVERIFY(frame->isVisible());
            QVERIFY(room->is_working());
            QVERIFY(room->getRoom());
            RoomControl::instance().settle();
            // The user is still the one member, so cancelling has not begun a leave in the
            // background either.
            QCOMPARE(RoomControl::instance().userIds(kRoom), std::vector<std::string>{kUser});
            QCOMPARE(log.matching("stop record").size(), 0);  // staying keeps a recording going
        } else {
            // Closing may pass through the event loop, so the signal is awaited for up to five
            // seconds instead of being expected at once.
            QTRY_COMPARE_WITH_TIMEOUT(closed.count(), 1, 5000);
            // Gives a second signal time to show up. The creator may delete the frame on the first
            // one, so exactly one is allowed.
            QTest::qWait(50);
            QCOMPARE(closed.count(), 1);
            QCOMPARE(closed.first().first().toInt(), reason);
            QVERIFY(frame->isClosed());
            QVERIFY(!frame->isVisible());
            QVERIFY(!room->is_working());
            // The room pointer has to be dropped together with the working state, so that later
            // code cannot reach a room that was released.
            QVERIFY(!room->getRoom());
            // At least once is enough here, while a user who stays must cause no such line at all.
            QVERIFY(log.matching("stop record").size() >= 1);
        }
        // Exactly one dialog: a message must not be followed by the question whether to leave, nor
        // shown twice.
        QCOMPARE(seen.size(), dialog.isEmpty() ? 0 : 1);
        if (!dialog.isEmpty()) {
            QCOMPARE(seen.first().kind, dialog);
            // Only messages have their text compared. The guest question has a text of its own,
            // which the rows leave empty, so comparing it would fail them.
            if (dialog == "message")
                QCOMPARE(seen.first().text, text);
        }
        // The two engine calls exclude each other: a row with "close" needs one close and no
        // leave, a row with "leave" the reverse, and a row that stays neither.
        QCOMPARE(count_calls(kRoom, "IRoom::leave", kUser), engine == "leave" ? 1 : 0);
        QCOMPARE(count_calls(kRoom, "IRoom::close", kUser), engine == "close" ? 1 : 0);
        // The room is released once whichever of the two calls ended the meeting, and not at all
        // while it goes on.
        QCOMPARE(count_calls(kRoom, "IRoom::release", kUser), reason == kStays ? 0 : 1);
        if (engine == "close")
            QVERIFY(RoomControl::instance().userIds(kRoom).empty());
        // Deleting the frame releases nothing twice.
        delete frame;
        // In the rows that stay, the count goes from 0 to 1 here, as deleting the frame of a
        // running meeting releases its room. In the others it was 1 already and must not grow.
        QCOMPARE(count_calls(kRoom, "IRoom::release", kUser), 1);
    }

    // A reason that comes while a leave dialog is open is handled once, with its
    // message, and is never taken for an answer of the dialog.
    void reasonWhileTheLeaveDialogIsOpen_data()
    {
        QTest::addColumn<bool>("host");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("text");
        const QString removed = get_string_var("orv3.meeting.tip.removed_notify");
        QTest::newRow("host, kicked") << true << 808 << get_string_var("orv3.meeting.tip.kicked_out_notify");
        // replace() changes the string in place, so a copy is taken and the shared text keeps its
        // %1 for the next row.
        QTest::newRow("host, code 2 is no answer") << true << 2 << QString(removed).replace("%1", "2");
        // 1 is what both leave dialogs return for leaving, so here the text and the reported
        // reason tell a removal from an answer.
        QTest::newRow("host, code 1 is no answer") << true << 1 << QString(removed).replace("%1", "1");
        QTest::newRow("participant, ended") << false << 810 << get_string_var("orv3.meeting.tip.meeting_ended_notify");
        // The empty text stands for a reason without a message: the open question must simply
        // vanish.
        QTest::newRow("participant, quiet") << false << 809 << QString();
    }
    void reasonWhileTheLeaveDialogIsOpen()
    {
        QFETCH(bool, host);
        QFETCH(int, code);
        QFETCH(QString, text);
        // Confirmation is on, since without it a participant would leave at once and there would
        // be no open dialog to interrupt.
        CWndManger* frame = keep(joined_frame(kRoom, kUser, host, true));
        QVERIFY(frame);
        frame->show();
        QSignalSpy closed(frame, SIGNAL(sig_close_hide(int)));
        QStringList shown;
        // The script can meet the same open dialog again, because it is left unanswered; the flag
        // keeps the removal to a single one.
        bool triggered = false;
        ModalScript script([&](QWidget* w) {
            auto* guest = qobject_cast<CCloseGuest*>(w);
            // A CCloseGuest counts as a question only while its cancel button shows. Without that
            // test the message that follows would be taken for the question and never be answered.
            const bool leaveDialog =
                qobject_cast<CCloseMaster*>(w) ||
                (guest && guest->findChild<QPushButton*>("pushButton_cancel")->isVisibleTo(guest));
            if (leaveDialog) {
                if (!triggered) {
                    triggered = true;
                    shown << "ask";
                    // Called from within the dialog's own event loop, so the reason arrives while
                    // onRoomdoleave() is still waiting for an answer.
                    RoomControl::instance().removeUser(kRoom, kUser, code);
                }
                return false;  // the user thinks it over
            }
            if (guest) {
                shown << guest->tips();
                guest->findChild<QPushButton*>("pushButton_leave")->click();
                return true;
            }
            return false;
        });
        frame->roomWindow()->onRoomdoleave();
        QTRY_COMPARE_WITH_TIMEOUT(closed.count(), 1, 5000);
        QTest::qWait(50);
        QCOMPARE(closed.count(), 1);
        // The server's code has to win over the interrupted question, which would have reported 0.
        QCOMPARE(closed.first().first().toInt(), code);
        // value() gives an empty string past the end of the list, so a missing dialog fails the
        // comparison instead of stopping the program.
        QCOMPARE(shown.value(0), QString("ask"));
        if (text.isEmpty())
            QCOMPARE(shown.size(), 1);
        else
            QCOMPARE(shown.value(1), text);
        // Guards the row with code 2 above all: read as an answer, it would have closed the
        // meeting for everyone.
        QCOMPARE(count_calls(kRoom, "IRoom::close", kUser), 0);
        QCOMPARE(count_calls(kRoom, "IRoom::leave", kUser), 1);
        QCOMPARE(count_calls(kRoom, "IRoom::release", kUser), 1);
    }

    // A second reason while the message of the first is shown changes nothing.
    void secondReasonDuringTheMessage()
    {
        CWndManger* frame = keep(joined_frame(kRoom, kUser, false, true));
        QVERIFY(frame);
        QSignalSpy closed(frame, SIGNAL(sig_close_hide(int)));
        QStringList texts;
        ModalScript script([&](QWidget* w) {
            auto* guest = qobject_cast<CCloseGuest*>(w);
            if (!guest)
                return false;
            texts << guest->tips();
            // Two further reasons arrive from inside the first message: the service's leave, which
            // alone would report 457, and then 810.
            frame->roomWindow()->emitServiceLeave();
            frame->slot_close_room(810);
            return true;  // the message is ended by the second reason
        });
        RoomControl::instance().removeUser(kRoom, kUser, 808);
        QTRY_COMPARE_WITH_TIMEOUT(closed.count(), 1, 5000);
        QTest::qWait(100);
        QCOMPARE(closed.count(), 1);
        // The first reason is the one reported; neither 457 nor 810 may replace it.
        QCOMPARE(closed.first().first().toInt(), 808);
        // The whole list is compared, so a second message, for example the one for 810, would fail
        // the test as well.
        QCOMPARE(texts, QStringList{get_string_var("orv3.meeting.tip.kicked_out_notify")});
    }

    // The forced log off of the shell: no dialog, the signal before it returns.
    void closeMeetingIsSilentAndAtOnce()
    {
        CWndManger* frame = keep(joined_frame(kRoom, kUser, true, true));
        QVERIFY(frame);
        frame->show();
        QSignalSpy closed(frame, SIGNAL(sig_close_hide(int)));
        // No script is set up here, so a dialog would have nobody to answer it and the call would
        // not return.
        frame->closeMeeting(457);
        // Read without waiting: the count must be 1 already, which proves that the signal was sent
        // inside the call.
        QCOMPARE(closed.count(), 1);
        QCOMPARE(closed.first().first().toInt(), 457);
        QVERIFY(!frame->isVisible());
        QCOMPARE(count_calls(kRoom, "IRoom::leave", kUser), 1);
        // A second call on a closed frame must do nothing, so the count stays at 1.
        frame->closeMeeting(457);
        QCOMPARE(closed.count(), 1);
    }

    // The creator may delete the frame inside its handler of sig_close_hide.
    void frameDeletedByItsCreatorOnClose()
    {
        // Not handed to the fixture, since the handler deletes it. The QPointer turns null at that
        // moment, which is what the test waits for.
        QPointer<CWndManger> frame = joined_frame(kRoom, kUser, false, true);
        QVERIFY(frame);
        frame->show();
        int reason = 0;
        // The frame is destroyed while it is still sending its signal, so its closing code must
        // not touch the frame once the signal has been sent.
        connect(frame.data(), &CWndManger::sig_close_hide, this, [&](int r) {
            reason = r;
            delete frame.data();
        });
        // done(1) ends the message with the result of the leave button. It returns nothing, so the
        // comma operator supplies the true that tells the script the dialog was answered.
        ModalScript script([&](QWidget* w) { return w->inherits("CCloseGuest") && (qobject_cast<QDialog*>(w)->done(1), true); });
        RoomControl::instance().removeUser(kRoom, kUser, 808);
        QTRY_VERIFY(frame.isNull());
        QCOMPARE(reason, 808);
        // A deleted frame must leave the registry too, or a lookup would hand out a dangling
        // pointer.
        QVERIFY(room_manager_lookup(kRoom) == nullptr);
        // A frame whose creator set WA_DeleteOnClose goes once its close completes.
        QPointer<CWndManger> second = joined_frame(kRoom, "u-2", false, false);
        QVERIFY(second);
        second->setAttribute(Qt::WA_DeleteOnClose);
        second->show();
        // This user joined without confirmation, so the call opens no dialog and no script is
        // needed.
        second->roomWindow()->onRoomdoleave();
        QTRY_VERIFY(second.isNull());
    }

    void titleFormat_data()
    {
        QTest::addColumn<QString>("roomId");
        QTest::addColumn<QString>("grouped");
        // The groups are the first three digits, the next four and the rest: 801, 0012 and 345.
        QTest::newRow("ten digits") << "8010012345" << "801-0012-345";
        QTest::newRow("eight digits") << "80100123" << "801-0012-3";
        // Exactly seven digits fill two groups, and the empty third one must not leave a dash at
        // the end.
        QTest::newRow("seven digits") << "1234567" << "123-4567";
        QTest::newRow("six digits") << "800001" << "800-001";
        QTest::newRow("four digits") << "8000" << "800-0";
        QTest::newRow("three digits") << "800" << "800";
        QTest::newRow("two digits") << "12" << "12";
        // The last group takes whatever is left, however long: 123, 4567 and then 89012 in one
        // piece.
        QTest::newRow("longer than ten") << "123456789012" << "123-4567-89012";
    }
    void titleFormat()
    {
        QFETCH(QString, roomId);
        QFETCH(QString, grouped);
        QCOMPARE(grouped_room_id(roomId), grouped);
        // Built without joining, as title and size do not depend on a meeting.
        CWndManger* frame = keep(new CWndManger(roomId, nullptr));
        // The label ends in its own colon: no second one, no dash or blanks at the end.
        QCOMPARE(get_string_var("orv3.meeting.id"), QString::fromUtf8("教室号："));
        QCOMPARE(frame->windowTitle(), QString::fromUtf8("教室号：") + grouped);
        frame->updateWndTitle("x");
        // A suffix is set off by three blanks. An empty one has to remove the blanks as well,
        // which the next step checks.
        QCOMPARE(frame->windowTitle(), QString::fromUtf8("教室号：") + grouped + "   x");
        frame->updateWndTitle("");
        QCOMPARE(frame->windowTitle(), QString::fromUtf8("教室号：") + grouped);
        QCOMPARE(frame->objectName(), QString("wndManager"));
        QCOMPARE(frame->GetRoomId(), roomId);
        QCOMPARE(frame->geometry().size(), QSize(1024, 650));
        frame->show();
        // The height is 650 until the first show and 550 after it, so both moments are checked.
        QCOMPARE(frame->size(), QSize(1024, 550));
    }

    void registryKeepsTheNewestFrame()
    {
        // Deleted by hand instead of by the fixture, because the order of deletion is what is
        // being tested.
        auto* first = new CWndManger(kRoom, nullptr);
        QCOMPARE(room_manager_lookup(kRoom), first);
        QCOMPARE(first->roomWindow()->GetSelfMgr(), first);
        auto* second = new CWndManger(kRoom, nullptr);
        // The newer frame takes over the entry while the older one is still alive.
        QCOMPARE(room_manager_lookup(kRoom), second);
        delete first;  // leaves the newer entry alone
        // A frame may remove the entry on destruction only if it still points to itself. Removing
        // by id alone would lose the living second frame.
        QCOMPARE(room_manager_lookup(kRoom), second);
        QVERIFY(room_manager_lookup("other") == nullptr);
        delete second;
        QVERIFY(room_manager_lookup(kRoom) == nullptr);
        // A lookup gives null for a missing entry and would for a null one too, so the map itself
        // is asked whether the key is gone.
        QVERIFY(!g_roomManagers.contains(kRoom));
    }

    void dockingTheParticipantList()
    {
        CWndManger* frame = keep(new CWndManger(kRoom, nullptr));
        CUsersPage* users = frame->roomWindow()->getUsersPage();
        QCOMPARE(users->dockedList()->parentWidget(), frame->userSplitter());
        // handle(1) is the one between the two panes; disabled, it keeps the user from dragging
        // the docked list to another width.
        QVERIFY(!frame->handle(1)->isEnabled());
        frame->show();
        // A width of 1000 makes a quarter come out at 250, the number used below.
        frame->resize(1000, 550);
        QCoreApplication::processEvents();
        QCOMPARE(frame->sizes().first(), 1000);
        // Set on the floating list before docking, to show that text and open search box move over
        // to the other list.
        users->windowList()->setSearchText("ab");
        users->windowList()->setSearchVisible(true);
        users->windowList()->show();
        frame->slot_combinUserPage(true);
        QVERIFY(frame->userSplitter()->isVisible());
        QVERIFY(users->dockedList()->isVisible());
        QVERIFY(!users->windowList()->isVisible());
        QCOMPARE(users->dockedList()->searchText(), QString("ab"));
        QVERIFY(users->dockedList()->isSearchVisible());
        // A quarter of the frame, or the list's own minimum width when that is more.
        const int docked = qMax(250, users->dockedList()->minimumWidth());
        QCOMPARE(frame->userSplitter()->width(), docked);
        QCOMPARE(frame->sizes().value(1), docked);
        // Changed while docked, so that finding "cd" afterwards proves a copy back and not the old
        // "ab" left in the floating list.
        users->dockedList()->setSearchText("cd");
        frame->slot_combinUserPage(false);
        QVERIFY(!frame->userSplitter()->isVisible());
        QVERIFY(users->windowList()->isVisible());
        QCOMPARE(users->windowList()->searchText(), QString("cd"));
        // The floating list is a window of its own and would otherwise still be open when the test
        // ends.
        users->windowList()->hide();
    }

    // ---- the two leave dialogs ----

    void dialogTextsAndResults_data()
    {
        QTest::addColumn<bool>("master");
        QTest::addColumn<QString>("button");
        // 0 stays, 1 leaves and 2 ends the meeting for all; only the master dialog can give 2.
        QTest::addColumn<int>("result");
        QTest::newRow("guest close") << false << "toolButton_close" << 0;
        QTest::newRow("guest leave") << false << "pushButton_leave" << 1;
        QTest::newRow("guest cancel") << false << "pushButton_cancel" << 0;
        QTest::newRow("master close") << true << "toolButton_close" << 0;
        QTest::newRow("master finish") << true << "pushButton_finish" << 2;
        QTest::newRow("master leave") << true << "pushButton_leave" << 1;
        QTest::newRow("master cancel") << true << "pushButton_cancel" << 0;
        // The shortcut must close the dialog with 0, the same result as cancel.
        QTest::newRow("guest Ctrl+S") << false << "Ctrl+S" << 0;
        QTest::newRow("master Ctrl+S") << true << "Ctrl+S" << 0;
    }
    void dialogTextsAndResults()
    {
        QFETCH(bool, master);
        QFETCH(QString, button);
        QFETCH(int, result);
        // The two branches have unrelated pointer types, so one is cast to the common base for the
        // conditional to compile.
        std::unique_ptr<QDialog> dialog(master ? static_cast<QDialog*>(new CCloseMaster) : new CCloseGuest);
        QVERIFY(dialog->windowFlags() & Qt::FramelessWindowHint);
        QVERIFY(dialog->windowFlags() & Qt::WindowStaysOnTopHint);
        QVERIFY(dialog->testAttribute(Qt::WA_TranslucentBackground));
        QVERIFY(!dialog->styleSheet().isEmpty());
        const QString title = dialog->findChild<QLabel*>("label_title")->text();
        const QString tips = dialog->findChild<QLabel*>("label_tips")->text();
        if (master) {
            QCOMPARE(title, QString::fromUtf8("结束课程或离开教室"));
            QCOMPARE(tips, QString::fromUtf8("如果您不想中断课程，请在离开前指定一个主持人"));
            QCOMPARE(dialog->findChild<QPushButton*>("pushButton_finish")->text(), QString::fromUtf8("结束课程"));
        } else {
            QCOMPARE(title, QString::fromUtf8("离开教室"));
            QCOMPARE(tips, QString::fromUtf8("您是否要离开教室？"));
        }
        QCOMPARE(dialog->findChild<QPushButton*>("pushButton_leave")->text(), get_string_var("orv3.meeting.leave"));
        QCOMPARE(dialog->findChild<QPushButton*>("pushButton_cancel")->text(), get_string_var("orv3.cancel"));
        // If the string table failed to load, both sides of the comparisons above would be empty
        // and still match.
        QVERIFY(!get_string_var("orv3.meeting.leave").isEmpty() && !get_string_var("orv3.cancel").isEmpty());
        ModalScript script([&](QWidget* w) {
            if (button == "Ctrl+S")
                QTest::keyClick(w, Qt::Key_S, Qt::ControlModifier);
            else
                w->findChild<QAbstractButton*>(button)->click();
            return true;
        });
        QCOMPARE(dialog->exec(), result);
    }

    void messageModeOffersOnlyLeaveAndTheCross()
    {
        CCloseGuest guest;
        guest.hide_cancle();
        guest.setTips("bye");
        QCOMPARE(guest.tips(), QString("bye"));
        // The same dialog is run twice, so this also checks that the message mode survives a first
        // run.
        for (const char* name : {"pushButton_leave", "toolButton_close"}) {
            // Starts as true, the failing value, so the check after exec() cannot pass unless the
            // script really looked.
            bool cancelShown = true;
            ModalScript script([&](QWidget* w) {
                cancelShown = w->findChild<QPushButton*>("pushButton_cancel")->isVisible();
                w->findChild<QAbstractButton*>(name)->click();
                return true;
            });
            QCOMPARE(guest.exec(), QString(name) == "pushButton_leave" ? 1 : 0);
            QVERIFY(script.done());
            QVERIFY(!cancelShown);
        }
    }

    void draggingWithTheLeftButtonOnly()
    {
        CCloseMaster dialog;
        dialog.move(100, 100);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        const QPoint start = dialog.pos();
        // Sends a whole press, move and release straight to the dialog. The move travels from (10,
        // 10) to (40, 30), that is by (30, 20).
        auto drag = [&](Qt::MouseButton button, Qt::MouseButtons held) {
            QMouseEvent press(QEvent::MouseButtonPress, QPointF(10, 10), QPointF(start + QPoint(10, 10)), button,
                              button, Qt::NoModifier);
            QCoreApplication::sendEvent(&dialog, &press);
            // A move event names no button of its own; the one being held is found only in the set
            // of pressed buttons, so that is where the dialog has to look.
            QMouseEvent move(QEvent::MouseMove, QPointF(40, 30), QPointF(start + QPoint(40, 30)), Qt::NoButton, held,
                             Qt::NoModifier);
            QCoreApplication::sendEvent(&dialog, &move);
            QMouseEvent release(QEvent::MouseButtonRelease, QPointF(40, 30), QPointF(start + QPoint(40, 30)), button,
                                Qt::NoButton, Qt::NoModifier);
            QCoreApplication::sendEvent(&dialog, &release);
        };
        // The right button goes first, while the dialog still stands at its start, so the second
        // drag can use the same start point.
        drag(Qt::RightButton, Qt::RightButton);
        QCOMPARE(dialog.pos(), start);
        drag(Qt::LeftButton, Qt::LeftButton);
        QCOMPARE(dialog.pos(), start + QPoint(30, 20));
    }

private:
    // Passes the frame through, so creation and registration fit on one line. A test may still
    // delete a kept frame itself, as closeReasons() does.
    CWndManger* keep(CWndManger* frame) { return m_fixture.keep(frame); }

    roomtest::RoomFixture m_fixture;
};

// The class is declared in a .cpp file, so its generated meta-object code has to be included after
// it.
ORV_TEST_MAIN(TestRoomClose)
#include "tst_roomclose.moc"
