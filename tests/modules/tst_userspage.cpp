// The participants page and its two lists with real room windows on the engine
// layer: raised hands and the put-down commands, joins and leaves, the order of the
// rows, search, level icons, the host's buttons and renaming.
#include "room/roomtestkit.h"

#include "modules/caudiopage.h"
#include "modules/cuseritem.h"
#include "modules/cuserpageui.h"
#include "modules/cuserspage.h"
#include "room/frametoolbar.h"
#include "room/switchtoolbar.h"
#include "shell/apputils.h"
#include "shell/cappsettings.h"
#include "shell/cnumtoolbutton.h"
#include "shell/ctipsdlg.h"
#include "shell/ctipsmsg.h"
#include "shell/startup.h"
#include "support/testsupport.h"

#include "orvsim/roomcontrol.h"

#include <QAction>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

#include <json/json.h>

using namespace kovi::orv;
using orvsim::RoomControl;
using roomtest::call_args;
using roomtest::count_calls;
using roomtest::joined_frame;

namespace {

// The tests that open a room window use this one id. RoomControl changes, recorded engine calls
// and the window registry are all looked up by it, so two frames joined with it in one test are
// two clients of the same room.
const char* const kRoom = "8040012345";

// Sets the four fields the tests vary and leaves the rest of the record at its defaults. Passed to
// addRemoteUser before joined_frame, the participant is already present when the window joins;
// passed afterwards, it arrives as a joiner.
orvsim::RemoteUser remote(const std::string& id, const std::string& name, bool host = false,
                          const std::string& data = std::string())
{
    orvsim::RemoteUser u;
    u.userId = id;
    u.name = name;
    u.host = host;
    u.userData = data;
    return u;
}

// Reads the label directly, so it also returns text left from earlier. Tests that expect no tip
// therefore call showTips with an empty string first and compare with an empty string afterwards.
QString top_tip(CWndManger* frame)
{
    return frame->topTipsDialog()->findChild<QLabel*>("label_msg")->text();
}

// Asks for isHidden rather than isVisible: a child of a list that is not on screen is never
// visible, but it counts as hidden only when it was hidden itself. The child must exist, as the
// result of findChild is used unchecked.
bool visible_in(CUserPageUi* list, const char* name)
{
    return !list->findChild<QWidget*>(name)->isHidden();
}

// The host's buttons that both lists of the window show: one of mute all and its
// undoing and one of forbidding cameras and its undoing for the host, none for a
// participant.
QStringList host_buttons_shown(CWndManger* frame)
{
    QStringList shown;
    CUsersPage* users = frame->roomWindow()->getUsersPage();
    // The docked list is read before the separate one, and mid(11) cuts off "pushButton_", which
    // has 11 characters. A host with nothing switched yet therefore gives muteall, forbidden_cams,
    // muteall, forbidden_cams.
    for (CUserPageUi* list : {users->dockedList(), users->separateList()})
        for (const char* name : {"pushButton_muteall", "pushButton_unmuteall", "pushButton_forbidden_cams",
                                 "pushButton_unforbidden_cams"})
            if (visible_in(list, name))
                shown << QString::fromLatin1(name).mid(11);
    return shown;
}

// A label without a pixmap yields a null pointer here, which becomes a null image. Images are
// compared by their pixels, so a test can tell which icon file a row shows without the row having
// to report it.
QImage label_image(CUserItem* row)
{
    const QPixmap* p = row->findChild<QLabel*>("label_audio")->pixmap();
    return p ? p->toImage() : QImage();
}

// Loads through QPixmap and converts back, the same way label_image gets its picture, so that both
// sides of a comparison have passed the same conversion.
QImage file_image(const QString& relative)
{
    return QPixmap(app_dir_path() + relative).toImage();
}

// Rows shown by a list (not hidden by the search), by user id.
QStringList shown_rows(CUserPageUi* list)
{
    QStringList out;
    auto* widget = list->findChild<QListWidget*>("listWidget");
    // The widget's item and the list's row at one index belong together: the first knows whether
    // the search hid it, the second knows the user id. The result keeps the list order, so
    // comparing it checks the order as well.
    for (int i = 0; i < widget->count(); ++i)
        if (!widget->item(i)->isHidden())
            out << list->itemAt(i)->userId();
    return out;
}

}  // namespace

// Most tests follow one pattern: set up participants through RoomControl, join a frame, change
// something in the engine or press a button, then look at both lists of the page. Engine changes
// reach the window through the event loop, hence the QTRY macros and settle. A test slot with a
// matching _data slot runs once per row of that table.
class TestUsersPage : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls init and cleanup around each data row, not just around each test function, so
    // one row of a table does not inherit the windows of the row before.
    void init() { m_fixture.beforeTest(); }
    // Runs even when a QVERIFY has left the test early. Tests therefore hand their frames to the
    // fixture instead of deleting them at their end.
    void cleanup() { m_fixture.afterTest(); }

    // The reading of a participant's user data.
    void handStateOfUserData_data()
    {
        QTest::addColumn<QString>("data");
        // The state is kept as an int because the enum would need registering as a meta type to be
        // a column of its own.
        QTest::addColumn<int>("state");
        QTest::newRow("true") << "{\"handup\":true}" << int(HandState::Raised);
        QTest::newRow("false") << "{\"handup\":false}" << int(HandState::Lowered);
        QTest::newRow("null") << "{\"handup\":null}" << int(HandState::Lowered);
        QTest::newRow("empty object") << "{}" << int(HandState::Lowered);
        QTest::newRow("one") << "{\"handup\":1}" << int(HandState::Raised);
        // The member is read by its truth value, not by its type: null, 0, 0.0, an empty text and
        // a missing member all count as lowered, while 1, any text with characters in it and an
        // object count as raised.
        QTest::newRow("zero") << "{\"handup\":0}" << int(HandState::Lowered);
        QTest::newRow("zero as a fraction") << "{\"handup\":0.0}" << int(HandState::Lowered);
        QTest::newRow("a word") << "{\"handup\":\"up\"}" << int(HandState::Raised);
        // The text is not interpreted. It has five characters and so is not empty, which makes it
        // raised although the boolean false in the second row lowers.
        QTest::newRow("the word false") << "{\"handup\":\"false\"}" << int(HandState::Raised);
        QTest::newRow("an empty text") << "{\"handup\":\"\"}" << int(HandState::Lowered);
        QTest::newRow("an object") << "{\"handup\":{}}" << int(HandState::Raised);
        // The word occurs in the data but not as a member name. A reading that merely searched the
        // text for it would raise the hand here.
        QTest::newRow("the word in another member") << "{\"note\":\"handup\"}" << int(HandState::Lowered);
        // Unknown is kept apart from Lowered: it means the data is not a JSON object at all, as
        // with a bare word, an array or an empty text. Notifications with such data leave the row
        // as it was.
        QTest::newRow("not JSON") << "handup" << int(HandState::Unknown);
        QTest::newRow("an array") << "[true]" << int(HandState::Unknown);
        QTest::newRow("empty") << "" << int(HandState::Unknown);
    }
    void handStateOfUserData()
    {
        QFETCH(QString, data);
        QFETCH(int, state);
        QCOMPARE(int(hand_state_of(data.toStdString())), state);
    }

    // A user-data notification raises or lowers the row in both lists; only the host
    // is told; what does not parse changes nothing.
    void userDataNotifications_data()
    {
        QTest::addColumn<bool>("host");
        QTest::addColumn<bool>("raisedBefore");
        QTest::addColumn<QString>("data");
        QTest::addColumn<bool>("raised");
        // Whether the host is told depends on the role and on the new state: of the rows below,
        // those with a tip have the host as viewer and a hand that goes up.
        QTest::addColumn<bool>("tip");
        QTest::newRow("host sees a raised hand") << true << false << "{\"handup\":true}" << true << true;
        QTest::newRow("participant sees it without a tip") << false << false << "{\"handup\":true}" << true << false;
        QTest::newRow("false lowers") << true << true << "{\"handup\":false}" << false << false;
        QTest::newRow("null lowers") << true << true << "{\"handup\":null}" << false << false;
        QTest::newRow("{} lowers") << true << true << "{}" << false << false;
        QTest::newRow("1 raises") << true << false << "{\"handup\":1}" << true << true;
        QTest::newRow("a word raises") << true << false << "{\"handup\":\"yes\"}" << true << true;
        QTest::newRow("0 lowers") << true << true << "{\"handup\":0}" << false << false;
        QTest::newRow("an empty text lowers") << true << true << "{\"handup\":\"\"}" << false << false;
        // Together with the next row this shows that unreadable data keeps either state. One row
        // starts raised and stays so, the other starts lowered and stays so although its cut-off
        // text contains the word handup.
        QTest::newRow("not JSON leaves it raised") << true << true << "up!" << true << false;
        QTest::newRow("not JSON leaves it down") << true << false << "{\"handup\":tru" << false << false;
    }
    void userDataNotifications()
    {
        QFETCH(bool, host);
        QFETCH(bool, raisedBefore);
        QFETCH(QString, data);
        QFETCH(bool, raised);
        QFETCH(bool, tip);
        // The earlier state is given as user data before the window joins, so the row starts
        // raised or lowered from the join itself. The tags in the name are there for the
        // plain-text check of the tip.
        RoomControl::instance().addRemoteUser(kRoom, remote("r-1", "<b>Remo</b>", false,
                                                            raisedBefore ? kHandUpUserData : ""));
        CWndManger* frame = keep(joined_frame(kRoom, "u-1", host, false));
        QVERIFY(frame);
        CUsersPage* users = frame->roomWindow()->getUsersPage();
        // Both lists must hold the row before it is used below, where the lookups are dereferenced
        // without a check.
        QVERIFY(users->dockedList()->getUserItem("r-1") && users->separateList()->getUserItem("r-1"));
        QCOMPARE(users->dockedList()->getUserItem("r-1")->isHandRaised(), raisedBefore);
        // Empties the tip so that only a text set by the notification below can be found there.
        frame->topTipsDialog()->showTips(QString(), false);
        RoomControl::instance().setUserData(kRoom, "r-1", data.toStdString());
        RoomControl::instance().settle();
        // A fixed wait instead of a QTRY macro, since several rows expect no change. A repeated
        // check would be satisfied at once there, before a wrong reaction had a chance to appear.
        QTest::qWait(20);
        // A row that moves is made again: it is looked up afresh.
        QCOMPARE(users->dockedList()->getUserItem("r-1")->isHandRaised(), raised);
        QCOMPARE(users->separateList()->getUserItem("r-1")->isHandRaised(), raised);
        // The name stands in the tip as it is, never as markup.
        QCOMPARE(top_tip(frame), tip ? QString::fromUtf8("<b>Remo</b>正在举手") : QString());
        QCOMPARE(frame->topTipsDialog()->findChild<QLabel*>("label_msg")->textFormat(), Qt::PlainText);
    }

    // At join the hand counts as raised by the same reading as a notification;
    // joiners bring no tip.
    void joinersBringTheirHand_data()
    {
        QTest::addColumn<QString>("data");
        QTest::addColumn<bool>("raised");
        QTest::newRow("true") << "{\"handup\":true}" << true;
        QTest::newRow("one") << "{\"handup\":1}" << true;
        QTest::newRow("false") << "{\"handup\":false}" << false;
        QTest::newRow("zero") << "{\"handup\":0}" << false;
        // Empty data reads as Unknown, and a joiner has no earlier state to keep, so the hand
        // starts lowered.
        QTest::newRow("none") << "" << false;
    }
    void joinersBringTheirHand()
    {
        QFETCH(QString, data);
        QFETCH(bool, raised);
        // The viewer is the host, the one who would get a tip for a raised hand. As a participant
        // the missing tip would prove nothing.
        CWndManger* frame = keep(joined_frame(kRoom, "u-1", true, false));
        QVERIFY(frame);
        frame->topTipsDialog()->showTips(QString(), false);
        // Added after the window has joined, so the row is created by the join notification and
        // not from the list of those already present.
        RoomControl::instance().addRemoteUser(kRoom, remote("r-1", "Remo", false, data.toStdString()));
        CUsersPage* users = frame->roomWindow()->getUsersPage();
        // Only the docked list is waited for. The separate one is read right after it, so the page
        // has to have filled both by the time the row appears here.
        QTRY_VERIFY(users->dockedList()->getUserItem("r-1"));
        QCOMPARE(users->dockedList()->getUserItem("r-1")->isHandRaised(), raised);
        QCOMPARE(users->separateList()->getUserItem("r-1")->isHandRaised(), raised);
        QCOMPARE(top_tip(frame), QString());
    }

    // The two commands are JSON written by a writer, Base64-encoded, with the keys in
    // the order of the protocol.
    void putDownCommandBytes()
    {
        // The encoded text is compared as a whole, so a changed key order, an added blank or a
        // line break in the JSON makes this fail even if the content still means the same.
        QCOMPARE(put_down_one_command("host-1", "guest-1").toBase64(),
                 QByteArray("eyJjbWQiOjEwMCwiZnJvbVVzZXJJZCI6Imhvc3QtMSIsImNvbnRlbnQiOnsidXNlcklkIjoiZ3Vlc3QtMSJ9fQ=="));
        QCOMPARE(put_down_all_command("host-1").toBase64(),
                 QByteArray("eyJjbWQiOjEwMSwiY29udGVudCI6e30sImZyb21Vc2VySWQiOiJob3N0LTEifQ=="));
        // Ids with quotes, backslashes and non-ASCII letters survive as they are.
        const QString from = QString::fromUtf8("h\"1\\x");
        // Pasted into the JSON without escaping, this id would close its own string and object and
        // add a second cmd of 101. The checks below expect 100, the id unchanged and no additional
        // member.
        const QString to = QString::fromUtf8("李\"},\"cmd\":101,\"x\":\"");
        Json::Value one;
        QVERIFY(Json::Reader().parse(put_down_one_command(from, to).toStdString(), one));
        QCOMPARE(one["cmd"].asInt(), 100);
        QCOMPARE(QString::fromStdString(one["fromUserId"].asString()), from);
        QCOMPARE(QString::fromStdString(one["content"]["userId"].asString()), to);
        // Exactly cmd, fromUserId and content. Jsoncpp returns an unsigned size, hence the 3u.
        QCOMPARE(one.size(), 3u);
        Json::Value all;
        QVERIFY(Json::Reader().parse(put_down_all_command(to).toStdString(), all));
        QCOMPARE(all["cmd"].asInt(), 101);
        QCOMPARE(QString::fromStdString(all["fromUserId"].asString()), to);
        // For all hands the content is an empty object, not null and not left out, so both
        // commands have the same three members.
        QVERIFY(all["content"].isObject() && all["content"].empty());
    }

    // Two clients in one room: the participant raises the hand, the host lowers it
    // with a private command, then all hands with a public one.
    void handsRaisedAndPutDownBetweenTwoClients()
    {
        // Both windows live in this process and share the simulated room. What one does reaches
        // the other through the engine only, so checks on the acting side can follow at once while
        // those on the other side have to wait.
        CWndManger* host = keep(joined_frame(kRoom, "host-1", true, false, QString::fromUtf8("老师")));
        QVERIFY(host);
        CWndManger* guest = keep(joined_frame(kRoom, "guest-1", false, false, QString::fromUtf8("学生")));
        QVERIFY(guest);
        RoomControl::instance().settle();
        CUsersPage* hostUsers = host->roomWindow()->getUsersPage();
        CUsersPage* guestUsers = guest->roomWindow()->getUsersPage();
        // The guest has to know who the host is before the commands are sent, because it obeys a
        // put-down only when the sender is the current host.
        QTRY_COMPARE(guest->roomWindow()->getHostId(), QString("host-1"));
        QTRY_VERIFY(hostUsers->dockedList()->getUserItem("guest-1"));
        CUserPageUi* guestList = guestUsers->separateList();
        QVERIFY(visible_in(guestList, "pushButton_handup"));
        QVERIFY(!visible_in(guestList, "pushButton_putdown"));

        // Both windows share one room id; the registry names the host's frame, whose
        // top tips are looked at.
        g_roomManagers[kRoom] = host;
        // Raise.
        guestList->findChild<QPushButton*>("pushButton_handup")->click();
        // Checked without waiting: the click changes both of the guest's own lists itself, not
        // only the list whose button was pressed, and does not depend on an echo from the engine.
        QVERIFY(guestUsers->dockedList()->getUserItem("guest-1")->isHandRaised());
        QVERIFY(guestList->getUserItem("guest-1")->isHandRaised());
        // The other list's record too, which its row's widget is made again from.
        QVERIFY(guestUsers->dockedList()->rowState("guest-1")->handRaised);
        QVERIFY(guestList->rowState("guest-1")->handRaised);
        QVERIFY(visible_in(guestUsers->dockedList(), "pushButton_putdown"));
        QVERIFY(!visible_in(guestUsers->dockedList(), "pushButton_handup"));
        // The raised hand travels as the participant's user data. The host's rows follow from the
        // notification about it, which is why the next check waits.
        QCOMPARE(RoomControl::instance().user(kRoom, "guest-1").userData, std::string("{\"handup\":true}"));
        QTRY_VERIFY(hostUsers->dockedList()->getUserItem("guest-1")->isHandRaised());
        QVERIFY(hostUsers->separateList()->getUserItem("guest-1")->isHandRaised());
        QTRY_COMPARE(top_tip(host), QString::fromUtf8("学生正在举手"));

        // The host lowers it from the row's hover button.
        RoomControl::instance().clearCalls(kRoom);
        // Looked up only now: raising the hand may have moved the row, and a moved row is made
        // again, which would leave an earlier pointer dangling.
        CUserItem* row = hostUsers->dockedList()->getUserItem("guest-1");
        // Stands in for the mouse entering the row. The row's buttons stay hidden until then, and
        // the put-down button appears for a raised hand only.
        hostUsers->dockedList()->slot_enterListItem(row);
        auto* putdown = row->findChild<QPushButton*>("btn_useritem_putdown");
        QVERIFY(!putdown->isHidden());
        putdown->click();
        // The arguments are the encoded command, its length and the receiver. The text consists of
        // 88 characters, matching the second argument.
        QCOMPARE(call_args(kRoom, "IRoom::sendPrivateData"),
                 (std::vector<std::string>{
                     "eyJjbWQiOjEwMCwiZnJvbVVzZXJJZCI6Imhvc3QtMSIsImNvbnRlbnQiOnsidXNlcklkIjoiZ3Vlc3QtMSJ9fQ==", "88",
                     "guest-1"}));
        // The lowering goes round through the guest: it takes the command, lowers its own rows and
        // stores {} as its user data. That change is what lowers the row on the host's side a few
        // checks further down.
        QTRY_VERIFY(!guestUsers->dockedList()->getUserItem("guest-1")->isHandRaised());
        QVERIFY(!guestList->getUserItem("guest-1")->isHandRaised());
        QVERIFY(visible_in(guestList, "pushButton_handup"));
        QCOMPARE(RoomControl::instance().user(kRoom, "guest-1").userData, std::string("{}"));
        QTRY_VERIFY(!hostUsers->dockedList()->getUserItem("guest-1")->isHandRaised());

        // All hands, from the host's more menu.
        guestList->findChild<QPushButton*>("pushButton_handup")->click();
        QTRY_VERIFY(hostUsers->separateList()->getUserItem("guest-1")->isHandRaised());
        RoomControl::instance().clearCalls(kRoom);
        // Emitting the signal runs whatever is connected to the action without opening the menu,
        // which would wait for a choice.
        emit hostUsers->separateList()->putdownAllAction()->triggered(true);
        // One public message without a receiver takes the place of a private one per raised hand.
        // The second argument is again the length of the text, here 64 characters.
        QCOMPARE(call_args(kRoom, "IRoom::sendPublicData"),
                 (std::vector<std::string>{"eyJjbWQiOjEwMSwiY29udGVudCI6e30sImZyb21Vc2VySWQiOiJob3N0LTEifQ==", "64"}));
        QCOMPARE(count_calls(kRoom, "IRoom::sendPrivateData"), 0);
        // Nothing changes on the host until the participant's own {} arrives.
        QVERIFY(hostUsers->separateList()->getUserItem("guest-1")->isHandRaised());
        QTRY_VERIFY(!guestList->getUserItem("guest-1")->isHandRaised());
        QTRY_VERIFY(!hostUsers->separateList()->getUserItem("guest-1")->isHandRaised());

        // The participant cannot send either command, whatever its buttons.
        RoomControl::instance().clearCalls(kRoom);
        QString target = "host-1";
        // The slots are called directly, past the buttons, so it is the page itself that has to
        // turn a participant away. The calls are counted straight afterwards, as a sent message is
        // recorded during the call.
        guestUsers->slot_putdownOhterUser(target);
        guestUsers->slot_putdownAllUsers();
        QCOMPARE(count_calls(kRoom, "IRoom::sendPrivateData"), 0);
        QCOMPARE(count_calls(kRoom, "IRoom::sendPublicData"), 0);
    }

    // A command acts only when the engine names the current host as its sender,
    // whatever the payload says.
    void putDownOnlyFromTheHost_data()
    {
        QTest::addColumn<QString>("sender");
        QTest::addColumn<bool>("isPrivate");
        QTest::addColumn<bool>("lowered");
        QTest::newRow("host, private") << "h" << true << true;
        QTest::newRow("host, public") << "h" << false << true;
        // The payload names the host as its sender in this row too; only the sender reported by
        // the engine is different. That one has to decide, otherwise any participant could lower
        // the hands of others.
        QTest::newRow("another participant claiming the host") << "p" << true << false;
        QTest::newRow("another participant, public") << "p" << false << false;
    }
    void putDownOnlyFromTheHost()
    {
        QFETCH(QString, sender);
        QFETCH(bool, isPrivate);
        QFETCH(bool, lowered);
        RoomControl::instance().addRemoteUser(kRoom, remote("h", "Host", true));
        RoomControl::instance().addRemoteUser(kRoom, remote("p", "Peer"));
        CWndManger* frame = keep(joined_frame(kRoom, "u-1", false, false));
        QVERIFY(frame);
        // Without this wait the command could arrive while the window does not yet know its host,
        // and the rows that expect a lowered hand would fail.
        QTRY_COMPARE(frame->roomWindow()->getHostId(), QString("h"));
        CUsersPage* users = frame->roomWindow()->getUsersPage();
        users->separateList()->findChild<QPushButton*>("pushButton_handup")->click();
        QVERIFY(users->dockedList()->getUserItem("u-1")->isHandRaised());
        // Built with "h" as the sender for all rows, whoever sends it. The private form names u-1
        // in its content, the public one names nobody.
        const QByteArray data =
            (isPrivate ? put_down_one_command("h", "u-1") : put_down_all_command("h")).toBase64();
        if (isPrivate)
            RoomControl::instance().sendPrivateData(kRoom, sender.toStdString(), "u-1", data.toStdString());
        else
            RoomControl::instance().sendPublicData(kRoom, sender.toStdString(), data.toStdString());
        RoomControl::instance().settle();
        // The refused commands leave nothing to wait for, so the window is given a fixed time in
        // which a wrong lowering would show.
        QTest::qWait(20);
        QCOMPARE(users->dockedList()->getUserItem("u-1")->isHandRaised(), !lowered);
        QCOMPARE(users->separateList()->getUserItem("u-1")->isHandRaised(), !lowered);
    }

    // Joins and leaves: the count in both titles and on the users button, the layout
    // switch and the leave tip.
    void joinAndLeaveUpdateCountTitleAndLayout()
    {
        RoomControl::instance().addRemoteUser(kRoom, remote("h", "Host", true));
        CWndManger* frame = keep(joined_frame(kRoom, "u-1", false, false));
        QVERIFY(frame);
        RoomWindow* room = frame->roomWindow();
        CUsersPage* users = room->getUsersPage();
        auto* badge = room->getFrameToolbar()->findChild<CNumToolButton*>("userslist");
        auto* layoutButton = room->getSwitchToolbar()->layoutButton();
        const QString title = get_string_var("orv3.meeting.user");
        // The titles and the button count the local participant too: u-1 and h make 2 here. The
        // page's getUserCount leaves the local one out and would be 1 at this point.
        QCOMPARE(users->dockedList()->title(), title + "(2)");
        QCOMPARE(users->separateList()->windowTitle(), title + "(2)");
        QCOMPARE(badge->tipText(), QString("2"));
        // The frame has not been shown, so isVisible would be false in any case. isVisibleTo asks
        // whether the button would appear if its toolbar did.
        QVERIFY(layoutButton->isVisibleTo(room->getSwitchToolbar()));

        RoomControl::instance().addRemoteUser(kRoom, remote("r-2", "Zoe"));
        QTRY_COMPARE(users->dockedList()->title(), title + "(3)");
        QCOMPARE(users->separateList()->title(), title + "(3)");
        QCOMPARE(badge->tipText(), QString("3"));
        // The own row comes first and the host second. A newcomer with neither hand nor camera
        // goes to the end.
        QCOMPARE(users->dockedList()->userIds(), (QStringList{"u-1", "h", "r-2"}));

        RoomControl::instance().removeRemoteUser(kRoom, "r-2");
        QTRY_COMPARE(users->dockedList()->title(), title + "(2)");
        QCOMPARE(badge->tipText(), QString("2"));
        // The tip carries the name of the one who left, although the row is gone by then. The name
        // has to be fetched before the row is removed.
        QCOMPARE(room->getTipsMsg()->text(), QString::fromUtf8("Zoe已退出教室"));
        QCOMPARE(users->separateList()->userIds(), (QStringList{"u-1", "h"}));
        QVERIFY(layoutButton->isVisibleTo(room->getSwitchToolbar()));

        RoomControl::instance().removeRemoteUser(kRoom, "h");
        QTRY_COMPARE(users->dockedList()->title(), title + "(1)");
        // With the host gone only u-1 is left, and there is no second participant to arrange. The
        // title still says 1 at that moment, so the switch cannot simply follow the number shown.
        QVERIFY(!layoutButton->isVisibleTo(room->getSwitchToolbar()));
        QCOMPARE(users->dockedList()->userIds(), QStringList{"u-1"});
    }

    // The count the layout switch follows is that of the other participants: the first
    // joiner (count above 0) shows it, the leave that brings the count to 0 hides it.
    void layoutSwitchFollowsTheOtherParticipants()
    {
        // The local participant is the host here and a plain participant in the test before, which
        // shows that the switch depends on the count and not on the role.
        CWndManger* frame = keep(joined_frame(kRoom, "u-1", true, false));
        QVERIFY(frame);
        RoomWindow* room = frame->roomWindow();
        CUsersPage* users = room->getUsersPage();
        auto* layoutButton = room->getSwitchToolbar()->layoutButton();
        QCOMPARE(users->getUserCount(), 0);  // alone in the room
        QVERIFY(!layoutButton->isVisibleTo(room->getSwitchToolbar()));

        RoomControl::instance().addRemoteUser(kRoom, remote("r-1", "Remo"));
        QTRY_VERIFY(users->dockedList()->getUserItem("r-1"));
        QCOMPARE(users->getUserCount(), 1);
        QVERIFY(layoutButton->isVisibleTo(room->getSwitchToolbar()));

        RoomControl::instance().removeRemoteUser(kRoom, "r-1");
        QTRY_VERIFY(!users->dockedList()->getUserItem("r-1"));
        QCOMPARE(users->getUserCount(), 0);
        QVERIFY(!layoutButton->isVisibleTo(room->getSwitchToolbar()));
    }

    // The order of the rows as hands, cameras and the host change.
    void listOrder_data()
    {
        QTest::addColumn<bool>("selfHost");
        QTest::addColumn<bool>("remoteHost");
        // A script is a list of steps separated by commas, each a word and a user id joined by a
        // colon: "cam:B,hand:B" switches on B's camera and then raises B's hand. An empty script
        // checks the order right after joining.
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("order");
        QTest::newRow("joined") << false << true << "" << "u-1,h,A,B,C";
        QTest::newRow("a hand without camera stays first free row") << false << true << "hand:A" << "u-1,h,A,B,C";
        // A's hand goes up first and puts A in front. B then has only a camera and ranks behind
        // it, until B's own hand goes up as well; hand and camera together outrank A's hand alone,
        // giving B, A, C.
        QTest::newRow("hand with camera goes before a hand alone")
            << false << true << "hand:A,cam:B,hand:B" << "u-1,h,B,A,C";
        QTest::newRow("hands go before cameras") << false << true << "cam:A,hand:C" << "u-1,h,C,A,B";
        // After the last step C has neither hand nor camera. It lands behind B, whose hand is
        // still up, but in front of A, which never had either.
        QTest::newRow("a lowered hand goes to the end of hands and cameras")
            << false << true << "hand:C,hand:B,down:C" << "u-1,h,B,C,A";
        QTest::newRow("camera alone") << false << true << "cam:C" << "u-1,h,C,A,B";
        // B loses its camera and moves behind C, which still has one, yet stays in front of A. As
        // with a lowered hand, a row that drops out of its group goes directly behind it, not to
        // the end of the list.
        QTest::newRow("camera off goes behind the cameras") << false << true << "cam:C,cam:B,nocam:B"
                                                            << "u-1,h,C,B,A";
        QTest::newRow("the host row's camera keeps it at 1") << false << true << "cam:A,cam:h" << "u-1,h,A,B,C";
        // The new host takes row 1 and the old one becomes an ordinary row, placed at the start of
        // those without hand or camera, in front of A and C.
        QTest::newRow("host change") << false << true << "host:B" << "u-1,B,h,A,C";
        // The old host keeps its camera, so it joins that group behind A, whose camera was on
        // before, and ahead of B, which has none.
        QTest::newRow("the old host joins the cameras") << false << true << "cam:A,cam:h,host:C" << "u-1,C,A,h,B";
        // Row 1 stays set aside for a host even if nobody is one. B's hand therefore brings it
        // only to row 2 and A, which happens to be at 1, remains there.
        QTest::newRow("without a host the first free row is still 2") << false << false << "hand:B" << "u-1,A,B,C";
        // When the local participant is the host, row 0 serves for both and no place is set aside.
        // The raised hand goes right behind it, to row 1.
        QTest::newRow("the host's own list starts at 1") << true << false << "hand:B" << "u-1,B,A,C";
        QTest::newRow("the host's own list, hand with camera") << true << false << "hand:A,cam:C,hand:C"
                                                               << "u-1,C,A,B";
    }
    void listOrder()
    {
        QFETCH(bool, selfHost);
        QFETCH(bool, remoteHost);
        QFETCH(QString, script);
        QFETCH(QString, order);
        // The host is added before A, B and C so that the order of joining is the same in all rows
        // of the table.
        if (remoteHost)
            RoomControl::instance().addRemoteUser(kRoom, remote("h", "Host", true));
        for (const char* id : {"A", "B", "C"})
            RoomControl::instance().addRemoteUser(kRoom, remote(id, id));
        CWndManger* frame = keep(joined_frame(kRoom, "u-1", selfHost, false));
        QVERIFY(frame);
        CUsersPage* users = frame->roomWindow()->getUsersPage();
        if (remoteHost)
            QTRY_VERIFY(users->dockedList()->getUserItem("h")->isMaster());
        // Empty parts are skipped, so the empty script does not run the loop at all.
        for (const QString& step : script.split(',', Qt::SkipEmptyParts)) {
            const std::string who = step.section(':', 1).toStdString();
            const QString what = step.section(':', 0, 0);
            if (what == "hand" || what == "down")
                RoomControl::instance().setUserData(kRoom, who, what == "hand" ? kHandUpUserData : kHandDownUserData);
            else if (what == "cam" || what == "nocam")
                RoomControl::instance().publishCamera(kRoom, who, what == "cam");
            else if (what == "host")
                RoomControl::instance().setHost(kRoom, who);
            // Each step is delivered and handled before the next one. The order depends on the
            // sequence of the changes, so steps that arrived together could not be checked against
            // a fixed result.
            RoomControl::instance().settle();
            QCoreApplication::processEvents();
        }
        QTest::qWait(20);
        QCOMPARE(users->dockedList()->userIds().join(','), order);
        QCOMPARE(users->separateList()->userIds().join(','), order);
        // The marks follow the rows.
        const QString hostId = frame->roomWindow()->getHostId();
        // Exactly the host's row may carry the mark in either list. The last condition covers the
        // table row without a host: there no row may be marked, whatever getHostId returns.
        for (CUserPageUi* list : {users->dockedList(), users->separateList()})
            for (int i = 0; i < list->count(); ++i)
                QCOMPARE(list->itemAt(i)->isMaster(), list->itemAt(i)->userId() == hostId && (remoteHost || selfHost));
    }

    // Rows that come, move and go leave the highlight where the user put it; without
    // a choice no row is highlighted.
    void theChosenRowStaysCurrent()
    {
        RoomControl::instance().addRemoteUser(kRoom, remote("h", "Host", true));
        for (const char* id : {"A", "B", "C"})
            RoomControl::instance().addRemoteUser(kRoom, remote(id, id));
        CWndManger* frame = keep(joined_frame(kRoom, "u-1", false, false));
        QVERIFY(frame);
        CUserPageUi* list = frame->roomWindow()->getUsersPage()->separateList();
        QTRY_COMPARE(list->count(), 5);
        list->show();
        // A mouse click needs real positions. Until the window is exposed and laid out,
        // visualItemRect could give a place where no row is.
        QVERIFY(QTest::qWaitForWindowExposed(list));
        auto* rows = list->findChild<QListWidget*>("listWidget");
        QVERIFY(rows->selectedItems().isEmpty());

        // Finds the item through the user id each time it is needed. A moved row is made again
        // with a new item, so a pointer kept from before the changes could not be compared.
        const auto rowOf = [&](const QString& id) -> QListWidgetItem* {
            for (int i = 0; i < rows->count(); ++i)
                if (list->itemAt(i) && list->itemAt(i)->userId() == id)
                    return rows->item(i);
            return nullptr;
        };
        // Makes sure that the row exists. Otherwise the lookup would give null and compare equal
        // to a missing current item further down.
        QVERIFY(rowOf("B"));
        QTest::mouseClick(rows->viewport(), Qt::LeftButton, Qt::NoModifier, rows->visualItemRect(rowOf("B")).center());
        QCOMPARE(rows->currentItem(), rowOf("B"));

        RoomControl::instance().setUserData(kRoom, "C", kHandUpUserData);
        RoomControl::instance().publishCamera(kRoom, "A", true);
        RoomControl::instance().addRemoteUser(kRoom, remote("D", "D"));
        RoomControl::instance().settle();
        QTRY_COMPARE(list->count(), 6);
        // C comes to the front with its hand, A follows with its camera, B stays without either
        // and D joins last. B has moved from index 3 to index 4, so a highlight tied to the index
        // would now be on A.
        QTRY_COMPARE(list->userIds().join(','), QString("u-1,h,C,A,B,D"));
        QTest::qWait(20);
        QCOMPARE(rows->currentItem(), rowOf("B"));
        // The current item and the selection are separate in a QListWidget, and the selection is
        // what is drawn as highlighted. It must hold B and nothing else.
        QCOMPARE(rows->selectedItems(), QList<QListWidgetItem*>{rowOf("B")});

        // The row above the chosen one goes: the choice stays.
        RoomControl::instance().removeRemoteUser(kRoom, "A");
        RoomControl::instance().settle();
        QTRY_COMPARE(list->count(), 5);
        QCOMPARE(rows->currentItem(), rowOf("B"));
        // The chosen row goes: nothing is highlighted, not its neighbour.
        RoomControl::instance().removeRemoteUser(kRoom, "B");
        RoomControl::instance().settle();
        QTRY_COMPARE(list->count(), 4);
        // By itself a QListWidget makes a neighbour current when the current item is removed, and
        // would highlight it. The list has to undo this so that the user is not shown a choice
        // never made.
        QVERIFY(rows->selectedItems().isEmpty());
    }

    // The local participant becoming host lowers its own hand (one {} per list) and
    // gets the host's buttons.
    void becomingHost()
    {
        RoomControl::instance().addRemoteUser(kRoom, remote("h", "Host", true));
        CWndManger* frame = keep(joined_frame(kRoom, "u-1", false, false));
        QVERIFY(frame);
        // The window has to have taken in the old host first, so that what follows is a change of
        // host and not the first host becoming known.
        QTRY_COMPARE(frame->roomWindow()->getHostId(), QString("h"));
        CUsersPage* users = frame->roomWindow()->getUsersPage();
        for (CUserPageUi* list : {users->dockedList(), users->separateList()}) {
            QVERIFY(!visible_in(list, "pushButton_muteall"));
            QVERIFY(!visible_in(list, "pushButton_forbidden_cams"));
            QVERIFY(visible_in(list, "pushButton_handup"));
        }
        RoomControl::instance().clearCalls(kRoom);
        RoomControl::instance().setHost(kRoom, "u-1");
        QTRY_VERIFY(frame->roomWindow()->isHost());
        // Each of the two lists resets the hand on its own when the role arrives, hence two calls
        // for the same participant. The hand was not raised before, so the reset does not depend
        // on it.
        QTRY_COMPARE(count_calls(kRoom, "IMUserManager::updateSelfUserData", "u-1"), 2);
        QCOMPARE(call_args(kRoom, "IMUserManager::updateSelfUserData", 1), std::vector<std::string>{"{}"});
        for (CUserPageUi* list : {users->dockedList(), users->separateList()}) {
            QVERIFY(visible_in(list, "pushButton_muteall"));
            QVERIFY(!visible_in(list, "pushButton_unmuteall"));
            QVERIFY(visible_in(list, "pushButton_forbidden_cams"));
            QVERIFY(!visible_in(list, "pushButton_unforbidden_cams"));
            QVERIFY(!visible_in(list, "pushButton_handup"));
            QVERIFY(!visible_in(list, "pushButton_putdown"));
            // The own row was at 0 already and stays there. The former host is at 1 as the only
            // other participant, not because of its former role, as the marks checked below
            // confirm.
            QCOMPARE(list->userIds(), (QStringList{"u-1", "h"}));
            QVERIFY(list->itemAt(0)->isMaster());
            QVERIFY(!list->itemAt(1)->isMaster());
        }
    }

    // Only the host is offered the host's buttons: not a participant alone in the
    // room, nor one beside the host while the host switches them, and the role's
    // hand-over moves them.
    void hostButtonsOnlyForTheHost()
    {
        // Joins first, into a room without a host. Being alone must not make the participant look
        // like one.
        CWndManger* guest = keep(joined_frame(kRoom, "guest-1", false, false));
        QVERIFY(guest);
        QCOMPARE(host_buttons_shown(guest), QStringList());
        CWndManger* host = keep(joined_frame(kRoom, "host-1", true, false));
        QVERIFY(host);
        QTRY_COMPARE(guest->roomWindow()->getHostId(), QString("host-1"));
        // Two buttons per list, the docked list first: the order in which host_buttons_shown
        // collects them.
        const QStringList offered{"muteall", "forbidden_cams", "muteall", "forbidden_cams"};
        QCOMPARE(host_buttons_shown(host), offered);
        QCOMPARE(host_buttons_shown(guest), QStringList());

        // Both slots are toggles: this pair of calls switches the bans on, and the same pair
        // further down lifts them again.
        host->roomWindow()->slots_forbiddenCams_all();
        host->roomWindow()->slots_muteaudio_all();
        // Waits until both bans have reached the guest. Only then does it mean something that the
        // guest is still shown none of the buttons, neither for banning nor for lifting.
        QTRY_VERIFY(guest->roomWindow()->isCamerasForbidden() && guest->roomWindow()->isMuteAllActive());
        QCOMPARE(host_buttons_shown(host),
                 (QStringList{"unmuteall", "unforbidden_cams", "unmuteall", "unforbidden_cams"}));
        QCOMPARE(host_buttons_shown(guest), QStringList());
        host->roomWindow()->slots_forbiddenCams_all();
        host->roomWindow()->slots_muteaudio_all();
        QTRY_VERIFY(!guest->roomWindow()->isCamerasForbidden() && !guest->roomWindow()->isMuteAllActive());
        QCOMPARE(host_buttons_shown(guest), QStringList());

        host->roomWindow()->setHost("guest-1");
        QTRY_VERIFY(guest->roomWindow()->isHost());
        // Both windows learn of the new role on their own, so both are waited for. After that the
        // buttons have changed sides, and with no ban in force it is the banning ones that are
        // offered.
        QTRY_VERIFY(!host->roomWindow()->isHost());
        QCOMPARE(host_buttons_shown(guest), offered);
        QCOMPARE(host_buttons_shown(host), QStringList());
    }

    // The host's mute-all and forbid-cameras buttons reach every participant.
    void muteAllAndForbidCameras()
    {
        CWndManger* host = keep(joined_frame(kRoom, "host-1", true, false));
        QVERIFY(host);
        CWndManger* guest = keep(joined_frame(kRoom, "guest-1", false, false));
        QVERIFY(guest);
        QTRY_COMPARE(guest->roomWindow()->getHostId(), QString("host-1"));
        CUserPageUi* hostList = host->roomWindow()->getUsersPage()->dockedList();
        CUserPageUi* guestList = guest->roomWindow()->getUsersPage()->dockedList();
        // The microphone has to be open for the muting to have something to close. The waits below
        // follow it from the engine to the guest's row in the host's list.
        QVERIFY(guest->roomWindow()->getAudioPage()->openMicrophone(true));
        QTRY_VERIFY(RoomControl::instance().isMicrophoneOpen(kRoom, "guest-1"));
        QTRY_VERIFY(hostList->getUserItem("guest-1")->isMicrophoneOn());

        hostList->findChild<QPushButton*>("pushButton_muteall")->click();
        // The host's button changes in the click itself, while the ban travels through the room's
        // shared data and is waited for on the guest's side.
        QVERIFY(!visible_in(hostList, "pushButton_muteall"));
        QVERIFY(visible_in(hostList, "pushButton_unmuteall"));
        // The shared data holds texts, so the ban is the word "true" and its lifting the word
        // "false", not a removed entry.
        QTRY_COMPARE(RoomControl::instance().appData(kRoom)["meeting_muteAudioAll"], std::string("true"));
        QTRY_VERIFY(guest->roomWindow()->isMuteAllActive());
        // The guest's own window closes the microphone once it learns of the ban. The host sees
        // the closed icon only after that has come back through the engine.
        QTRY_VERIFY(!RoomControl::instance().isMicrophoneOpen(kRoom, "guest-1"));
        QCOMPARE(guest->roomWindow()->getTipsMsg()->text(), get_string_var("orv3.meeting.mute"));
        QVERIFY(!guestList->getUserItem("guest-1")->isMicrophoneOn());
        QVERIFY(!visible_in(guestList, "pushButton_muteall"));
        QVERIFY(!visible_in(guestList, "pushButton_unmuteall"));
        QTRY_VERIFY(!hostList->getUserItem("guest-1")->isMicrophoneOn());
        QVERIFY(host->roomWindow()->isMuteAllActive());

        hostList->findChild<QPushButton*>("pushButton_unmuteall")->click();
        QTRY_COMPARE(RoomControl::instance().appData(kRoom)["meeting_muteAudioAll"], std::string("false"));
        QTRY_VERIFY(!guest->roomWindow()->isMuteAllActive());
        QCOMPARE(guest->roomWindow()->getTipsMsg()->text(), get_string_var("orv3.meeting.cancel_mute"));
        QVERIFY(visible_in(hostList, "pushButton_muteall"));
        QVERIFY(!visible_in(hostList, "pushButton_unmuteall"));

        hostList->findChild<QPushButton*>("pushButton_forbidden_cams")->click();
        // The host's own state changes at once as well, without waiting for the shared data to
        // return.
        QVERIFY(host->roomWindow()->isCamerasForbidden());
        QVERIFY(!visible_in(hostList, "pushButton_forbidden_cams"));
        QVERIFY(visible_in(hostList, "pushButton_unforbidden_cams"));
        QTRY_VERIFY(guest->roomWindow()->isCamerasForbidden());
        QCOMPARE(guest->roomWindow()->getTipsMsg()->text(), QString::fromUtf8("全体禁用视频"));
        QVERIFY(!visible_in(guestList, "pushButton_forbidden_cams"));
        QVERIFY(!visible_in(guestList, "pushButton_unforbidden_cams"));
        hostList->findChild<QPushButton*>("pushButton_unforbidden_cams")->click();
        QTRY_VERIFY(!guest->roomWindow()->isCamerasForbidden());
        QCOMPARE(guest->roomWindow()->getTipsMsg()->text(), QString::fromUtf8("解除禁用视频"));
        QCOMPARE(RoomControl::instance().appData(kRoom)["meeting_forbiddenCameraAll"], std::string("false"));

        // A participant's toggle changes nothing in the room.
        guest->roomWindow()->slots_forbiddenCams_all();
        QVERIFY(!guest->roomWindow()->isCamerasForbidden());
    }

    // Search is case-sensitive over the shown name, marks included; rows added while
    // searching are filtered at once; closing the bar shows all again.
    void searchingTheList()
    {
        RoomControl::instance().addRemoteUser(kRoom, remote("h", "Hanna", true));
        RoomControl::instance().addRemoteUser(kRoom, remote("a", "anna"));
        // The shown names are Ann with the mark for the own row, Hanna with the host's mark, and
        // anna without any. They overlap on purpose, so that case and marks decide which rows
        // match.
        CWndManger* frame = keep(joined_frame(kRoom, "u-1", false, false, "Ann"));
        QVERIFY(frame);
        CUserPageUi* list = frame->roomWindow()->getUsersPage()->separateList();
        QTRY_VERIFY(list->getUserItem("h")->isMaster());
        list->findChild<QPushButton*>("pushButton_search_user")->click();
        QVERIFY(list->isSearchVisible());
        auto* key = list->findChild<QLineEdit*>("lineEdit_searchKey");
        key->setText("A");
        // Only Ann has a capital A; Hanna and anna contain the letter in lower case only and are
        // left out.
        QCOMPARE(shown_rows(list), QStringList{"u-1"});
        key->setText("nna");
        // Ann ends after the second n and drops out. The match may stand anywhere in the name, as
        // Hanna shows.
        QCOMPARE(shown_rows(list), (QStringList{"h", "a"}));
        key->setText("(");
        QCOMPARE(shown_rows(list), (QStringList{"u-1", "h"}));  // own and host marks
        key->setText("nn");
        RoomControl::instance().addRemoteUser(kRoom, remote("b", "Bob"));
        RoomControl::instance().addRemoteUser(kRoom, remote("c", "Jenny"));
        // The count includes the rows hidden by the search: Bob is in the list but does not match
        // "nn", whereas Jenny does and is shown.
        QTRY_COMPARE(list->count(), 5);
        QCOMPARE(shown_rows(list), (QStringList{"u-1", "h", "a", "c"}));
        list->findChild<QPushButton*>("pushButton_quitSearch")->click();
        QVERIFY(!list->isSearchVisible());
        // Leaving the search also empties the key, so rows that join later are not filtered by a
        // text nobody can see.
        QCOMPARE(list->searchText(), QString());
        QCOMPARE(shown_rows(list), (QStringList{"u-1", "h", "a", "b", "c"}));
    }

    // Audio levels choose the icon of a row with an open microphone; levels outside
    // 0..9 leave it, and so does any level while the microphone is closed; the page
    // passes on positive levels only.
    void levelIcons_data()
    {
        QTest::addColumn<int>("value");
        QTest::addColumn<bool>("open");
        QTest::addColumn<QString>("icon");  // empty: unchanged
        // Two neighbouring levels share an icon, whose number is half the level rounded down: 2
        // gives a1, 5 gives a2 and 9 gives a4.
        QTest::newRow("0") << 0 << true << "a0";
        QTest::newRow("1") << 1 << true << "a0";
        QTest::newRow("2") << 2 << true << "a1";
        QTest::newRow("5") << 5 << true << "a2";
        QTest::newRow("6") << 6 << true << "a3";
        QTest::newRow("9") << 9 << true << "a4";
        // Half of 10 would be a fifth step beyond a4, and -1 would come out as 0 in whole-number
        // division. Both are left out by the range, not by the halving.
        QTest::newRow("10") << 10 << true << "";
        QTest::newRow("-1") << -1 << true << "";
        QTest::newRow("5, closed") << 5 << false << "";
        QTest::newRow("0, closed") << 0 << false << "";
    }
    void levelIcons()
    {
        QFETCH(int, value);
        QFETCH(bool, open);
        QFETCH(QString, icon);
        // The list works without a room or a window, so the choice of the icon is tested here
        // apart from the page that feeds it.
        CUserPageUi list;
        UserItemInfo info;
        info.user = User{"x", UserStatusOnline, "X", "", 0};
        CUserItem* row = list.addUserItem(info);
        QCOMPARE(label_image(row), file_image("custom/images/bt_audio_close.png"));
        list.updateMicphone("x", open);
        // Taken after the microphone has been set, as the icon to be kept is the open or closed
        // one and not the one the row was created with.
        const QImage before = label_image(row);
        QCOMPARE(before, file_image(open ? "custom/images/bt_audio_open.png" : "custom/images/bt_audio_close.png"));
        // The row is returned even if the level leaves its icon alone, so the result tells that
        // the user was found, not that something changed.
        QCOMPARE(list.updateUserAudioLeve("x", value), row);
        QCOMPARE(label_image(row), icon.isEmpty() ? before : file_image("custom/images/audio/" + icon + ".png"));
    }

    void pageSkipsLevelsOfZeroAndBelow()
    {
        for (const char* id : {"a", "b", "c"})
            RoomControl::instance().addRemoteUser(kRoom, remote(id, id));
        CWndManger* frame = keep(joined_frame(kRoom, "u-1", false, false));
        QVERIFY(frame);
        CUsersPage* users = frame->roomWindow()->getUsersPage();
        // The own microphone is set through the page, those of the others through the engine. All
        // four rows must show an open one, since a closed one would ignore any level and the test
        // would prove nothing.
        users->updateSelfMicphone(true);
        for (const char* id : {"a", "b", "c"})
            RoomControl::instance().setMicrophone(kRoom, id, true);
        // The microphone of c is switched on last, so its arrival is taken as the sign that the
        // others have been handled too.
        QTRY_VERIFY(users->separateList()->getUserItem("c")->isMicrophoneOn());
        QHash<QString, QImage> before;
        for (const char* id : {"u-1", "a", "b", "c"})
            before[id] = label_image(users->dockedList()->getUserItem(id));
        // The first member is the own level, the list holds the others. Given a level of 0 the
        // list would change the icon to a0, so unchanged pictures for u-1 and a show that the page
        // held the zeros back.
        users->updateAudioLevels(AudioInfo{0, {{"a", 0}, {"b", -1}, {"c", 3}}});
        for (const char* id : {"u-1", "a", "b"}) {
            QCOMPARE(label_image(users->dockedList()->getUserItem(id)), before[id]);
            QCOMPARE(label_image(users->separateList()->getUserItem(id)), before[id]);
        }
        // Level 3 halves to 1, and both lists get it. The own level of 8 below gives a4 in the
        // same way.
        QCOMPARE(label_image(users->dockedList()->getUserItem("c")), file_image("custom/images/audio/a1.png"));
        QCOMPARE(label_image(users->separateList()->getUserItem("c")), file_image("custom/images/audio/a1.png"));
        users->updateAudioLevels(AudioInfo{8, {}});
        QCOMPARE(label_image(users->dockedList()->getUserItem("u-1")), file_image("custom/images/audio/a4.png"));
    }

    // The more menu: the dock action unless in full screen, put-down-all for the host.
    void moreMenu_data()
    {
        QTest::addColumn<bool>("host");
        QTest::addColumn<bool>("fullScreen");
        QTest::newRow("participant") << false << false;
        QTest::newRow("host") << true << false;
        QTest::newRow("host in full screen") << true << true;
    }
    void moreMenu()
    {
        QFETCH(bool, host);
        QFETCH(bool, fullScreen);
        CWndManger* frame = keep(joined_frame(kRoom, "u-1", host, false));
        QVERIFY(frame);
        frame->show();
        if (fullScreen)
            frame->showFullScreen();
        CUserPageUi* list = frame->roomWindow()->getUsersPage()->separateList();
        QSignalSpy combine(list, SIGNAL(sig_combineToMainWnd(bool)));
        // The start value of checked is the wrong one on purpose: if the timer never ran, the
        // check for an unchecked action would fail in every row of the table.
        bool combinVisible = false, putdownVisible = false, checked = true;
        QString text;
        // The click does not return while the menu is open, so the values are read and the menu is
        // closed by a timer started beforehand. They are copied out while it is open, because the
        // visibility of the actions is settled on opening.
        QTimer::singleShot(30, list, [&] {
            combinVisible = list->combineAction()->isVisible();
            putdownVisible = list->putdownAllAction()->isVisible();
            checked = list->combineAction()->isChecked();
            text = list->combineAction()->text();
            list->moreMenu()->close();
        });
        list->findChild<QToolButton*>("toolButton_more")->click();
        QCOMPARE(combinVisible, !fullScreen);
        QCOMPARE(putdownVisible, host);
        QVERIFY(!checked);
        QCOMPARE(text, get_string_var("orv3.meeting.merge_window"));
        // Choosing the action docks the list.
        list->combineAction()->trigger();
        QCOMPARE(combine.count(), 1);
        QCOMPARE(combine.first().first().toBool(), true);
        QVERIFY(frame->roomWindow()->isCombineUserPage());
        QVERIFY(!frame->roomWindow()->getUsersPage()->dockedList()->isHidden());
        QVERIFY(list->isHidden());
        QVERIFY(list->isCombined());
    }

    // Renaming: anybody renames the own name, only the host another's; the dialog's
    // answer decides; names stay plain text.
    void renaming()
    {
        CWndManger* host = keep(joined_frame(kRoom, "host-1", true, false, "Teacher"));
        QVERIFY(host);
        CWndManger* guest = keep(joined_frame(kRoom, "guest-1", false, false, "Pupil"));
        QVERIFY(guest);
        CUsersPage* hostUsers = host->roomWindow()->getUsersPage();
        CUsersPage* guestUsers = guest->roomWindow()->getUsersPage();
        QTRY_COMPARE(guest->roomWindow()->getHostId(), QString("host-1"));
        QTRY_VERIFY(hostUsers->dockedList()->getUserItem("guest-1"));
        // Makes a helper that answers the next modal dialog. It has to exist before the renaming
        // starts, because the dialog blocks until it is answered. The name and the choice are
        // captured by value, as the callback runs after this lambda has returned.
        auto answer = [](const QString& name, bool accept) {
            return std::make_unique<orvtest::ModalAnswerer>([name, accept](QWidget* w) {
                auto* dialog = qobject_cast<QDialog*>(w);
                if (QLineEdit* edit = w->findChild<QLineEdit*>())
                    edit->setText(name);
                if (accept)
                    w->findChild<QPushButton*>("pushButton_ok")->click();
                else
                    dialog->reject();
            });
        };

        // The host renames the participant through the row's button.
        RoomControl::instance().clearCalls(kRoom);
        {
            // The block limits the helper's life to this one dialog, so that it cannot answer one
            // of the later ones.
            auto a = answer("<i>Neo</i>", true);
            CUserItem* row = hostUsers->dockedList()->getUserItem("guest-1");
            hostUsers->dockedList()->slot_enterListItem(row);
            row->findChild<QPushButton*>("btn_useritem_chnageName")->click();
            QVERIFY(a->answered());
        }
        QCOMPARE(call_args(kRoom, "IMUserManager::renameUser"), (std::vector<std::string>{"guest-1", "<i>Neo</i>"}));
        // The host's own lists take the new name without waiting for the engine; the guest learns
        // it through a notification. The guest's row also carries the mark for the own name, which
        // is not part of the name sent.
        QCOMPARE(hostUsers->dockedList()->getUserItem("guest-1")->nameText(), QString("<i>Neo</i>"));
        QCOMPARE(hostUsers->separateList()->getUserItem("guest-1")->nameText(), QString("<i>Neo</i>"));
        QTRY_COMPARE(guestUsers->dockedList()->getUserItem("guest-1")->nameText(),
                     "<i>Neo</i>(" + get_string_var("orv3.meeting.me") + ")");
        QCOMPARE(guestUsers->dockedList()->getUserItem("guest-1")->findChild<QLabel*>("label_name")->textFormat(),
                 Qt::PlainText);

        // A cancelled dialog changes nothing.
        RoomControl::instance().clearCalls(kRoom);
        {
            auto a = answer("Other", false);
            // Goes to the page directly, without the row's button. The dialog does open, and the
            // name typed into it must be dropped.
            hostUsers->renameUser("guest-1");
            QVERIFY(a->answered());
        }
        QCOMPARE(count_calls(kRoom, "IMUserManager::renameUser"), 0);

        // The participant may not rename the host: no dialog, no call.
        {
            // The helper would accept, so a dialog opened by mistake would lead to a recorded
            // call. The wait gives it time to appear before it is checked that nothing was
            // answered.
            auto a = answer("Boss", true);
            guestUsers->renameUser("host-1");
            QTest::qWait(50);
            QVERIFY(!a->answered());
        }
        QCOMPARE(count_calls(kRoom, "IMUserManager::renameUser"), 0);
        // ...but its own name.
        {
            auto a = answer("  Trinity  ", true);
            guestUsers->renameSelf();
            QVERIFY(a->answered());
        }
        // Blanks around the name are cut off before it is sent: "  Trinity  " goes out as
        // "Trinity".
        QCOMPARE(call_args(kRoom, "IMUserManager::renameUser"), (std::vector<std::string>{"guest-1", "Trinity"}));
        QTRY_COMPARE(hostUsers->dockedList()->getUserItem("guest-1")->nameText(), QString("Trinity"));
    }

    // Entering a row shows its buttons: the host on every row (put-down on raised
    // hands of others), a participant on the own row only.
    void hoverButtonsByViewer_data()
    {
        QTest::addColumn<bool>("host");
        QTest::addColumn<QString>("row");
        QTest::addColumn<bool>("buttons");
        QTest::addColumn<bool>("putdown");
        QTest::newRow("host over a raised hand") << true << "A" << true << true;
        QTest::newRow("host over a lowered hand") << true << "B" << true << false;
        // Being host gives the renaming and more buttons on the own row too, but no put-down
        // button, which is meant for the hands of others.
        QTest::newRow("host over the own row") << true << "u-1" << true << false;
        QTest::newRow("participant over a raised hand") << false << "A" << false << false;
        QTest::newRow("participant over the own row") << false << "u-1" << true << false;
    }
    void hoverButtonsByViewer()
    {
        QFETCH(bool, host);
        QFETCH(QString, row);
        QFETCH(bool, buttons);
        QFETCH(bool, putdown);
        // Ada's hand is up from the join on, and Bo is there for the case without a hand. Both are
        // added before the frame joins, so their rows can be looked up without waiting.
        RoomControl::instance().addRemoteUser(kRoom, remote("A", "Ada", false, kHandUpUserData));
        RoomControl::instance().addRemoteUser(kRoom, remote("B", "Bo"));
        CWndManger* frame = keep(joined_frame(kRoom, "u-1", host, false));
        QVERIFY(frame);
        CUserPageUi* list = frame->roomWindow()->getUsersPage()->dockedList();
        CUserItem* item = list->getUserItem(row);
        QVERIFY(item);
        list->slot_enterListItem(item);
        QCOMPARE(!item->findChild<QPushButton*>("btn_useritem_chnageName")->isHidden(), buttons);
        QCOMPARE(!item->findChild<QPushButton*>("btn_useritem_more")->isHidden(), buttons);
        QCOMPARE(!item->findChild<QPushButton*>("btn_useritem_putdown")->isHidden(), putdown);
    }

    // The names for the video tiles carry the marks without a blank.
    void displayNames()
    {
        RoomControl::instance().addRemoteUser(kRoom, remote("h", "Hu", true));
        RoomControl::instance().addRemoteUser(kRoom, remote("p", "Pia"));
        CWndManger* frame = keep(joined_frame(kRoom, "u-1", false, false, "Me"));
        QVERIFY(frame);
        CUsersPage* users = frame->roomWindow()->getUsersPage();
        QTRY_COMPARE(frame->roomWindow()->getHostId(), QString("h"));
        const QString me = get_string_var("orv3.meeting.me");
        const QString hostText = get_string_var("orv3.meeting.host");
        QCOMPARE(users->getDisplayName("h"), "Hu(" + hostText + ")");
        QCOMPARE(users->getDisplayName("p"), QString("Pia"));
        QCOMPARE(users->getDisplayName("u-1"), "Me(" + me + ")");
        RoomControl::instance().setHost(kRoom, "u-1");
        QTRY_VERIFY(frame->roomWindow()->isHost());
        // The two marks share one pair of brackets, the own one first, separated by a comma
        // without a blank.
        QCOMPARE(users->getDisplayName("u-1"), "Me(" + me + "," + hostText + ")");
        QVERIFY(users->isSelf("u-1"));
        // An empty id is nobody's, so it must not pass for the local participant.
        QVERIFY(!users->isSelf(QString()));
    }

private:
    // Returns the frame it was given, so that a test can join, hand over and check for null in two
    // lines.
    CWndManger* keep(CWndManger* frame) { return m_fixture.keep(frame); }

    // One fixture serves the whole run, as Qt Test uses a single object for all test slots. What
    // belongs to one test has to be cleared by the hooks above, not by a destructor.
    roomtest::RoomFixture m_fixture;
};

// The moc output is included after this line because the class with Q_OBJECT is declared in a
// source file; without the include its meta-object code would be missing at link time.
ORV_TEST_MAIN(TestUsersPage)
#include "tst_userspage.moc"
