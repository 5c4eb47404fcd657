// The tile context menu's entries by role, own or other tile, media, centre and focus.
#include "room/videomenu.h"
#include "support/connectionguard.h"

#include <QtTest>

// Both tests call plain functions with values, so no menu, tile or window is created.
class TestVideoMenu : public QObject {
    Q_OBJECT
private slots:
    // The keys column holds the expected entries in menu order, without their common prefix. The
    // rows change role, tile and state to show which entries each one adds or swaps.
    void entries_data()
    {
        QTest::addColumn<bool>("host");
        QTest::addColumn<bool>("own");
        QTest::addColumn<bool>("camera");
        QTest::addColumn<bool>("mic");
        QTest::addColumn<bool>("locked");
        QTest::addColumn<bool>("focused");
        QTest::addColumn<bool>("device");
        QTest::addColumn<QStringList>("keys");
        // With the camera off there is no entry for setting the focus; compare the next row.
        QTest::newRow("host, own, all off") << true << true << false << false << false << false << false
            << QStringList{"open_local_video", "open_local_audio", "self_rename", "select_video"};
        QTest::newRow("host, own, on, device") << true << true << true << true << false << false << true
            << QStringList{"close_local_video", "stop_local_audio", "self_rename", "select_video", "set_focus_video"};
        // Locked and focused each swap one entry in place: select_video becomes unselect_video,
        // and set_focus_video becomes cancel_focus_video.
        QTest::newRow("host, own, locked and focused") << true << true << true << true << true << true << true
            << QStringList{"close_local_video", "stop_local_audio", "self_rename", "unselect_video",
                           "cancel_focus_video"};
        // On another user's tile the local entries become remote ones, and the host gets kick_out
        // and set_host at the end.
        QTest::newRow("host, other, off") << true << false << false << false << false << false << false
            << QStringList{"open_remote_video", "open_remote_audio", "other_rename", "select_video", "kick_out",
                           "set_host"};
        QTest::newRow("host, other, on") << true << false << true << true << false << false << false
            << QStringList{"close_remote_video", "close_remote_audio", "other_rename", "select_video",
                           "set_focus_video", "kick_out", "set_host"};
        // Camera and microphone are judged separately: a close entry for the one that is on, an
        // open entry for the one that is off.
        QTest::newRow("host, other, focused") << true << false << true << false << true << true << false
            << QStringList{"close_remote_video", "open_remote_audio", "other_rename", "unselect_video",
                           "cancel_focus_video", "kick_out", "set_host"};
        QTest::newRow("participant, own") << false << true << true << false << false << false << true
            << QStringList{"close_local_video", "open_local_audio", "self_rename", "select_video"};
        // A focused participant can cancel the focus on the own tile even with the camera off,
        // though the row above offers no way to set it.
        QTest::newRow("participant, own, focused") << false << true << false << false << false << true << true
            << QStringList{"open_local_video", "open_local_audio", "self_rename", "select_video",
                           "cancel_focus_video"};
        // On someone else's tile a participant gets a single entry, chosen by the lock alone;
        // media, focus and device make no difference.
        QTest::newRow("participant, other") << false << false << true << true << false << true << true
            << QStringList{"select_video"};
        QTest::newRow("participant, other, locked") << false << false << false << false << true << false << false
            << QStringList{"unselect_video"};
    }
    void entries()
    {
        QFETCH(bool, host);
        QFETCH(bool, own);
        QFETCH(bool, camera);
        QFETCH(bool, mic);
        QFETCH(bool, locked);
        QFETCH(bool, focused);
        QFETCH(bool, device);
        QFETCH(QStringList, keys);
        VideoMenuState s;
        s.host = host;
        s.ownTile = own;
        s.cameraOn = camera;
        s.micOn = mic;
        s.locked = locked;
        s.focused = focused;
        s.hasDevice = device;
        QStringList got;
        for (const VideoMenuEntry& e : video_menu_entries(s)) {
            QVERIFY(e.key.startsWith("orv3.meeting.menu."));
            // The prefix "orv3.meeting.menu." is 18 characters long, so
            // "orv3.meeting.menu.kick_out" leaves "kick_out". The check before this makes sure the
            // cut falls in the right place.
            got << e.key.mid(18);
            // Only the remote open entries are checkable, and they carry the wanted state.
            QCOMPARE(e.checkable, e.key.endsWith("open_remote_video") || e.key.endsWith("open_remote_audio"));
            QVERIFY(e.slot.startsWith("slots_"));
        }
        // List equality includes the order, so a moved entry fails just like a missing one.
        QCOMPARE(got, keys);
    }

    // The menu opens at the pointer, or left of it where it would pass the window's edge.
    void position_data()
    {
        QTest::addColumn<QPoint>("cursor");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("right");
        QTest::addColumn<QPoint>("at");
        QTest::newRow("room to spare") << QPoint(100, 50) << 120 << 800 << QPoint(100, 50);
        // 680 + 120 is exactly 800, which still fits, so the menu stays at the pointer.
        QTest::newRow("ends at the edge") << QPoint(680, 50) << 120 << 800 << QPoint(680, 50);
        // 681 + 120 is 801, one too many. The menu moves left by its width and 20 more: 681 - 120
        // - 20 = 541. The height is unchanged.
        QTest::newRow("one past the edge") << QPoint(681, 50) << 120 << 800 << QPoint(541, 50);
        QTest::newRow("near the edge") << QPoint(790, 300) << 150 << 800 << QPoint(620, 300);
        // 1900 + 150 passes 1920, giving 1900 - 150 - 20 = 1730. The edge is passed in as a
        // coordinate on the same scale as the pointer, not as a width.
        QTest::newRow("second screen") << QPoint(1900, 10) << 150 << 1920 << QPoint(1730, 10);
    }
    void position()
    {
        QFETCH(QPoint, cursor);
        QFETCH(int, width);
        QFETCH(int, right);
        QFETCH(QPoint, at);
        QCOMPARE(video_menu_position(cursor, width, right), at);
    }
};

ORV_TEST_MAIN(TestVideoMenu)
#include "tst_videomenu.moc"
