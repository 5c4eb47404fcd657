// The video page inside real room windows against the engine layer: tiles per
// participant, publishing, subscribing and unpublishing, the centre records and
// their priority, the default centre, the subscription sweep, stream levels, the
// capture format, refusals, layout switches, float mode and a remote screen.
#include "roomtestkit.h"

#include "orv/imscreen.h"
#include "orvsim/enginecontrol.h"
#include "orvsim/roomcontrol.h"
#include "room/cvideosetmenu.h"
#include "room/frametoolbar.h"
#include "shell/apputils.h"
#include "shell/cappsettings.h"
#include "shell/ctipsmsg.h"
#include "support/connectionguard.h"
#include "ui_videosetmenu.h"
#include "video/cfloatvideos.h"
#include "video/clayoutpage.h"
#include "video/cvideoonebyonelayout.h"
#include "video/cvideoonecenterlayout.h"
#include "video/cvideopage.h"
#include "video/cvideosbar.h"
#include "video/cvideoview.h"

#include <QFile>
#include <QScopeGuard>
#include <QLabel>
#include <QListWidget>
#include <QToolButton>
#include <QtTest>

using namespace kovi::orv;
using orvsim::RoomControl;
using roomtest::count_calls;
using roomtest::joined_frame;

namespace {

// Every test joins this one room, and the engine's recorded calls, users and stream levels are
// looked up under the same id.
const char* const kRoom = "8030012345";

// Covers the common case of a participant with or without a camera. Tests that need further flags
// call roomtest::remote_user directly, or set a field on the result as refusals does with host.
orvsim::RemoteUser remote(const std::string& id, const std::string& name, bool camera)
{
    return roomtest::remote_user(id, name, camera);
}

// Turns the page's tiles into something QCOMPARE can check at once: user ids in tile order, with a
// star for a tile in use. {"me", "a*", "b"} means a has video and the other two show names only.
// Position counts as much as membership, and tiles without a user are left out.
QStringList tileUsers(CVideoPage* page)
{
    QStringList out;
    for (CVideoView* v : page->videos())
        if (!v->userId().isEmpty())
            out << v->userId() + (v->isInUse() ? "*" : "");
    return out;
}

// Device args of the calls of one operation by one participant.
QStringList callArgs(const std::string& name, const std::string& userId)
{
    // Keeps call order and repeats, so a list equal to {"r1/camera"} proves exactly one such call.
    // Only the first argument is read.
    QStringList out;
    for (const orvsim::Call& c : RoomControl::instance().calls(kRoom))
        if (c.name == name && c.userId == userId && !c.args.empty())
            out << QString::fromStdString(c.args.front());
    return out;
}

}  // namespace

// The room's three stream levels distinct (high, mid, low) while the guard lives.
auto roomLevels()
{
    // The three values must differ, otherwise a check against centerLevel() would also pass for a
    // stream left at the thumbnail level.
    ParamInfo params;
    params.videoquality_center = "high";
    params.videoquality_gallery = "mid";
    params.videoquality_thumbnail = "low";
    CAppSettings::instance()->updateParams(params);
    // The guard puts back a default ParamInfo, not whatever was set before. Callers must hold it
    // in a local variable, since a discarded guard would reset the levels at once.
    return qScopeGuard([] { CAppSettings::instance()->updateParams(ParamInfo()); });
}

// A typical slot puts participants into the simulated engine through RoomControl, opens a room
// window with joined_frame, and then compares tiles, centre and recorded calls. Engine events
// reach the page later, so the first check after a change in the room usually has to be a QTRY
// one; plain checks suit what the page does within a direct call.
class TestVideoPage : public QObject {
    Q_OBJECT
public:
    // No minimum or maximum video bit rate is set here, which is why ownCameraNeverSubscribes
    // expects the default range.
    TestVideoPage() : m_fixture("[setting]\nuserid=cfg-user\nloglevel=info\nvideoWidth=1280\nvideoHeight=720\nvideoFrameRate=15\n") {}

private slots:
    // Qt Test runs init and cleanup around each data row as well as each plain test, so every row
    // gets its own fixture cycle.
    void init() { m_fixture.beforeTest(); }
    void cleanup() { m_fixture.afterTest(); }

    void tilesFollowJoinsPublishesAndUnpublishes()
    {
        auto& control = RoomControl::instance();
        control.addRemoteUser(kRoom, remote("r1", "Rita", true));
        control.addRemoteUser(kRoom, remote("r2", "Rolf", false));
        CWndManger* frame = m_fixture.keep(joined_frame(kRoom, "me", true, false, QString::fromUtf8("老师")));
        // QVERIFY returns from the slot on failure, so the lines after it may use frame without a
        // further check.
        QVERIFY(frame);
        CVideoPage* page = frame->roomWindow()->getVideoPage();
        // The expected order is the own tile, then tiles with video, then name tiles.
        QTRY_COMPARE(tileUsers(page), QStringList({"me", "r1*", "r2"}));
        QVERIFY(page->findVideoByUserId("me")->isSelf());
        QVERIFY(page->findVideoByUserId("r1")->userName().contains("Rita"));
        // An exact list: r2 has no camera and the own tile needs no stream, so r1's camera is the
        // one subscription allowed.
        QCOMPARE(callArgs("IMVideo::subscribe", "me"), QStringList({"r1/camera"}));

        // A camera published later: the same tile shows it, ahead of the name tiles.
        control.addRemoteUser(kRoom, remote("r3", "Rosa", false));
        QTRY_COMPARE(tileUsers(page).size(), 4);
        // The pointer is taken before the camera is published, so that the later comparison can
        // tell a reused tile from a replacement with the same user id.
        CVideoView* r3 = page->findVideoByUserId("r3");
        control.publishCamera(kRoom, "r3", true);
        QTRY_VERIFY(r3->isInUse());
        QCOMPARE(page->findVideoByUserId("r3"), r3);
        // Although r3 joined last, its video moves it ahead of r2, which has none.
        QCOMPARE(tileUsers(page), QStringList({"me", "r1*", "r3*", "r2"}));

        // Unpublished: back to a name tile that keeps its name.
        control.publishCamera(kRoom, "r1", false);
        CVideoView* r1 = page->findVideoByUserId("r1");
        QTRY_VERIFY(!r1->isInUse());
        QVERIFY(r1->userName().contains("Rita"));
        QVERIFY(r1->deviceId().isEmpty());
        // It is not enough that the tile goes blank: the page must also have given the stream back
        // to the engine.
        QVERIFY(callArgs("IMVideo::unsubscribe", "me").contains("r1/camera"));

        // A leave deletes the tile.
        control.removeRemoteUser(kRoom, "r2");
        // The tile is looked up afresh on each poll, because a pointer kept from before the leave
        // would dangle once the tile is deleted.
        QTRY_VERIFY(!page->findVideoByUserId("r2"));
    }

    void ownCameraNeverSubscribes()
    {
        CWndManger* frame = m_fixture.keep(joined_frame(kRoom, "me", true, false));
        QVERIFY(frame);
        CVideoPage* page = frame->roomWindow()->getVideoPage();
        QTRY_COMPARE(tileUsers(page), QStringList({"me"}));
        // The false result does not mean that the camera failed: the tile comes into use right
        // after, and refusals gets false as well. Tell the two apart by the tile or by the
        // recorded calls.
        QVERIFY(!page->openLocaCamera(true));
        QTRY_VERIFY(page->findVideoByUserId("me")->isInUse());
        // QTRY cannot wait for something that must not happen. Pending engine work is settled
        // first, so that the empty list below is not just a check made too early.
        RoomControl::instance().settle();
        QCOMPARE(callArgs("IMVideo::subscribe", "me"), QStringList());
        // The recorded arguments are the device id, the minimum and the maximum, so the id is
        // needed to compare the whole call.
        const std::string own = page->findVideoByUserId("me")->deviceId().toStdString();
        // Once running, the camera gets the default bit rate range (none is configured).
        QTRY_COMPARE(roomtest::call_args(kRoom, "IMVideo::setVideoBitrate"),
                     std::vector<std::string>({own, "500000", "800000"}));
        // Even a direct request for the own device must be dropped inside the page, not just
        // avoided by its callers, so both counts stay at zero.
        page->subscribeVideo(own);
        page->unsubscribeVideo(own);
        QCOMPARE(count_calls(kRoom, "IMVideo::subscribe", "me"), 0);
        QCOMPARE(count_calls(kRoom, "IMVideo::unsubscribe", "me"), 0);
    }

    void runningCameraBitrate_data()
    {
        QTest::addColumn<int>("min");
        QTest::addColumn<int>("max");
        QTest::addColumn<QString>("range");
        // The settings are scaled by 1000 on their way to the engine: 300 becomes 300000 and 1000
        // becomes 1000000.
        QTest::newRow("configured") << 300 << 1000 << "300000..1000000";
        // The minimum has to be strictly below the maximum. 500 and 500 fail that, so the default
        // range applies and not 500000 twice.
        QTest::newRow("equal") << 500 << 500 << "500000..800000";
        // One unusable end discards the pair: the maximum of 1000 is not kept, and 800000 is
        // expected in its place.
        QTest::newRow("no minimum") << 0 << 1000 << "500000..800000";
        QTest::newRow("upside down") << 1000 << 300 << "500000..800000";
    }
    // Writes the row's two limits into the settings file, reloads, and then opens the camera in a
    // new window, since the range is sent to the engine once the camera runs.
    void runningCameraBitrate()
    {
        QFETCH(int, min);
        QFETCH(int, max);
        QFETCH(QString, range);
        QFile ini(app_dir_path() + "custom/setting.ini");
        QVERIFY(ini.open(QIODevice::ReadOnly));
        // Read before anything truncates the file, so that the guard can write the same bytes back
        // even when a QVERIFY returns early.
        const QByteArray original = ini.readAll();
        ini.close();
        // The suite's own settings come back after the row.
        auto restore = qScopeGuard([&] {
            QFile back(app_dir_path() + "custom/setting.ini");
            if (back.open(QIODevice::WriteOnly | QIODevice::Truncate))
                back.write(original);
            // Closing flushes the buffered bytes before load() reads the file. The test body needs
            // the same order for its own settings.
            back.close();
            CAppSettings::instance()->load();
        });
        QVERIFY(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ini.write(QStringLiteral("[setting]\nuserid=cfg-user\nloglevel=info\nminVideoBitrate=%1\nmaxVideoBitrate=%2\n")
                      .arg(min)
                      .arg(max)
                      .toUtf8());
        ini.close();
        QVERIFY(CAppSettings::instance()->load());
        CWndManger* frame = m_fixture.keep(joined_frame(kRoom, "me", true, false));
        QVERIFY(frame);
        frame->roomWindow()->getVideoPage()->openLocaCamera(true);
        // The call arrives some time after openLocaCamera, so its arguments may be read only once
        // the list is no longer empty.
        QTRY_VERIFY(!roomtest::call_args(kRoom, "IMVideo::setVideoBitrate").empty());
        const std::vector<std::string> args = roomtest::call_args(kRoom, "IMVideo::setVideoBitrate");
        QCOMPARE(QString::fromStdString(args.at(1) + ".." + args.at(2)), range);
    }

    // Both windows live in this process and meet in the same simulated room, so an action in one
    // has to travel through the engine before the other shows it.
    void twoWindowsSeeEachOther()
    {
        CWndManger* host = m_fixture.keep(joined_frame(kRoom, "h", true, false, QString::fromUtf8("老师")));
        CWndManger* guest = m_fixture.keep(joined_frame(kRoom, "g", false, false, QString::fromUtf8("学生")));
        QVERIFY(host && guest);
        CVideoPage* hp = host->roomWindow()->getVideoPage();
        CVideoPage* gp = guest->roomWindow()->getVideoPage();
        // Each window puts its own user first, so the same two people appear in opposite orders.
        QTRY_COMPARE(tileUsers(hp), QStringList({"h", "g"}));
        QTRY_COMPARE(tileUsers(gp), QStringList({"g", "h"}));
        gp->openLocaCamera(true);
        QTRY_COMPARE(tileUsers(hp), QStringList({"h", "g*"}));
        QTRY_COMPARE(tileUsers(gp), QStringList({"g*", "h"}));
        // The host's centre shows the guest.
        QTRY_COMPARE(hp->centerArea()->centerView()->userId(), QString("g"));
        QTRY_VERIFY(hp->centerArea()->centerView()->isInUse());
        // The host closes and opens the guest's camera; the guest may not touch the host's.
        QCOMPARE(hp->openUserVideo("g", false), 1004);
        // Closing and opening another user's camera both return 1004, while the call for the own
        // camera returns 0. The effect comes later by way of the guest's window, so it is awaited
        // on both sides.
        QTRY_COMPARE(tileUsers(gp), QStringList({"g", "h"}));
        QTRY_COMPARE(tileUsers(hp), QStringList({"h", "g"}));
        QCOMPARE(hp->openUserVideo("g", true), 1004);
        QTRY_COMPARE(tileUsers(hp), QStringList({"h", "g*"}));
        QCOMPARE(hp->openUserVideo("h", true), 0);  // the own camera
        QTRY_COMPARE(tileUsers(gp), QStringList({"g*", "h*"}));
    }

    void refusals_data()
    {
        QTest::addColumn<QString>("rule");
        QTest::addColumn<bool>("on");
        QTest::addColumn<QString>("tip");
        QTest::addColumn<int>("unpublishes");
        // In control mode the request ends before the device is touched, so no unpublish call is
        // expected.
        QTest::newRow("control mode, on") << "control" << true << get_string_var("orv3.meeting.tip.control_mode_lack_right") << 0;
        // When cameras are forbidden, the refusal also unpublishes the local camera once, whether
        // the request was to open or to close it. The message appears for opening alone.
        QTest::newRow("forbidden, on") << "forbidden" << true << QString::fromUtf8("主持人开启了禁用视频") << 1;
        QTest::newRow("forbidden, off") << "forbidden" << false << QString() << 1;
    }
    // Each row opens or closes the camera under one rule and checks three traces: no publish call,
    // the expected number of unpublish calls, and the tip on show.
    void refusals()
    {
        QFETCH(QString, rule);
        QFETCH(bool, on);
        QFETCH(QString, tip);
        QFETCH(int, unpublishes);
        // The control rule is a room parameter and is set before the window exists. The forbidden
        // rule is room data and is sent by the host after the join.
        if (rule == "control")
            CAppSettings::instance()->getRoomParams().room_type = 8;
        auto& control = RoomControl::instance();
        orvsim::RemoteUser boss = remote("boss", "Boss", false);
        // Somebody else has to be host, because the refusals are tested for an ordinary
        // participant; the wait for !isHost() further down makes sure of that.
        boss.host = true;
        control.addRemoteUser(kRoom, boss);
        CWndManger* frame = m_fixture.keep(joined_frame(kRoom, "me", false, false));
        QVERIFY(frame);
        RoomWindow* room = frame->roomWindow();
        if (rule == "forbidden") {
            control.updateAppData(kRoom, "boss", "meeting_forbiddenCameraAll", "true");
            QTRY_VERIFY(room->isCamerasForbidden());
        }
        QTRY_VERIFY(!room->isHost());
        // Drops what the join and the arrival of the rule have recorded, so that the counts below
        // belong to openLocaCamera alone.
        control.clearCalls(kRoom);
        // Clears a tip left over from the join or from the rule. Otherwise the row that expects no
        // tip could read an older one.
        room->getTipsMsg()->showTip(QString(), 1);
        QVERIFY(!room->getVideoPage()->openLocaCamera(on));
        QCOMPARE(count_calls(kRoom, "IMVideo::publishLocalCamera", "me"), 0);
        QCOMPARE(count_calls(kRoom, "IMVideo::unpublishLocalCamera", "me"), unpublishes);
        if (!tip.isEmpty())
            QCOMPARE(room->getTipsMsg()->text(), tip);
        else
            QVERIFY(room->getTipsMsg()->text().isEmpty());
    }

    // Walks one centre through the ranking: a screen record outranks a focus, a focus outranks a
    // lecturer, and a plain selection replaces whatever is shown.
    void centrePriority()
    {
        auto& control = RoomControl::instance();
        control.addRemoteUser(kRoom, remote("a", "Anna", true));
        control.addRemoteUser(kRoom, remote("b", "Bert", true));
        control.addRemoteUser(kRoom, remote("c", "Cleo", true));
        CWndManger* frame = m_fixture.keep(joined_frame(kRoom, "me", true, false));
        QVERIFY(frame);
        CVideoPage* page = frame->roomWindow()->getVideoPage();
        CVideoView* center = page->centerArea()->centerView();
        // All three cameras must be on their tiles before a record is set, so that later centre
        // changes come from the records and not from videos still arriving.
        QTRY_COMPARE(tileUsers(page), QStringList({"me", "a*", "b*", "c*"}));

        // A shared screen beats a focus: the focus is kept but selects nothing.
        page->setScreenRecord("b/screen", "b", "");
        QVERIFY(!page->setFocusVideo("", "c", ""));
        QCOMPARE(page->focusRecord().userId, std::string("c"));
        // Once the screen goes, the focus is applied again by its user.
        page->clearScreenRecord();
        // Checked without waiting: clearScreenRecord() has to apply the stored focus before it
        // returns.
        QCOMPARE(center->userId(), QString("c"));
        // The centre reports 3 while it shows the focused user, as it does in
        // focusAnnouncedBeforeItsTileIsApplied. A lecturer's tile reports 1 in the gallery round
        // trip.
        QCOMPARE(center->getSelectState(), 3);

        // A lecturer does not replace a focused centre; a plain selection always wins.
        page->setLecturerVideo("", "a", "");
        QCOMPARE(center->userId(), QString("c"));
        page->videoShowinCenter(nullptr, page->findVideoByUserId("b"), 0);
        QCOMPARE(center->userId(), QString("b"));
        QVERIFY(center->isInUse());

        // The focused user leaves: the record goes and a default centre is chosen.
        page->clearFocusVideo();
        // The plain selection has moved the centre to b, so the focus is set anew. c has to be on
        // show for its leave to force another choice.
        page->setFocusVideo("", "c", "");
        control.removeRemoteUser(kRoom, "c");
        QTRY_VERIFY(page->focusRecord().isEmpty());
        // By the time the record is empty the new centre must already be in place, hence no wait.
        // Which user that is belongs to defaultCentre.
        QVERIFY(center->userId() != QString("c"));
    }

    void defaultCentre_data()
    {
        QTest::addColumn<int>("others");
        QTest::addColumn<bool>("lecturer");
        QTest::addColumn<QString>("centre");
        // The own tile is the choice only when there is nobody else.
        QTest::newRow("alone") << 0 << false << "me";
        QTest::newRow("one other") << 1 << false << "o1";
        QTest::newRow("two others") << 2 << false << "o1";
        QTest::newRow("one other, lecturer") << 1 << true << "o1";
        // This row separates the two rules. The lecturer is the last other, o2, while plain order
        // would give o1; with a single other, both rules lead to o1.
        QTest::newRow("two others, lecturer") << 2 << true << "o2";
    }
    void defaultCentre()
    {
        QFETCH(int, others);
        QFETCH(bool, lecturer);
        QFETCH(QString, centre);
        auto& control = RoomControl::instance();
        for (int i = 1; i <= others; ++i)
            control.addRemoteUser(kRoom, remote("o" + std::to_string(i), "Other", true));
        CWndManger* frame = m_fixture.keep(joined_frame(kRoom, "me", true, false));
        QVERIFY(frame);
        CVideoPage* page = frame->roomWindow()->getVideoPage();
        QTRY_COMPARE(tileUsers(page).size(), others + 1);
        // Waits for the last other's video. With no others the lookup is for "o0", which finds no
        // tile, and the expression counts as true, so the "alone" row passes straight through.
        QTRY_COMPARE(page->findVideoByUserId(QStringLiteral("o%1").arg(others))
                         ? page->findVideoByUserId(QStringLiteral("o%1").arg(others))->isInUse()
                         : true,
                     true);
        if (lecturer)
            page->setLecturerVideo("", "o" + std::to_string(others), "");
        // Called directly, so that the result comes from the default rule and not from whatever
        // centre the join or the lecturer record left behind.
        page->chooseDefaultCenter();
        QCOMPARE(page->centerArea()->centerView()->userId(), centre);
    }

    // Compares the engine calls of one sweep, handleTimeout(), with a list worked out from the
    // tiles: first with a strip too short for everybody, then with one that holds all six tiles.
    void sweepCalls()
    {
        auto& control = RoomControl::instance();
        for (int i = 1; i <= 5; ++i)
            control.addRemoteUser(kRoom, remote("s" + std::to_string(i), "S", true));
        CWndManger* frame = m_fixture.keep(joined_frame(kRoom, "me", true, false));
        QVERIFY(frame);
        CVideoPage* page = frame->roomWindow()->getVideoPage();
        QTRY_COMPARE(tileUsers(page).size(), 6);
        QTRY_COMPARE(tileUsers(page).filter("*").size(), 5);
        CVideosBar* strip = page->centerArea()->strip();
        // Two tiles to a page leave the rest of the six hidden, which gives the sweep streams to
        // drop.
        strip->setPerPage(2);
        strip->relayout();
        // Paging may itself cause calls. They have to be finished before the log is cleared, or
        // they would be counted as the sweep's.
        control.settle();
        control.clearCalls(kRoom);
        // The sweep is called by hand instead of waiting for a timer, and its calls are compared
        // without running the event loop in between.
        page->handleTimeout();
        // Hidden tiles with video that are neither the centre's nor selected lose
        // their streams.
        // The centre user's tile keeps (asks again for) its stream while hidden.
        QStringList expected, kept;
        // The lists are built after the sweep and rely on isInUse() still being true for the tiles
        // just given up, since that flag changes only when the engine's events are processed. Do
        // not add a wait between the sweep and this loop.
        const QString centreUser = page->centerArea()->centerView()->userId();
        for (CVideoView* v : page->videos()) {
            // Visible tiles keep their streams, and the own tile has no subscription to lose.
            if (v->isVisible() || v->isSelf())
                continue;
            // Reached only when the centre user's tile is hidden. If it is on the page, kept stays
            // empty and the sweep must not subscribe to anything.
            if (v->userId() == centreUser)
                kept << QString::fromStdString(v->getDeviceId());
            else if (v->isInUse() && !v->isSelected())
                expected << v->deviceId();
        }
        // Without this check the comparison would pass with nothing dropped if paging failed to
        // hide a tile with video.
        QVERIFY(!expected.isEmpty());
        // Both lists are in tile order, so this also fixes the order in which the sweep works
        // through the tiles.
        QCOMPARE(callArgs("IMVideo::unsubscribe", "me"), expected);
        QCOMPARE(callArgs("IMVideo::subscribe", "me"), kept);
        // Visible tiles with a camera and no video get their stream back.
        QTRY_COMPARE(tileUsers(page).filter("*").size(), 5 - expected.size());
        control.clearCalls(kRoom);
        // Six to a page fits the own tile and all five remote ones, so none stays hidden.
        strip->setPerPage(6);
        strip->relayout();  // shown tiles ask for their streams
        page->handleTimeout();
        // Checks for presence and not for an equal list, because relayout() and the sweep may both
        // ask for the same stream.
        for (const QString& id : expected)
            QVERIFY2(callArgs("IMVideo::subscribe", "me").contains(id), qPrintable(id));
        QTRY_COMPARE(tileUsers(page).filter("*").size(), 5);
        // Remote videos off: every remote stream goes at once; the own camera stays.
        control.clearCalls(kRoom);
        page->SubAllRemoteVideos(false);
        // Five calls for s1 to s5, made before SubAllRemoteVideos returns. A sixth would mean that
        // the own camera was included.
        QCOMPARE(callArgs("IMVideo::unsubscribe", "me").size(), 5);
    }

    // The centre's stream keeps the high level whatever the strip does: paging its
    // tile away and back, a sweep while it is off the page, the other tiles coming
    // and going and its user's microphone closed.
    void centreKeepsTheHighLevel()
    {
        const auto levels = roomLevels();
        auto& control = RoomControl::instance();
        for (int i = 1; i <= 5; ++i)
            control.addRemoteUser(kRoom, roomtest::remote_user("s" + std::to_string(i), "S", true, false, true));
        CWndManger* frame = m_fixture.keep(joined_frame(kRoom, "me", true, false));
        QVERIFY(frame);
        CVideoPage* page = frame->roomWindow()->getVideoPage();
        QTRY_COMPARE(tileUsers(page).filter("*").size(), 5);
        // The centre is picked by hand, so the test does not hang on the default choice.
        page->videoShowinCenter(nullptr, page->findVideoByUserId("s1"), 0);
        CVideoView* center = page->centerArea()->centerView();
        QCOMPARE(center->userId(), QString("s1"));
        control.settle();
        // The centre and s1's strip tile show the same device, and the engine is asked for one
        // level per user and device. A thumbnail request from the small tile would therefore lower
        // the large picture too.
        QCOMPARE(control.streamLevel(kRoom, "me", "s1/camera"), page->centerLevel());
        QCOMPARE(control.streamLevel(kRoom, "me", "s2/camera"), page->thumbnailLevel());

        CVideosBar* strip = page->centerArea()->strip();
        strip->setPerPage(2);
        strip->relayout();
        // Six tiles at two a page make three pages, so the third turn goes past the last one. s1
        // must be off the page afterwards.
        for (int turn = 0; turn < 3; ++turn)
            strip->RightPage();
        QVERIFY(!page->findVideoByUserId("s1")->isVisible());
        // The sweep asks again for the centre user's stream while its tile is hidden, and that
        // request has to carry the centre level.
        page->handleTimeout();
        control.settle();
        QCOMPARE(center->userId(), QString("s1"));
        QCOMPARE(control.streamLevel(kRoom, "me", "s1/camera"), page->centerLevel());
        // Coming back shows s1's tile again, a second moment at which the thumbnail level could
        // slip in.
        for (int turn = 0; turn < 3; ++turn)
            strip->LeftPage();
        page->handleTimeout();
        control.settle();
        QCOMPARE(control.streamLevel(kRoom, "me", "s1/camera"), page->centerLevel());

        // A closed microphone must neither move the centre away from s1 nor change its level.
        control.setMicrophone(kRoom, "s1", false);
        // Stopping and restarting s2 gives it a new subscription, which has to come back at the
        // thumbnail level and leave s1 alone.
        control.publishCamera(kRoom, "s2", false);
        control.publishCamera(kRoom, "s2", true);
        QTRY_VERIFY(page->findVideoByUserId("s2")->isInUse());
        page->handleTimeout();
        control.settle();
        QCOMPARE(center->userId(), QString("s1"));
        QCOMPARE(control.streamLevel(kRoom, "me", "s1/camera"), page->centerLevel());
        QCOMPARE(control.streamLevel(kRoom, "me", "s2/camera"), page->thumbnailLevel());

        // In the gallery every tile has the gallery level, paged or not.
        page->switchVideoLayout(false, true);
        page->handleTimeout();
        control.settle();
        for (int i = 1; i <= 5; ++i) {
            const std::string id = "s" + std::to_string(i) + "/camera";
            // A tile off the gallery page may have lost its stream, and only a subscribed stream
            // has a level to compare.
            if (control.isSubscribed(kRoom, "me", id))
                QCOMPARE(control.streamLevel(kRoom, "me", id), page->galleryLevel());
        }
    }

    // Entering a room whose host has focused a video of somebody who is not (yet, or
    // not again) in: the room's data announce the focus before the focused user's tile
    // exists; the centre shows that user once the tile comes, not the own tile.
    void focusAnnouncedBeforeItsTileIsApplied()
    {
        const auto levels = roomLevels();
        auto& control = RoomControl::instance();
        control.addRemoteUser(kRoom, roomtest::remote_user("h", "Host", false, true));
        control.addRemoteUser(kRoom, remote("a", "Anna", true));
        control.addRemoteUser(kRoom, remote("b", "Bert", true));
        // The focus is written by the host while b is still in the room, so the room's data
        // already hold it when the window joins.
        QCOMPARE(control.updateAppData(kRoom, "h", "meeting_focusVideo", "b"), 0);
        control.removeRemoteUser(kRoom, "b");  // gone for a moment; the focus stays the room's

        CWndManger* frame = m_fixture.keep(joined_frame(kRoom, "g", false, false, QString::fromUtf8("学生")));
        QVERIFY(frame);
        CVideoPage* page = frame->roomWindow()->getVideoPage();
        // The record must be kept although no tile for b exists; it is what the centre falls back
        // on when the tile arrives.
        QTRY_COMPARE(page->focusRecord().userId, std::string("b"));
        QTRY_COMPARE(tileUsers(page), QStringList({"g", "a*", "h"}));
        CVideoView* center = page->centerArea()->centerView();
        QVERIFY(center->userId() != QString("b"));

        control.addRemoteUser(kRoom, remote("b", "Bert", true));
        // The first half keeps the second from using a null tile while b is still on the way.
        QTRY_VERIFY(page->findVideoByUserId("b") && page->findVideoByUserId("b")->isInUse());
        QTRY_COMPARE(center->userId(), QString("b"));
        QTRY_VERIFY(center->isInUse());
        QCOMPARE(center->getSelectState(), 3);
        // The focus names just the user b, so the device id has to come from the tile's stream.
        QCOMPARE(center->deviceId(), QString("b/camera"));
        control.settle();
        QCOMPARE(control.streamLevel(kRoom, "g", "b/camera"), page->centerLevel());
    }

    void captureFormat_data()
    {
        QTest::addColumn<QList<QSize>>("modes");
        QTest::addColumn<QSize>("wanted");
        QTest::addColumn<QSize>("applied");
        // The camera's widest mode is exactly as wide as the wish, so the wanted 1280x720 goes
        // through unchanged.
        QTest::newRow("the widest has the width")
            << QList<QSize>{{1280, 720}, {1280, 960}, {640, 480}} << QSize(1280, 720) << QSize(1280, 720);
        // Every mode is wider than the wish and none is lower than 720 lines. There is no shorter
        // mode to fall back on, so the wanted size itself is applied although the camera does not
        // list it.
        QTest::newRow("all tall enough") << QList<QSize>{{1920, 1080}, {1920, 1440}} << QSize(1280, 720)
                                         << QSize(1280, 720);
        // Width over height is 5.33 for the first mode and 4.0 for the second, against 1.78 for
        // the wish, so 1920x480 is the nearer. 1920x1080 has the exact shape, but the search stops
        // at the first mode that is tall enough and does not consider it.
        QTest::newRow("nearest shape before the stop")
            << QList<QSize>{{1920, 360}, {1920, 480}, {1920, 1080}} << QSize(1280, 720) << QSize(1920, 480);
        QTest::newRow("equal distance: the earlier")
            << QList<QSize>{{1920, 300}, {1920, 300}, {1920, 1080}} << QSize(1280, 720) << QSize(1920, 300);
    }
    // Plugs in a camera with the row's modes, asks for a format, and reads back what reached the
    // engine. It then unplugs the camera and asks for something else to show that the first choice
    // is remembered.
    void captureFormat()
    {
        QFETCH(QList<QSize>, modes);
        QFETCH(QSize, wanted);
        QFETCH(QSize, applied);
        std::vector<CameraCapability> caps;
        for (const QSize& s : modes)
            caps.push_back(CameraCapability{uint32(s.width()), uint32(s.height()), 30, 7});
        RoomControl::instance().plugCamera("test-cam", "Test camera", caps);
        CWndManger* frame = m_fixture.keep(joined_frame(kRoom, "me", true, false));
        QVERIFY(frame);
        CVideoPage* page = frame->roomWindow()->getVideoPage();
        std::vector<Camera> cameras;
        IMVideo::getVideo(frame->roomWindow()->getRoom())->getCameraDevice()->getCameras(cameras);
        std::string id;
        // The listed id is found by its prefix, and the full id is then used for every request,
        // since the remembered choice belongs to that id.
        for (const Camera& c : cameras)
            if (c.id.rfind("test-cam", 0) == 0)
                id = c.id;
        QVERIFY(!id.empty());
        auto& engine = orvsim::EngineControl::instance();
        page->SetCapOption(id, CameraCapability{uint32(wanted.width()), uint32(wanted.height()), 15, 0});
        // Reads back what SetCapOption stored in the engine: width, height and frame rate are the
        // first three numbers of format.
        orvsim::OptionValue v = engine.option(1);
        QCOMPARE(QSize(v.format[0], v.format[1]), applied);
        // The rate follows the wish and not the camera: its modes say 30, the request says 15, and
        // 15 is applied.
        QCOMPARE(v.format[2], 15);
        // The choice sticks for the camera: a different wish gets the cached format.
        RoomControl::instance().unplugCamera("test-cam");
        // Size and rate both differ from the first request and the camera is gone, so the old
        // format can only come from the stored choice.
        page->SetCapOption(id, CameraCapability{640, 360, 10, 0});
        v = engine.option(1);
        QCOMPARE(QSize(v.format[0], v.format[1]), applied);
        QCOMPARE(v.format[2], 15);
    }

    void galleryRoundTripKeepsOrderCentreAndLecturer()
    {
        auto& control = RoomControl::instance();
        control.addRemoteUser(kRoom, remote("a", "Anna", true));
        control.addRemoteUser(kRoom, remote("b", "Bert", false));
        control.addRemoteUser(kRoom, remote("c", "Cleo", true));
        CWndManger* frame = m_fixture.keep(joined_frame(kRoom, "me", true, false));
        QVERIFY(frame);
        CVideoPage* page = frame->roomWindow()->getVideoPage();
        QTRY_COMPARE(tileUsers(page), QStringList({"me", "a*", "c*", "b"}));
        // The lecturer and the selected user are different people on purpose, so that the centre
        // after the round trip shows which of the two the page went back to.
        page->setLecturerVideo("", "c", "");
        page->videoShowinCenter(nullptr, page->findVideoByUserId("a"), 0);
        // Taken after the selection, so this is the order both layouts must reproduce.
        const QStringList order = tileUsers(page);

        // The same call with the same arguments works both ways: here it leaves the centre layout,
        // and further down it returns to it.
        page->switchVideoLayout(false, true);
        QVERIFY(!page->isCenterLayout());
        Clayoutpage* gallery = page->galleryLayout()->currentPage();
        QVERIFY(gallery);
        QStringList shown;
        // The gallery page is read through its own list, not through videos(), to prove that the
        // tiles really moved there in the same order.
        for (CVideoView* v : gallery->videoList().toList())
            shown << v->userId() + (v->isInUse() ? "*" : "");
        QCOMPARE(shown, order);
        QVERIFY(page->findVideoByUserId("c")->isSelected());
        RoomControl::instance().settle();
        // a was the centre until now. In the gallery it is one tile among others, so its stream
        // has to change to the gallery level.
        QCOMPARE(control.streamLevel(kRoom, "me", "a/camera"), page->galleryLevel());

        page->switchVideoLayout(false, true);
        QVERIFY(page->isCenterLayout());
        QCOMPARE(tileUsers(page), order);
        QStringList strip;
        for (CVideoView* v : page->centerArea()->strip()->videoList().toList())
            strip << v->userId() + (v->isInUse() ? "*" : "");
        QCOMPARE(strip, order);
        QCOMPARE(page->centerArea()->centerView()->userId(), QString("c"));  // the lecturer's record leads now
        QCOMPARE(page->findVideoByUserId("c")->getSelectState(), 1);
        QVERIFY(page->findVideoByUserId("c")->isSelected());
    }

    void remoteScreenInTheGallerySwitchesLayout()
    {
        auto& control = RoomControl::instance();
        control.addRemoteUser(kRoom, remote("a", "Anna", true));
        CWndManger* frame = m_fixture.keep(joined_frame(kRoom, "me", true, false));
        QVERIFY(frame);
        RoomWindow* room = frame->roomWindow();
        CVideoPage* page = room->getVideoPage();
        QTRY_COMPARE(tileUsers(page), QStringList({"me", "a*"}));
        // The page has to be in the gallery first, since a switch of layout and the tip about it
        // are what is tested.
        page->switchVideoLayout(false, true);
        QVERIFY(!page->isCenterLayout());
        control.shareScreen(kRoom, "a", true);
        IMScreen* screen = IMScreen::getScreen(room->getRoom());
        // The page is told directly and no event loop runs before the checks, so switching the
        // layout, showing the tip and setting the record must all happen inside this call.
        page->addScreenVideo(screen, "a/screen");
        QVERIFY(page->isCenterLayout());
        const QString name = room->getDisplayName("a");
        // One tip carries both messages, the sharing notice with the user's name and the notice
        // about the switch. Two separate tips would leave only the later text to read.
        QCOMPARE(room->getTipsMsg()->text(), name + get_string_var("orv3.meeting.tip.is_sharing_screen") +
                                                 get_string_var("orv3.meeting.tip.auto_switch_mode"));
        // isHidden() looks at the widget's own state, whereas isVisible() would also depend on
        // every parent being shown.
        QVERIFY(!page->centerArea()->screenView()->isHidden());
        QCOMPARE(page->screenRecord().userId, std::string("a"));
        page->removeScreenVideo(screen, "a/screen");
        QVERIFY(page->screenRecord().isEmpty());
        QVERIFY(page->centerArea()->screenView()->isHidden());
    }

    void floatModeGivesTheGalleryLevel()
    {
        auto& control = RoomControl::instance();
        control.addRemoteUser(kRoom, remote("a", "Anna", true));
        control.addRemoteUser(kRoom, remote("b", "Bert", true));
        CWndManger* frame = m_fixture.keep(joined_frame(kRoom, "me", true, false));
        QVERIFY(frame);
        CVideoPage* page = frame->roomWindow()->getVideoPage();
        QTRY_COMPARE(tileUsers(page), QStringList({"me", "a*", "b*"}));
        page->setFloatMode(true, 0);
        QVERIFY(page->isFloatMode());
        // The own tile and the two remote ones are all in the floating strip. After the close the
        // same count is expected in the centre strip, so no tile may be lost either way.
        QCOMPARE(page->floatVideos()->strip()->count(), 3);
        QVERIFY(page->floatVideos()->isVisible());
        control.settle();
        QCOMPARE(control.streamLevel(kRoom, "me", "a/camera"), page->galleryLevel());
        QCOMPARE(control.streamLevel(kRoom, "me", "b/camera"), page->galleryLevel());
        // Closing the floating window leaves float mode; the meeting goes on.
        page->floatVideos()->close();
        // Float mode must end within close() itself, as nothing is awaited here.
        QVERIFY(!page->isFloatMode());
        QVERIFY(frame->roomWindow()->is_working());
        QCOMPARE(page->centerArea()->strip()->count(), 3);
    }

    void namesAudioIconsAndFigures()
    {
        auto& control = RoomControl::instance();
        control.addRemoteUser(kRoom, remote("a", "Anna", true));
        control.addRemoteUser(kRoom, remote("b", "Bert", true));
        CWndManger* frame = m_fixture.keep(joined_frame(kRoom, "me", true, false));
        QVERIFY(frame);
        CVideoPage* page = frame->roomWindow()->getVideoPage();
        QTRY_COMPARE(tileUsers(page), QStringList({"me", "a*", "b*"}));
        CVideoView* a = page->findVideoByUserId("a");
        CVideoView* b = page->findVideoByUserId("b");

        control.renameUser(kRoom, "a", "Annie");
        QTRY_VERIFY(a->userName().contains("Annie"));
        // The centre is a view of its own with its own name, so the rename has to reach it
        // separately. It is checked only if a happens to be shown there.
        if (page->centerArea()->centerView()->userId() == "a")
            QVERIFY(page->centerArea()->centerView()->userName().contains("Annie"));

        control.setMicrophone(kRoom, "a", true);
        // The icon marks a closed microphone: hidden while the microphone is open, shown once it
        // is closed.
        QTRY_VERIFY(a->audioTip()->isHidden());
        control.setMicrophone(kRoom, "a", false);
        QTRY_VERIFY(!a->audioTip()->isHidden());

        // Figures only for streams with traffic.
        MediaStats quiet;
        control.setMediaStats(kRoom, "b/camera", quiet);
        MediaStats busy;
        // 614400 divided by 1024 is 600, the "600kbps" expected below.
        busy.downloadRate = 614400;
        busy.fps = 15;
        busy.width = 320;
        busy.height = 180;
        control.setMediaStats(kRoom, "a/camera", busy);
        page->updateStreamStats();
        // The labels are found by object name, so renaming them in the tile makes these lookups
        // return null.
        QLabel* rate = a->findChild<QLabel*>("video_bitstream");
        QLabel* size = a->findChild<QLabel*>("video_size_lab");
        QCOMPARE(rate->text(), QString("600kbps 15fps"));
        QCOMPARE(size->text(), QString("320x180"));
        QVERIFY(!rate->isHidden());
        QVERIFY(b->findChild<QLabel*>("video_bitstream")->isHidden());
        page->hideStreamStats();
        QVERIFY(rate->isHidden() && size->isHidden());
    }

    // A user shown twice (a repeated join notice adds a blank tile beside the one with
    // the camera): a rename and the microphone reach both tiles.
    void everyTileOfAUserFollowsNameAndMicrophone()
    {
        auto& control = RoomControl::instance();
        control.addRemoteUser(kRoom, remote("a", "Anna", true));
        CWndManger* frame = m_fixture.keep(joined_frame(kRoom, "me", true, false));
        QVERIFY(frame);
        CVideoPage* page = frame->roomWindow()->getVideoPage();
        QTRY_COMPARE(tileUsers(page), QStringList({"me", "a*"}));
        // Repeats the join for a user who already has a tile. The new tile has no video and comes
        // after the one with the camera.
        page->addUserVideo("a");
        QCOMPARE(tileUsers(page), QStringList({"me", "a*", "a"}));
        // findVideoByUserId returns a single tile, so both are collected from the full list and
        // checked one by one.
        QList<CVideoView*> tiles;
        for (CVideoView* v : page->videos())
            if (v->userId() == "a")
                tiles << v;
        control.renameUser(kRoom, "a", "Annie");
        for (CVideoView* v : tiles)
            QTRY_VERIFY2(v->userName().contains("Annie"), qPrintable(v->userName()));
        control.setMicrophone(kRoom, "a", true);
        for (CVideoView* v : tiles)
            QTRY_VERIFY(v->audioTip()->isHidden());
        control.setMicrophone(kRoom, "a", false);
        for (CVideoView* v : tiles)
            QTRY_VERIFY(!v->audioTip()->isHidden());
    }

    // The own camera button follows the own cameras' status, never another device's.
    void cameraStatusOfAnotherDeviceLeavesTheButton()
    {
        RoomControl::instance().addRemoteUser(kRoom, remote("a", "Anna", true));
        CWndManger* frame = m_fixture.keep(joined_frame(kRoom, "me", true, false));
        QVERIFY(frame);
        CVideoPage* page = frame->roomWindow()->getVideoPage();
        QToolButton* button = frame->roomWindow()->getFrameToolbar()->cameraButton();
        QTRY_COMPARE(tileUsers(page), QStringList({"me", "a*"}));
        // The slot is called directly with a remote device id. The own camera is still off, so a
        // running status from a must not check the button.
        page->slot_onCameraStatusNotify(CameraStatusRunning, "a/camera");
        QVERIFY(!button->isChecked());
        page->openLocaCamera(true);
        QTRY_VERIFY(button->isChecked());
        // The opposite case: with the own camera on, a stop reported for a must not uncheck it.
        page->slot_onCameraStatusNotify(CameraStatusStopped, "a/camera");
        QVERIFY(button->isChecked());
        page->openLocaCamera(false);
        QTRY_VERIFY(!button->isChecked());
    }

    // Closing the float window says what happens: the program goes on.
    void closingTheFloatWindowQuitsNothing()
    {
        CWndManger* frame = m_fixture.keep(joined_frame(kRoom, "me", true, false));
        QVERIFY(frame);
        CVideoPage* page = frame->roomWindow()->getVideoPage();
        page->setFloatMode(true, 0);
        // Capturing starts after float mode is entered, so the log holds only what closing the
        // window writes.
        roomtest::LogCapture log;
        page->floatVideos()->close();
        QCOMPARE(log.matching("float videos closed").size(), 1);
        QVERIFY(log.matching("quit").isEmpty());
    }

    void lastButOneLeavingTheGalleryGoesBackToTheSpeaker()
    {
        auto& control = RoomControl::instance();
        control.addRemoteUser(kRoom, remote("a", "Anna", true));
        CWndManger* frame = m_fixture.keep(joined_frame(kRoom, "me", true, false));
        QVERIFY(frame);
        CVideoPage* page = frame->roomWindow()->getVideoPage();
        QTRY_COMPARE(tileUsers(page), QStringList({"me", "a*"}));
        // Enters the gallery through the room window and not through the page's own switch.
        frame->roomWindow()->showVideoLayout();
        QVERIFY(!page->isCenterLayout());
        control.removeRemoteUser(kRoom, "a");
        // With one participant left the page leaves the gallery by itself. The checks after this
        // do not wait, so tiles, centre and strip must be settled by then.
        QTRY_VERIFY(page->isCenterLayout());
        QCOMPARE(tileUsers(page), QStringList({"me"}));
        QCOMPARE(page->centerArea()->centerView()->userId(), QString("me"));
        // The only tile would repeat the user already in the centre, so the strip is hidden.
        QVERIFY(page->centerArea()->strip()->isHidden());
    }

    void camerasComingAndGoingReachTheButton()
    {
        auto& control = RoomControl::instance();
        CWndManger* frame = m_fixture.keep(joined_frame(kRoom, "me", true, false));
        QVERIFY(frame);
        QToolButton* button = frame->roomWindow()->getFrameToolbar()->cameraButton();
        // These are the simulated engine's two cameras. Both have to go before the button is
        // disabled, and one new camera is enough to enable it again.
        control.unplugCamera("camera-0");
        control.unplugCamera("camera-1");
        QTRY_VERIFY(!button->isEnabled());
        control.plugCamera("usb-9", "USB 9");
        QTRY_VERIFY(button->isEnabled());
    }

    void cameraMenuMarksAndSwitches()
    {
        CWndManger* frame = m_fixture.keep(joined_frame(kRoom, "me", true, false));
        QVERIFY(frame);
        CVideoPage* page = frame->roomWindow()->getVideoPage();
        CVideoSetMenu menu(nullptr);
        std::vector<Camera> cameras;
        ICameraDevice* device = IMVideo::getVideo(frame->roomWindow()->getRoom())->getCameraDevice();
        device->getCameras(cameras);
        QCOMPARE(cameras.size(), size_t(2));
        // The second argument is the current camera and the third the published one. They differ
        // here, so the marked row shows that the published one takes precedence.
        menu.setCameras(cameras, cameras[0].id, cameras[1].id);
        QListWidget* list = menu.form()->listWidget_video;
        QCOMPARE(list->count(), 2);
        QCOMPARE(list->currentRow(), 1);  // the published camera
        QCOMPARE(list->height(), 60);
        // With no published camera given, the mark falls back to the current one.
        menu.setCameras(cameras, cameras[0].id, "");
        QCOMPARE(list->currentRow(), 0);
        // Text-based connections are matched at run time, so both signatures must be spelled with
        // the full kovi::DeviceId&. A mismatch prints only a warning, and the last check of this
        // test would then fail.
        connect(&menu, SIGNAL(switchCamera(kovi::DeviceId&)), page, SLOT(switchCamera(kovi::DeviceId&)));
        menu.itemClicked(list->item(0));  // the current one: nothing
        QCOMPARE(device->getCurrentCamera().id, cameras[0].id);
        menu.itemClicked(list->item(1));
        // The click goes through the menu's signal to the page's slot directly, so the device has
        // changed when itemClicked returns.
        QCOMPARE(device->getCurrentCamera().id, cameras[1].id);
    }

    void demoRoomPlaysAMeeting()
    {
        auto& engine = orvsim::EngineControl::instance();
        QVERIFY(!engine.isDemoRoom());  // off in tests
        engine.setDemoRoom(true);
        CWndManger* frame = m_fixture.keep(joined_frame(kRoom, "me", true, false));
        // Switched off before the QVERIFY, whose early return would otherwise leave demo mode on
        // for the tests that follow.
        engine.setDemoRoom(false);
        QVERIFY(frame);
        CVideoPage* page = frame->roomWindow()->getVideoPage();
        // The own tile and five demo participants. The starred count below shows that each of the
        // five has a camera while the own one is off.
        QTRY_COMPARE(tileUsers(page).size(), 6);
        QTRY_COMPARE(tileUsers(page).filter("*").size(), 5);
        QStringList names;
        for (CVideoView* v : page->videos())
            if (!v->isSelf())
                names << v->userName();
        // Each name must match exactly one tile. Matching by part of the text allows for anything
        // else the tile adds to the name.
        for (const char* name : {"张伟", "李娜", "王芳", "刘洋", "陈静"})
            QVERIFY2(names.filter(QString::fromUtf8(name)).size() == 1, name);
        int speaking = 0;
        std::string speaker;
        for (const std::string& id : RoomControl::instance().userIds(kRoom))
            if (RoomControl::instance().isMicrophoneOpen(kRoom, id)) {
                ++speaking;
                speaker = id;
            }
        QCOMPARE(speaking, 1);
        // The speaker's level moves within the scale the level icons read (0..9).
        QSet<int> levels;
        // The expression runs again on every poll and adds the current level to the set before
        // testing its size. It passes once three different levels have been seen, with up to ten
        // seconds allowed.
        QTRY_VERIFY_WITH_TIMEOUT((levels << RoomControl::instance().audioLevel(kRoom, speaker), levels.size() >= 3), 10000);
        for (int level : levels)
            QVERIFY2(level >= 0 && level <= 9, qPrintable(QString::number(level)));
    }

    // Builds a page without a room window and deletes it while engine events are still due, then
    // reads from the call log that it set and removed its listeners.
    void pageLetsGoOfItsListenersFirst()
    {
        auto& control = RoomControl::instance();
        IRoom* room = IRoom::obtain(kRoom);
        User self;
        self.userId = "me";
        // There is no window to do the joining here, so the test joins through the engine and
        // releases the room itself at the end.
        QCOMPARE(room->join(self, "", 0), Result(kOk));
        QTRY_COMPARE(control.localUserIds(kRoom).size(), size_t(1));
        auto* page = new CVideoPage(nullptr, IMVideo::getVideo(room));
        control.addRemoteUser(kRoom, remote("a", "Anna", true));  // events on their way
        delete page;
        // Delivers the events still on their way. A listener left registered would now be called
        // on a deleted page.
        control.settle();
        QCoreApplication::processEvents();
        QStringList video, camera;
        for (const orvsim::Call& c : control.calls(kRoom)) {
            if (c.name == "IMVideo::setListener")
                video << QString::fromStdString(c.args.at(0));
            if (c.name == "ICameraDevice::setListener")
                camera << QString::fromStdString(c.args.at(0));
        }
        // Exactly one registration followed by one removal. A missing "null" would mean that the
        // engine still held a pointer to the page.
        QCOMPARE(video, QStringList({"set", "null"}));
        QCOMPARE(camera, QStringList({"set", "null"}));
        room->release();
    }

private:
    roomtest::RoomFixture m_fixture;
};

// The moc file is included after the class because Q_OBJECT is used in a source file; the test
// slots are found through the meta data it defines.
ORV_TEST_MAIN(TestVideoPage)
#include "tst_videopage.moc"
