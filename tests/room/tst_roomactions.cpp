// The room window's layout switch and full screen, and where the centre's state
// button stands under the bars.
#include "roomtestkit.h"

#include "modules/cuserpageui.h"
#include "modules/cuserspage.h"
#include "room/crecordmanager.h"
#include "room/frametoolbar.h"
#include "room/roominfotoolbar.h"
#include "room/switchtoolbar.h"
#include "video/cfloatvideos.h"
#include "shell/apputils.h"
#include "shell/cappsettings.h"
#include "shell/ctipsmsg.h"
#include "video/cvideoonecenterlayout.h"
#include "video/cvideopage.h"
#include "video/cvideosbar.h"
#include "video/cvideoview.h"

#include "orvsim/roomcontrol.h"

#include <QApplication>
#include <QPushButton>
#include <QWindow>
#include <QToolButton>
#include <QtTest>

using orvsim::RoomControl;

namespace {

const char* const kRoom = "8010066123";

}  // namespace

class TestRoomActions : public QObject {
    Q_OBJECT
private slots:
    void init() { m_fixture.beforeTest(); }
    void cleanup() { m_fixture.afterTest(); }

    // The switch names the layout it leads to; the bars come back with the click.
    void layoutSwitch()
    {
        RoomWindow* room = joinedRoom();
        QVERIFY(room);
        QToolButton* button = room->getSwitchToolbar()->layoutButton();
        QVERIFY(room->getVideoPage()->isCenterLayout());
        room->showToolbar(false);
        room->showVideoLayout();
        QVERIFY(!room->getVideoPage()->isCenterLayout());
        QCOMPARE(button->text(), get_string_var("orv3.meeting.orator_mode"));
        QCOMPARE(button->toolTip(), get_string_var("orv3.meeting.orator_mode"));
        QVERIFY(!room->getFrameToolbar()->isHidden());
        QVERIFY(room->idleTimerId() != 0);
        room->showVideoLayout();
        QVERIFY(room->getVideoPage()->isCenterLayout());
        QCOMPARE(button->text(), get_string_var("orv3.meeting.gallery_mode"));
        QVERIFY(!button->text().isEmpty());
    }

    // Into full screen and back, in either layout; in the speaker layout the tiles
    // float while the frame fills the screen.
    void fullScreen_data()
    {
        QTest::addColumn<bool>("gallery");
        QTest::newRow("speaker layout") << false;
        QTest::newRow("gallery") << true;
    }
    void fullScreen()
    {
        QFETCH(bool, gallery);
        RoomControl::instance().addRemoteUser(kRoom, roomtest::remote_user("r1", "One", true));
        RoomWindow* room = joinedRoom();
        QVERIFY(room);
        QTRY_VERIFY(room->getVideoPage()->videoOfUser("r1"));
        if (gallery)
            room->showVideoLayout();
        CWndManger* frame = room->GetSelfMgr();
        frame->show();
        QToolButton* button = room->getSwitchToolbar()->fullScreenButton();
        room->showFrameScreen();
        QVERIFY(frame->isFullScreen());
        QCOMPARE(roomtest::toast_text(room), get_string_var("orv3.meeting.tip.exit_full_screen"));
        QCOMPARE(button->toolTip(), get_string_var("orv3.meeting.exit_full_screen"));
        QCOMPARE(room->getVideoPage()->isFloatMode(), !gallery);
        if (!gallery)
            QVERIFY(room->getVideoPage()->centerArea()->strip()->isHidden());
        QVERIFY(!room->getFrameToolbar()->isHidden());
        room->showFrameScreen();
        QVERIFY(!frame->isFullScreen());
        QCOMPARE(button->toolTip(), get_string_var("orv3.meeting.enter_full_screen"));
        QVERIFY(!room->getVideoPage()->isFloatMode());
        QCOMPARE(room->getVideoPage()->isCenterLayout(), !gallery);
        if (!gallery)
            QVERIFY(!room->getVideoPage()->centerArea()->strip()->isHidden());
    }

    // Escape leaves full screen at once, as the user presses it: through the window,
    // with whichever widget (or none) the window gave the keyboard, or through the
    // toast shown on entering, in either layout.
    // The float window is the full-screen window's tool window: the window manager
    // keeps it above that, where staying on top alone loses.
    void fullScreenEscapeAndFloatWindow_data() { fullScreen_data(); }
    void fullScreenEscapeAndFloatWindow()
    {
        QFETCH(bool, gallery);
        RoomControl::instance().addRemoteUser(kRoom, roomtest::remote_user("r1", "One", true));
        RoomControl::instance().addRemoteUser(kRoom, roomtest::remote_user("r2", "Two", true));
        RoomWindow* room = joinedRoom();
        QVERIFY(room);
        QTRY_VERIFY(room->getVideoPage()->videoOfUser("r2"));
        if (gallery)
            room->showVideoLayout();
        CWndManger* frame = room->GetSelfMgr();
        frame->show();
        frame->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(frame));
        QTest::mouseClick(room->getSwitchToolbar()->fullScreenButton(), Qt::LeftButton);
        QVERIFY(frame->isFullScreen());
        if (!gallery) {
            CFloatVideos* floating = room->getVideoPage()->floatVideos();
            QVERIFY(floating->isVisible());
            QVERIFY(floating->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
            QCOMPARE(floating->windowType(), Qt::Tool);
            QCOMPARE(floating->windowHandle()->transientParent(), frame->windowHandle());
        }
        // The "leave with Escape" toast is up; a window manager may give it the
        // keyboard (it focuses the newest window): Escape works there too.
        QVERIFY(room->getTipsMsg()->isVisible());
        QCOMPARE(room->getTipsMsg()->text(), get_string_var("orv3.meeting.tip.exit_full_screen"));
        QTest::keyClick(room->getTipsMsg()->windowHandle(), Qt::Key_Escape);
        QVERIFY(!frame->isFullScreen());
        QVERIFY(!room->getVideoPage()->isFloatMode());
        // Outside full screen Escape changes nothing.
        QTest::keyClick(frame->windowHandle(), Qt::Key_Escape);
        QVERIFY(!frame->isFullScreen());
        // Through the full-screen window itself, wherever its keyboard is.
        room->showFrameScreen();
        QVERIFY(frame->isFullScreen());
        QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget*>(frame));
        frame->setFocus();  // the keyboard with the frame, outside the room window
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(frame));
        QTest::keyClick(frame->windowHandle(), Qt::Key_Escape);
        QVERIFY(!frame->isFullScreen());
    }

    // The centre's state button keeps clear of the information bar and, in full
    // screen, of the recording bar.
    void stateButtonPlace_data()
    {
        QTest::addColumn<bool>("barShown");
        QTest::addColumn<bool>("full");
        QTest::addColumn<bool>("recording");
        QTest::addColumn<int>("y");
        QTest::newRow("window, bar") << true << false << false << 5;
        QTest::newRow("window, bar, recording") << true << false << true << 5;
        QTest::newRow("full screen, bar") << true << true << false << 35;
        QTest::newRow("full screen, bar, recording") << true << true << true << 62;
        QTest::newRow("full screen, no bar") << false << true << false << 5;
        QTest::newRow("full screen, no bar, recording") << false << true << true << 32;
    }
    void stateButtonPlace()
    {
        QFETCH(bool, barShown);
        QFETCH(bool, full);
        QFETCH(bool, recording);
        QFETCH(int, y);
        RoomWindow* room = joinedRoom();
        QVERIFY(room);
        CWndManger* frame = room->GetSelfMgr();
        frame->show();
        if (full)
            frame->showFullScreen();
        if (recording) {
            CAppSettings::instance()->getRoomParams().is_cloud_record = true;
            room->getRecordManager()->slot_startRecord();
            QTRY_VERIFY(room->getRecordManager()->isRecording());
        }
        room->getRoomInfoBar()->setVisible(barShown);
        room->layoutRecordToolbar();
        CVideoView* center = room->getVideoPage()->centerArea()->centerView();
        center->setCenterState(3);
        QCOMPARE(center->centerButton()->y(), y);
        if (recording)
            room->getRecordManager()->slot_stopRecord();
    }

    // The participant lists show the own camera icon while this computer has a camera.
    void ownCameraIconFollowsTheDevices()
    {
        RoomWindow* room = joinedRoom();
        QVERIFY(room);
        CUserPageUi* list = room->getUsersPage()->dockedList();
        QTRY_VERIFY(list->rowState("host-1"));
        QVERIFY(list->rowState("host-1")->videoIconVisible);
        RoomControl::instance().unplugCamera("camera-0");
        RoomControl::instance().unplugCamera("camera-1");
        QTRY_VERIFY(!list->rowState("host-1")->videoIconVisible);
        QVERIFY(!room->getUsersPage()->separateList()->rowState("host-1")->videoIconVisible);
        RoomControl::instance().plugCamera("camera-2", "USB Camera");
        QTRY_VERIFY(list->rowState("host-1")->videoIconVisible);
    }

    // The page arrows float over the middle of the window's left and right edges, each
    // shown while there is a page that way.
    void pageArrows()
    {
        RoomWindow* room = joinedRoom();
        QVERIFY(room);
        CWndManger* frame = room->GetSelfMgr();
        frame->show();
        frame->move(140, 90);
        auto* left = room->findChild<QToolButton*>("left_page_btn");
        auto* right = room->findChild<QToolButton*>("right_page_btn");
        QVERIFY(left && right);
        for (QToolButton* b : {left, right}) {
            QVERIFY(b->isWindow());
            QVERIFY(b->windowFlags() & Qt::FramelessWindowHint);
            QVERIFY(b->windowFlags() & Qt::WindowStaysOnTopHint);
            QCOMPARE(b->size(), QSize(50, 50));
        }
        room->setPageButtons(false, true);
        room->placePageButtons();
        QVERIFY(left->isHidden());
        QVERIFY(!right->isHidden());
        const QPoint at = room->mapToGlobal(QPoint(0, 0));
        QCOMPARE(right->mapToGlobal(QPoint(0, 0)), QPoint(at.x() + room->width() - 55, at.y() + (room->height() - 50) / 2));
        QCOMPARE(left->mapToGlobal(QPoint(0, 0)), QPoint(at.x() + 5, at.y() + (room->height() - 50) / 2));
        room->setPageButtons(true, false);
        room->updatePageButtons();
        QVERIFY(!left->isHidden());
        QVERIFY(right->isHidden());
        frame->hide();
        QVERIFY(left->isHidden());
    }

private:
    RoomWindow* joinedRoom()
    {
        CWndManger* frame = m_fixture.keep(roomtest::joined_frame(kRoom, "host-1", true, false));
        return frame ? frame->roomWindow() : nullptr;
    }
    roomtest::RoomFixture m_fixture;
};

ORV_TEST_MAIN(TestRoomActions)
#include "tst_roomactions.moc"
