// This computer's own camera in the in-process engine, through real room windows:
// cameras described as the device monitor would list them, made of test sources of
// a known colour. The own tile and another participant's tile show the camera's
// pictures, not the synthetic one; a camera that cannot start is reported occupied;
// one that stops giving pictures, or is unplugged, while published stops the camera.
#include "room/roomtestkit.h"

#include "orv/icameradevice.h"
#include "orv/imvideo.h"
#include "shell/apputils.h"
#include "support/handgivendevice.h"
#include "video/cvideopage.h"
#include "video/cvideoview.h"
#include "video/cvideoview_qt.h"

#include "orvsim/roomcontrol.h"

#include <QtTest>

#include <cstdlib>

using namespace kovi::orv;
using orvsim::RoomControl;

namespace {

const QString kRoom = QStringLiteral("8030077002");
const std::string kRoomStd = kRoom.toStdString();
const QRgb kGreen = 0xff20c040;

orvdevices::DeviceDescription testCamera(const std::string& name, const std::string& element)
{
    return orvtest::hand_given_device("Video/Source", name, element);
}

const std::string kGreenSource = "videotestsrc is-live=true pattern=solid-color foreground-color=0xff20c040";

bool near(QRgb a, QRgb b)
{
    return std::abs(qRed(a) - qRed(b)) <= 8 && std::abs(qGreen(a) - qGreen(b)) <= 8 &&
           std::abs(qBlue(a) - qBlue(b)) <= 8;
}

QRgb centre(RoomWindow* room, const std::string& deviceId)
{
    CVideoView* tile = roomtest::visible_tile(room, deviceId);
    CVideoView_qt* renderer = tile ? tile->renderer() : nullptr;
    if (!renderer || renderer->currentFrame().isNull())
        return 0;
    const QImage img = renderer->currentFrame();
    return img.pixel(img.width() / 2, img.height() / 2);
}

std::string published(const std::string& userId)
{
    const std::vector<std::string> ids = RoomControl::instance().publishedCameras(kRoomStd, userId);
    return ids.empty() ? std::string() : ids.front();
}

bool selectCamera(RoomWindow* room, const std::string& name)
{
    ICameraDevice* cameras = room->getVideoPage()->module()->getCameraDevice();
    std::vector<Camera> list;
    cameras->getCameras(list);
    for (const Camera& c : list)
        if (c.name == name)
            return cameras->selectCamera(c.id) == kOk;
    return false;
}

}  // namespace

class TestMachineCamera : public QObject {
    Q_OBJECT
private slots:
    void init() { m_fixture.beforeTest(); }
    void cleanup()
    {
        for (const char* name : {"green", "gone", "short", "slow"})
            RoomControl::instance().machineDeviceRemoved(testCamera(name, ""));
        m_fixture.afterTest();
    }

    // The computer's camera is the room's first; opened, the own tile shows its
    // pictures, and so does the tile of another participant who watches it.
    void ownTileShowsTheCameraPictures()
    {
        RoomControl::instance().machineDeviceAdded(testCamera("green", kGreenSource));
        CWndManger* ownFrame = m_fixture.keep(roomtest::joined_frame(kRoom, "u-1", true, false));
        CWndManger* otherFrame = m_fixture.keep(roomtest::joined_frame(kRoom, "u-2", false, false));
        QVERIFY(ownFrame && otherFrame);
        RoomWindow* own = ownFrame->roomWindow();
        RoomWindow* other = otherFrame->roomWindow();
        ICameraDevice* cameras = own->getVideoPage()->module()->getCameraDevice();
        QCOMPARE(QString::fromStdString(cameras->getCurrentCamera().name), QString("green"));

        QVERIFY(!own->getVideoPage()->openLocaCamera(true));
        QTRY_VERIFY_WITH_TIMEOUT(!published("u-1").empty(), 5000);
        const std::string id = published("u-1");
        QVERIFY2(id.compare(0, 11, "test:green#") == 0, id.c_str());
        QTRY_VERIFY_WITH_TIMEOUT(near(centre(own, id), kGreen), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(near(centre(other, id), kGreen), 5000);

        QVERIFY(!own->getVideoPage()->openLocaCamera(false));
        QTRY_VERIFY(published("u-1").empty());
    }

    // A camera that cannot start is not published; the room says the camera is
    // taken, and the synthetic camera still opens afterwards.
    void cameraThatCannotStartIsReportedOccupied()
    {
        RoomControl::instance().machineDeviceAdded(testCamera("gone", "v4l2src device=/dev/orv-no-such-camera"));
        CWndManger* frame = m_fixture.keep(roomtest::joined_frame(kRoom, "u-1", true, false));
        QVERIFY(frame);
        RoomWindow* room = frame->roomWindow();
        ICameraDevice* cameras = room->getVideoPage()->module()->getCameraDevice();
        QCOMPARE(QString::fromStdString(cameras->getCurrentCamera().name), QString("gone"));

        QVERIFY(!room->getVideoPage()->openLocaCamera(true));
        QTRY_COMPARE_WITH_TIMEOUT(roomtest::toast_text(room), get_string_var("orv3.meeting.tip.local_camera_occupied"),
                                  8000);
        QVERIFY(published("u-1").empty());

        QVERIFY(selectCamera(room, "Camera (built-in)"));
        QVERIFY(!room->getVideoPage()->openLocaCamera(true));
        QTRY_VERIFY(!published("u-1").empty());
        QVERIFY(published("u-1").compare(0, 9, "camera-0#") == 0);
    }

    // A camera switched off again before its first picture came stays off.
    void cameraSwitchedOffWhileStartingStaysOff()
    {
        RoomControl::instance().machineDeviceAdded(
            testCamera("slow", kGreenSource + " ! identity sleep-time=1500000"));
        CWndManger* frame = m_fixture.keep(roomtest::joined_frame(kRoom, "u-1", true, false));
        QVERIFY(frame);
        RoomWindow* room = frame->roomWindow();
        QVERIFY(!room->getVideoPage()->openLocaCamera(true));
        QTest::qWait(100);
        QVERIFY(published("u-1").empty());
        QVERIFY(!room->getVideoPage()->openLocaCamera(false));
        QTest::qWait(3000);  // past the first picture
        QVERIFY(published("u-1").empty());
    }

    // A published camera that stops giving pictures (its source ends, or it is
    // unplugged) is no longer published; the room goes on.
    void cameraThatStopsWhilePublished_data()
    {
        QTest::addColumn<bool>("unplug");
        QTest::newRow("its pictures end") << false;
        QTest::newRow("unplugged") << true;
    }
    void cameraThatStopsWhilePublished()
    {
        QFETCH(bool, unplug);
        const auto camera = testCamera("short", unplug ? kGreenSource : kGreenSource + " num-buffers=20");
        RoomControl::instance().machineDeviceAdded(camera);
        CWndManger* frame = m_fixture.keep(roomtest::joined_frame(kRoom, "u-1", true, false));
        QVERIFY(frame);
        RoomWindow* room = frame->roomWindow();
        QVERIFY(!room->getVideoPage()->openLocaCamera(true));
        QTRY_VERIFY_WITH_TIMEOUT(!published("u-1").empty(), 5000);
        const std::string id = published("u-1");
        QTRY_VERIFY_WITH_TIMEOUT(near(centre(room, id), kGreen), 5000);
        if (unplug)
            RoomControl::instance().machineDeviceRemoved(camera);
        QTRY_VERIFY_WITH_TIMEOUT(published("u-1").empty(), 5000);
        // The room still answers: the synthetic camera opens.
        QVERIFY(selectCamera(room, "Camera (built-in)"));
        QVERIFY(!room->getVideoPage()->openLocaCamera(true));
        QTRY_VERIFY_WITH_TIMEOUT(!published("u-1").empty(), 5000);
        QVERIFY(published("u-1").compare(0, 9, "camera-0#") == 0);
    }

private:
    roomtest::RoomFixture m_fixture;
};

ORV_TEST_MAIN(TestMachineCamera)
#include "tst_machinecamera.moc"
