// The participant lists with many participants: joins and leaves gathered per turn of
// the event loop, rows whose widgets are made only around the visible ones, and what
// that could break: a leave in the same turn as its join, renaming and searching rows
// that never had a widget, and the order of raised hands.
#include "room/roomtestkit.h"

#include "modules/caudiopage.h"
#include "modules/cuseritem.h"
#include "modules/cuserpageui.h"
#include "modules/cuserspage.h"
#include "support/connectionguard.h"

#include "orvsim/roomcontrol.h"

#include <QLineEdit>
#include <QListWidget>
#include <QtTest>

#include <thread>

using namespace kovi::orv;
using orvsim::RoomControl;
using roomtest::joined_frame;

namespace {

const char* const kRoom = "8060012345";

std::string rid(int i)
{
    return roomtest::student_id(i);
}

User userOf(const std::string& id, const std::string& name, const std::string& data = std::string())
{
    return User{id, UserStatusOnline, name, data, 0};
}

}  // namespace

class TestUserListScale : public QObject {
    Q_OBJECT
private slots:
    void init() { m_fixture.beforeTest(); }
    void cleanup() { m_fixture.afterTest(); }

    // Joins and leaves reported in one burst arrive in order, whatever turn they land in.
    void aLeaveInTheSameTurnAsItsJoin()
    {
        RoomWindow* room = joinedRoom();
        CUsersPage* page = room->getUsersPage();
        std::thread engine([page] {
            page->onUserJoinNotify(userOf("a", "Ann"));
            page->onUserJoinNotify(userOf("b", "Bob"));
            page->onUserLeaveNotify(userOf("a", "Ann"));
        });
        engine.join();
        QTRY_COMPARE(page->dockedList()->userIds(), QStringList({"self", "b"}));
        QCOMPARE(page->separateList()->userIds(), QStringList({"self", "b"}));
        QCOMPARE(page->rowCount(), 2);
        // And the other way round: a leave of somebody not listed changes nothing.
        std::thread again([page] {
            page->onUserLeaveNotify(userOf("nobody", "X"));
            page->onUserJoinNotify(userOf("a", "Ann"));
        });
        again.join();
        QTRY_COMPARE(page->dockedList()->userIds(), QStringList({"self", "b", "a"}));
    }

    // With many rows only those around the visible part have a widget.
    void widgetsOnlyAroundTheVisibleRows()
    {
        RoomWindow* room = joinedRoom();
        CUserPageUi* list = showSeparateList(room);
        addRemotes(400);
        QTRY_COMPARE(list->count(), 401);
        QTRY_VERIFY(list->widgetCount() > 0);
        QVERIFY2(list->widgetCount() < 300, qPrintable(QString::number(list->widgetCount())));
        QVERIFY(list->getUserItem("self"));
        // The list follows the newest joiner: the rows at the end have widgets, a row
        // far above none until it is asked for or scrolled to.
        QListWidget* rows = list->findChild<QListWidget*>("listWidget");
        QTRY_VERIFY(rows->itemWidget(rows->item(400)));
        QTRY_VERIFY(!rows->itemWidget(rows->item(50)));
        CUserItem* far = list->getUserItem(QString::fromStdString(rid(48)));
        QVERIFY(far);
        QCOMPARE(far->userId(), QString::fromStdString(rid(48)));
        rows->scrollToTop();
        QTRY_VERIFY(rows->itemWidget(rows->item(10)));
        QTRY_VERIFY(!rows->itemWidget(rows->item(400)));
    }

    void aRowWithoutAWidgetIsRenamed()
    {
        RoomWindow* room = joinedRoom();
        CUserPageUi* list = showSeparateList(room);
        addRemotes(400);
        QTRY_COMPARE(list->count(), 401);
        const QString id = QString::fromStdString(rid(60));
        const QListWidget* rows = list->findChild<QListWidget*>("listWidget");
        QTRY_VERIFY(!rows->itemWidget(rows->item(61)));
        CUsersPage* page = room->getUsersPage();
        std::thread engine([page] { page->onUserUpdateNotify(userOf(rid(60), "Renamed")); });
        engine.join();
        QTRY_COMPARE(list->rowState(id)->nameText(), QString("Renamed"));
        QCOMPARE(list->getUserItem(id)->nameText(), QString("Renamed"));
    }

    void searchFindsRowsThatNeverHadAWidget()
    {
        RoomWindow* room = joinedRoom();
        CUserPageUi* list = showSeparateList(room);
        addRemotes(400);
        QTRY_COMPARE(list->count(), 401);
        const QListWidget* rows = list->findChild<QListWidget*>("listWidget");
        QTRY_VERIFY(!rows->itemWidget(rows->item(71)));
        list->setSearchVisible(true);
        list->findChild<QLineEdit*>("lineEdit_searchKey")->setText(QString::fromUtf8("学生70"));
        int shown = -1, count = 0;
        for (int i = 0; i < rows->count(); ++i)
            if (!rows->item(i)->isHidden()) {
                shown = i;
                ++count;
            }
        QCOMPARE(count, 1);
        QCOMPARE(rows->item(shown)->data(Qt::UserRole).toString(), QString::fromStdString(rid(70)));
        QTRY_VERIFY(rows->itemWidget(rows->item(shown)));
    }

    // Hands raised on rows that never had a widget move them up as a raised hand does.
    void handsRaisedFarDownTheList()
    {
        RoomWindow* room = joinedRoom();
        CUserPageUi* list = showSeparateList(room);
        addRemotes(300);
        QTRY_COMPARE(list->count(), 301);
        CUsersPage* page = room->getUsersPage();
        std::thread engine([page] {
            page->onUserDataNotify(kHandUpUserData, rid(250));
            page->onUserDataNotify(kHandUpUserData, rid(120));
        });
        engine.join();
        // The own row first (host), then the raised hands, the newest raised first.
        QTRY_COMPARE(list->userIds().mid(0, 3),
                     QStringList({"self", QString::fromStdString(rid(120)), QString::fromStdString(rid(250))}));
        QVERIFY(list->rowState(QString::fromStdString(rid(250)))->handRaised);
        QVERIFY(list->getUserItem(QString::fromStdString(rid(250)))->isHandRaised());
        QCOMPARE(room->getUsersPage()->dockedList()->userIds().mid(0, 3), list->userIds().mid(0, 3));
    }

    // Joiners in one burst who bring their hand and microphone keep both.
    void joinersBringTheirStateInABurst()
    {
        RoomWindow* room = joinedRoom();
        CUserPageUi* list = showSeparateList(room);
        CUsersPage* page = room->getUsersPage();
        CAudioPage* audio = room->getAudioPage();
        std::thread engine([page, audio] {
            for (int i = 0; i < 50; ++i)
                page->onUserJoinNotify(userOf(rid(i), "学生" + std::to_string(i), i == 40 ? kHandUpUserData : ""));
            audio->onMicrophoneStatusNotify(MicrophoneStatusOpened, rid(45));
        });
        engine.join();
        QTRY_COMPARE(list->count(), 51);
        QVERIFY(list->rowState(QString::fromStdString(rid(40)))->handRaised);
        QVERIFY(list->rowState(QString::fromStdString(rid(45)))->microphoneOn);
        QVERIFY(list->getUserItem(QString::fromStdString(rid(45)))->isMicrophoneOn());
    }

private:
    RoomWindow* joinedRoom()
    {
        CWndManger* frame = m_fixture.keep(joined_frame(kRoom, "self", true, false));
        return frame ? frame->roomWindow() : nullptr;
    }
    static CUserPageUi* showSeparateList(RoomWindow* room)
    {
        CUserPageUi* list = room->getUsersPage()->separateList();
        list->resize(320, 600);
        list->show();
        return list;
    }
    static void addRemotes(int n) { roomtest::add_students(kRoom, n); }

    roomtest::RoomFixture m_fixture;
};

ORV_TEST_MAIN(TestUserListScale)
#include "tst_userlistscale.moc"
