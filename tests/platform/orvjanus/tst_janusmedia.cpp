// Sound and pictures between two participants over the engine over Janus, against a
// Janus, the room service and the web-service stand-in of their own (JanusStack, in
// the namespace of netns-run.sh): this process is one participant, janusbot in
// another process the other. Cameras published and subscribed, the pictures that
// reach the render targets (their colour, that they move, their size by stream
// level), microphones open and closed as the others see them, and the levels; the
// other's shared screen (of an X server of the test's own) in the share view.
#include "botprocess.h"
#include "framesummary.h"
#include "heardlines.h"
#include "janusstack.h"
#include "janussuite.h"

#include "orvdevices/machinewatch.h"
#include "orvdevices/sourcefactory.h"
#include "orv/imaudio.h"
#include "orv/imscreen.h"
#include "orv/imusermanager.h"
#include "orv/imvideo.h"
#include "orv/iorvengine.h"
#include "orv/iroom.h"
#include "orv/ivideorenderview.h"
#include "support/connectionguard.h"
#include "support/handgivendevice.h"
#include "support/xvfb.h"

#include <QElapsedTimer>
#include <QThread>
#include <QtTest>

#include <atomic>
#include <mutex>

using namespace kovi::orv;

namespace {

// The synthetic camera's ground.
const QRgb kSyntheticGround = orvdevices::SyntheticLook().background;

// Listener and picture sink in one object. Notices and frame lines go into the same list, so a
// test waits for a picture with take() just as it waits for a notice.
class Heard : public JanusSuite::EngineLines,
              public IRoom::IListener,
              public IMUserManager::IListener,
              public IMVideo::IListener,
              public IMAudio::IListener,
              public IMScreen::IListener,
              public IVideoFrameSink {
public:
    void onJoinResult(Result r) override { add("joined " + QString::number(r)); }
    void onLeaveIndication(Result reason, const kovi::UserId&) override { add("leave " + QString::number(reason)); }
    void onPublicData(const char*, uint32, const kovi::UserId&) override {}
    void onPrivateData(const char*, uint32, const kovi::UserId&) override {}
    void onAppDataNotify(const kovi::String&, const kovi::String&) override {}
    void onRoomStatusNotify(int) override {}
    void onConnectionStatus(ConnectionStatus) override {}

    // The lines of this suite are shorter than those of the engine suite: a join gives the id
    // without the name, so the tests compare with "join b1".
    void onUserJoinNotify(const User& u) override { add("join " + q(u.userId)); }
    void onUserLeaveNotify(const User& u) override { add("left " + q(u.userId)); }
    void onUserUpdateNotify(const User&) override {}
    void onUserStatusNotify(UserStatus, const kovi::UserId&) override {}
    void onUserDataNotify(const kovi::String&, const kovi::UserId&) override {}

    void onCameraStatusNotify(CameraStatus status, const kovi::DeviceId& id) override
    {
        add("camera status " + q(id) + " " + QString::number(status));
    }
    void onCameraDataNotify(int, const kovi::String&, const kovi::DeviceId&) override {}
    // Keeps the status and the name, which may contain spaces and therefore stands last: "camera
    // publish b1:camera 2 Camera (built-in)".
    void onPublishCameraNotify(const Camera& c) override
    {
        add("camera publish " + q(c.id) + " " + QString::number(c.status) + " " + q(c.name));
    }
    void onUnpublishCameraNotify(const Camera& c) override { add("camera unpublish " + q(c.id)); }
    void onSubscribeResult(Result r, const kovi::DeviceId& id) override { add("subscribed " + q(id) + " " + QString::number(r)); }
    void onUnsubscribeResult(Result r, const kovi::DeviceId& id) override
    {
        add("unsubscribed " + q(id) + " " + QString::number(r));
    }
    void onPublishLocalResult(Result r, const kovi::DeviceId& id) override { add("own publish " + q(id) + " " + QString::number(r)); }
    void onUnpublishLocalResult(Result r, const kovi::DeviceId& id) override
    {
        add("own unpublish " + q(id) + " " + QString::number(r));
    }

    void onMicrophoneStatusNotify(MicrophoneStatus status, const kovi::UserId& from) override
    {
        add("microphone " + q(from) + " " + QString::number(status));
    }
    // The first number is the own level, the others follow as id and value: "levels 0 b1=12" means
    // silence here and 12 for b1. The tests read field 1 and, through levelOf, the rest.
    void onAudioLevelMonitorNotify(const AudioInfo& info) override
    {
        QString line = "levels " + QString::number(info.level);
        for (const auto& u : info.users)
            line += " " + q(u.first) + "=" + QString::number(u.second);
        add(line);
    }
    void onOpenMicrophoneResult(Result r) override { add("own microphone open " + QString::number(r)); }
    void onCloseMicrophoneResult(Result r) override { add("own microphone close " + QString::number(r)); }

    void onScreenStatusNotify(ScreenStatus status, const kovi::DeviceId& id) override
    {
        add("screen status " + q(id) + " " + QString::number(status));
    }
    void onScreenDataNotify(int, const kovi::String&, const kovi::DeviceId&) override {}
    // The number tells what is shared: 1 for a monitor and 2 for a window. The own result lines do
    // not carry it, so the tests rely on this notice to tell them apart.
    void onPublishScreenNotify(const ScreenWindow& s) override
    {
        add("screen publish " + q(s.id) + " " + QString::number(s.kind) + " " + q(s.name));
    }
    void onUnpublishScreenNotify(const ScreenWindow& s) override { add("screen unpublish " + q(s.id)); }
    void onSubscribeScreenResult(Result r, const kovi::DeviceId& id) override
    {
        add("screen subscribed " + q(id) + " " + QString::number(r));
    }
    void onUnsubscribeScreenResult(Result r, const kovi::DeviceId& id) override
    {
        add("screen unsubscribed " + q(id) + " " + QString::number(r));
    }
    void onPublishScreenResult(Result r, const kovi::DeviceId& id) override
    {
        add("own screen publish " + q(id) + " " + QString::number(r));
    }
    void onUnpublishScreenResult(Result r, const kovi::DeviceId& id) override
    {
        add("own screen unpublish " + q(id) + " " + QString::number(r));
    }

    void onVideoFrame(const VideoFrame& f) override
    {
        // Called directly because most frames add no line, and a sink call on the GUI thread
        // should be noticed for those too.
        noteThread();
        const QString summary = q(f.deviceId) + " " + frameSummary(f);
        // A QImage made over foreign memory does not own it. copy() takes the pixels along, so the
        // picture stays valid after this callback; a frame without data or size gives a null
        // image.
        const QImage image = f.data && f.width > 0 && f.height > 0
                                 ? QImage(f.data, f.width, f.height, f.stride, QImage::Format_ARGB32).copy()
                                 : QImage();
        // Locked only after the summary and the copy are made, so a test asking for the last
        // picture does not wait for that work.
        std::lock_guard<std::mutex> lock(mutex);
        // One frame in ten gets a line, the 1st, 11th, 21st and so on, which keeps the list short.
        // The last summary and picture are still renewed with each frame.
        if (frames++ % 10 == 0)
            append("frame " + summary);
        lastFrame = summary;
        lastPicture = image;
    }

    QString last()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return lastFrame;
    }
    // The returned image shares its pixels with the member until one of them changes. The next
    // frame replaces the member and leaves the returned picture as it was.
    QImage picture()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return lastPicture;
    }

private:
    std::mutex mutex;
    QString lastFrame;
    QImage lastPicture;
    unsigned frames = 0;
};

// A level line's value for uid (-1 when it names none).
int levelOf(const QString& line, const QString& uid)
{
    // For uid "b1" the line "levels 0 b1=12" matches at "b1=12", and the text after three
    // characters gives 12. The equals sign in the prefix keeps "b1" from matching "b10=5".
    for (const QString& part : line.split(' '))
        if (part.startsWith(uid + "="))
            return part.mid(uid.size() + 1).toInt();
    // Different from 0 on purpose: the tests tell a user who is silent from a user, or a line,
    // that is not there.
    return -1;
}

// Whether the picture shows a colour near the given one at a point, or within a few
// rows under and over it (the pen's line is a few pixels wide, and coded with loss).
bool showsNear(const QImage& picture, const QPoint& at, QRgb colour, int tolerance)
{
    // Tries five rows, for y = 500 those from 498 to 502, and one hit is enough. Rows outside the
    // picture are passed over, so a null image gives false.
    for (int dy = -2; dy <= 2; ++dy) {
        const QPoint p = at + QPoint(0, dy);
        // name() gives the pixel as "#30c060"; nearColour gets it without the sign, in the form
        // the frame lines have.
        if (picture.valid(p) && nearColour(QColor(picture.pixel(p)).name().mid(1), colour, tolerance))
            return true;
    }
    return false;
}

}  // namespace

class TestJanusMedia : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        const QString error = JanusSuite::start(m_stack, m_heard);
        QVERIFY2(error.isEmpty(), qPrintable(error));
    }
    // A test that failed half-way leaves no room behind whose notices would reach
    // the listeners after the suite.
    void cleanup()
    {
        for (IRoom* r : m_rooms)
            r->release();
        m_rooms.clear();
    }
    void cleanupTestCase()
    {
        JanusSuite::finish();
    }

    // The other's camera: published, subscribed, its pictures in the render target in
    // its colour and moving, the size following the stream level, gone when unpublished.
    void othersCameraReachesTheSink()
    {
        IRoom* room = join("820001");
        QVERIFY2(room, qPrintable(m_heard.all() + "\n" + m_stack.logs()));
        IMVideo* video = IMVideo::getVideo(room);
        BotProcess bob(m_stack.roomServerUrl(), m_stack.makeToken("b1", "Bob", "*"), "820001", "b1", "Bob");
        QCOMPARE(bob.take("joined"), QString("joined 0"));
        QCOMPARE(m_heard.take("join b1"), QString("join b1"));
        // Refused by the return value, since the other is in the room but has published no camera,
        // so no "subscribed" line follows.
        QCOMPARE(video->subscribe("b1:camera", 4), int(kErrNoStream));  // not published yet

        bob.send("camera on");
        QCOMPARE(bob.take("own camera", 15000), QString("own camera 0"));
        // The camera is known here as b1:camera, its owner's id and a fixed word, whatever device
        // the other captures from.
        QCOMPARE(m_heard.take("camera publish b1:camera"), QString("camera publish b1:camera 2 Camera (built-in)"));
        QCOMPARE(video->getOwnerId("b1:camera"), std::string("b1"));
        std::vector<Camera> cams;
        QCOMPARE(video->getCameraDevice()->getUserCameras("b1", cams), 0);
        QCOMPARE(int(cams.size()), 1);
        QCOMPARE(cams[0].id, std::string("b1:camera"));

        // Heard has several base classes, so the cast picks the part of the object that is the
        // sink; the address of the object as a whole need not be the same.
        IVideoRenderView* view = IVideoRenderView::CreateVideoRenderView(1, static_cast<IVideoFrameSink*>(&m_heard), false, true);
        VideoRenderTarget* target = view->createRender(0, 0, 0, 0, 0, 1, 1);
        QCOMPARE(view->startRender(0), 0);
        // Attached before the subscription, so that the target is there when the first picture
        // arrives. The attachment outlasts the unpublishing further down, where it is not made
        // again.
        QCOMPARE(video->attachRender("b1:camera", target), 0);
        QCOMPARE(video->subscribe("b1:camera", 4), 0);
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(m_heard.take("subscribed"), QString("subscribed b1:camera 0"));
        // Level 4 brings the 640x360 picture. The size is part of the searched beginning, so
        // smaller pictures that may come first are passed over.
        const QString first = m_heard.take("frame b1:camera 640x360", 15000);
        QVERIFY2(!first.isEmpty(), qPrintable(m_heard.all() + "\n" + bob.transcript()));
        qInfo("first remote picture %lld ms after subscribing", static_cast<long long>(clock.elapsed()));
        // Field 3 of a frame line is the ground's colour and field 4 the part that changes with
        // movement. The line's word, the camera and the size are fields 0 to 2.
        QVERIFY2(nearColour(first.section(' ', 3, 3), kSyntheticGround), qPrintable(first));
        // As one frame in ten gets a line, this one lies at least ten frames after the first,
        // which gives the picture time to have changed.
        const QString later = m_heard.take("frame b1:camera 640x360");
        QVERIFY(!later.isEmpty());
        QVERIFY2(nearColour(later.section(' ', 3, 3), kSyntheticGround), qPrintable(later));
        QVERIFY2(later.section(' ', 4, 4) != first.section(' ', 4, 4), "the picture does not move");

        // A smaller level: the small picture of the same camera, without a new subscription.
        QCOMPARE(video->setStreamLevel("b1:camera", 1), 0);
        // Level 1 gives 320x180. No "subscribed" line is awaited, since the change of level goes
        // on within the same subscription.
        const QString small = m_heard.take("frame b1:camera 320x180", 10000);
        QVERIFY2(!small.isEmpty(), qPrintable(m_heard.all()));
        QVERIFY2(nearColour(small.section(' ', 3, 3), kSyntheticGround), qPrintable(small));
        QCOMPARE(video->setStreamLevel("b1:camera", 4), 0);
        QVERIFY(!m_heard.take("frame b1:camera 640x360", 10000).isEmpty());

        // Unpublished: the notice, and no more pictures.
        bob.send("camera off");
        QCOMPARE(m_heard.take("camera unpublish"), QString("camera unpublish b1:camera"));
        // Pictures still on their way may arrive after the notice. They get half a second and are
        // then forgotten, so that the following wait sees just what comes later.
        QTest::qWait(500);
        m_heard.forget("frame");
        // The wait must span ten frames, as fewer may leave no line: at 15 frames a second ten
        // take about 667 ms.
        QTest::qWait(700);
        QVERIFY2(m_heard.take("frame", 0).isEmpty(), "pictures after the camera was unpublished");
        QCOMPARE(video->subscribe("b1:camera", 4), int(kErrNoStream));

        // Published again and subscribed again: the pictures come back.
        bob.send("camera on");
        QVERIFY(m_heard.take("camera publish b1:camera", 15000).startsWith("camera publish b1:camera 2"));
        // The earlier subscription ended with the stream, so a new one is needed. Level 2 brings
        // the same small size as level 1, 320x180.
        QCOMPARE(video->subscribe("b1:camera", 2), 0);
        QCOMPARE(m_heard.take("subscribed"), QString("subscribed b1:camera 0"));
        const QString again = m_heard.take("frame b1:camera 320x180", 15000);
        QVERIFY2(nearColour(again.section(' ', 3, 3), kSyntheticGround), qPrintable(again + "\n" + m_heard.all()));
        QCOMPARE(video->unsubscribe("b1:camera"), 0);
        QCOMPARE(m_heard.take("unsubscribed"), QString("unsubscribed b1:camera 0"));
        QTest::qWait(500);
        m_heard.forget("frame");
        QTest::qWait(700);
        QVERIFY2(m_heard.take("frame", 0).isEmpty(), "pictures after unsubscribing");
        // Looked at once near the end, as the flag covers the notices and frames of the whole
        // case.
        QVERIFY2(!m_heard.onGuiThread, "a listener or sink was called on the GUI thread");
        // The view goes before the room and while the sink still exists, so it has no chance to
        // deliver to a room already given up.
        IVideoRenderView::DestroyVideoRenderView(view);
        room->release();
    }

    // The own camera, the synthetic one or one of this computer's (a camera given by
    // hand, of a known colour): the own notices, the picture of the own preview, and
    // the other receiving it in the size it asked for.
    void ownCameraReachesTheOther_data()
    {
        QTest::addColumn<QString>("camera");
        QTest::addColumn<QRgb>("ground");
        QTest::addColumn<QString>("roomId");
        // An empty camera name means that nothing is plugged in or selected, and the synthetic
        // camera is used. The rows have rooms of their own, so one cannot find what the other left
        // behind.
        QTest::newRow("synthetic") << QString() << kSyntheticGround << "820002";
        QTest::newRow("own") << "green" << QRgb(0xff20c040) << "820012";
    }
    void ownCameraReachesTheOther()
    {
        QFETCH(QString, camera);
        QFETCH(QRgb, ground);
        QFETCH(QString, roomId);
        IRoom* room = join(roomId.toUtf8().constData());
        QVERIFY2(room, qPrintable(m_heard.all()));
        IMVideo* video = IMVideo::getVideo(room);
        // Built for both rows, as the variable is needed at the end again, but handed to the watch
        // only when the row names a camera.
        const orvdevices::DeviceDescription hand = orvtest::hand_given_device(
            "Video/Source", camera.toStdString(), "videotestsrc is-live=true pattern=solid-color foreground-color=0xff20c040");
        if (!camera.isEmpty()) {
            orvdevices::machineWatch().added(hand);
            QCOMPARE(video->getCameraDevice()->selectCamera("test:" + camera.toStdString()), 0);
        }
        BotProcess bob(m_stack.roomServerUrl(), m_stack.makeToken("b1", "Bob", "*"), roomId, "b1", "Bob");
        QCOMPARE(bob.take("joined"), QString("joined 0"));
        Camera own;
        // An empty id asks for the own camera. It is answered before anything is published, so the
        // id can go into the lines expected below.
        QCOMPARE(video->getPublishedCameraId("", own), 0);
        QVERIFY(!own.id.empty());
        const QString id = QString::fromStdString(own.id);

        QCOMPARE(video->publishLocalCamera(), 0);
        // On this side the camera goes by its device id, while the other sees the same one as
        // a1:camera; the two names must not be mixed up in the comparisons.
        QCOMPARE(m_heard.take("own publish", 15000), "own publish " + id + " 0");
        // Status 2 is an open camera and 1 a closed one, in step with isCameraOpen() here and
        // after the unpublishing below.
        QCOMPARE(m_heard.take("camera status"), "camera status " + id + " 2");
        QVERIFY(m_heard.take("camera publish").startsWith("camera publish " + id + " 2"));
        QVERIFY(video->isCameraOpen(own.id));
        QCOMPARE(bob.take("camera publish"), QString("camera publish a1:camera"));

        IVideoRenderView* view = IVideoRenderView::CreateVideoRenderView(1, static_cast<IVideoFrameSink*>(&m_heard), false, false);
        VideoRenderTarget* target = view->createRender(0, 0, 0, 0, 0, 1, 1);
        QCOMPARE(view->startRender(0), 0);
        // The own picture needs a target but no subscription: attaching alone is enough for the
        // preview to arrive.
        QCOMPARE(video->attachRender(own.id, target), 0);
        const QString preview = m_heard.take("frame " + id);
        QVERIFY2(nearColour(preview.section(' ', 3, 3), ground), qPrintable(preview));

        bob.send("watch a1:camera");
        QCOMPARE(bob.take("result watch"), QString("result watch 0"));
        // The bot asks for level 2, and so the expected picture is 320x180, although this side
        // sends a larger one as well.
        bob.send("subscribe a1:camera 2");
        QCOMPARE(bob.take("subscribed"), QString("subscribed a1:camera 0"));
        const QString there = bob.take("frame a1:camera", 15000);
        // The blank after the size is part of the comparison, so a height that merely begins with
        // 180 would not pass.
        QVERIFY2(there.startsWith("frame a1:camera 320x180 "), qPrintable(there + "\n" + bob.transcript()));
        QVERIFY2(nearColour(there.section(' ', 3, 3), ground), qPrintable(there));

        QCOMPARE(video->unpublishLocalCamera(), 0);
        QCOMPARE(m_heard.take("own unpublish"), "own unpublish " + id + " 0");
        QCOMPARE(m_heard.take("camera unpublish"), "camera unpublish " + id);
        QCOMPARE(m_heard.take("camera status"), "camera status " + id + " 1");
        QCOMPARE(bob.take("camera unpublish"), QString("camera unpublish a1:camera"));
        QVERIFY(!video->isCameraOpen(own.id));
        IVideoRenderView::DestroyVideoRenderView(view);
        room->release();
        // The watch belongs to the process and not to the room. Left plugged in, the camera would
        // still be offered in the cases that follow.
        if (!camera.isEmpty())
            orvdevices::machineWatch().removed(hand);
    }

    // The room's transfer figures and each camera's: the own camera as sent, the other's
    // as received (its size and frame rate as the sink gets them), none for a camera not
    // received, and none once out of the room.
    void statistics()
    {
        IRoom* room = join("820009");
        QVERIFY2(room, qPrintable(m_heard.all()));
        IMVideo* video = IMVideo::getVideo(room);
        // Written as 0L because QCOMPARE wants the same type on both sides, and the figures are
        // long.
        QCOMPARE(room->getRoomStats().uploadRate, 0L);  // nothing sent yet
        BotProcess bob(m_stack.roomServerUrl(), m_stack.makeToken("b1", "Bob", "*"), "820009", "b1", "Bob");
        QCOMPARE(bob.take("joined"), QString("joined 0"));
        Camera own;
        QCOMPARE(video->getPublishedCameraId("", own), 0);
        QCOMPARE(video->publishLocalCamera(), 0);
        QVERIFY(!m_heard.take("own publish", 15000).isEmpty());
        bob.send("camera on");
        QVERIFY(!m_heard.take("camera publish b1:camera", 15000).isEmpty());
        // The camera is published but not subscribed, so the zero shows that a mere announcement
        // is not counted as received.
        QCOMPARE(room->getMediaStats("b1:camera").downloadRate, 0L);  // not received
        IVideoRenderView* view = IVideoRenderView::CreateVideoRenderView(1, static_cast<IVideoFrameSink*>(&m_heard), false, false);
        VideoRenderTarget* target = view->createRender(0, 0, 0, 0, 0, 1, 1);
        QCOMPARE(view->startRender(0), 0);
        QCOMPARE(video->attachRender("b1:camera", target), 0);
        QCOMPARE(video->subscribe("b1:camera", 4), 0);
        QVERIFY(!m_heard.take("frame b1:camera 640x360", 15000).isEmpty());

        MediaStats other;
        // Rates need some time before there is anything to measure. The lambda keeps its sample
        // outside itself, so the checks below look at the very figures that ended the wait.
        QVERIFY2(QTest::qWaitFor([&] {
                     other = room->getMediaStats("b1:camera");
                     // A range and not a fixed rate: between 8 and 20 pictures a second leaves
                     // room for a slow machine, but rules out a count of zero or a doubled one.
                     return other.downloadRate > 0 && other.fps >= 8 && other.fps <= 20;
                 }, 10000),
                 qPrintable(QString("%1 bit/s %2 fps").arg(other.downloadRate).arg(other.fps)));
        QCOMPARE(other.width, 640L);
        QCOMPARE(other.height, 360L);
        // The directions are kept apart: a received camera has no upload, and the own one below
        // has no download.
        QCOMPARE(other.uploadRate, 0L);
        QVERIFY(other.downloadLoss >= 0 && other.downloadLoss <= 100);
        MediaStats mine;
        QVERIFY2(QTest::qWaitFor([&] {
                     mine = room->getMediaStats(own.id);
                     return mine.uploadRate > 0 && mine.fps > 0;
                 }, 10000),
                 qPrintable(QString("%1 bit/s %2 fps").arg(mine.uploadRate).arg(mine.fps)));
        QCOMPARE(mine.width, 640L);
        QCOMPARE(mine.downloadRate, 0L);
        const RoomStats all = room->getRoomStats();
        // Compared with "at least", as the room's figures cover everything sent and received and
        // one camera is just a part of that.
        QVERIFY(all.uploadRate >= mine.uploadRate && all.downloadRate >= other.downloadRate);
        // An id that nobody uses gives zeros and no error, just like a camera that is not
        // received.
        QCOMPARE(room->getMediaStats("nobody:camera").downloadRate, 0L);

        IVideoRenderView::DestroyVideoRenderView(view);
        // Left but not yet released, so the room can still be asked for its figures. The zero is
        // waited for because leaving takes a while to finish.
        QCOMPARE(room->leave(0), 0);
        QTRY_COMPARE(room->getRoomStats().uploadRate, 0L);
        QCOMPARE(room->getMediaStats("b1:camera").downloadRate, 0L);
        room->release();
        // What this case heard and did not look at is not for the next.
        for (const char* heard : {"camera", "own", "frame", "subscribed", "leave", "left"})
            m_heard.forget(heard);
    }

    // Microphones: open and closed as the others see them (closed while the camera
    // stays published), the levels at both ends above silence while open, silent after.
    void microphonesAndLevels()
    {
        IRoom* room = join("820003");
        QVERIFY2(room, qPrintable(m_heard.all()));
        IMAudio* audio = IMAudio::getAudio(room);
        BotProcess bob(m_stack.roomServerUrl(), m_stack.makeToken("b1", "Bob", "*"), "820003", "b1", "Bob");
        QCOMPARE(bob.take("joined"), QString("joined 0"));
        QCOMPARE(m_heard.take("join b1"), QString("join b1"));
        // Somebody who has not opened a microphone yet counts as closed; there is no separate
        // value for unknown.
        QCOMPARE(audio->getUserMicrophoneStatus("b1"), MicrophoneStatusClosed);

        // The camera goes on first so that something stays published when the microphone is closed
        // later, which is what the check for "camera unpublish" needs.
        bob.send("camera on");
        QCOMPARE(m_heard.take("camera publish b1:camera", 15000).section(' ', 0, 2), QString("camera publish b1:camera"));
        bob.send("mic on");
        QCOMPARE(bob.take("micopen"), QString("micopen 0"));
        QCOMPARE(m_heard.take("microphone b1"), QString("microphone b1 2"));
        QCOMPARE(audio->getUserMicrophoneStatus("b1"), MicrophoneStatusOpened);

        QCOMPARE(audio->startAudioLevelMonitor(), 0);
        QVERIFY(audio->isAudioLevelMonitoring());
        QString loud;
        // Each round takes one line without waiting, and qWaitFor lets events run in between.
        // Lines that leave b1 out (-1) or show silence (0) are used up, and the first loud one is
        // kept.
        QVERIFY2(QTest::qWaitFor(
                     [&] {
                         const QString line = m_heard.take("levels", 0);
                         if (levelOf(line, "b1") > 0)
                             loud = line;
                         return !loud.isEmpty();
                     },
                     10000),
                 qPrintable(m_heard.all()));
        // Field 1 is the own level. It is read from the same line that shows b1 as loud, so the
        // other's sound is not counted as one's own.
        QCOMPARE(loud.section(' ', 1, 1), QString("0"));  // the own microphone is closed

        // The own microphone: its level here and at the other's.
        bob.send("levels on");
        QCOMPARE(audio->openMicrophone(), 0);
        QCOMPARE(m_heard.take("own microphone open"), QString("own microphone open 0"));
        // The own status is also told through the general notice, with the own id, besides the
        // result of the call.
        QCOMPARE(m_heard.take("microphone a1"), QString("microphone a1 2"));
        QCOMPARE(bob.take("mic a1"), QString("mic a1 2"));
        // When no line is there, the empty text reads as 0 and the wait simply goes on.
        QVERIFY(QTest::qWaitFor([&] { return m_heard.take("levels", 0).section(' ', 1, 1).toInt() > 0; }, 10000));
        QVERIFY2(QTest::qWaitFor([&] { return levelOf(bob.take("levels", 0), "a1") > 0; }, 10000),
                 qPrintable(bob.transcript()));

        // Closed: a closed stream for the others, the camera still there, silence.
        bob.send("mic off");
        QCOMPARE(m_heard.take("microphone b1"), QString("microphone b1 1"));
        QCOMPARE(audio->getUserMicrophoneStatus("b1"), MicrophoneStatusClosed);
        // Asks for exactly 0 and not for "no sound": an empty take gives -1 and must not end the
        // wait, since it says nothing about b1.
        QVERIFY2(QTest::qWaitFor([&] { return levelOf(m_heard.take("levels", 0), "b1") == 0; }, 5000), qPrintable(m_heard.all()));
        m_heard.forget("levels");
        QTest::qWait(900);
        // Goes through everything heard in the last 900 ms. A line that no longer names b1 gives
        // -1 and fails as well, so a closed microphone has to stay in the list with level 0.
        for (QString line; !(line = m_heard.take("levels", 0)).isEmpty();)
            QCOMPARE(levelOf(line, "b1"), 0);
        QVERIFY2(m_heard.take("camera unpublish", 0).isEmpty(), "closing the microphone took the camera away");
        QCOMPARE(audio->closeMicrophone(), 0);
        QCOMPARE(m_heard.take("own microphone close"), QString("own microphone close 0"));
        QCOMPARE(bob.take("mic a1"), QString("mic a1 1"));
        QCOMPARE(audio->stopAudioLevelMonitor(), 0);

        // The other leaves with its camera on: its camera goes before it does.
        bob.send("leave");
        QCOMPARE(m_heard.take("camera unpublish"), QString("camera unpublish b1:camera"));
        QCOMPARE(m_heard.take("left b1"), QString("left b1"));
        room->release();
    }

    // The other shares its screen, filled with one colour: the share is announced as a
    // monitor, its pictures reach the share view's target in that colour and in the
    // grab's size; stopping it ends it here. Then a window of another colour and size,
    // replaced by the monitor again; a sharer who leaves takes its share away.
    void othersScreenReachesTheShareView()
    {
        // Declared before the bot and thus destroyed after it, so the bot does not lose its
        // display while it still runs.
        orvtest::Xvfb xvfb(QStringLiteral("1280x720x24"));
        QVERIFY2(xvfb.ok(), "Xvfb did not start");
        IRoom* room = join("820004");
        QVERIFY2(room, qPrintable(m_heard.all() + "\n" + m_stack.logs()));
        IMScreen* screen = IMScreen::getScreen(room);
        // The display is passed to the bot's process alone, so this process does not have to run
        // on that X server.
        BotProcess bob(m_stack.roomServerUrl(), m_stack.makeToken("b1", "Bob", "*"), "820004", "b1", "Bob",
                       {"JANUSBOT_DISPLAY=" + xvfb.display()});
        QCOMPARE(bob.take("joined"), QString("joined 0"));
        QCOMPARE(m_heard.take("join b1"), QString("join b1"));
        bob.send("paint 30c060");
        // The bot names the painted window by number. A line "paint window 77" gives "window-77",
        // the form in which a share is asked for.
        const QString window = "window-" + bob.take("paint window").section(' ', 2, 2);
        QCOMPARE(bob.take("result paint"), QString("result paint 0"));
        // The largest 32-bit number, a well-formed id with no window behind it. An unknown kind
        // such as printer-0 gets the same code.
        bob.send("share window-4294967295");  // no such window
        QCOMPARE(bob.take("result share"), QString("result share %1").arg(kErrNoDevice));
        bob.send("share printer-0");
        QCOMPARE(bob.take("result share"), QString("result share %1").arg(kErrNoDevice));
        QCOMPARE(screen->subscribe("b1:screen"), int(kErrNoStream));  // nothing shared yet

        bob.send("share screen-0");
        QCOMPARE(bob.take("own screen publish", 15000), QString("own screen publish 0 screen-0"));
        QCOMPARE(bob.take("screen status"), QString("screen status 2 screen-0"));
        QCOMPARE(bob.take("screen publish"), QString("screen publish screen-0 1 Desktop"));
        // The sharer calls it screen-0, the viewers b1:screen. The kind 1 and the name "Desktop"
        // are the same on both sides.
        QCOMPARE(m_heard.take("screen publish", 15000), QString("screen publish b1:screen 1 Desktop"));
        QVERIFY2(m_heard.take("camera publish", 0).isEmpty(), "the share was taken for a camera");
        // The sharer's own view of its share.
        bob.send("watchscreen screen-0");
        QCOMPARE(bob.take("result watchscreen"), QString("result watchscreen 0"));
        const QString own = bob.take("frame screen-0", 10000);
        // The colour is the one given to "paint", 30c060, and is looked for at the sharer first; a
        // wrong colour here would point to the grab and not to the transfer.
        QVERIFY2(nearColour(own.section(' ', 3, 3), qRgb(0x30, 0xc0, 0x60)), qPrintable(own + "\n" + bob.transcript()));
        QCOMPARE(screen->getOwnerId("b1:screen"), std::string("b1"));
        const kovi::DeviceId shared = "b1:screen";
        // The id b1:screen belongs to the other's share, so it must not be taken for a screen of
        // this computer.
        QVERIFY(!screen->isLocalScreen(&shared));

        IVideoRenderView* view = IVideoRenderView::CreateVideoRenderView(1, static_cast<IVideoFrameSink*>(&m_heard), false, true);
        VideoRenderTarget* target = view->createRender(0, 0, 0, 0, 0, 1, 1);
        QCOMPARE(view->startRender(0), 0);
        QCOMPARE(screen->attachRender("b1:screen", target), 0);
        QCOMPARE(screen->subscribe("b1:screen"), 0);
        QCOMPARE(m_heard.take("screen subscribed"), QString("screen subscribed b1:screen 0"));
        // The size of the virtual display, so the share arrives unscaled; there is no level to
        // choose as there is for cameras.
        const QString picture = m_heard.take("frame b1:screen 1280x720", 15000);
        QVERIFY2(!picture.isEmpty(), qPrintable(m_heard.all() + "\n" + bob.transcript()));
        QVERIFY2(nearColour(picture.section(' ', 3, 3), qRgb(0x30, 0xc0, 0x60)), qPrintable(picture));

        // Stopped: the end notice at both ends, no more pictures, nothing to subscribe.
        bob.send("unshare");
        QCOMPARE(bob.take("own screen unpublish", 15000), QString("own screen unpublish 0 screen-0"));
        QCOMPARE(bob.take("screen status"), QString("screen status 1 screen-0"));
        QCOMPARE(bob.take("screen unpublish"), QString("screen unpublish screen-0 1 Desktop"));
        QCOMPARE(m_heard.take("screen unpublish", 15000), QString("screen unpublish b1:screen"));
        // The same pattern as for the camera: let late pictures arrive, forget them, then watch
        // for new ones.
        QTest::qWait(500);
        m_heard.forget("frame");
        QTest::qWait(700);
        QVERIFY2(m_heard.take("frame", 0).isEmpty(), "pictures after the share ended");
        QCOMPARE(screen->subscribe("b1:screen"), int(kErrNoStream));

        // The window of that colour: announced as a window, its picture in its colour.
        bob.send("share " + window);
        QCOMPARE(bob.take("own screen publish", 15000), "own screen publish 0 " + window);
        QCOMPARE(bob.take("screen publish"), "screen publish " + window + " 2 " + window);
        // Size and colour are the same for the window and the monitor in this case, so the kind in
        // this notice, 2 instead of 1, is what tells them apart.
        QCOMPARE(m_heard.take("screen publish", 15000), QString("screen publish b1:screen 2 %1").arg(window));
        // The first share has ended, and its subscription with it. The target is still attached to
        // b1:screen, so subscribing is all that is needed.
        QCOMPARE(screen->subscribe("b1:screen"), 0);
        const QString again = m_heard.take("frame b1:screen 1280x720", 15000);
        QVERIFY2(nearColour(again.section(' ', 3, 3), qRgb(0x30, 0xc0, 0x60)), qPrintable(again + "\n" + m_heard.all()));

        // The monitor in the window's place: the sharer's notices tell the one ended and
        // the other begun; here the share goes on, with the monitor's pictures.
        bob.send("share screen-0");
        QCOMPARE(bob.take("screen unpublish"), "screen unpublish " + window + " 2 " + window);
        QCOMPARE(bob.take("own screen publish"), QString("own screen publish 0 screen-0"));
        QCOMPARE(bob.take("screen publish"), QString("screen publish screen-0 1 Desktop"));
        QTest::qWait(500);
        // Drops the lines of the window's pictures, so the next one found was delivered after the
        // change.
        m_heard.forget("frame");
        // No subscription was made for the monitor: for a viewer the share keeps its id and goes
        // on.
        QVERIFY(!m_heard.take("frame b1:screen 1280x720").isEmpty());
        QVERIFY2(m_heard.take("screen unpublish", 0).isEmpty(), "the share ended for the viewers");

        // The sharer leaves: its share ends here before it goes.
        bob.send("leave");
        QCOMPARE(m_heard.take("screen unpublish", 15000), QString("screen unpublish b1:screen"));
        QCOMPARE(m_heard.take("left b1"), QString("left b1"));
        QVERIFY2(!m_heard.onGuiThread, "a listener or sink was called on the GUI thread");
        IVideoRenderView::DestroyVideoRenderView(view);
        room->release();
    }

    // A share asked for the moment the camera and the microphone are closed, while
    // the feed they leave empty is still being taken down: it is published anew.
    void othersShareRightAfterClosingEverythingReachesTheShareView()
    {
        orvtest::Xvfb xvfb(QStringLiteral("1280x720x24"));
        QVERIFY2(xvfb.ok(), "Xvfb did not start");
        IRoom* room = join("820006");
        QVERIFY2(room, qPrintable(m_heard.all() + "\n" + m_stack.logs()));
        IMScreen* screen = IMScreen::getScreen(room);
        BotProcess bob(m_stack.roomServerUrl(), m_stack.makeToken("b1", "Bob", "*"), "820006", "b1", "Bob",
                       {"JANUSBOT_DISPLAY=" + xvfb.display()});
        QCOMPARE(bob.take("joined"), QString("joined 0"));
        QCOMPARE(m_heard.take("join b1"), QString("join b1"));
        bob.send("paint 30c060");
        QCOMPARE(bob.take("result paint"), QString("result paint 0"));
        bob.send("camera on");
        bob.send("mic on");
        // Both have to be running first, or closing them would leave nothing to take down and the
        // situation this case is about would not arise.
        QCOMPARE(bob.take("own camera", 15000), QString("own camera 0"));
        QCOMPARE(bob.take("micopen", 15000), QString("micopen 0"));
        QVERIFY2(!m_heard.take("camera publish", 15000).isEmpty(), qPrintable(m_heard.all()));

        // The three commands follow each other without waiting for a result. A wait between them
        // would give the feed time to disappear.
        bob.send("camera off");
        bob.send("mic off");
        bob.send("share screen-0");
        QCOMPARE(bob.take("own screen publish", 15000), QString("own screen publish 0 screen-0"));
        const QString told = m_heard.take("screen publish", 15000);
        // Compares the full text and prints both logs on failure, since an empty line here may
        // have its cause in the bot or in the services.
        QVERIFY2(told == "screen publish b1:screen 1 Desktop", qPrintable(told + "\n" + bob.transcript() + "\n" + m_stack.logs()));
        // Subscribed before the target is attached, the reverse of the case above; the pictures
        // must reach a target that comes late, too.
        QCOMPARE(screen->subscribe("b1:screen"), 0);
        IVideoRenderView* view = IVideoRenderView::CreateVideoRenderView(1, static_cast<IVideoFrameSink*>(&m_heard), false, true);
        VideoRenderTarget* target = view->createRender(0, 0, 0, 0, 0, 1, 1);
        QCOMPARE(view->startRender(0), 0);
        QCOMPARE(screen->attachRender("b1:screen", target), 0);
        const QString picture = m_heard.take("frame b1:screen 1280x720", 15000);
        QVERIFY2(nearColour(picture.section(' ', 3, 3), qRgb(0x30, 0xc0, 0x60)), qPrintable(picture + "\n" + bob.transcript()));
        IVideoRenderView::DestroyVideoRenderView(view);
        room->release();
    }

    // The other annotates a window it shares: a viewer who comes afterwards sees the
    // pen's stroke in the pictures of the share view, at its place and in the pen's
    // colour, with the ground elsewhere, also once the pointer tool puts the drawing
    // surface away; the clear button takes it away, and a stroke drawn again goes when
    // the annotation is closed.
    void annotationOverTheOthersShareReachesTheShareView()
    {
        orvtest::Xvfb xvfb(QStringLiteral("1280x720x24"));
        QVERIFY2(xvfb.ok(), "Xvfb did not start");
        IRoom* room = join("820005");
        QVERIFY2(room, qPrintable(m_heard.all() + "\n" + m_stack.logs()));
        IMScreen* screen = IMScreen::getScreen(room);
        BotProcess bob(m_stack.roomServerUrl(), m_stack.makeToken("b1", "Bob", "*"), "820005", "b1", "Bob",
                       {"JANUSBOT_DISPLAY=" + xvfb.display()});
        QCOMPARE(bob.take("joined"), QString("joined 0"));
        QCOMPARE(m_heard.take("join b1"), QString("join b1"));
        bob.send("paint 30c060");
        const QString window = "window-" + bob.take("paint window").section(' ', 2, 2);
        QCOMPARE(bob.take("result paint"), QString("result paint 0"));
        bob.send("annotate " + window);  // nothing shared yet
        // An annotation needs a share to lie on, so asking for one before sharing is an invalid
        // argument, as is closing one that was not opened.
        QCOMPARE(bob.take("result annotate"), QString("result annotate %1").arg(int(kErrInvalidArgument)));
        bob.send("share " + window);
        QCOMPARE(bob.take("own screen publish", 15000), "own screen publish 0 " + window);
        // Just the first four fields, up to the kind; the window's own name follows and does not
        // matter here.
        QCOMPARE(m_heard.take("screen publish", 15000).section(' ', 0, 3), QString("screen publish b1:screen 2"));
        bob.send("unannotate " + window);  // not annotated
        QCOMPARE(bob.take("result unannotate"), QString("result unannotate %1").arg(int(kErrInvalidArgument)));
        bob.send("annotate " + window);
        QCOMPARE(bob.take("result annotate"), QString("result annotate 0"));
        // The numbers are pairs of x and y: from (200,500) over (640,500) to (1000,500), a level
        // line at the height where the points below look for it.
        bob.send("stroke 200 500 640 500 1000 500");
        QCOMPARE(bob.take("result stroke", 15000), QString("result stroke 0"));
        bob.send("tool pointer");
        // The stroke and the change to the pointer are finished before this side subscribes, so
        // the viewer meets a drawing that is already there.
        QCOMPARE(bob.take("result tool"), QString("result tool 0"));

        IVideoRenderView* view = IVideoRenderView::CreateVideoRenderView(1, static_cast<IVideoFrameSink*>(&m_heard), false, true);
        VideoRenderTarget* target = view->createRender(0, 0, 0, 0, 0, 1, 1);
        QCOMPARE(view->startRender(0), 0);
        QCOMPARE(screen->attachRender("b1:screen", target), 0);
        QCOMPARE(screen->subscribe("b1:screen"), 0);
        QCOMPARE(m_heard.take("screen subscribed"), QString("screen subscribed b1:screen 0"));
        QVERIFY2(!m_heard.take("frame b1:screen 1280x720", 15000).isEmpty(), qPrintable(m_heard.all() + "\n" + bob.transcript()));
        const QRgb ground = qRgb(0x30, 0xc0, 0x60);
        const QRgb pen = qRgb(229, 57, 53);
        // The first point lies on the stroke, between x 200 and 1000 at y 500. The second is 200
        // pixels above it and the third 100 pixels past its end, so both must show the ground.
        const QPoint onStroke(600, 500), offStroke(600, 300), pastStroke(1100, 500);
        // The pen gets a wider tolerance, 60 against 24, as a thin line loses more in coding. The
        // colours stay apart: red differs by 181 and green by 135.
        auto strokeShows = [&] {
            const QImage p = m_heard.picture();
            return showsNear(p, onStroke, pen, 60) && showsNear(p, offStroke, ground, 24) && showsNear(p, pastStroke, ground, 24);
        };
        // The ground in one of the five rows would be found beside a thin line too, so the pen's
        // colour must also be absent. A null picture fails the first test and does not pass as
        // clean ground.
        auto groundOnly = [&] {
            const QImage p = m_heard.picture();
            return showsNear(p, onStroke, ground, 24) && !showsNear(p, onStroke, pen, 60) && showsNear(p, offStroke, ground, 24);
        };
        // Tested again and again on the latest picture, since changes need time to travel. Frame
        // lines would not do, as they hold a summary and not the colour at a point.
        QTRY_VERIFY2_WITH_TIMEOUT(strokeShows(), qPrintable(m_heard.last() + "\n" + bob.transcript()), 10000);

        bob.send("tool clear");
        QCOMPARE(bob.take("result tool"), QString("result tool 0"));
        QTRY_VERIFY2_WITH_TIMEOUT(groundOnly(), qPrintable(m_heard.last()), 10000);

        // The pointer tool has put the drawing surface away, so the pen is chosen again before the
        // next stroke.
        bob.send("tool pen");
        QCOMPARE(bob.take("result tool"), QString("result tool 0"));
        // Two points are enough for the same line, and it passes through the point at x 600, so
        // the same check applies.
        bob.send("stroke 200 500 1000 500");
        QCOMPARE(bob.take("result stroke", 15000), QString("result stroke 0"));
        QTRY_VERIFY2_WITH_TIMEOUT(strokeShows(), qPrintable(m_heard.last() + "\n" + m_heard.all() + "\n" + bob.transcript()), 10000);
        bob.send("unannotate " + window);
        QCOMPARE(bob.take("result unannotate"), QString("result unannotate 0"));
        // This time the stroke was not cleared before, so its disappearance comes from closing the
        // annotation. The share itself goes on, as the ground must still be there.
        QTRY_VERIFY2_WITH_TIMEOUT(groundOnly(), qPrintable(m_heard.last()), 10000);

        bob.send("leave");
        QCOMPARE(m_heard.take("left b1", 15000), QString("left b1"));
        IVideoRenderView::DestroyVideoRenderView(view);
        room->release();
    }

private:
    IRoom* join(const char* roomId)
    {
        // The listeners are set before the join, so that what the others have already published is
        // heard when the list of the room arrives.
        IRoom* room = IRoom::obtain(roomId);
        room->setListener(&m_heard);
        IMUserManager::getUserManager(room)->setListener(&m_heard);
        IMVideo::getVideo(room)->setListener(&m_heard);
        IMAudio::getAudio(room)->setListener(&m_heard);
        IMScreen::getScreen(room)->setListener(&m_heard);
        // Entered before the join is tried, so cleanup() also releases a room whose join failed
        // and for which the test gets a null pointer.
        m_rooms.append(room);
        return JanusSuite::join(room, m_heard, 15000) ? room : nullptr;
    }

    JanusStack m_stack;
    Heard m_heard;
    QList<IRoom*> m_rooms;
};

ORV_TEST_GUILESS_MAIN(TestJanusMedia)
#include "tst_janusmedia.moc"
