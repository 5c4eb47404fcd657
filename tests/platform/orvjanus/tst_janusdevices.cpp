// The device menus of a room over Janus: this computer's own devices (here given to the
// process's device watch by hand) before the synthetic ones, their plugs and unplugs
// on the listeners, choosing them, and the sources made for the chosen ones.
#include "janusroom.h"
#include "mediasources.h"

#include "orvdevices/machinewatch.h"
#include "support/connectionguard.h"
#include "support/handgivendevice.h"

#include <gst/gst.h>

#include <QtTest>

#include <mutex>

using namespace kovi::orv;

namespace {

// The plug notices of both device listeners, one line each.
class Plugs : public ICameraDevice::IListener, public IAudioDevice::IListener {
public:
    // The word before the sign must equal a row name of anOwnDeviceComesAndGoes_data, since that
    // test builds its expected line from the row: kind "camera" and id "test:green" give "camera+
    // test:green".
    void onCameraPlugin(const Camera& c) override { add("camera+ " + c.id); }
    void onCameraPlugout(const Camera& c) override { add("camera- " + c.id); }
    void onMicrophonePlugin(const Microphone& m) override { add("microphone+ " + m.id); }
    void onMicrophonePlugout(const Microphone& m) override { add("microphone- " + m.id); }
    void onSpeakerPlugin(const Speaker& s) override { add("speaker+ " + s.id); }
    void onSpeakerPlugout(const Speaker& s) override { add("speaker- " + s.id); }
    void onMicrophoneVolumeChanged(uint32) override {}
    void onSpeakerVolumeChanged(uint32) override {}

    // Returns a copy made under the lock, so a test can compare the lines while a notice on
    // another thread appends to them.
    QStringList lines()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_lines;
    }

private:
    void add(const std::string& line)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_lines << QString::fromStdString(line);
    }
    std::mutex m_mutex;
    QStringList m_lines;
};

// Keeps the order of the list, because the tests check where an id stands and not just that it is
// there.
template <typename T>
QStringList idsOf(const std::vector<T>& list)
{
    QStringList out;
    for (const T& d : list)
        out << QString::fromStdString(d.id);
    return out;
}

// A kind other than camera and microphone falls through to the sink, which is how "speaker" is
// matched. The short name comes back in the listed id: "green" becomes "test:green".
orvdevices::DeviceDescription device(const QString& kind)
{
    if (kind == "camera")
        return orvtest::hand_given_device("Video/Source", "green",
                                          "videotestsrc is-live=true pattern=solid-color foreground-color=0xff20c040");
    if (kind == "microphone")
        return orvtest::hand_given_device("Audio/Source", "tone", "audiotestsrc is-live=true wave=sine");
    return orvtest::hand_given_device("Audio/Sink", "out", "fakesink sync=true");
}

}  // namespace

class TestJanusDevices : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // GStreamer has to be initialised before elements are made. gst_init_check reports a
        // failure as false instead of ending the process, so it shows up as a failed test.
        QVERIFY(gst_init_check(nullptr, nullptr, nullptr));
        m_room.video.getCameraDevice()->setListener(&m_plugs);
        m_room.audio.getAudioDevice()->setListener(&m_plugs);
    }
    void cleanupTestCase()
    {
        m_room.video.getCameraDevice()->setListener(nullptr);
        m_room.audio.getAudioDevice()->setListener(nullptr);
    }

    // Only the synthetic devices while the computer has none of its own.
    void theSyntheticDevicesAlone()
    {
        std::vector<Camera> cameras;
        std::vector<Microphone> microphones;
        std::vector<Speaker> speakers;
        m_room.video.getCameraDevice()->getCameras(cameras);
        m_room.audio.getAudioDevice()->getMicrophones(microphones);
        m_room.audio.getAudioDevice()->getSpeakers(speakers);
        QCOMPARE(idsOf(cameras), QStringList{orvjanus::kSyntheticCamera});
        // The microphones have one more entry ahead of the synthetic one, so this list holds two
        // ids where the camera and speaker lists hold one.
        QCOMPARE(idsOf(microphones), (QStringList{"fake_audio_device", orvjanus::kSyntheticMicrophone}));
        QCOMPARE(idsOf(speakers), QStringList{orvjanus::kSyntheticSpeaker});
    }

    // A device that comes is listed before the synthetic one, is announced, can be
    // chosen and captured from or played to; gone, it is announced, no longer listed
    // nor chosen, and the synthetic one is chosen in its place.
    void anOwnDeviceComesAndGoes_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("camera") << "camera";
        QTest::newRow("microphone") << "microphone";
        QTest::newRow("speaker") << "speaker";
    }
    void anOwnDeviceComesAndGoes()
    {
        QFETCH(QString, kind);
        const orvdevices::DeviceDescription d = device(kind);
        const QString id = "test:" + QString::fromStdString(d.internalName);
        const QString synthetic = kind == "camera"       ? orvjanus::kSyntheticCamera
                                  : kind == "microphone" ? orvjanus::kSyntheticMicrophone
                                                         : orvjanus::kSyntheticSpeaker;
        // m_plugs gathers notices over the whole run, so a row compares from its own start. After
        // the camera row has left its plug and unplug lines, the microphone row begins at 2.
        const int before = m_plugs.lines().size();

        orvdevices::machineWatch().added(d);
        // The notice may come after added() has returned, so it is waited for. Comparing the whole
        // tail, not just its last line, also fails on a doubled notice or one for another device.
        QTRY_COMPARE(m_plugs.lines().mid(before), QStringList{kind + "+ " + id});
        // Looks at the last two ids, which suits every kind: the microphone list has
        // "fake_audio_device" before them, the other lists do not.
        QCOMPARE(listed(kind).mid(listed(kind).size() - 2), (QStringList{id, synthetic}));
        QCOMPARE(select(kind, id.toStdString()), kOk);
        QCOMPARE(current(kind), id);
        GstElement* piece = kind == "camera"       ? orvjanus::makeCameraSource(id.toStdString())
                            : kind == "microphone" ? orvjanus::makeMicrophoneSource(id.toStdString())
                                                   : orvjanus::makeSpeakerSink(id.toStdString());
        QVERIFY(piece && GST_IS_BIN(piece));
        // A new element carries a floating reference. gst_object_ref_sink turns it into an owned
        // one and the unref drops that, so the piece is freed without ever joining a pipeline.
        gst_object_unref(gst_object_ref_sink(piece));

        orvdevices::machineWatch().removed(d);
        QTRY_COMPARE(m_plugs.lines().mid(before), (QStringList{kind + "+ " + id, kind + "- " + id}));
        QVERIFY(!listed(kind).contains(id));
        // Nothing was selected between the unplug and this check, so the fallback to the synthetic
        // device has to come from the device list itself.
        QCOMPARE(current(kind), synthetic);
        QCOMPARE(select(kind, id.toStdString()), kErrNoDevice);
        QCOMPARE(select(kind, synthetic.toStdString()), kOk);
    }

    // The camera chosen is the one the own picture and its owner go by.
    void theChosenCameraIsTheOwnOne()
    {
        const orvdevices::DeviceDescription d = device("camera");
        orvdevices::machineWatch().added(d);
        // Selected without waiting for the plug notice: the device must be selectable once added()
        // returns, even if the listener hears of it later. The removal below is checked in the
        // same way.
        QCOMPARE(m_room.video.getCameraDevice()->selectCamera("test:green"), kOk);
        QCOMPARE(m_room.video.getCameraDevice()->getCamera("test:green").name, std::string("green"));
        QCOMPARE(m_room.media.localCamera().id, std::string("test:green"));
        // An unknown id gives a camera with an empty id rather than an error, so callers have to
        // test the id; selecting the same id does return a code.
        QVERIFY(m_room.video.getCameraDevice()->getCamera("camera-9").id.empty());
        QCOMPARE(m_room.video.getCameraDevice()->selectCamera("camera-9"), kErrNoDevice);
        orvdevices::machineWatch().removed(d);
        QCOMPARE(m_room.media.localCamera().id, std::string(orvjanus::kSyntheticCamera));
    }

private:
    QStringList listed(const QString& kind)
    {
        if (kind == "camera") {
            std::vector<Camera> list;
            m_room.video.getCameraDevice()->getCameras(list);
            return idsOf(list);
        }
        if (kind == "microphone") {
            std::vector<Microphone> list;
            m_room.audio.getAudioDevice()->getMicrophones(list);
            return idsOf(list);
        }
        std::vector<Speaker> list;
        m_room.audio.getAudioDevice()->getSpeakers(list);
        return idsOf(list);
    }
    // Takes the same kind words as listed() and current(), with the speaker as the last branch in
    // each. A new kind needs its own branch in all of them, or it would be treated as a speaker.
    Result select(const QString& kind, const std::string& id)
    {
        return kind == "camera"       ? m_room.video.getCameraDevice()->selectCamera(id)
               : kind == "microphone" ? m_room.audio.getAudioDevice()->selectMicrophone(id)
                                      : m_room.audio.getAudioDevice()->selectSpeaker(id);
    }
    QString current(const QString& kind)
    {
        return QString::fromStdString(kind == "camera"       ? m_room.video.getCameraDevice()->getCurrentCamera().id
                                      : kind == "microphone" ? m_room.audio.getAudioDevice()->getCurrentMicrophone().id
                                                             : m_room.audio.getAudioDevice()->getCurrentSpeaker().id);
    }

    // Declared before m_room and therefore destroyed after it, so the room's devices do not
    // outlive the listener they were given.
    Plugs m_plugs;
    orvjanus::JanusRoom m_room{"800001"};
};

ORV_TEST_GUILESS_MAIN(TestJanusDevices)
#include "tst_janusdevices.moc"
