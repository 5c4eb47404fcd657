// The rule from the device monitor's descriptions to device records, and the watch's
// lists and notices over descriptions given to it.
#include "orvdevices/devicerecord.h"
#include "orvdevices/devicewatch.h"
#include "support/connectionguard.h"

#include <QtTest>

using namespace orvdevices;

// Checks in two steps how devices become records: a table of descriptions goes through recordOf,
// then a DeviceWatch is fed descriptions by hand and its lists and notices are compared. No real
// device or monitor is needed, as added and removed are called directly. Recorder is the listener
// that notes what the watch announces and how long its list was at that moment. The metatype
// declarations let descriptions and kinds travel as columns of the test table.
Q_DECLARE_METATYPE(orvdevices::DeviceDescription)
Q_DECLARE_METATYPE(orvdevices::DeviceKind)

namespace {

// Properties are left empty by default, so a row without them also checks that the rule manages
// with the class, name, api and internal name alone.
DeviceDescription described(const std::string& cls, const std::string& name, const std::string& api,
                            const std::string& internal, std::map<std::string, std::string> props = {})
{
    DeviceDescription d;
    d.deviceClass = cls;
    d.displayName = name;
    d.api = api;
    d.internalName = internal;
    d.properties = std::move(props);
    return d;
}

// Keeps each notice as a sign and the device's id, such as "+pulse:src", in order of arrival. If
// watch is set, the list is read from inside the callback, so the watch must allow its devices
// method to be called there. The length stays -1 until a first notice and is overwritten by each
// later one.
struct Recorder : DeviceWatch::IListener {
    QStringList notices;
    DeviceWatch* watch = nullptr;
    int listedAtNotice = -1;
    void onDeviceAdded(const DeviceRecord& d) override
    {
        notices << "+" + QString::fromStdString(d.id);
        if (watch)
            listedAtNotice = int(watch->devices().size());
    }
    void onDeviceRemoved(const DeviceRecord& d) override
    {
        notices << "-" + QString::fromStdString(d.id);
        if (watch)
            listedAtNotice = int(watch->devices().size());
    }
};

}  // namespace

class TestDeviceRecord : public QObject {
    Q_OBJECT
private slots:
    void rule_data()
    {
        QTest::addColumn<DeviceDescription>("device");
        QTest::addColumn<DeviceKind>("kind");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("name");
        // An id is the api, a colon and the name the system knows the device by, here "v4l2" and
        // "/dev/video0".
        QTest::newRow("v4l2 camera by its node")
            << described("Video/Source", "Integrated Camera: Integrated C", "v4l2", "/dev/video0",
                         {{"api.v4l2.path", "/dev/video0"}, {"device.path", "/dev/video0"}})
            << DeviceKind::Camera << "v4l2:/dev/video0" << "Integrated Camera: Integrated C";
        // The internal name is empty and api.v4l2.path is absent, so the node has to come from
        // device.path.
        QTest::newRow("v4l2 camera, older properties")
            << described("Video/Source", "USB Camera", "v4l2", "", {{"device.path", "/dev/video2"}})
            << DeviceKind::Camera << "v4l2:/dev/video2" << "USB Camera";
        // Although a v4l2 path is present, the node name wins for this api. The serial number does
        // not enter the id.
        QTest::newRow("pipewire camera by node name")
            << described("Video/Source", "Webcam", "pipewire", "",
                         {{"node.name", "v4l2_input.pci-0000_00_14.0-usb-0_1_1.0"}, {"object.serial", "57"},
                          {"api.v4l2.path", "/dev/video0"}})
            << DeviceKind::Camera << "pipewire:v4l2_input.pci-0000_00_14.0-usb-0_1_1.0" << "Webcam";
        QTest::newRow("pulse microphone")
            << described("Audio/Source", "Built-in Audio Analog Stereo", "pulse",
                         "alsa_input.pci-0000_00_1f.3.analog-stereo", {{"device.class", "sound"}})
            << DeviceKind::Microphone << "pulse:alsa_input.pci-0000_00_1f.3.analog-stereo"
            << "Built-in Audio Analog Stereo";
        QTest::newRow("pulse speaker")
            << described("Audio/Sink", "TestSpeaker", "pulse", "orvtest_sink", {{"device.class", "abstract"}})
            << DeviceKind::Speaker << "pulse:orvtest_sink" << "TestSpeaker";
        // The class is the same as for the microphone above, so the class alone cannot decide. A
        // device left out has kind None and both id and name empty.
        QTest::newRow("monitor of a speaker is no microphone")
            << described("Audio/Source", "Monitor of TestSpeaker", "pulse", "orvtest_sink.monitor",
                         {{"device.class", "monitor"}})
            << DeviceKind::None << "" << "";
        QTest::newRow("alsa card") << described("Audio/Sink", "HDA Intel PCH", "alsa", "hw:0")
                                   << DeviceKind::Speaker << "alsa:hw:0" << "HDA Intel PCH";
        // The first fallback for an empty name is the description property; the row below has none
        // and ends up with the internal name "hw:1".
        QTest::newRow("name from the description when the display name is empty")
            << described("Audio/Source", "", "pulse", "mic1", {{"device.description", "Headset"}})
            << DeviceKind::Microphone << "pulse:mic1" << "Headset";
        QTest::newRow("name falls back on the system's name")
            << described("Audio/Sink", "", "alsa", "hw:1") << DeviceKind::Speaker << "alsa:hw:1" << "hw:1";
        // A valid class and a display name are not enough: without an internal name or a property
        // to build the id from, the device is dropped.
        QTest::newRow("nothing to find it by") << described("Audio/Sink", "Speakers", "pulse", "")
                                               << DeviceKind::None << "" << "";
        QTest::newRow("video sink") << described("Video/Sink", "Display", "v4l2", "/dev/video9")
                                    << DeviceKind::None << "" << "";
        QTest::newRow("other class") << described("Generic", "Thing", "x", "thing")
                                     << DeviceKind::None << "" << "";
        QTest::newRow("empty class") << described("", "Thing", "x", "thing") << DeviceKind::None << "" << "";
        // "Audio/Sourceless" begins with "Audio/Source", so a plain prefix test would wrongly make
        // it a microphone.
        QTest::newRow("class names only whole parts")
            << described("Audio/Sourceless", "Thing", "pulse", "thing") << DeviceKind::None << "" << "";
        // With an empty api the id takes "device" as its first part, so it never starts with a
        // bare colon.
        QTest::newRow("no api") << described("Audio/Sink", "Speaker", "", "out")
                                << DeviceKind::Speaker << "device:out" << "Speaker";
    }
    void rule()
    {
        QFETCH(DeviceDescription, device);
        QFETCH(DeviceKind, kind);
        QFETCH(QString, id);
        QFETCH(QString, name);
        const DeviceRecord r = recordOf(device);
        // The kinds are compared as numbers so that a failure prints both values.
        QCOMPARE(int(r.kind), int(kind));
        QCOMPARE(QString::fromStdString(r.id), id);
        QCOMPARE(QString::fromStdString(r.name), name);
    }

    void recordsAsEngineRecords()
    {
        const DeviceRecord cam = recordOf(described("Video/Source", "Cam", "v4l2", "/dev/video0"));
        const kovi::orv::Camera c = cam.camera();
        QCOMPARE(QString::fromStdString(c.id), QString("v4l2:/dev/video0"));
        QCOMPARE(QString::fromStdString(c.name), QString("Cam"));
        QCOMPARE(c.kind, 1);
        QCOMPARE(c.status, int(kovi::orv::CameraStatusStopped));
        const DeviceRecord mic = recordOf(described("Audio/Source", "Mic", "pulse", "m"));
        QCOMPARE(QString::fromStdString(mic.microphone().id), QString("pulse:m"));
        // The record is a microphone's, yet speaker() still fills in the name: the conversion does
        // not depend on the kind.
        QCOMPARE(QString::fromStdString(mic.speaker().name), QString("Mic"));
    }

    void watchListsAndAnnounces()
    {
        DeviceWatch watch;
        Recorder rec;
        rec.watch = &watch;
        watch.setListener(&rec);
        const DeviceDescription cam = described("Video/Source", "Cam", "v4l2", "/dev/video0");
        const DeviceDescription mic = described("Audio/Source", "Mic", "pulse", "src");
        const DeviceDescription monitor =
            described("Audio/Source", "Monitor", "pulse", "sink.monitor", {{"device.class", "monitor"}});
        watch.added(cam);
        watch.added(mic);
        watch.added(monitor);
        watch.added(cam);  // announced twice: listed once
        // Four calls give two notices: the monitor yields no usable record and the second camera
        // call is a duplicate.
        QCOMPARE(rec.notices, QStringList({"+v4l2:/dev/video0", "+pulse:src"}));
        // This is the length seen at the microphone's notice, the last one that came.
        QCOMPARE(rec.listedAtNotice, 2);  // the list already holds the device when the notice comes
        QCOMPARE(int(watch.devices().size()), 2);
        QCOMPARE(int(watch.devices(DeviceKind::Camera).size()), 1);
        QCOMPARE(QString::fromStdString(watch.devices(DeviceKind::Microphone).front().name), QString("Mic"));
        QVERIFY(watch.devices(DeviceKind::Speaker).empty());

        // Removal goes by the device's id; the name it had is the one reported.
        watch.removed(described("Video/Source", "Renamed", "v4l2", "/dev/video0"));
        watch.removed(cam);  // already gone
        watch.removed(described("Audio/Sink", "Never", "pulse", "never"));
        QCOMPARE(rec.notices, QStringList({"+v4l2:/dev/video0", "+pulse:src", "-v4l2:/dev/video0"}));
        // Two devices were listed and one was removed, so a length of 1 shows that the entry
        // leaves the list before the listener is told.
        QCOMPARE(rec.listedAtNotice, 1);
        QCOMPARE(int(watch.devices().size()), 1);

        // Without a listener the lists still follow.
        watch.setListener(nullptr);
        watch.added(cam);
        // The count stays at the three earlier notices although the camera is listed again.
        QCOMPARE(rec.notices.size(), 3);
        QCOMPARE(int(watch.devices(DeviceKind::Camera).size()), 1);
    }

    // Both descriptions give the id "alsa:hw:0", so the watch has to tell entries apart by kind
    // and id together. By id alone the second would count as a duplicate, and removing the speaker
    // could take the microphone.
    void sameNameOfAnotherKindIsAnotherDevice()
    {
        DeviceWatch watch;
        watch.added(described("Audio/Source", "Duplex", "alsa", "hw:0"));
        watch.added(described("Audio/Sink", "Duplex", "alsa", "hw:0"));
        QCOMPARE(int(watch.devices().size()), 2);
        watch.removed(described("Audio/Sink", "Duplex", "alsa", "hw:0"));
        QCOMPARE(int(watch.devices(DeviceKind::Microphone).size()), 1);
    }
};

ORV_TEST_GUILESS_MAIN(TestDeviceRecord)
#include "tst_devicerecord.moc"
