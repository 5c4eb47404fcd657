// The engine's media side: microphones and levels, devices coming and going,
// cameras published and subscribed, synthetic frames reaching a sink, recording.
#include "engineclient.h"
#include "orv/imstreamexporter.h"
#include "orv/iorvengine.h"
#include "orvsim/enginecontrol.h"
#include "orv/iorvscreenrecorder.h"
#include "orv/ivideorenderview.h"
#include "orvmedia/media.h"
#include "support/connectionguard.h"

#include <QtTest>

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <atomic>

using namespace kovi::orv;
using enginetest::Client;
using enginetest::settle;
using orvsim::RoomControl;

namespace {

// The clients of a test join this one room, which is how they hear each other's events. The number
// can be used again by the next test because RoomControl is reset in between.
const std::string kRoom = "701";

// A frame sink that keeps the size and sequence of every frame and the last pictures.
class Sink : public IVideoFrameSink {
public:
    // What is kept of a frame without its pixels. The device id is copied into a string of its
    // own, so an entry stays valid after the callback has returned.
    struct Seen {
        std::string device;
        int width, height;
        uint32 sequence;
    };
    // Runs on an engine thread while the test thread reads the counts, hence the lock. The gone
    // flag is looked at before locking, so a late frame is counted even while the test holds the
    // mutex.
    void onVideoFrame(const VideoFrame& f) override
    {
        if (gone)
            ++afterGone;
        std::lock_guard<std::mutex> l(mutex);
        seen.push_back({f.deviceId, f.width, f.height, f.sequence});
        // Once false it stays false: a single frame delivered on the test's thread is enough to
        // fail the later check.
        onEngineThread = onEngineThread && std::this_thread::get_id() != mainThread;
        // A QImage built over foreign memory only refers to it. The deep copy keeps the picture
        // after the callback, when the engine may reuse or free its buffer.
        last.push_back(QImage(f.data, f.width, f.height, f.stride, QImage::Format_ARGB32).copy());
        // Holds the latest three pictures, which is enough to compare an older one with a newer
        // one without letting a long test pile up images.
        if (last.size() > 3)
            last.erase(last.begin());
    }
    size_t count()
    {
        std::lock_guard<std::mutex> l(mutex);
        return seen.size();
    }
    // Needs at least one recorded frame, since back() on an empty vector is undefined. Callers
    // first make sure that count() is above zero and have not cleared the sink since.
    Seen lastSeen()
    {
        std::lock_guard<std::mutex> l(mutex);
        return seen.back();
    }
    void clear()
    {
        std::lock_guard<std::mutex> l(mutex);
        seen.clear();
        last.clear();
    }
    // The sink takes the place of a native window handle. It is cast to IVideoFrameSink first,
    // because a void pointer may only be turned back into the very type it was made from, and the
    // address of a base can differ from that of the whole object.
    void* window() { return static_cast<void*>(static_cast<IVideoFrameSink*>(this)); }

    std::mutex mutex;
    std::vector<Seen> seen;
    std::vector<QImage> last;
    // Taken when the sink is constructed, so a Sink has to be created on the test's own thread for
    // the comparison in onVideoFrame to mean anything.
    std::thread::id mainThread = std::this_thread::get_id();
    bool onEngineThread = true;
    // Set by the test once the view has been destroyed; frames that come after that are counted in
    // afterGone, which has to stay at 0.
    std::atomic<bool> gone{false};
    std::atomic<int> afterGone{0};
};

// Pixels of the middle band that are nearly white: the drawn name.
int whitishInTheMiddle(const QImage& img)
{
    int n = 0;
    // Integer division picks the middle third of the rows: for a picture 90 high these are rows 30
    // to 59.
    for (int y = img.height() / 3; y < img.height() * 2 / 3; ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QRgb p = img.pixel(x, y);
            // The comparison yields 0 or 1 and is added as such. All three channels must exceed
            // 230, so bright but coloured pixels do not count.
            n += qRed(p) > 230 && qGreen(p) > 230 && qBlue(p) > 230;
        }
    return n;
}

// Describes a participant played by RoomControl, with no Client behind it. With the camera flag
// set its stream shows up as the id followed by /camera, such as r/camera.
orvsim::RemoteUser remote(const std::string& id, bool camera, bool mic = false)
{
    orvsim::RemoteUser r;
    r.userId = id;
    r.name = "Rita";
    r.cameraPublished = camera;
    r.microphoneOpen = mic;
    return r;
}

}  // namespace

// Joins Clients to the room, calls a module of one of them and looks for the outcome in the event
// lists of the others too. RoomControl plays the server and the hardware: remote users, plugged
// devices, scripted results. A call's return value says whether the request was accepted; its
// result follows as an event text such as "openmic 0". waitFor gives an event time to arrive, has
// looks at those already there, and settle lets pending ones through before a test claims that
// something did not happen.
class TestMedia : public QObject {
    Q_OBJECT
private slots:
    void init() { RoomControl::instance().reset(); }
    // The reset comes after a test as well as before it, so rooms and remote users are gone even
    // when a failed check left the test early.
    void cleanup() { RoomControl::instance().reset(); }

    void microphoneOpensAndEverybodyHears()
    {
        Client a(kRoom), b(kRoom);
        QVERIFY(a.joinNow("a"));
        QVERIFY(b.joinNow("b"));
        QCOMPARE(a.audio->openMicrophone(), Result(kOk));
        // In these texts 2 stands for an open microphone and 1 for a closed one, in step with
        // MicrophoneStatusOpened as queried below.
        QVERIFY(b.waitFor("mic a 2"));
        settle();
        // Compares the whole list after settle, so a second result for the same call would fail
        // the test.
        QCOMPARE(a.events("openmic"), std::vector<std::string>{"openmic 0"});
        QVERIFY(a.has("mic a 2"));
        QCOMPARE(a.audio->getMicrophoneStatus(), MicrophoneStatusOpened);
        QCOMPARE(b.audio->getUserMicrophoneStatus("a"), MicrophoneStatusOpened);
        QCOMPARE(b.audio->getUserMicrophoneStatus("nobody"), MicrophoneStatusUnknown);
        QVERIFY(a.audio->isSelf("a") && !a.audio->isSelf("b"));

        Client late(kRoom);
        QVERIFY(late.joinNow("late"));
        // The microphone was opened before this client joined, so the room has to tell newcomers
        // the current state and not just later changes.
        QVERIFY(late.waitFor("mic a 2"));

        QCOMPARE(a.audio->closeMicrophone(), Result(kOk));
        QVERIFY(b.waitFor("mic a 1"));
        QVERIFY(a.has("closemic 0"));
        QCOMPARE(RoomControl::instance().isMicrophoneOpen(kRoom, "a"), false);
    }

    void microphoneResultsCanBeScripted_data()
    {
        QTest::addColumn<int>("immediate");
        QTest::addColumn<int>("deferred");
        QTest::addColumn<int>("expectedReturn");
        QTest::addColumn<QString>("expectedEvent");
        QTest::newRow("refused at once") << 1014 << 0 << 1014 << "";
        QTest::newRow("fails later") << 0 << 1011 << 0 << "openmic 1011";
    }
    void microphoneResultsCanBeScripted()
    {
        QFETCH(int, immediate);
        QFETCH(int, deferred);
        QFETCH(int, expectedReturn);
        QFETCH(QString, expectedEvent);
        Client a(kRoom);
        QVERIFY(a.joinNow("a"));
        // The third value is the delay of the deferred result, 5 ms; the settle(80) below leaves
        // ample time for it.
        RoomControl::instance().scriptResult("IMAudio::openMicrophone", {immediate, deferred, 5});
        QCOMPARE(a.audio->openMicrophone(), Result(expectedReturn));
        settle(80);
        const std::vector<std::string> opens = a.events("openmic");
        // A refusal at once must not be followed by a callback, otherwise the caller would handle
        // the same failure twice.
        QCOMPARE(opens.size(), size_t(expectedEvent.isEmpty() ? 0 : 1));
        if (!expectedEvent.isEmpty())
            QCOMPARE(opens.front(), expectedEvent.toStdString());
        // Neither kind of failure may announce a microphone state to the room, since nothing was
        // opened.
        QVERIFY(a.events("mic ").empty());
        QCOMPARE(a.audio->openMicrophone(), Result(kOk));  // the script is used up
    }

    void microphonesComeAndGo()
    {
        auto& control = RoomControl::instance();
        Client a(kRoom), b(kRoom);
        QVERIFY(a.joinNow("a"));
        QVERIFY(b.joinNow("b"));
        IAudioDevice* dev = a.audio->getAudioDevice();
        std::vector<Microphone> mics;
        QCOMPARE(dev->getMicrophones(mics), Result(kOk));
        QCOMPARE(mics.size(), size_t(2));
        QCOMPARE(mics.front().name, std::string("fake_audio_device"));
        // The list begins with the placeholder and ends with the real microphone, and the real one
        // is current from the start.
        QCOMPARE(dev->getCurrentMicrophone().id, mics.back().id);
        QCOMPARE(a.audio->openMicrophone(), Result(kOk));
        QVERIFY(b.waitFor("mic a 2"));

        // The only real microphone goes: the open one closes, opening is refused.
        control.unplugMicrophone(mics.back().id);
        QVERIFY(a.waitFor("micplugout " + mics.back().id));
        QVERIFY(b.waitFor("micplugout " + mics.back().id));
        QVERIFY(b.waitFor("mic a 1"));
        QCOMPARE(dev->getMicrophones(mics), Result(kOk));
        QCOMPARE(mics.size(), size_t(1));
        // The placeholder is still listed, so a list that is not empty does not mean that a
        // microphone can be opened.
        QCOMPARE(a.audio->openMicrophone(), Result(kErrNoDevice));
        control.unplugMicrophone(mics.front().id);  // the placeholder stays
        QCOMPARE(dev->getMicrophones(mics), Result(kOk));
        QCOMPARE(mics.size(), size_t(1));

        control.plugMicrophone("usb-mic", "USB 麦克风");
        QVERIFY(a.waitFor("micplugin usb-mic"));
        // With no real microphone left, the newly plugged one becomes current without a call to
        // selectMicrophone.
        QCOMPARE(dev->getCurrentMicrophone().id, std::string("usb-mic"));
        QCOMPARE(a.audio->openMicrophone(), Result(kOk));
        QVERIFY(b.waitFor("mic a 2"));
        QCOMPARE(dev->selectMicrophone("nope"), Result(kErrNoDevice));

        std::vector<Speaker> speakers;
        dev->getSpeakers(speakers);
        QCOMPARE(speakers.size(), size_t(1));
        control.plugSpeaker("hdmi", "HDMI");
        control.unplugSpeaker(speakers.front().id);
        control.setMicrophoneVolume(30);
        // The volume change is made last, so its arrival at b is taken as the sign that the
        // speaker events before it are out too; those are then checked with has.
        QVERIFY(b.waitFor("micvolume 30"));
        QVERIFY(a.has("speakerplugin hdmi"));
        // speakers still holds the list read before the change, so its front is the speaker that
        // was unplugged.
        QVERIFY(a.has("speakerplugout " + speakers.front().id));
        // The current speaker was pulled out, and the one plugged in before that has taken over.
        QCOMPARE(dev->getCurrentSpeaker().id, std::string("hdmi"));
        QCOMPARE(dev->selectSpeaker("hdmi"), Result(kOk));
    }

    void remoteMicrophonesAreTheHosts()
    {
        auto& control = RoomControl::instance();
        Client host(kRoom), b(kRoom);
        QVERIFY(host.joinNow("h"));
        QVERIFY(b.joinNow("b"));
        // The last argument opens the microphone of r, so that the host has something to close
        // further down.
        control.addRemoteUser(kRoom, remote("r", false, true));
        QCOMPARE(b.audio->openRemoteMicrophone("h"), Result(kErrNotPermitted));  // no host yet
        control.setHost(kRoom, "h");
        // The right to control others is tested only after the news of the host has gone round;
        // before it even h, the later host, counts as an ordinary participant.
        QVERIFY(b.waitFor("appdata meeting_host=h"));
        QCOMPARE(b.audio->openRemoteMicrophone("r"), Result(kErrNotPermitted));
        // The host's request can still fail on its target: an unknown user gives kErrNoUser, the
        // host itself kErrInvalidArgument.
        QCOMPARE(host.audio->openRemoteMicrophone("nobody"), Result(kErrNoUser));
        QCOMPARE(host.audio->openRemoteMicrophone("h"), Result(kErrInvalidArgument));

        QCOMPARE(host.audio->openRemoteMicrophone("b"), Result(kOk));
        QVERIFY(b.waitFor("mic b 2"));
        // A participant with a client gets the change as the result of an open it never called
        // for, so its handler for openmic cannot assume a request of its own.
        QVERIFY(b.has("openmic 0"));  // b's client hears it as its own outcome
        QVERIFY(host.waitFor("remoteopen 0 b"));
        QCOMPARE(host.audio->closeRemoteMicrophone("r"), Result(kOk));
        QVERIFY(b.waitFor("mic r 1"));
        QVERIFY(host.waitFor("remoteclose 0 r"));
        // r has no client that could react, so its state is read from the control.
        QVERIFY(!control.isMicrophoneOpen(kRoom, "r"));
        QCOMPARE(host.audio->closeRemoteMicrophone("b"), Result(kOk));
        QVERIFY(b.waitFor("closemic 0"));
    }

    void audioLevelsAsTheControlSetsThem()
    {
        auto& control = RoomControl::instance();
        Client a(kRoom), b(kRoom);
        QVERIFY(a.joinNow("a"));
        QVERIFY(b.joinNow("b"));
        control.addRemoteUser(kRoom, remote("r", false, true));
        // No microphone is opened here for a or b; the control sets the levels directly, and they
        // are reported all the same.
        control.setAudioLevel(kRoom, "a", 5);
        control.setAudioLevel(kRoom, "b", 3);
        control.setAudioLevel(kRoom, "r", 7);
        QVERIFY(!a.audio->isAudioLevelMonitoring());
        QCOMPARE(a.audio->startAudioLevelMonitor(), Result(kOk));
        QVERIFY(a.audio->isAudioLevelMonitoring());
        // The first number is a's own level, without an id. The others follow as id=level pairs in
        // the order of joining: b=3, then r=7.
        QVERIFY(a.waitFor("levels 5 b=3 r=7", 2000));  // own level, then join order
        control.setAudioLevel(kRoom, "r", 9);           // r starts speaking up
        QVERIFY(a.waitFor("levels 5 b=3 r=9", 2000));
        QCOMPARE(a.audio->stopAudioLevelMonitor(), Result(kOk));
        // A report already on its way when the monitor stops may still land. It is let in before
        // the count is taken, or the comparison 700 ms later could fail by one.
        settle(50);
        const size_t n = a.events("levels").size();
        QTest::qWait(700);
        QCOMPARE(a.events("levels").size(), n);
        // Monitoring belongs to the client that started it; the others in the room get no levels.
        QVERIFY(b.events("levels").empty());  // b never asked
    }

    void ownCameraPublishesToTheRoom()
    {
        Client a(kRoom), b(kRoom);
        QVERIFY(a.joinNow("a"));
        QVERIFY(b.joinNow("b"));
        ICameraDevice* cams = a.video->getCameraDevice();
        const std::string id = cams->getCurrentCamera().id;
        QVERIFY(!id.empty());
        // Both clients share the same built-in hardware, but each sees its cameras under ids of
        // its own, so a stream id names one owner in the room.
        QVERIFY(id != b.video->getCameraDevice()->getCurrentCamera().id);  // two windows, two cameras
        QCOMPARE(a.video->publishLocalCamera(), Result(kOk));
        QVERIFY(b.waitFor("publish " + id));
        settle();
        // The publisher's order is fixed: first the result of the call, then the camera's running
        // status (2), then the announcement that the whole room gets.
        const std::vector<std::string> own{"publocal 0 " + id, "camstatus 2 " + id, "publish " + id};
        std::vector<std::string> seen;
        // Events without the camera's id, such as those about people joining, are left out, so
        // only the order of the camera's own events is compared.
        for (const std::string& e : a.events())
            if (e.find(id) != std::string::npos)
                seen.push_back(e);
        QCOMPARE(seen, own);
        QCOMPARE(b.video->getOwnerId(id), std::string("a"));
        QCOMPARE(a.video->getOwnerId(id), std::string("a"));
        // Both clients know the owner of the stream, but the camera counts as open just for the
        // one whose device it is.
        QVERIFY(a.video->isCameraOpen(id) && !b.video->isCameraOpen(id));
        QCOMPARE(cams->getCamera(id).status, int(CameraStatusRunning));
        Camera published;
        QCOMPARE(a.video->getPublishedCameraId(id, published), Result(kOk));
        QCOMPARE(published.id, id);
        std::vector<Camera> ofA;
        QCOMPARE(b.video->getCameraDevice()->getUserCameras("a", ofA), Result(kOk));
        QCOMPARE(ofA.size(), size_t(2));  // both cameras of a's computer, the published one running
        QCOMPARE(ofA.front().status, int(CameraStatusRunning));
        QCOMPARE(ofA.back().status, int(CameraStatusStopped));

        // An id that nobody publishes gives kErrNoStream, while one's own stream exists but cannot
        // be subscribed to and gives kErrInvalidArgument.
        QCOMPARE(b.video->subscribe("nothing", 1), Result(kErrNoStream));
        QCOMPARE(a.video->subscribe(id, 1), Result(kErrInvalidArgument));
        QCOMPARE(b.video->subscribe(id, 1), Result(kOk));
        QVERIFY(b.waitFor("subscribe 0 " + id));
        QVERIFY(RoomControl::instance().isSubscribed(kRoom, "b", id));

        Client late(kRoom);
        QVERIFY(late.joinNow("late"));
        QVERIFY(late.waitFor("publish " + id));

        QCOMPARE(a.video->unpublishLocalCamera(), Result(kOk));
        QVERIFY(b.waitFor("unpublish " + id));
        QVERIFY(a.waitFor("camstatus 1 " + id));
        QVERIFY(a.has("unpublocal 0 " + id));
        // b did not unsubscribe: the subscription ends with the stream, so watching it again after
        // a new publish takes a new subscribe.
        QVERIFY(!RoomControl::instance().isSubscribed(kRoom, "b", id));
        // Unpublishing again still answers.
        a.clear();
        QCOMPARE(a.video->unpublishLocalCamera(), Result(kOk));
        QVERIFY(a.waitFor("unpublocal 0 " + id));
    }

    void cameraRefusals_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("expected");
        QTest::newRow("busy") << "busy" << 1020;
        QTest::newRow("no camera") << "unplugged" << 1011;
        QTest::newRow("refused by the server") << "scripted" << 1016;
    }
    // In all three cases the refusal comes as the return value, so no publocal event may follow.
    // The camera's id is read before the trouble is set up, as there may be no current camera
    // afterwards.
    void cameraRefusals()
    {
        QFETCH(QString, how);
        QFETCH(int, expected);
        auto& control = RoomControl::instance();
        Client a(kRoom);
        QVERIFY(a.joinNow("a"));
        const std::string id = a.video->getCameraDevice()->getCurrentCamera().id;
        if (how == "busy")
            control.setCameraBusy("camera-0", true);
        else if (how == "unplugged") {
            // Both built-in cameras have to go; with one left, publishing could fall back to it.
            control.unplugCamera("camera-0");
            control.unplugCamera("camera-1");
        }
        else
            control.scriptResult("IMVideo::publishLocalCamera", {1016, 0, 5});
        QCOMPARE(a.video->publishLocalCamera(), Result(expected));
        settle();
        QVERIFY(a.events("publocal").empty());
        // Busy is told apart from missing and from refused by the server: it is true in the first
        // row alone, although publishing fails in all three.
        QCOMPARE(a.video->isCameraBusy(id), how == "busy");
    }

    void camerasComeAndGo()
    {
        auto& control = RoomControl::instance();
        Client a(kRoom), b(kRoom);
        QVERIFY(a.joinNow("a"));
        QVERIFY(b.joinNow("b"));
        ICameraDevice* cams = a.video->getCameraDevice();
        control.plugCamera("usb-cam", "USB Camera", {CameraCapability{1920, 1080, 30, 0}});
        // The control knows the bare device name, the client sees it with its own suffix. If the
        // current camera were camera-0#7, the text after the # is 7 and the new id is usb-cam#7.
        // Without a # find gives npos, adding 1 wraps to 0 and the whole id would be appended.
        const std::string usb = "usb-cam#" + cams->getCurrentCamera().id.substr(cams->getCurrentCamera().id.find('#') + 1);
        QVERIFY(a.waitFor("camplugin " + usb));
        std::vector<Camera> list;
        cams->getCameras(list);
        QCOMPARE(list.size(), size_t(3));  // the two built in and the plugged one
        std::vector<CameraCapability> modes;
        QCOMPARE(cams->getCapabilities(usb, modes), Result(kOk));
        QCOMPARE(modes.size(), size_t(1));
        QCOMPARE(modes.front().width, uint32(1920));
        // An unknown id is refused, not answered with an empty list of modes.
        QCOMPARE(cams->getCapabilities("foreign", modes), Result(kErrNoDevice));
        QCOMPARE(cams->selectCamera(usb), Result(kOk));
        QCOMPARE(cams->getCurrentCamera().id, usb);
        // The plugged camera was selected just before, so it is the one that gets published.
        QCOMPARE(a.video->publishLocalCamera(), Result(kOk));
        QVERIFY(b.waitFor("publish " + usb));
        // A published camera that is pulled out stops and leaves the room.
        control.unplugCamera("usb-cam");
        QVERIFY(a.waitFor("camplugout " + usb));
        // The owner gets the stopped status (1) without having called unpublishLocalCamera, so its
        // state must follow the events and not its own calls.
        QVERIFY(a.has("camstatus 1 " + usb));
        QVERIFY(b.waitFor("unpublish " + usb));
        // The selection has moved off the missing camera by itself, and selecting that one again
        // is refused.
        QVERIFY(cams->getCurrentCamera().id != usb);
        QCOMPARE(cams->selectCamera(usb), Result(kErrNoDevice));
    }

    void remoteCamerasAreTheHosts()
    {
        auto& control = RoomControl::instance();
        Client host(kRoom), b(kRoom);
        QVERIFY(host.joinNow("h"));
        QVERIFY(b.joinNow("b"));
        control.addRemoteUser(kRoom, remote("r", false));
        control.setHost(kRoom, "h");
        settle();
        std::vector<Camera> ofR;
        QCOMPARE(host.video->getCameraDevice()->getUserCameras("r", ofR), Result(kOk));
        // The camera of r is listed although it is not published. The host needs such an entry, as
        // remoteOpenCamera takes a Camera and not a user id.
        QCOMPARE(ofR.size(), size_t(1));
        QCOMPARE(ofR.front().kind, 1);
        QCOMPARE(host.video->getOwnerId(ofR.front().id), std::string("r"));
        // The right is checked against the caller: b asks for the very camera that the host may
        // open on the next line.
        QCOMPARE(b.video->remoteOpenCamera(ofR.front()), Result(kErrNotPermitted));
        QCOMPARE(host.video->remoteOpenCamera(ofR.front()), Result(kOk));
        QVERIFY(b.waitFor("publish r/camera"));
        QCOMPARE(host.video->remoteCloseCamera(ofR.front()), Result(kOk));
        QVERIFY(b.waitFor("unpublish r/camera"));

        // On a participant of this process the server turns its camera on.
        std::vector<Camera> ofB;
        host.video->getCameraDevice()->getUserCameras("b", ofB);
        QCOMPARE(ofB.size(), size_t(2));
        QCOMPARE(host.video->remoteOpenCamera(ofB.front()), Result(kOk));
        // b gets the result of a publish that the host set off, in the same form as one of its
        // own.
        QVERIFY(b.waitFor("publocal 0 " + ofB.front().id));
        QVERIFY(host.waitFor("publish " + ofB.front().id));
        Camera unknown;
        unknown.id = "zzz";
        // An id that belongs to nobody fails as a missing stream, even for the host.
        QCOMPARE(host.video->remoteOpenCamera(unknown), Result(kErrNoStream));
    }

    // Several conditions must hold at once before a frame flows: the stream is published and
    // subscribed, a target is attached and enabled, and its render is started. The test sets them
    // up one by one and later takes away the render, the target's enabling and the stream in turn,
    // checking for silence each time.
    void framesReachASink()
    {
        auto& control = RoomControl::instance();
        Client a(kRoom);
        QVERIFY(a.joinNow("a", "Anna"));
        control.addRemoteUser(kRoom, remote("r", true));
        QVERIFY(a.waitFor("publish r/camera"));
        // The first argument is the kind of view. Kind 2 is refused even with a pointer given,
        // kind 1 is refused without one.
        QVERIFY(!IVideoRenderView::CreateVideoRenderView(2, this, false, false));
        QVERIFY(!IVideoRenderView::CreateVideoRenderView(1, nullptr, false, false));

        Sink sink;
        IVideoRenderView* view = IVideoRenderView::CreateVideoRenderView(1, sink.window(), false, true);
        QVERIFY(view);
        VideoRenderTarget* target = view->createRender(0, 0, 2, 0.0f, 0.0f, 1.0f, 1.0f);
        // Asking again for render 0 gives back the same target, so a repeated createRender neither
        // adds a second one nor invalidates the first.
        QVERIFY(target && target == view->createRender(0, 0, 2, 0.0f, 0.0f, 1.0f, 1.0f));
        target->setEnabled(true);
        QCOMPARE(a.video->attachRender("r/camera", target), Result(kOk));
        QCOMPARE(view->startRender(0), Result(kOk));
        QTest::qWait(250);
        QCOMPARE(sink.count(), size_t(0));  // not subscribed: nothing flows

        QCOMPARE(a.video->subscribe("r/camera", 1), Result(kOk));
        // Four frames are more than the three pictures the sink keeps, so last is full when its
        // oldest and newest are compared below.
        QTRY_VERIFY_WITH_TIMEOUT(sink.count() >= 4, 3000);
        QVERIFY(sink.onEngineThread);
        {
            std::lock_guard<std::mutex> l(sink.mutex);
            QCOMPARE(sink.seen.back().device, std::string("r/camera"));
            QCOMPARE(sink.seen.back().width, 160);  // level 1
            QCOMPARE(sink.seen.back().height, 90);
            // Sequence numbers must rise strictly. Gaps are allowed, as frames may be dropped, but
            // a repeated or reordered frame fails.
            for (size_t i = 1; i < sink.seen.size(); ++i)
                QVERIFY(sink.seen[i].sequence > sink.seen[i - 1].sequence);
            QVERIFY(sink.last.front() != sink.last.back());  // the picture moves
            // Well above a few stray bright pixels, so the middle rows must carry drawn text.
            QVERIFY(whitishInTheMiddle(sink.last.back()) > 20);  // the name is on it
        }
        // A modest rate: about a dozen a second.
        sink.clear();
        QTest::qWait(500);
        // A dozen a second makes about six frames in 500 ms; the range from 2 to 10 leaves room
        // for a busy machine.
        QVERIFY2(sink.count() >= 2 && sink.count() <= 10, std::to_string(sink.count()).c_str());

        QCOMPARE(a.video->setStreamLevel("r/camera", 4), Result(kOk));
        // lastSeen needs a frame in the list, which the count check above has ensured since the
        // last clear. Frames of the old width may still come at first, so the comparison is
        // repeated until the new level takes effect.
        QTRY_COMPARE_WITH_TIMEOUT(sink.lastSeen().width, 640, 2000);
        QCOMPARE(control.streamLevel(kRoom, "a", "r/camera"), 4);
        QCOMPARE(control.startedRenders(), 1);

        // Stopped renders get nothing; disabled targets neither.
        QCOMPARE(view->stopRender(0), Result(kOk));
        // A frame may be under way when the render stops. It gets 100 ms to land and is then
        // cleared, so whatever is counted afterwards was sent too late.
        settle(100);
        sink.clear();
        QTest::qWait(250);
        QCOMPARE(sink.count(), size_t(0));
        QCOMPARE(view->startRender(0), Result(kOk));
        QTRY_VERIFY_WITH_TIMEOUT(sink.count() >= 1, 2000);
        // The render is running again and stays so; this time the target alone is switched off.
        target->setEnabled(false);
        settle(100);
        sink.clear();
        QTest::qWait(250);
        QCOMPARE(sink.count(), size_t(0));
        // Enabled once more, so that the silence in the next step is due to the stream and not to
        // the target.
        target->setEnabled(true);

        // The stream going away stops the frames.
        control.publishCamera(kRoom, "r", false);
        QVERIFY(a.waitFor("unpublish r/camera"));
        settle(100);
        sink.clear();
        QTest::qWait(250);
        QCOMPARE(sink.count(), size_t(0));

        // Once the view is destroyed the sink is never called again.
        IVideoRenderView::DestroyVideoRenderView(view);
        // Set only after DestroyVideoRenderView has returned, since from then on the owner may
        // free the sink.
        sink.gone = true;
        QTest::qWait(200);
        QCOMPARE(sink.afterGone.load(), 0);
        // The caller still holds the pointer, but the target went with its view and has to be
        // recognised as no longer valid.
        QCOMPARE(a.video->attachRender("r/camera", target), Result(kErrInvalidArgument));
    }

    // Frames a second a sink gets over a stretch of ms milliseconds.
    static double frameRate(Sink& sink, int ms)
    {
        sink.clear();
        QElapsedTimer clock;
        clock.start();
        QTest::qWait(ms);
        // Divides by the time that really passed, because qWait can run over: 23 frames in 1530 ms
        // give 15.0 a second, where the nominal 1500 ms would give 15.3.
        return sink.count() * 1000.0 / clock.elapsed();
    }

    void framesComeAtTheCaptureRate()
    {
        auto& control = RoomControl::instance();
        Client a(kRoom);
        QVERIFY(a.joinNow("a", "Anna"));
        control.addRemoteUser(kRoom, remote("r", true));
        QVERIFY(a.waitFor("publish r/camera"));
        QCOMPARE(a.video->subscribe("r/camera", 2), Result(kOk));
        QVERIFY(a.waitFor("subscribe 0 r/camera"));

        // Two views on the same camera: each target gets every frame.
        Sink one, two;
        IVideoRenderView* v1 = IVideoRenderView::CreateVideoRenderView(1, one.window(), false, false);
        IVideoRenderView* v2 = IVideoRenderView::CreateVideoRenderView(1, two.window(), false, false);
        VideoRenderTarget* t1 = v1->createRender(0, 0, 2, 0.0f, 0.0f, 1.0f, 1.0f);
        VideoRenderTarget* t2 = v2->createRender(0, 0, 2, 0.0f, 0.0f, 1.0f, 1.0f);
        QCOMPARE(a.video->attachRender("r/camera", t1), Result(kOk));
        QCOMPARE(a.video->attachRender("r/camera", t2), Result(kOk));
        QCOMPARE(v1->startRender(0), Result(kOk));
        QCOMPARE(v2->startRender(0), Result(kOk));
        // Both sinks must be running before the measurement, or the start-up time would lower the
        // rate of one of them.
        QTRY_VERIFY_WITH_TIMEOUT(one.count() >= 2 && two.count() >= 2, 3000);
        // frameRate clears only the sink it measures, so the other is emptied here for the two
        // counts to cover the same stretch.
        two.clear();
        const double rate = frameRate(one, 1500);
        QVERIFY2(rate >= 12 && rate <= 18, std::to_string(rate).c_str());  // 15 by default
        // The counts are read one after the other while frames still arrive, so a difference of
        // two is allowed.
        QVERIFY2(two.count() >= one.count() - 2, std::to_string(two.count()).c_str());
        QCOMPARE(control.startedRenders(), 2);
        QCOMPARE(a.room->getMediaStats("r/camera").fps, 15L);

        // The capture format sets the rate.
        const int format[4] = {640, 360, 5, 0};
        QCOMPARE(IORVEngine::Instance()->setOption(1, format), Result(kOk));
        const double slow = frameRate(one, 1500);
        // At 5 a second, 1500 ms bring 7 or 8 frames, so one frame more or less shifts the rate by
        // about 0.7; the range of 3 to 7 allows for that.
        QVERIFY2(slow >= 3 && slow <= 7, std::to_string(slow).c_str());
        QCOMPARE(a.room->getMediaStats("r/camera").fps, 5L);
        const int normal[4] = {640, 360, 15, 0};
        IORVEngine::Instance()->setOption(1, normal);

        // One target let go: the other still renders; none left: nothing flows, and
        // the next attach starts the frames again.
        QCOMPARE(a.video->detachRender(t1), Result(kOk));
        settle(100);
        one.clear();
        two.clear();
        // At 15 a second this stretch holds four or five frames, so asking for two still proves
        // that the second target goes on.
        QTest::qWait(300);
        QCOMPARE(one.count(), size_t(0));
        QVERIFY(two.count() >= 2);
        QCOMPARE(a.video->detachRender(t2), Result(kOk));
        settle(100);
        two.clear();
        QTest::qWait(300);
        QCOMPARE(two.count(), size_t(0));
        // Neither view was stopped; a render counts as started only while its target is attached
        // to a stream.
        QCOMPARE(control.startedRenders(), 0);
        // No second startRender is needed: the view has kept its started state while the target
        // was detached.
        QCOMPARE(a.video->attachRender("r/camera", t1), Result(kOk));
        QTRY_VERIFY_WITH_TIMEOUT(one.count() >= 2, 3000);
        IVideoRenderView::DestroyVideoRenderView(v1);
        IVideoRenderView::DestroyVideoRenderView(v2);
        // The capture format is an engine option, and init and cleanup of this class reset only
        // RoomControl.
        orvsim::EngineControl::instance().reset();
    }

    void ownCameraRendersWhilePublished()
    {
        Client a(kRoom);
        QVERIFY(a.joinNow("a", "Anna"));
        const std::string id = a.video->getCameraDevice()->getCurrentCamera().id;
        Sink sink;
        IVideoRenderView* view = IVideoRenderView::CreateVideoRenderView(1, sink.window(), false, false);
        VideoRenderTarget* target = view->createRender(0, 0, 2, 0.0f, 0.0f, 1.0f, 1.0f);
        // A target can be attached to one's own camera before it is published; the frames begin
        // with the publish. An id that no camera has is refused.
        QCOMPARE(a.video->attachRender(id, target), Result(kOk));
        QCOMPARE(a.video->attachRender("unknown", target), Result(kErrNoStream));
        view->startRender(0);
        QTest::qWait(200);
        QCOMPARE(sink.count(), size_t(0));
        QCOMPARE(a.video->publishLocalCamera(), Result(kOk));
        // One's own stream needs no subscribe, unlike a remote one.
        QTRY_VERIFY_WITH_TIMEOUT(sink.count() >= 2, 3000);
        QCOMPARE(sink.lastSeen().width, 320);  // mid until a level is set
        // Takes the stream's id and not a target, so it clears the camera's renders without the
        // caller having kept them.
        QCOMPARE(a.video->detachRenders(id), Result(kOk));
        settle(100);
        sink.clear();
        QTest::qWait(250);
        QCOMPARE(sink.count(), size_t(0));
        // Releasing the room stops its streams; the view stays usable.
        QCOMPARE(a.video->attachRender(id, target), Result(kOk));
        QTRY_VERIFY_WITH_TIMEOUT(sink.count() >= 1, 3000);
        a.release();
        settle(100);
        sink.clear();
        QTest::qWait(250);
        QCOMPARE(sink.count(), size_t(0));
        QCOMPARE(view->removeRender(0), Result(kOk));
        // The first removal succeeds even though the room is gone, as the view does not belong to
        // it; the second finds no render 0 any more.
        QCOMPARE(view->removeRender(0), Result(kErrInvalidArgument));
        IVideoRenderView::DestroyVideoRenderView(view);
    }

    void screenSharing()
    {
        auto& control = RoomControl::instance();
        Client a(kRoom), b(kRoom);
        QVERIFY(a.joinNow("a", "Anna"));
        QVERIFY(b.joinNow("b"));
        std::vector<ScreenWindow> sources;
        QCOMPARE(a.screen->getScreenWindows(sources), Result(kOk));
        QCOMPARE(sources.size(), size_t(2));
        // Kind 1 is a whole screen and kind 2 a window; the test goes on with the window.
        QCOMPARE(sources[0].kind, 1);
        QCOMPARE(sources[1].kind, 2);
        QVERIFY(!a.screen->getWindowHandle(sources[1]).empty());
        QVERIFY(a.screen->getWindowHandle(ScreenWindow()).empty());
        ScreenWindow foreign = sources[1];
        // A copy of a valid entry with an unknown id: publishing looks the source up by its id and
        // does not rely on the other fields.
        foreign.id = "elsewhere";
        QCOMPARE(a.screen->publishLocalScreen(foreign), Result(kErrNoDevice));

        const std::string window = sources[1].id;
        QCOMPARE(a.screen->publishLocalScreen(sources[1]), Result(kOk));
        QVERIFY(b.waitFor("screenpublish " + window));
        QVERIFY(a.waitFor("screenpublish " + window));
        // The room's announcement comes after the result and the status for the publisher, so both
        // must be there once it has been seen.
        QVERIFY(a.has("pubscreen 0 " + window));
        QVERIFY(a.has("screenstatus 2 " + window));
        QCOMPARE(b.screen->getOwnerId(window), std::string("a"));
        // Both clients know the id, but the screen is local only to the one that shares it; a can
        // annotate on it directly, while b needs a render target to draw over.
        QVERIFY(a.screen->isLocalScreen(&window) && !b.screen->isLocalScreen(&window));
        QCOMPARE(a.screen->subscribe(window), Result(kErrInvalidArgument));
        QCOMPARE(a.screen->openLocalAnnotation(&window), Result(kOk));
        QCOMPARE(a.screen->moveAnnotationToolbar(430, 5), Result(kOk));

        // b watches it and annotates over it.
        QCOMPARE(b.screen->subscribe(window), Result(kOk));
        QVERIFY(b.waitFor("subscreen 0 " + window));
        Sink sink;
        IVideoRenderView* view = IVideoRenderView::CreateVideoRenderView(1, sink.window(), false, true);
        VideoRenderTarget* target = view->createRender(0, 0, 2, 0.0f, 0.0f, 1.0f, 1.0f);
        QCOMPARE(b.screen->attachRender(window, target), Result(kOk));
        view->startRender(0);
        QTRY_VERIFY_WITH_TIMEOUT(sink.count() >= 1, 3000);
        // No level was chosen for the share, yet it comes 640 wide, where a camera without a level
        // comes 320 wide.
        QCOMPARE(sink.lastSeen().width, 640);
        QCOMPARE(b.screen->openRemoteAnnotation(&window, target), Result(kOk));
        QCOMPARE(control.annotatedScreen(kRoom, "b"), window);

        Client late(kRoom);
        QVERIFY(late.joinNow("late"));
        QVERIFY(late.waitFor("screenpublish " + window));

        // A second share replaces the first.
        QCOMPARE(a.screen->publishLocalScreen(sources[0]), Result(kOk));
        QVERIFY(b.waitFor("screenpublish " + sources[0].id));
        // Checked with has right after the new share was announced: the old one must be withdrawn
        // by then, so that viewers do not see two shares by one user.
        QVERIFY(b.has("screenunpublish " + window));
        QCOMPARE(control.sharedScreens(kRoom, "a"), std::vector<std::string>{sources[0].id});
        QCOMPARE(a.screen->unpublishLocalScreen(), Result(kOk));
        QVERIFY(b.waitFor("screenunpublish " + sources[0].id));
        QVERIFY(a.has("unpubscreen 0 " + sources[0].id));
        QVERIFY(control.sharedScreens(kRoom, "a").empty());
        IVideoRenderView::DestroyVideoRenderView(view);

        // A played participant shares too.
        control.addRemoteUser(kRoom, remote("r", false));
        QCOMPARE(control.shareScreen(kRoom, "r", true), Result(kOk));
        QVERIFY(b.waitFor("screenpublish r/screen"));
        QCOMPARE(b.screen->getOwnerId("r/screen"), std::string("r"));
        // The share is not ended first; removing its owner has to withdraw it for the rest of the
        // room.
        QCOMPARE(control.removeRemoteUser(kRoom, "r"), Result(kOk));
        QVERIFY(b.waitFor("screenunpublish r/screen"));
    }

    void statistics()
    {
        auto& control = RoomControl::instance();
        Client a(kRoom);
        // Before joining the figures are zero and not an error, so a caller may ask at any time.
        QCOMPARE(a.room->getRoomStats().uploadRate, 0L);  // not in the room
        QVERIFY(a.joinNow("a"));
        QVERIFY(a.room->getRoomStats().uploadRate > 0);
        RoomStats stats;
        stats.downloadLoss = 12;
        stats.uploadLoss = 3;
        stats.extraRate = 5;
        // Set values replace the made-up ones, which lets a test show a bad network with exact
        // figures.
        control.setRoomStats(kRoom, stats);
        QCOMPARE(a.room->getRoomStats().downloadLoss, 12L);
        QCOMPARE(a.room->getRoomStats().extraRate, 5L);
        control.addRemoteUser(kRoom, remote("r", true));
        // Figures for a stream begin with the subscription; a stream merely published in the room
        // gives zeros.
        QCOMPARE(a.room->getMediaStats("r/camera").width, 0L);  // not subscribed
        QCOMPARE(a.video->subscribe("r/camera", 4), Result(kOk));
        QVERIFY(a.waitFor("subscribe 0 r/camera"));
        const MediaStats m = a.room->getMediaStats("r/camera");
        // Level 4 means 640 by 360, the same width that framesReachASink sees in its pictures.
        QCOMPARE(m.width, 640L);
        QCOMPARE(m.height, 360L);
        QVERIFY(m.downloadRate > 0 && m.fps > 0);
        MediaStats scripted;
        scripted.width = 1;
        control.setMediaStats(kRoom, "r/camera", scripted);
        // Scripted figures win over those of the live stream, which would still say 640.
        QCOMPARE(a.room->getMediaStats("r/camera").width, 1L);
    }

    void fileExporter()
    {
        auto& control = RoomControl::instance();
        QTemporaryDir dir;
        Client a(kRoom);
        QVERIFY(a.joinNow("a"));
        IMStreamExporter* exp = IMStreamExporter::getExporter(a.room);
        ExporterOptions options;
        options.width = 646;
        options.height = 484;
        std::string id;
        const std::string path = dir.filePath("09_05_30_.qsf").toStdString();
        // The folder has to exist beforehand: creating the exporter makes the file but not the
        // folders above it.
        QCOMPARE(exp->createFileExporter(id, dir.filePath("missing/x.qsf").toStdString(), &options),
                 Result(kErrInvalidArgument));
        QCOMPARE(exp->createFileExporter(id, path, nullptr), Result(kErrInvalidArgument));
        QCOMPARE(exp->createFileExporter(id, path, &options), Result(kOk));
        QVERIFY(!id.empty());
        QVERIFY(QFile::exists(QString::fromStdString(path)));
        QCOMPARE(exp->addUser(id, "nobody"), Result(kErrNoUser));
        // A reserved id stands for everybody in the room; it passes the check that turns away the
        // unknown user just before, and it is kept in the list as it is.
        QCOMPARE(exp->addUser(id, kovi::ORV_userId_allUser), Result(kOk));
        MixRegion region;
        region.deviceId = "r/camera";
        region.width = region.height = 0.99f;
        QCOMPARE(exp->setLayout(id, {region}), Result(kOk));
        QVERIFY(exp->getExporterObject(id));
        QVERIFY(!exp->getExporterObject("other"));
        // The object fetched by id works on the same exporter, as the detached device shows up in
        // its info below.
        QCOMPARE(exp->getExporterObject(id)->detachDevice("r/camera"), Result(kOk));
        QCOMPARE(exp->setPaused(id, true), Result(kOk));
        {
            const std::vector<orvsim::ExporterInfo> infos = control.exporters(kRoom);
            QCOMPARE(infos.size(), size_t(1));
            // A paused exporter still counts as running, so it can and must be stopped like
            // another.
            QVERIFY(infos[0].file && infos[0].running && infos[0].paused);
            QCOMPARE(infos[0].options.width, 646);
            QCOMPARE(infos[0].users, std::vector<std::string>{kovi::ORV_userId_allUser});
            QCOMPARE(infos[0].layout.size(), size_t(1));
            QCOMPARE(infos[0].detached, std::vector<std::string>{"r/camera"});
        }
        QCOMPARE(exp->stop(id), Result(kOk));
        // stop ends the exporter for good: its id is no longer valid, and the object fetched by it
        // is gone as well.
        QCOMPARE(exp->stop(id), Result(kErrWrongState));
        QVERIFY(!exp->getExporterObject(id));
        // A Matroska file marked as a mix recording of this system.
        orvmedia::MediaReader reader;
        // Read only after stop, which completes the file. The container is checked here because
        // the name, ending in .qsf, says nothing about it.
        QVERIFY2(reader.open(path), reader.error().c_str());
        QCOMPARE(reader.info().container, std::string("matroska,webm"));
        QCOMPARE(reader.info().tag("ORV_RECORDING"), std::string("mix 1"));
        QCOMPARE(reader.info().width, 646);
    }

    void streamExporterCompletes_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<int>("deferred");
        QTest::addColumn<bool>("releaseFirst");
        QTest::addColumn<int>("expectedReturn");
        QTest::addColumn<int>("expectedCallbacks");
        QTest::newRow("started") << "rtmp://live.example/app/801" << 0 << false << 0 << 1;
        QTest::newRow("refused later") << "rtmp://live.example/app/801" << 1014 << false << 0 << 1;
        // The script would accept this call, but the address is checked first, so the row gets
        // 1001 at once and no callback.
        QTest::newRow("not rtmp: refused at once") << "http://live.example/801" << 0 << false << 1001 << 0;
        QTest::newRow("room released first") << "rtmp://live.example/app/801" << 0 << true << 0 << 0;
    }
    void streamExporterCompletes()
    {
        QFETCH(QString, url);
        QFETCH(int, deferred);
        QFETCH(bool, releaseFirst);
        QFETCH(int, expectedReturn);
        QFETCH(int, expectedCallbacks);
        Client a(kRoom);
        QVERIFY(a.joinNow("a"));
        // The 60 ms delay leaves time to release the room before the outcome is due.
        RoomControl::instance().scriptResult("IMStreamExporter::createStreamExporter", {0, deferred, 60});
        struct Outcome {
            std::mutex m;
            std::vector<std::pair<Result, std::string>> calls;
            bool onEngineThread = true;
        };
        // Shared with the callback, which holds its own reference, so a call arriving after the
        // test has returned early still finds a live object.
        auto outcome = std::make_shared<Outcome>();
        const std::thread::id main = std::this_thread::get_id();
        ExporterOptions options;
        options.width = 646;
        options.height = 484;
        std::string id;
        IMStreamExporter* exp = IMStreamExporter::getExporter(a.room);
        // id is filled in before the call returns, while the outcome comes later with the same id;
        // a caller with several exporters can match the two.
        QCOMPARE(exp->createStreamExporter(id, url.toStdString(), &options,
                                           [outcome, main](Result r, const std::string& eid) {
                                               std::lock_guard<std::mutex> l(outcome->m);
                                               outcome->calls.emplace_back(r, eid);
                                               outcome->onEngineThread = std::this_thread::get_id() != main;
                                           }),
                 Result(expectedReturn));
        if (releaseFirst)
            a.release();
        // Twice the scripted delay, so in the row with the released room a callback that had
        // survived would have been recorded.
        QTest::qWait(120);
        settle();
        std::lock_guard<std::mutex> l(outcome->m);
        QCOMPARE(int(outcome->calls.size()), expectedCallbacks);
        if (expectedCallbacks) {
            QCOMPARE(outcome->calls[0].first, Result(deferred));
            QCOMPARE(outcome->calls[0].second, id);
            QVERIFY(outcome->onEngineThread);
        }
    }

    void screenRecorder()
    {
        QTemporaryDir dir;
        IORVScreenRecorder* rec = IORVScreenRecorder::create();
        QVERIFY(rec);
        std::vector<ScreenWindow> screens;
        QCOMPARE(rec->getScreens(screens), Result(kOk));
        QCOMPARE(screens.size(), size_t(1));
        QCOMPARE(screens.front().kind, 1);
        // The file is checked before the screen: with neither set start gives kErrInvalidArgument,
        // and with a path but an unknown screen kErrNoDevice.
        QCOMPARE(rec->start(), Result(kErrInvalidArgument));  // no file yet
        ScreenWindow bogus;
        bogus.id = "screen-9";
        rec->setScreen(bogus);
        const QString path = dir.filePath("09_05_30_all.mp4");
        rec->setFilePath(path.toStdString());
        QCOMPARE(rec->start(), Result(kErrNoDevice));
        QCOMPARE(rec->setScreen(screens.front()), Result(kOk));
        QCOMPARE(rec->setAudioSource(4), Result(kErrInvalidArgument));
        QCOMPARE(rec->setAudioSource(1), Result(kOk));
        QCOMPARE(rec->setBitrate(2457600), Result(kOk));
        QCOMPARE(rec->setFrameRate(15), Result(kOk));
        // Pausing needs a running recording, just as a second start or a second stop is refused
        // with the same code.
        QCOMPARE(rec->pause(), Result(kErrWrongState));
        QCOMPARE(rec->start(), Result(kOk));
        QCOMPARE(rec->start(), Result(kErrWrongState));
        // The audio source may change during a recording, unlike a setting that is read only at
        // the start.
        QCOMPARE(rec->setAudioSource(3), Result(kOk));  // the microphone closed meanwhile
        QCOMPARE(rec->pause(), Result(kOk));
        QCOMPARE(rec->resume(), Result(kOk));
        QCOMPARE(rec->stop(), Result(kOk));
        QCOMPARE(rec->stop(), Result(kErrWrongState));
        {
            orvmedia::MediaReader reader;
            QVERIFY2(reader.open(path.toStdString()), reader.error().c_str());
            // The switch of the audio source and the pause must not cost the file one of its
            // tracks.
            QVERIFY(reader.info().hasVideo && reader.info().hasAudio);
            QCOMPARE(reader.info().tag("ORV_RECORDING"), std::string("screen 1"));
        }
        // Destroying a running recorder saves its file.
        QCOMPARE(rec->start(), Result(kOk));
        IORVScreenRecorder::destroy(rec);
        const std::vector<orvsim::ScreenRecorderInfo> infos = RoomControl::instance().screenRecorders();
        QCOMPARE(infos.size(), size_t(1));
        QVERIFY(infos[0].destroyed && !infos[0].recording);
        // One save came from stop and one from destroy. Both went to the same path, so this counts
        // saves and not separate files.
        QCOMPARE(infos[0].savedFiles, 2);
        QCOMPARE(infos[0].bitrate, 2457600);
    }
};

ORV_TEST_MAIN(TestMedia)
#include "tst_media.moc"
