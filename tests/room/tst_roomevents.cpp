// The room window's events, timers and tips: bars that hide when the pointer
// rests or leaves, keys, the bit-stream figures in the frame's title, the
// statistics samples, the more menu, device errors and where tips go.
#include "roomtestkit.h"

#include "room/cnetstatedlg.h"
#include "room/crecordmanager.h"
#include "room/frametoolbar.h"
#include "room/roominfotoolbar.h"
#include "room/screentoolbar.h"
#include "room/switchtoolbar.h"
#include "video/cvideopage.h"
#include "shell/apputils.h"
#include "shell/cappsettings.h"
#include "shell/ctipsdlg.h"
#include "shell/ctipsmsg.h"
#include "support/connectionguard.h"

#include "orv/iorvengine.h"
#include "orvsim/roomcontrol.h"

#include <QAction>
#include <QCursor>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimerEvent>
#include <QToolButton>
#include <QtTest>

#include <climits>

using namespace kovi::orv;
using orvsim::RoomControl;
using roomtest::joined_frame;

namespace {

const char* const kRoom = "8010054321";

// Delivers the timer event directly, so a test decides when a period has passed instead of waiting
// for it. The id must be the current one, as handlers tell their timers apart by it.
void tick(QObject* target, int timerId, int times = 1)
{
    for (int i = 0; i < times; ++i) {
        QTimerEvent event(timerId);
        QCoreApplication::sendEvent(target, &event);
    }
}

// A plain QEvent carries no position, so a handler that needs the pointer has to ask QCursor.
// Tests that depend on it set the cursor first.
void send(QWidget* target, QEvent::Type type)
{
    QEvent event(type);
    QCoreApplication::sendEvent(target, &event);
}

void move_pointer(RoomWindow* room, const QPoint& at)
{
    // The cursor is moved as well as the event sent: the event stands for the movement, while code
    // that runs later, at a timer tick, can only ask where the cursor is.
    QCursor::setPos(room->mapToGlobal(at));
    QMouseEvent event(QEvent::MouseMove, at, room->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(room, &event);
}

// isHidden() tells whether the bar itself was hidden, independent of whether its parents are on
// screen.
bool bars_shown(RoomWindow* room)
{
    const bool frame = !room->getFrameToolbar()->isHidden();
    const bool others = !room->getSwitchToolbar()->isHidden() && !room->getRoomInfoBar()->isHidden();
    return frame && others;
}

// Not the opposite of bars_shown(): with only some bars hidden both give false, so a half-done
// change fails either check.
bool bars_hidden(RoomWindow* room)
{
    return room->getFrameToolbar()->isHidden() && room->getSwitchToolbar()->isHidden() &&
           room->getRoomInfoBar()->isHidden();
}

// The download loss comes before the upload loss, the reverse of the rates: stats(0, 0, 0, 1, 2)
// means 1 down and 2 up.
RoomStats stats(long up, long down, long extra, long downLoss = 0, long upLoss = 0)
{
    RoomStats s;
    s.uploadRate = up;
    s.downloadRate = down;
    s.extraRate = extra;
    s.downloadLoss = downLoss;
    s.uploadLoss = upLoss;
    return s;
}

}  // namespace

class TestRoomEvents : public QObject {
    Q_OBJECT
private slots:
    void init() { m_fixture.beforeTest(); }
    void cleanup() { m_fixture.afterTest(); }
    void statsPeriod_data();
    void statsPeriod();
    void bitStreamText_data();
    void bitStreamText();
    void barsHideWhenThePointerLeaves();
    void barsHideWhenThePointerRests();
    void leavingTheNetworkIcon();
    void escapeKey();
    void bitStreamTitle();
    void statsSamples();
    void statsTimerAtJoin_data();
    void statsTimerAtJoin();
    void moreMenu_data();
    void moreMenu();
    void deviceError_data();
    void deviceError();
    void tipsPlacement();
    void shareBarFollowsRecordingStop();

private:
    CWndManger* shownFrame(bool host = true);
    roomtest::RoomFixture m_fixture;
};

CWndManger* TestRoomEvents::shownFrame(bool host)
{
    CWndManger* frame = m_fixture.keep(joined_frame(kRoom, host ? "u-host" : "u-guest", host));
    // QVERIFY returns without a value and so cannot be used here; null is handed back and each
    // caller checks it.
    if (!frame)
        return nullptr;
    frame->show();
    // A fixed size gives the pointer positions and tip placements a known base; the events are
    // then processed so that the layout has settled.
    frame->resize(1000, 600);
    QCoreApplication::processEvents();
    return frame;
}

void TestRoomEvents::statsPeriod_data()
{
    QTest::addColumn<int>("seconds");
    QTest::addColumn<int>("ms");
    // Zero is the one value that means no sampling, so it must not be raised to the minimum.
    QTest::newRow("off") << 0 << 0;
    QTest::newRow("1") << 1 << 1000;
    QTest::newRow("5") << 5 << 5000;
    QTest::newRow("3600") << 3600 << 3600000;
    QTest::newRow("3601") << 3601 << 3600000;
    // The limit has to be applied before the conversion to milliseconds, since INT_MAX times 1000
    // does not fit in an int.
    QTest::newRow("huge") << INT_MAX << 3600000;
    // A negative period is raised to one second; unlike zero it does not switch sampling off.
    QTest::newRow("negative") << -5 << 1000;
}

void TestRoomEvents::statsPeriod()
{
    QFETCH(int, seconds);
    QFETCH(int, ms);
    QCOMPARE(stats_period_ms(seconds), ms);
}

void TestRoomEvents::bitStreamText_data()
{
    QTest::addColumn<long>("up");
    QTest::addColumn<long>("down");
    QTest::addColumn<long>("extra");
    QTest::addColumn<QString>("text");
    // Rates are divided by 1024: 307200 gives 300 and 1228800 gives 1200. The third figure is left
    // out when it is 0.
    QTest::newRow("two figures") << 307200L << 1228800L << 0L << QString::fromUtf8("↑300 ↓1200");
    // The third figure is printed as it is, without the division.
    QTest::newRow("three figures") << 307200L << 1228800L << 7L << QString::fromUtf8("↑300 ↓1200 7");
    // The division rounds down: 2047 / 1024 is 1, although it is nearly 2.
    QTest::newRow("2047 is 1") << 2047L << 2047L << 0L << QString::fromUtf8("↑1 ↓1");
    // A negative third figure is left out like a zero one.
    QTest::newRow("below 1024") << 1023L << 0L << -1L << QString::fromUtf8("↑0 ↓0");
    // 4294967296 needs more than 32 bits, so a step that went through an int would show up here.
    QTest::newRow("large") << 4294967296L << 0L << 1L << QString::fromUtf8("↑4194304 ↓0 1");
}

void TestRoomEvents::bitStreamText()
{
    QFETCH(long, up);
    QFETCH(long, down);
    QFETCH(long, extra);
    QFETCH(QString, text);
    QCOMPARE(bit_stream_text(stats(up, down, extra)), text);
}

// Out of the window the bars go at the next check (at most a second on) and stay
// gone at every later one; coming back brings them.
void TestRoomEvents::barsHideWhenThePointerLeaves()
{
    CWndManger* frame = shownFrame();
    QVERIFY(frame);
    RoomWindow* room = frame->roomWindow();
    QVERIFY(bars_shown(room));
    QVERIFY(RoomWindow::kLeaveCheckMs <= 1000);

    send(room, QEvent::Leave);
    // The id is kept to compare with later: a second leave must not start another timer beside the
    // running one.
    const int timer = room->leaveTimerId();
    QVERIFY(timer != 0);
    // Leaving alone hides nothing yet; the bars go only when the check fires.
    QVERIFY(bars_shown(room));
    // A second leave keeps the running check.
    send(room, QEvent::Leave);
    QCOMPARE(room->leaveTimerId(), timer);
    tick(room, timer);
    QVERIFY(bars_hidden(room));
    // The check keeps running; bars shown by anything else go again.
    room->showToolbar(true);
    tick(room, timer);
    QVERIFY(bars_hidden(room));
    QCOMPARE(room->leaveTimerId(), timer);

    send(room, QEvent::Enter);
    // Coming back must stop the check as well as show the bars, or its next tick would hide them
    // under the pointer.
    QCOMPARE(room->leaveTimerId(), 0);
    QVERIFY(bars_shown(room));
}

// Resting over the video hides the bars after the idle time; resting over the
// main bar or the switch bar does not; moving brings them back.
void TestRoomEvents::barsHideWhenThePointerRests()
{
    CWndManger* frame = shownFrame();
    QVERIFY(frame);
    RoomWindow* room = frame->roomWindow();
    // Half way across and a third of the way down lies over the picture, clear of the bars.
    const QPoint video(room->width() / 2, room->height() / 3);
    move_pointer(room, video);
    const int timer = room->idleTimerId();
    QVERIFY(timer != 0);
    // Makes sure the platform really moved the cursor; otherwise the tick would judge some other
    // place and the result would mean nothing.
    QCOMPARE(room->mapFromGlobal(QCursor::pos()), video);
    tick(room, timer);
    QVERIFY(bars_hidden(room));

    // Moving again shows them and starts the idle time afresh.
    move_pointer(room, video + QPoint(5, 5));
    QVERIFY(bars_shown(room));
    // Showing the bars is not enough: without a running idle timer they would stay for as long as
    // the pointer rests.
    QVERIFY(room->idleTimerId() != 0);

    // Movement over the video page reaches the room window too (the pointer is
    // inside already, so no enter brings the bars).
    QWidget* page = room->getVideoPage();
    // The first move takes the pointer into the page, so the enter is over before the bars are
    // hidden. What shows them again can then only be the second move.
    QTest::mouseMove(page, page->rect().center());
    room->showToolbar(false);
    QTest::mouseMove(page, page->rect().center() + QPoint(7, 3));
    // Simulated moves may reach the widget through the event loop, so the result is awaited.
    QTRY_VERIFY(bars_shown(room));

    for (QWidget* bar : {static_cast<QWidget*>(room->getFrameToolbar()),
                         static_cast<QWidget*>(room->getSwitchToolbar())}) {
        move_pointer(room, bar->geometry().center());
        // The id is read afresh after each move, because a move may restart the timer under a new
        // one.
        tick(room, room->idleTimerId());
        QVERIFY2(bars_shown(room), bar->metaObject()->className());
    }
}

// Moving off the network icon into the window is no leaving of the window; off
// the icon and out of the window is.
void TestRoomEvents::leavingTheNetworkIcon()
{
    CWndManger* frame = shownFrame();
    QVERIFY(frame);
    RoomWindow* room = frame->roomWindow();
    QLabel* icon = room->getRoomInfoBar()->netStateLabel();
    // The cursor is placed before the leave event is sent, because its position decides whether
    // leaving the icon also means leaving the window.
    QCursor::setPos(room->mapToGlobal(room->rect().center()));
    send(icon, QEvent::Leave);
    QCOMPARE(room->leaveTimerId(), 0);
    // Twenty pixels above and to the left of the room's corner is outside, so now the same event
    // has to start the check.
    QCursor::setPos(room->mapToGlobal(QPoint(-20, -20)));
    send(icon, QEvent::Leave);
    QVERIFY(room->leaveTimerId() != 0);
    QCursor::setPos(icon->mapToGlobal(icon->rect().center()));
    send(icon, QEvent::Enter);
    QCOMPARE(room->leaveTimerId(), 0);
    QVERIFY(bars_shown(room));
}

void TestRoomEvents::escapeKey()
{
    CWndManger* frame = shownFrame();
    QVERIFY(frame);
    RoomWindow* room = frame->roomWindow();
    // Leaving full screen goes through the button of the switch bar, so its click signal shows
    // whether Escape was acted on.
    QSignalSpy fullScreen(room->getSwitchToolbar()->fullScreenButton(), SIGNAL(clicked(bool)));

    // Outside full screen Escape and other keys do nothing, and go no further.
    for (int key : {int(Qt::Key_Escape), int(Qt::Key_A), int(Qt::Key_Space)}) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QCoreApplication::sendEvent(room, &press);
        // QWidget's own key handler would ignore these keys and pass them on to the parent; an
        // accepted event ends here.
        QVERIFY(press.isAccepted());
    }
    QCOMPARE(fullScreen.count(), 0);

    frame->showFullScreen();
    QVERIFY(room->isFullScreen());
    QTest::keyClick(room, Qt::Key_Escape);
    QCOMPARE(fullScreen.count(), 1);
    // The click has to report the unchecked state, as the button stands for being in full screen.
    QCOMPARE(fullScreen.first().first().toBool(), false);
    QVERIFY(!frame->isFullScreen());
}

void TestRoomEvents::bitStreamTitle()
{
    CWndManger* frame = shownFrame();
    QVERIFY(frame);
    RoomWindow* room = frame->roomWindow();
    const QString plain = get_string_var("orv3.meeting.id") + grouped_room_id(kRoom);
    // Set before the figures are switched on, because the title must show them at once and not
    // only after the first tick.
    RoomControl::instance().setRoomStats(kRoom, stats(2048, 4096, 0));

    room->getFrameToolbar()->bitStreamAction()->trigger();
    QVERIFY(room->isBitStreamShown());
    QVERIFY(room->bitStreamTimerId() != 0);
    QCOMPARE(frame->windowTitle(), plain + QString::fromUtf8("   ↑2 ↓4"));
    // The entry names what the next click will do, so its text changes to hiding once the figures
    // are shown.
    QCOMPARE(room->getFrameToolbar()->bitStreamAction()->text(), get_string_var("orv3.meeting.hide_bitstream"));

    RoomControl::instance().setRoomStats(kRoom, stats(10240, 2047, 3));
    tick(room, room->bitStreamTimerId());
    // 10240 / 1024 is 10, 2047 rounds down to 1, and the third figure, now 3, appears unchanged.
    QCOMPARE(frame->windowTitle(), plain + QString::fromUtf8("   ↑10 ↓1 3"));

    room->getFrameToolbar()->bitStreamAction()->trigger();
    QVERIFY(!room->isBitStreamShown());
    QCOMPARE(room->bitStreamTimerId(), 0);
    // The suffix has to go when the figures are switched off, since no later tick would clear it.
    QCOMPARE(frame->windowTitle(), plain);
    QCOMPARE(room->getFrameToolbar()->bitStreamAction()->text(), get_string_var("orv3.meeting.show_bitstream"));
}

// Every statistics tick feeds the network popup and sets the level icon; none
// once leaving has started.
void TestRoomEvents::statsSamples()
{
    // A reference to the shared settings, changed before joining because the join decides whether
    // the statistics timer runs.
    ParamInfo& params = CAppSettings::instance()->getRoomParams();
    params.network_status = true;
    params.sampling_time = 5;
    CWndManger* frame = shownFrame();
    QVERIFY(frame);
    RoomWindow* room = frame->roomWindow();
    QVERIFY(room->statsTimerId() != 0);
    QLabel* icon = room->getRoomInfoBar()->netStateLabel();
    // No level is shown before the first sample, so the icon appearing below is the work of the
    // tick.
    QVERIFY(icon->isHidden());

    RoomControl::instance().setRoomStats(kRoom, stats(0, 0, 0, 1, 2));
    tick(room, room->statsTimerId());
    QVERIFY(!icon->isHidden());
    // Pixmaps cannot be compared by content, so both sides are turned into images first.
    QCOMPARE(icon->pixmap(Qt::ReturnByValue).toImage(),
             QPixmap(room->getNetStateDlg()->levelIconPath()).toImage());

    // Hidden by hand, so that a tick still handled after leaving has started would give itself
    // away by showing the icon again.
    icon->hide();
    room->stopWorking();
    tick(room, room->statsTimerId());
    QVERIFY(icon->isHidden());
}

void TestRoomEvents::statsTimerAtJoin_data()
{
    QTest::addColumn<bool>("networkStatus");
    QTest::addColumn<int>("seconds");
    QTest::addColumn<bool>("running");
    QTest::newRow("sampling") << true << 5 << true;
    // Both conditions are needed: the network status switched on and a period other than zero.
    QTest::newRow("sampling off") << true << 0 << false;
    QTest::newRow("no network status") << false << 5 << false;
    // Figures out of range still sample, held to 1 s .. 1 h.
    QTest::newRow("negative") << true << -3 << true;
    QTest::newRow("beyond an hour") << true << 100000 << true;
}

void TestRoomEvents::statsTimerAtJoin()
{
    QFETCH(bool, networkStatus);
    QFETCH(int, seconds);
    QFETCH(bool, running);
    ParamInfo& params = CAppSettings::instance()->getRoomParams();
    params.network_status = networkStatus;
    params.sampling_time = seconds;
    // The frame is joined but not shown, as the timer is set up by the join and not by the window.
    CWndManger* frame = m_fixture.keep(joined_frame(kRoom, "u-host", true));
    QVERIFY(frame);
    QCOMPARE(frame->roomWindow()->hasStatsTimer(), running);
}

void TestRoomEvents::moreMenu_data()
{
    QTest::addColumn<bool>("host");
    QTest::addColumn<bool>("locked");
    QTest::addColumn<QString>("lockText");
    QTest::newRow("host, unlocked") << true << false << QString::fromUtf8("锁定教室");
    QTest::newRow("host, locked") << true << true << QString::fromUtf8("解除锁定");
    // The lock text is the unlocked one here too, although the entry itself stays invisible to a
    // participant.
    QTest::newRow("participant") << false << false << QString::fromUtf8("锁定教室");
}

// The more button opens the more menu above itself; the lock entry is the host's.
void TestRoomEvents::moreMenu()
{
    QFETCH(bool, host);
    QFETCH(bool, locked);
    QFETCH(QString, lockText);
    CWndManger* frame = shownFrame(host);
    QVERIFY(frame);
    RoomWindow* room = frame->roomWindow();
    // Changed after the join and before the click, so the text is right only if it is brought up
    // to date when the menu opens.
    CAppSettings::instance()->getRoomParams().is_lock = locked;
    int menuHeight = 0;
    // Set up before the click, because the open menu runs its own event loop and the click returns
    // only once it is closed. The height is taken while the menu is still open.
    orvtest::ModalAnswerer closer(
        [&menuHeight](QWidget* menu) {
            menuHeight = menu->height();
            menu->close();
        },
        "QMenu");
    room->getFrameToolbar()->moreButton()->click();
    QVERIFY(closer.answered());
    // The host sees two entries, a participant one, at 30 pixels each: 60 against 30.
    QCOMPARE(menuHeight, host ? 60 : 30);
    FrameToolbar* bar = room->getFrameToolbar();
    QCOMPARE(bar->lockAction()->isVisible(), host);
    QCOMPARE(bar->lockAction()->text(), lockText);
    QVERIFY(bar->bitStreamAction()->isVisible());
}

void TestRoomEvents::deviceError_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("text");  // empty: nothing happens
    const QString occupied = get_string_var("orv3.meeting.tip.local_camera_occupied");
    const QString other = QString::fromUtf8(IORVEngine::getErrorMessage(1003).c_str());
    // An empty text means "nothing happens" in this table, so a missing string would silently turn
    // a row into its opposite.
    QVERIFY(!occupied.isEmpty() && !other.isEmpty());
    QTest::newRow("0 camera") << 0 << 1 << QString();
    QTest::newRow("0 microphone") << 0 << 2 << QString();
    QTest::newRow("1011 camera") << 1011 << 1 << get_string_var("orv3.meeting.tip.lack_video_device");
    QTest::newRow("1011 microphone") << 1011 << 2 << get_string_var("orv3.meeting.tip.lack_audio_device");
    // Kind 1 is the camera; a kind of 0 is handled like the microphone.
    QTest::newRow("1011 kind 0") << 1011 << 0 << get_string_var("orv3.meeting.tip.lack_audio_device");
    // For this code the text does not depend on the device, unlike for 1011; only the button that
    // goes off differs.
    QTest::newRow("1020 camera") << 1020 << 1 << occupied;
    QTest::newRow("1020 microphone") << 1020 << 2 << occupied;
    QTest::newRow("other camera") << 1003 << 1 << other;
    QTest::newRow("other microphone") << 1003 << 2 << other;
}

void TestRoomEvents::deviceError()
{
    QFETCH(int, code);
    QFETCH(int, kind);
    QFETCH(QString, text);
    CWndManger* frame = shownFrame();
    QVERIFY(frame);
    RoomWindow* room = frame->roomWindow();
    FrameToolbar* bar = room->getFrameToolbar();
    // Both buttons start switched on, so that the one turned off, and the one left alone, can be
    // told apart.
    bar->cameraButton()->setChecked(true);
    bar->microphoneButton()->setChecked(true);
    // Hidden first, so that a toast left over from joining is not taken for the error's.
    room->getTipsMsg()->hide();

    room->showDeviceError(code, kind);
    if (text.isEmpty()) {
        QVERIFY(bar->cameraButton()->isChecked());
        QVERIFY(bar->microphoneButton()->isChecked());
        QVERIFY(room->getTipsMsg()->isHidden());
        return;
    }
    QVERIFY(!text.isEmpty());
    QCOMPARE(room->getTipsMsg()->text(), text);
    QVERIFY(room->getTipsMsg()->isVisible());
    // The device that failed is shown as off, the other stays.
    QCOMPARE(bar->cameraButton()->isChecked(), kind != 1);
    // With kind 1 the camera goes off and the microphone stays on; with 0 or 2 it is the other way
    // round.
    QCOMPARE(bar->microphoneButton()->isChecked(), kind == 1);
}

void TestRoomEvents::tipsPlacement()
{
    CWndManger* frame = shownFrame();
    QVERIFY(frame);
    RoomWindow* room = frame->roomWindow();
    CTipsMsg* toast = room->getTipsMsg();

    room->showTips("hello", 3000);
    QVERIFY(toast->isVisible());
    // The toast is placed in screen coordinates: centred over the room and 40 pixels below its
    // middle. With the frame at x = 50, a room 1000 wide and a toast of 200, x is 50 + 500 - 100 =
    // 450.
    QCOMPARE(toast->pos(), QPoint(frame->x() + room->width() / 2 - toast->width() / 2,
                                  frame->y() + room->height() / 2 + 40));

    // A pinned toast stays without a timer until taken away.
    room->showStatusTips("connecting", true);
    QVERIFY(toast->isVisible());
    QVERIFY(toast->isPinned());
    QVERIFY(!toast->timer()->isActive());
    // Passing false takes the pinned toast away; having no timer, it would not go by itself.
    room->showStatusTips(QString(), false);
    QVERIFY(toast->isHidden());

    room->showTopTips("top");
    CTipsDlg* top = frame->topTipsDialog();
    QVERIFY(top->isVisible());
    // Unlike the toast, this position leaves out the frame's own, and keeps 10 pixels from the
    // right edge: a room 1000 wide and a dialog of 300 give x = 690.
    QCOMPARE(top->pos(), QPoint(room->width() - top->width() - 10, room->y() + 10));
}

// The share bar's light goes out when a recording stops while the screen is shared.
void TestRoomEvents::shareBarFollowsRecordingStop()
{
    CWndManger* frame = shownFrame();
    QVERIFY(frame);
    RoomWindow* room = frame->roomWindow();
    ScreenToolbar* bar = room->getScreenToolbar();
    bar->setRecording(true);  // recording when sharing started
    QVERIFY(!bar->recordingTip()->isHidden());
    // The stop is given to the record manager and not to the bar, so the light can only go out if
    // the two are connected.
    room->getRecordManager()->slot_stopRecord();
    QVERIFY(bar->recordingTip()->isHidden());
    // The stored state is checked along with the light, as the two could drift apart.
    QVERIFY(!bar->isRecording());
}

// Supplies this file's own entry point, so it is built as a separate program from the other test.
ORV_TEST_MAIN(TestRoomEvents)
#include "tst_roomevents.moc"
