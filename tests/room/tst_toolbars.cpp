// The room's bars on their own: the main bar's buttons, record states, space key
// and more menu, the switch bar, the recording clock, the room information bar,
// and the screen-share bar with its strips, slide, poll and recording light.
#include "room/frametoolbar.h"
#include "room/recordtoolbar.h"
#include "room/roominfotoolbar.h"
#include "room/screentoolbar.h"
#include "room/switchtoolbar.h"
#include "room/trackingwidget.h"
#include "shell/apputils.h"
#include "shell/cnumtoolbutton.h"
#include "support/connectionguard.h"
#include "support/testsupport.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTimerEvent>
#include <QToolButton>
#include <QtTest>

namespace {

// Builds a fresh timer event for each tick and delivers it synchronously, so the target's handler
// has run before the next one is sent. No real time passes and no event loop spins: an hour of
// clock is 3600 quick calls. With times at 0 nothing is sent.
void tick(QObject* target, int timerId, int times = 1)
{
    for (int i = 0; i < times; ++i) {
        QTimerEvent event(timerId);
        QCoreApplication::sendEvent(target, &event);
    }
}

// Sends a move straight to the widget, aimed at its centre and with no button held. The real
// pointer stays where it is, and because delivery skips hit testing, a hidden widget gets the
// event too; trackingClock relies on that.
void move_over(QWidget* widget)
{
    const QPoint at(widget->width() / 2, widget->height() / 2);
    QMouseEvent event(QEvent::MouseMove, at, widget->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &event);
}

// Lists the shown buttons in a fixed order, so results compare as plain strings such as
// "restore,stop". It asks isHidden and not isVisible because the bar itself is not shown in these
// tests, and a child of an unshown parent is not visible whatever its own state.
QString record_buttons_shown(FrameToolbar* bar)
{
    QStringList shown;
    const QPair<const char*, QToolButton*> buttons[] = {{"start", bar->startRecordButton()},
                                                        {"pause", bar->pauseRecordButton()},
                                                        {"restore", bar->restoreRecordButton()},
                                                        {"stop", bar->stopRecordButton()}};
    for (const auto& b : buttons)
        if (!b.second->isHidden())
            shown << b.first;
    return shown.join(',');
}

}  // namespace

// QtTest runs each private slot as a test of its own; a slot ending in _data fills the table for
// the test of the same name, which then runs once per row. Each test builds its own bars, so no
// widget state carries over.
class TestToolbars : public QObject {
    Q_OBJECT
private slots:
    void frameButtons_data();
    void frameButtons();
    void recordButtons_data();
    void recordButtons();
    void spaceKey();
    void moreMenu();
    void actionTexts_data();
    void actionTexts();
    void styleSheetBackground();
    void switchBar();
    void recordClock_data();
    void recordClock();
    void recordClockPaused();
    void recordBarStates();
    void roomInfoBar();
    void screenBarWidgets();
    void screenBarScreenIndex();
    void screenBarSlides();
    void screenBarAnimationBusy();
    void screenBarHiddenIgnoresTicks();
    void screenBarRecording();
    void screenBarBadge_data();
    void screenBarBadge();
    void trackingClock();

private:
    // Constructed with the test object, so it is in place before the first slot runs and stays
    // until the last one has finished.
    orvtest::TestAppDir m_app;
};

// Object names, texts and tool tips of the main bar, left to right.
void TestToolbars::frameButtons_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("toolTip");
    // The text is a QString because most of them are looked up at run time, while pause, restore
    // and stop have fixed Chinese texts. The two Select buttons expect an empty text.
    const struct {
        const char* name;
        QString text;
        const char* tip;
    } rows[] = {
        {"microphone", get_string_var("orv3.meeting.mic"), "Microphone"},
        {"microphoneSelect", QString(), "MicrophoneSelect"},
        {"locacamera", get_string_var("orv3.meeting.video"), "Video"},
        {"locacameraSelect", QString(), "VideoSelect"},
        {"inviteing", get_string_var("orv3.meeting.invite"), "Inviting"},
        {"userslist", get_string_var("orv3.meeting.user"), "Users"},
        {"screenshare", get_string_var("orv3.meeting.share_screen"), "Share screen"},
        {"chatslist", get_string_var("orv3.meeting.chat"), "Chats"},
        {"startRecord", get_string_var("orv3.meeting.record"), "Record"},
        {"pauseRecord", QString::fromUtf8("暂停"), "Pause Record"},
        {"restoreRecord", QString::fromUtf8("继续"), "Restore Record"},
        {"stopRecord", QString::fromUtf8("停止"), "Stop Record"},
        {"morelist", get_string_var("orv3.more"), "More"},
        {"room_exit", get_string_var("orv3.meeting.leave"), "Leave room"},
    };
    // The object name doubles as the row name, so a failure report says which button is wrong.
    for (const auto& r : rows)
        QTest::newRow(r.name) << QString(r.name) << r.text << QString(r.tip);
}

void TestToolbars::frameButtons()
{
    QFETCH(QString, name);
    QFETCH(QString, text);
    QFETCH(QString, toolTip);
    FrameToolbar bar(nullptr, false);
    const QList<QToolButton*> buttons = bar.findChildren<QToolButton*>(name);
    // The search covers the whole tree below the bar, so a size of 1 rules out both a missing
    // button and two buttons sharing a name.
    QCOMPARE(buttons.size(), 1);
    QCOMPARE(buttons.first()->text(), text);
    QCOMPARE(buttons.first()->toolTip(), toolTip);
    QCOMPARE(buttons.first()->cursor().shape(), Qt::PointingHandCursor);
    // A failed string lookup could give an empty text on both sides of the comparison above and
    // pass. This demands a real text from each button except the two whose names end in Select.
    QVERIFY(!text.isEmpty() || name.endsWith("Select"));
}

// The record buttons through starts, pauses, restores and stops.
void TestToolbars::recordButtons_data()
{
    QTest::addColumn<QStringList>("clicks");
    QTest::addColumn<QString>("shown");
    QTest::newRow("idle") << QStringList() << "start";
    // After a first start stop stands alone; pause joins it once a paused recording has been
    // restored. The pause steps in the rows below therefore call the slot while its button is
    // hidden.
    QTest::newRow("recording") << QStringList{"start"} << "stop";
    QTest::newRow("paused") << QStringList{"start", "pause"} << "restore,stop";
    QTest::newRow("restored") << QStringList{"start", "pause", "restore"} << "pause,stop";
    QTest::newRow("stopped while paused") << QStringList{"start", "pause", "stop"} << "start";
    QTest::newRow("stopped") << QStringList{"start", "pause", "restore", "stop"} << "start";
    // Checks that a stop brings the bar back to a state from which a start behaves like the first
    // one.
    QTest::newRow("started again") << QStringList{"start", "stop", "start"} << "stop";
}

void TestToolbars::recordButtons()
{
    QFETCH(QStringList, clicks);
    QFETCH(QString, shown);
    FrameToolbar bar(nullptr, false);
    // The slots are called directly, so a step works whether or not its button is shown at that
    // moment. Any word other than start, pause and restore counts as a stop.
    for (const QString& click : clicks) {
        if (click == "start")
            bar.slot_click_startRecord();
        else if (click == "pause")
            bar.slot_click_pauseRecord();
        else if (click == "restore")
            bar.slot_click_restoreRecord();
        else
            bar.slot_click_stopRecord();
    }
    QCOMPARE(record_buttons_shown(&bar), shown);
}

// Space clicks no bar button but the chat button.
void TestToolbars::spaceKey()
{
    FrameToolbar frame(nullptr, false);
    SwitchToolbar switches(nullptr);
    QList<QToolButton*> buttons = frame.findChildren<QToolButton*>();
    buttons << switches.findChildren<QToolButton*>();
    // The 14 buttons listed in frameButtons_data plus the layout and full-screen buttons of the
    // switch bar. A button added to either bar fails here until the number is updated.
    QCOMPARE(buttons.size(), 16);
    for (QToolButton* button : buttons) {
        // A new spy for each button keeps the counts apart. keyClick sends press and release, and
        // a Qt button clicks on the release of the space key, so both have to go through.
        QSignalSpy clicked(button, SIGNAL(clicked(bool)));
        QTest::keyClick(button, Qt::Key_Space);
        // Counted before the next key is sent, so that key cannot affect the result.
        QCOMPARE(clicked.count(), button->objectName() == "chatslist" ? 1 : 0);
        // Other keys are the button's own business; the filter leaves them.
        QTest::keyClick(button, Qt::Key_A);
    }
}

void TestToolbars::moreMenu()
{
    // Built with true, the bar starts with the "hide" text on its bit stream action; the bars in
    // actionTexts are built with false and start with the "show" text.
    FrameToolbar bar(nullptr, true);
    QMenu* menu = bar.moreMenu();
    QCOMPARE(menu->objectName(), QString("morelist"));
    // As a child of the bar the menu is destroyed with it.
    QCOMPARE(menu->parent(), &bar);
    const QList<QAction*> actions = menu->actions();
    // Two entries and no separator; the order matters because the entries are checked by position
    // below.
    QCOMPARE(actions.size(), 2);
    QCOMPARE(actions.at(0)->objectName(), QString("switchbitstream"));
    QCOMPARE(actions.at(0), bar.bitStreamAction());
    QCOMPARE(actions.at(0)->text(), get_string_var("orv3.meeting.hide_bitstream"));
    // The lock action carries the object name "outboundcall", so a lookup by name has to use that.
    QCOMPARE(actions.at(1)->objectName(), QString("outboundcall"));
    QCOMPARE(actions.at(1), bar.lockAction());
    QCOMPARE(actions.at(1)->text(), QString::fromUtf8("锁定教室"));
}

void TestToolbars::actionTexts_data()
{
    QTest::addColumn<bool>("on");
    QTest::addColumn<int>("which");
    QTest::addColumn<QString>("bitStream");
    QTest::addColumn<bool>("shown");
    QTest::addColumn<QString>("lock");
    // The text names what a click would do, the reverse of the current state: with the bit stream
    // shown it offers to hide it.
    const QString hide = get_string_var("orv3.meeting.hide_bitstream");
    const QString show = get_string_var("orv3.meeting.show_bitstream");
    QTest::newRow("bit stream on") << true << 0 << hide << true << QString::fromUtf8("锁定教室");
    QTest::newRow("bit stream off") << false << 0 << show << false << QString::fromUtf8("锁定教室");
    // With which at 1 the flag goes to the lock action. The bit stream action keeps the starting
    // values of a bar built with false, although the flag passed is true.
    QTest::newRow("locked") << true << 1 << show << false << QString::fromUtf8("解除锁定");
    QTest::newRow("unlocked") << false << 1 << show << false << QString::fromUtf8("锁定教室");
    // A which of 2 belongs to neither action, so both keep their starting texts even with the flag
    // true.
    QTest::newRow("other") << true << 2 << show << false << QString::fromUtf8("锁定教室");
}

void TestToolbars::actionTexts()
{
    QFETCH(bool, on);
    QFETCH(int, which);
    QFETCH(QString, bitStream);
    QFETCH(bool, shown);
    QFETCH(QString, lock);
    FrameToolbar bar(nullptr, false);
    bar.updateActionText(on, which);
    QCOMPARE(bar.bitStreamAction()->text(), bitStream);
    QCOMPARE(bar.bitStreamAction()->toolTip(), bitStream);
    QCOMPARE(bar.isBitStreamShown(), shown);
    QCOMPARE(bar.lockAction()->text(), lock);
    // Guards against a failed lookup, where an empty expected text would match an empty action
    // text and the row would pass without testing anything.
    QVERIFY(!get_string_var("orv3.meeting.hide_bitstream").isEmpty());
}

// The bars are plain widgets that still show a style sheet's background.
void TestToolbars::styleSheetBackground()
{
    QWidget holder;
    // The holder owns the bar, so the bar is not deleted here. The sheet is set on the holder and
    // reaches the bar through its object name, which must match the selector exactly.
    FrameToolbar* bar = new FrameToolbar(&holder, false);
    bar->setObjectName("roomToolbarinFrame");
    holder.setStyleSheet("QWidget#roomToolbarinFrame { background-color: rgb(10, 200, 30); }");
    holder.resize(900, 56);
    bar->setGeometry(0, 0, 900, 56);
    holder.show();
    // The button geometry read below is settled once the window has been laid out, so the test
    // waits for exposure before it grabs.
    QVERIFY(QTest::qWaitForWindowExposed(&holder));
    const QImage image = bar->grab().toImage();
    // Between the camera's menu button and the invite button the bar holds no button.
    const int x = (bar->cameraSelectButton()->geometry().right() + bar->inviteButton()->geometry().left()) / 2;
    // Proves there is a gap to sample. If the camera button ended at 200 and the invite button
    // began at 201, the integer midpoint would be 200, still on the button, and the check would
    // fail.
    QVERIFY(x > bar->cameraSelectButton()->geometry().right());
    // Row 1 is close to the bar's top edge. Both colours are compared as names, here "#0ac81e",
    // which makes a mismatch readable in the report.
    QCOMPARE(QColor(image.pixel(x, 1)).name(), QColor(10, 200, 30).name());
}

void TestToolbars::switchBar()
{
    SwitchToolbar bar(nullptr);
    QToolButton* layout = bar.layoutButton();
    QToolButton* full = bar.fullScreenButton();
    QCOMPARE(layout->objectName(), QString("videlayout"));
    QCOMPARE(layout->text(), get_string_var("orv3.meeting.gallery_mode"));
    QCOMPARE(layout->toolTip(), get_string_var("orv3.meeting.gallery_mode"));
    // The layout button starts hidden, which the first width check below depends on.
    QVERIFY(layout->isHidden());
    QVERIFY(layout->hasMouseTracking());
    QCOMPARE(full->objectName(), QString("fullscreen"));
    QVERIFY(full->text().isEmpty());
    QCOMPARE(full->toolTip(), get_string_var("orv3.meeting.full_screen_mode"));
    QVERIFY(bar.hasMouseTracking());
    // The width is that of the buttons shown.
    QCOMPARE(bar.barWidth(), full->sizeHint().width());
    layout->show();
    // The sum has no extra term, so margins or spacing added to the bar's width would fail here.
    QCOMPARE(bar.barWidth(), full->sizeHint().width() + layout->sizeHint().width());
    // Pointer movement goes on to the room window.
    QMouseEvent move(QEvent::MouseMove, QPointF(1, 1), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    // Marked accepted first, so the last check proves that the bar itself ignored the event. Qt
    // passes a mouse event on to the parent widget when it is ignored.
    move.accept();
    QCoreApplication::sendEvent(&bar, &move);
    QVERIFY(!move.isAccepted());
}

void TestToolbars::recordClock_data()
{
    QTest::addColumn<int>("ticks");
    QTest::addColumn<QString>("shown");
    QTest::newRow("start") << 0 << "00:00:00";
    // The rows sit on both sides of each carry: 59 to 60 rolls into minutes, 3599 to 3600 into
    // hours.
    QTest::newRow("59") << 59 << "00:00:59";
    QTest::newRow("60") << 60 << "00:01:00";
    QTest::newRow("3599") << 3599 << "00:59:59";
    QTest::newRow("3600") << 3600 << "01:00:00";
    // 3661 is 3600 + 60 + 1, so each field must show exactly one.
    QTest::newRow("3661") << 3661 << "01:01:01";
}

void TestToolbars::recordClock()
{
    QFETCH(int, ticks);
    QFETCH(QString, shown);
    RecordToolbar bar(nullptr);
    bar.start(true);
    // An id of 0 means that no timer runs; start(true) must have started one, or the ticks below
    // would carry a meaningless id.
    QVERIFY(bar.clockTimerId() != 0);
    // One tick counts as one second. The real timer cannot add to the count, because no event loop
    // runs between the start and the check.
    tick(&bar, bar.clockTimerId(), ticks);
    QCOMPARE(bar.timeText(), shown);
    // Another timer's tick counts nothing.
    tick(&bar, bar.clockTimerId() + 1000);
    QCOMPARE(bar.timeText(), shown);
}

// Paused the clock stands still and goes on from where it stood.
void TestToolbars::recordClockPaused()
{
    RecordToolbar bar(nullptr);
    bar.start(true);
    tick(&bar, bar.clockTimerId(), 10);
    bar.setPaused(true);
    // These five ticks carry the clock's id yet are dropped: 10 counted, 5 ignored, 1 more after
    // the pause gives 11.
    tick(&bar, bar.clockTimerId(), 5);
    QCOMPARE(bar.timeText(), QString("00:00:10"));
    bar.setPaused(false);
    tick(&bar, bar.clockTimerId());
    QCOMPARE(bar.timeText(), QString("00:00:11"));
    // A stop resets it; a new start counts from zero.
    bar.start(false);
    QCOMPARE(bar.timeText(), QString("00:00:00"));
    QVERIFY(bar.isHidden());
    // The stop also ends the timer, so the id must be read again after the next start, as the tick
    // below does.
    QCOMPARE(bar.clockTimerId(), 0);
    bar.start(true);
    tick(&bar, bar.clockTimerId());
    QCOMPARE(bar.timeText(), QString("00:00:01"));
}

void TestToolbars::recordBarStates()
{
    RecordToolbar bar(nullptr);
    QVERIFY(bar.isHidden());
    // Both tips are found by object name, and a missing one gives a null pointer. The check below
    // stops the test before either is used.
    auto* recording = bar.findChild<QPushButton*>("recordingTip");
    auto* paused = bar.findChild<QLabel*>("recordPauseTip");
    QVERIFY(recording && paused);
    QVERIFY(!recording->isCheckable());
    bar.start(true);
    QVERIFY(!bar.isHidden());
    QVERIFY(!recording->isHidden());
    QVERIFY(paused->isHidden());
    QCOMPARE(recording->text(), QString::fromUtf8("录制中..."));
    // Real clicks show that the bar's own buttons switch its state, with no room window connected.
    bar.pauseButton()->click();
    QVERIFY(recording->isHidden());
    QVERIFY(!paused->isHidden());
    QCOMPARE(paused->text(), QString::fromUtf8("录制已暂停"));
    QVERIFY(bar.pauseButton()->isHidden());
    QVERIFY(!bar.restoreButton()->isHidden());
    // Stop stays available while paused, so a recording can be ended without restoring it first.
    QVERIFY(!bar.stopButton()->isHidden());
    bar.restoreButton()->click();
    QVERIFY(!recording->isHidden());
    QVERIFY(!bar.pauseButton()->isHidden());
    QVERIFY(bar.restoreButton()->isHidden());
}

void TestToolbars::roomInfoBar()
{
    RoomInfoToolBar bar(nullptr);
    QCOMPARE(bar.height(), 20);
    bar.setRoomId("800001");
    // The bar puts the label prefix before the id; callers pass the bare id.
    QCOMPARE(bar.findChild<QLabel*>("lable_roomid")->text(), QString::fromUtf8("教室ID:800001"));
    auto* lock = bar.findChild<QPushButton*>("roomlockTip");
    QVERIFY(lock->isCheckable());
    // The lock is an indicator: being disabled it takes no clicks, while setLocked can still
    // change its checked state from code.
    QVERIFY(!lock->isEnabled());
    bar.setLocked(true);
    QVERIFY(lock->isChecked());
    bar.setLocked(false);
    QVERIFY(!lock->isChecked());
    QLabel* net = bar.findChild<QLabel*>("lable_netState");
    // The network label stays hidden until the first icon is set.
    QVERIFY(net->isHidden());
    // A missing image still shows the label, without a picture.
    bar.setNetStateIcon(app_dir_path() + "custom/images/network/none.png");
    QVERIFY(!net->isHidden());
    QVERIFY(net->pixmap(Qt::ReturnByValue).isNull());
    bar.setNetStateIcon(app_dir_path() + "custom/images/network/n02.png");
    // Compared as images because QImage has an equality that looks at the pixels.
    QCOMPARE(net->pixmap(Qt::ReturnByValue).toImage(),
             QPixmap(app_dir_path() + "custom/images/network/n02.png").toImage());
}

void TestToolbars::screenBarWidgets()
{
    ScreenToolbar bar(nullptr);
    QVERIFY(bar.windowFlags() & Qt::FramelessWindowHint);
    QVERIFY(bar.windowFlags() & Qt::WindowStaysOnTopHint);
    QVERIFY(bar.testAttribute(Qt::WA_TranslucentBackground));
    QCOMPARE(bar.height(), ScreenToolbar::kHeight);
    QCOMPARE(bar.width(), 4 * ScreenToolbar::kButtonWidth);
    QVERIFY(bar.isShown());
    QCOMPARE(bar.upperStrip()->objectName(), QString("upWininScreenTool"));
    QCOMPARE(bar.lowerStrip()->objectName(), QString("downScreenTool"));
    // These compare pointers, not times: each strip restarts a clock that the bar owns and reads
    // at its polls. Movement on the upper strip renews the active clock, on the lower strip the
    // hover clock.
    QCOMPARE(bar.upperStrip()->clock(), bar.activeClock());
    QCOMPARE(bar.lowerStrip()->clock(), bar.hoverClock());

    const struct {
        QToolButton* button;
        const char* name;
        const char* key;
        bool checkable;
    } buttons[] = {{bar.microphoneButton(), "sc_microphone", "orv3.meeting.mic", true},
                   {bar.cameraButton(), "sc_locacamera", "orv3.meeting.video", true},
                   {bar.usersButton(), "sc_userslist", "orv3.meeting.user_list", false},
                   {bar.annotationButton(), "sc_annotation", "orv3.meeting.annotation", true},
                   {bar.othersButton(), "sc_allothers", "orv3.more", false},
                   {bar.stopShareButton(), "sharestop", "orv3.meeting.stop_share_screen", false}};
    for (const auto& b : buttons) {
        QCOMPARE(b.button->objectName(), QString(b.name));
        // Checked before the comparison with the lookup, which would also pass if both were empty.
        // The key is printed so that a missing string can be found.
        QVERIFY2(!b.button->text().isEmpty(), b.key);
        QCOMPARE(b.button->text(), get_string_var(b.key));
        QCOMPARE(b.button->toolTip(), b.button->text());
        QCOMPARE(b.button->isCheckable(), b.checkable);
        QVERIFY(b.button->hasMouseTracking());
    }
    QCOMPARE(bar.stopShareButton()->toolButtonStyle(), Qt::ToolButtonTextBesideIcon);
    QCOMPARE(bar.stopShareButton()->parentWidget(), bar.lowerStrip());

    QMenu* menu = bar.othersMenu();
    QCOMPARE(menu->objectName(), QString("allothersmenu"));
    const QList<QAction*> actions = menu->actions();
    // The separator counts as an action, so three entries make four, and leave sits at index 3.
    QCOMPARE(actions.size(), 4);
    QCOMPARE(actions.at(0), bar.chatsAction());
    QCOMPARE(actions.at(1), bar.inviteAction());
    QVERIFY(actions.at(2)->isSeparator());
    QCOMPARE(actions.at(3), bar.leaveAction());
    const struct {
        QAction* action;
        const char* name;
        const char* key;
    } entries[] = {{bar.chatsAction(), "chatslist", "orv3.meeting.chat"},
                   {bar.inviteAction(), "inviteing", "orv3.meeting.invite"},
                   {bar.leaveAction(), "room_exit", "orv3.meeting.leave"}};
    for (const auto& e : entries) {
        QCOMPARE(e.action->objectName(), QString(e.name));
        QCOMPARE(e.action->text(), get_string_var(e.key));
        QCOMPARE(e.action->toolTip(), e.action->text());
        QVERIFY(e.action->isCheckable());
    }

    QLabel* id = bar.findChild<QLabel*>("roomid");
    // The label holds this text until setRoomId replaces it.
    QCOMPARE(id->text(), QString("ID:r1000"));
    QCOMPARE(id->cursor().shape(), Qt::SizeAllCursor);
    bar.setRoomId("800001");
    QCOMPARE(bar.roomIdText(), QString("ID:800001"));
    QVERIFY(bar.recordingTip()->isHidden());
    QCOMPARE(bar.recordingTip()->objectName(), QString("sc_recordingTip"));
}

void TestToolbars::screenBarScreenIndex()
{
    ScreenToolbar bar(nullptr);
    const int screens = QGuiApplication::screens().size();
    // The number of screens is the first index out of range, as indexes start at 0. That value, a
    // larger one and a negative one must each fall back to screen 0.
    for (int index : {screens, screens + 3, -1}) {
        bar.setScreen(index);
        QCOMPARE(bar.screenIndex(), 0);
    }
    bar.setScreen(screens - 1);
    QCOMPARE(bar.screenIndex(), screens - 1);
    const QRect screen = QGuiApplication::screens().at(screens - 1)->geometry();
    // Centres the bar on its own screen. With a screen starting at 1920 and 1920 wide, a bar 400
    // wide would be at 1920 + 1520 / 2 = 2680. Without screen.left() it would land on the wrong
    // screen.
    const int x = screen.left() + (screen.width() - bar.width()) / 2;
    // The start value is the raised position: the bar lies above the screen's top edge except for
    // its lowest kVisibleWhenUp pixels, which remain as a target for the pointer.
    QCOMPARE(bar.animation()->startValue().toPoint(),
             QPoint(x, screen.top() + ScreenToolbar::kVisibleWhenUp - ScreenToolbar::kHeight));
    QCOMPARE(bar.animation()->endValue().toPoint(), QPoint(x, screen.top()));
    QCOMPARE(bar.animation()->duration(), ScreenToolbar::kAnimationMs);
}

// After 6 s without movement over the buttons the bar slides up; a movement over
// the lower strip brings it down at the next poll.
void TestToolbars::screenBarSlides()
{
    ScreenToolbar bar(nullptr);
    bar.setScreen(0);
    bar.show();
    // Showing the bar starts the poll timer; hiding it at the end of this test stops it.
    QVERIFY(bar.pollTimerId() != 0);
    QVERIFY(bar.isShown());
    // The animation is defined for the way down, so running it forward lowers the bar and backward
    // raises it.
    const QPoint down = bar.animation()->endValue().toPoint();
    const QPoint up = bar.animation()->startValue().toPoint();
    QCOMPARE(bar.pos(), down);

    // 5.9 s of rest: nothing yet.
    *bar.activeClock() = QTime::currentTime().addMSecs(-5900);
    // The test sets the clock back instead of waiting, then sends one poll by hand. The poll
    // compares elapsed time with the idle limit, and 5900 ms is still below it.
    tick(&bar, bar.pollTimerId());
    QVERIFY(bar.isShown());
    QCOMPARE(bar.animation()->state(), QAbstractAnimation::Stopped);

    // Movement over a button keeps it down: the buttons pass it to their strip.
    move_over(bar.usersButton());
    // The clock read about 5900 ms before the move, so a value under 1000 shows that it was
    // restarted.
    QVERIFY(bar.activeClock()->elapsed() < 1000);

    *bar.activeClock() = QTime::currentTime().addMSecs(-(ScreenToolbar::kIdleMs + 100));
    tick(&bar, bar.pollTimerId());
    // The flag changes as the slide begins, not when it ends; the animation is still running at
    // this point.
    QVERIFY(!bar.isShown());
    QCOMPARE(bar.animation()->state(), QAbstractAnimation::Running);
    QCOMPARE(bar.animation()->direction(), QAbstractAnimation::Backward);
    // Jumping to time 0 finishes a backward run at once, so the position can be checked without
    // waiting.
    bar.animation()->setCurrentTime(0);  // the backward run's end
    QCOMPARE(bar.animation()->state(), QAbstractAnimation::Stopped);
    QCOMPARE(bar.pos(), up);

    // Up and no movement: it stays up.
    tick(&bar, bar.pollTimerId(), 3);
    // The active clock is still past the limit, yet a raised bar must not start another slide at
    // each poll.
    QVERIFY(!bar.isShown());
    QCOMPARE(bar.animation()->state(), QAbstractAnimation::Stopped);

    // A movement over the lower strip: down again within one poll.
    move_over(bar.lowerStrip());
    // The move only restarts the hover clock; the bar reacts when the poll reads it.
    tick(&bar, bar.pollTimerId());
    QVERIFY(bar.isShown());
    QCOMPARE(bar.animation()->state(), QAbstractAnimation::Running);
    QCOMPARE(bar.animation()->direction(), QAbstractAnimation::Forward);
    // Coming down also renews the active clock. Left at its old value, it would send the bar up
    // again at the next poll after the slide.
    QVERIFY(bar.activeClock()->elapsed() < 1000);
    bar.animation()->setCurrentTime(ScreenToolbar::kAnimationMs);
    QCOMPARE(bar.pos(), down);

    bar.hide();
    // An id of 0 shows that a hidden bar no longer polls.
    QCOMPARE(bar.pollTimerId(), 0);
}

void TestToolbars::screenBarAnimationBusy()
{
    ScreenToolbar bar(nullptr);
    bar.show();
    bar.moveAnimation(false);
    QVERIFY(!bar.isShown());
    QCOMPARE(bar.animation()->state(), QAbstractAnimation::Running);
    // Has to be registered before the call that prints the message. QtTest also fails the test if
    // the message does not appear.
    QTest::ignoreMessage(QtDebugMsg, "moveAnimation, invalid animation. show: true");
    // A request made during a slide is dropped, not queued: the flag stays false and the upward
    // run keeps its direction.
    bar.moveAnimation(true);
    QVERIFY(!bar.isShown());
    QCOMPARE(bar.animation()->direction(), QAbstractAnimation::Backward);
}

void TestToolbars::screenBarHiddenIgnoresTicks()
{
    ScreenToolbar bar(nullptr);
    bar.setRecording(true);
    *bar.activeClock() = QTime::currentTime().addMSecs(-60000);
    // Remembered because the bar is not shown in this test, and neither tick may change the light.
    const bool lit = bar.recordingTip()->isChecked();
    tick(&bar, bar.blinkTimerId());
    tick(&bar, bar.blinkTimerId() + 1);
    // The active clock is a minute old, far past the idle limit, so a shown bar would have slid up
    // at its poll.
    QVERIFY(bar.isShown());
    QCOMPARE(bar.animation()->state(), QAbstractAnimation::Stopped);
    QCOMPARE(bar.recordingTip()->isChecked(), lit);
}

void TestToolbars::screenBarRecording()
{
    ScreenToolbar bar(nullptr);
    bar.show();
    bar.setRecording(true);
    QVERIFY(!bar.recordingTip()->isHidden());
    QVERIFY(bar.blinkTimerId() != 0);
    // The light's first state is not fixed here; the checks look only at whether each blink tick
    // reverses it.
    const bool lit = bar.recordingTip()->isChecked();
    tick(&bar, bar.blinkTimerId());
    QCOMPARE(bar.recordingTip()->isChecked(), !lit);
    tick(&bar, bar.blinkTimerId());
    QCOMPARE(bar.recordingTip()->isChecked(), lit);
    // A poll tick does not blink.
    tick(&bar, bar.pollTimerId());
    QCOMPARE(bar.recordingTip()->isChecked(), lit);
    // Started again, one timer runs.
    bar.setRecording(true);
    QVERIFY(bar.blinkTimerId() != 0);
    // Ending the recording hides the light and clears the timer id together.
    bar.setRecording(false);
    QVERIFY(bar.recordingTip()->isHidden());
    QCOMPARE(bar.blinkTimerId(), 0);
}

void TestToolbars::screenBarBadge_data()
{
    QTest::addColumn<QString>("badge");
    QTest::addColumn<QString>("text");
    // Without a badge the chat entry has its plain text, with no empty brackets.
    QTest::newRow("none") << QString() << get_string_var("orv3.meeting.chat");
    QTest::newRow("three") << "3" << get_string_var("orv3.meeting.chat") + " (3)";
}

void TestToolbars::screenBarBadge()
{
    QFETCH(QString, badge);
    QFETCH(QString, text);
    ScreenToolbar bar(nullptr);
    bar.show();
    // The empty row leaves the button untouched instead of setting an empty tip.
    if (!badge.isEmpty())
        bar.othersButton()->setTipText(badge);
    // Set up before the click, since the click opens the menu and something must be ready to close
    // it. answered() then confirms that a menu really came up.
    orvtest::ModalAnswerer closer([](QWidget* menu) { menu->close(); }, "QMenu");
    bar.othersButton()->click();
    QVERIFY(closer.answered());
    // The badge is set on the others button but has to turn up in the text of the chat entry.
    QCOMPARE(bar.chatsAction()->text(), text);
    QVERIFY(!bar.othersMenu()->isVisible());
}

void TestToolbars::trackingClock()
{
    TrackingWidget strip;
    QVERIFY(strip.hasMouseTracking());
    move_over(&strip);  // no clock yet: nothing to restart
    QTime clock = QTime::currentTime().addMSecs(-5000);
    // The strip gets the address and restarts this very object, so the clock must stay alive while
    // moves are delivered.
    strip.setClock(&clock);
    move_over(&strip);  // hidden: the clock stays
    QVERIFY(clock.elapsed() >= 5000);
    strip.show();
    move_over(&strip);
    // The same move that was ignored while hidden now restarts the clock, so visibility alone
    // makes the difference.
    QVERIFY(clock.elapsed() < 1000);
}

// The Q_OBJECT class lives in a .cpp file, so its moc output has to be included below; without it
// the class has no meta-object code to link.
ORV_TEST_MAIN(TestToolbars)
#include "tst_toolbars.moc"
