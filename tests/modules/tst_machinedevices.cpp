// This computer's own devices in the in-process engine and the room window's device
// menus: a private PulseAudio server started here with a null sink and source, their
// loading and unloading as plug and unplug notices; cameras through descriptions as
// the device monitor gives them (no camera is needed); the synthetic devices when
// there is nothing else.
#include "room/roomtestkit.h"

#include "orv/iaudiodevice.h"
#include "orv/icameradevice.h"
#include "orv/imaudio.h"
#include "orv/imvideo.h"
#include "orv/iroom.h"
#include "room/caudiosetmenu.h"
#include "room/cvideosetmenu.h"
#include "modules/caudiopage.h"
#include "modules/cuseritem.h"
#include "modules/cuserpageui.h"
#include "modules/cuserspage.h"
#include "shell/apputils.h"
#include "support/handgivendevice.h"
#include "support/testsupport.h"

#include "orvsim/roomcontrol.h"

#include <QLabel>
#include <QListWidget>
#include <QMutex>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

using namespace kovi::orv;
using orvsim::RoomControl;

namespace {

// Tests that need a room take this number, so an IRoom object obtained by hand, a joined window
// and the RoomControl calls all meet in the same room.
const char* const kRoom = "8030077001";

// Device notices of one room object, as "+mic pulse:x", "-speaker pulse:y", "+camera id".
class Notices : public IAudioDevice::IListener, public ICameraDevice::IListener {
public:
    // Returns a copy made under the lock, so a test can filter or poll it while another notice is
    // being appended.
    QStringList all() const
    {
        QMutexLocker l(&m_mutex);
        return m_list;
    }
    void onMicrophonePlugin(const Microphone& m) override { add("+mic " + m.id); }
    void onMicrophonePlugout(const Microphone& m) override { add("-mic " + m.id); }
    void onSpeakerPlugin(const Speaker& s) override { add("+speaker " + s.id); }
    void onSpeakerPlugout(const Speaker& s) override { add("-speaker " + s.id); }
    // Volume changes are dropped, so the list holds plug and unplug notices only and counts over
    // it stay meaningful.
    void onMicrophoneVolumeChanged(uint32) override {}
    void onSpeakerVolumeChanged(uint32) override {}
    // Only the plug notice of a camera carries the name after the id; the camera test therefore
    // checks the start and the end of this entry separately.
    void onCameraPlugin(const Camera& c) override { add("+camera " + c.id + " " + c.name); }
    void onCameraPlugout(const Camera& c) override { add("-camera " + c.id); }

private:
    // Entries are appended in order of arrival and never removed. A check with contains() also
    // finds older notices, so each test that listens makes its own Notices.
    void add(const std::string& s)
    {
        QMutexLocker l(&m_mutex);
        m_list << QString::fromStdString(s);
    }
    mutable QMutex m_mutex;
    QStringList m_list;
};

// Keeps the engine's order, so comparing the result checks the order of the devices as well as
// their presence.
QStringList ids(const std::vector<Microphone>& list)
{
    QStringList out;
    for (const Microphone& m : list)
        out << QString::fromStdString(m.id);
    return out;
}

QStringList ids(const std::vector<Speaker>& list)
{
    QStringList out;
    for (const Speaker& s : list)
        out << QString::fromStdString(s.id);
    return out;
}

// A null list gives no rows: a widget that findChild() did not find shows up as a failed
// comparison instead of a crash.
QStringList rows(QListWidget* list)
{
    QStringList out;
    for (int i = 0; list && i < list->count(); ++i)
        out << list->item(i)->text();
    return out;
}

// Builds an equal description at each call. The camera test passes one to machineDeviceAdded() and
// another to machineDeviceRemoved(), so the device has to be recognised by its contents, not by
// its address. The path given here comes back in the id, as "v4l2:/dev/video0#" and a remainder
// the test leaves open.
orvdevices::DeviceDescription v4l2Camera()
{
    orvdevices::DeviceDescription d;
    d.deviceClass = "Video/Source";
    d.displayName = "Integrated Camera";
    d.api = "v4l2";
    d.internalName = "/dev/video0";
    d.properties = {{"api.v4l2.path", "/dev/video0"}, {"device.path", "/dev/video0"}};
    return d;
}

}  // namespace

class TestMachineDevices : public QObject {
    Q_OBJECT
private slots:
    // The order matters: the environment first, then the server, then the first sink and source,
    // and the device watch last, so that the watch connects to a server that already answers and
    // has both devices.
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        const QString runtime = m_dir.filePath("run");
        QVERIFY(QDir().mkpath(runtime));
        // The XDG rules ask for a runtime directory that its owner alone can enter.
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        m_socket = m_dir.filePath("pulse.sock");
        QFile conf(m_dir.filePath("client.conf"));
        QVERIFY(conf.open(QIODevice::WriteOnly));
        // Without this a PulseAudio client that finds no server may start one itself, and a
        // successful "pactl info" below would not prove that m_server is the one answering.
        conf.write("autospawn = no\n");
        conf.close();
        // The server, pactl and this process's device monitor all use this server alone.
        m_env = QProcessEnvironment::systemEnvironment();
        // Home, runtime and configuration directories all lie in the temporary directory, which
        // keeps the user's own PulseAudio settings and state out of the test.
        m_env.insert("HOME", m_dir.path());
        m_env.insert("XDG_RUNTIME_DIR", runtime);
        m_env.insert("XDG_CONFIG_HOME", m_dir.filePath("config"));
        // No bus can be reached under this address, so the child processes stay off the desktop's
        // session bus.
        m_env.insert("DBUS_SESSION_BUS_ADDRESS", "disabled:");
        m_env.insert("PULSE_SERVER", "unix:" + m_socket);
        m_env.insert("PULSE_CLIENTCONFIG", conf.fileName());
        // m_env reaches child processes only. The device monitor runs in this process and reads
        // this process's environment, so both variables are set here too, before the watch starts.
        qputenv("PULSE_SERVER", ("unix:" + m_socket).toLocal8Bit());
        qputenv("PULSE_CLIENTCONFIG", conf.fileName().toLocal8Bit());

        const QString pulseaudio = QStandardPaths::findExecutable("pulseaudio");
        QVERIFY2(!pulseaudio.isEmpty(), "pulseaudio is not installed (scripts/packages.txt has it)");
        QVERIFY2(!QStandardPaths::findExecutable("pactl").isEmpty(), "pactl is not installed");
        m_server.setProcessEnvironment(m_env);
        // The server logs to stderr; merging the channels puts that log into the readAll() of the
        // failure message below.
        m_server.setProcessChannelMode(QProcess::MergedChannels);
        // No configuration files, no idle exit; root may run a per-user server too
        // (it only warns), and anonymous clients need no cookie.
        m_server.start(pulseaudio, {"-n", "--daemonize=no", "--exit-idle-time=-1", "--disallow-exit",
                                    "--use-pid-file=no", "--log-target=stderr", "-L",
                                    "module-native-protocol-unix auth-anonymous=1 socket=" + m_socket});
        QVERIFY2(m_server.waitForStarted(5000),
                 qPrintable("The PulseAudio server cannot be started: " + m_server.errorString()));
        bool up = false;
        // waitForStarted() only tells that the process runs, not that its socket accepts clients.
        // So pactl is asked up to 100 times with 50 ms between, about five seconds plus pactl's
        // own time, and the loop ends early if the server exits.
        for (int i = 0; i < 100 && !up && m_server.state() == QProcess::Running; ++i) {
            up = pactl({"info"}).first == 0;
            if (!up)
                QTest::qWait(50);
        }
        QVERIFY2(up, qPrintable("The PulseAudio server did not come up: " + QString::fromLocal8Bit(m_server.readAll())));

        // The sink_name and source_name come back in the engine's ids, "pulse:orvtest_speaker" and
        // "pulse:orvtest_mic". The descriptions are written with a hyphen because load() splits
        // its line at each space.
        m_sink = load("module-null-sink sink_name=orvtest_speaker sink_properties=device.description=Test-Speaker");
        m_source = load("module-null-source source_name=orvtest_mic description=Test-Microphone");
        QVERIFY(!m_sink.isEmpty() && !m_source.isEmpty());
        QVERIFY(RoomControl::instance().watchMachineDevices());
    }

    void cleanupTestCase()
    {
        if (m_server.state() == QProcess::Running) {
            // A polite end first, then a kill after five seconds. The last wait lets the process
            // be gone before the QProcess is destroyed.
            m_server.terminate();
            if (!m_server.waitForFinished(5000))
                m_server.kill();
            m_server.waitForFinished(2000);
        }
    }

    void init() { m_fixture.beforeTest(); }
    void cleanup()
    {
        // A failed check leaves the test function at once, before its own unload. Unloading here
        // keeps the sine source out of the next data row and the next test.
        if (!m_sine.isEmpty())
            pactl({"unload-module", m_sine});
        m_sine.clear();
        m_fixture.afterTest();
    }

    // The server's sink and source are listed beside the synthetic devices and are the
    // ones a room starts with; the sink's monitor is no microphone. Unloading and
    // loading reach the listeners.
    void soundDevicesAreListedAndFollowed()
    {
        IRoom* room = IRoom::obtain(kRoom);
        QVERIFY(room);
        IAudioDevice* dev = IMAudio::getAudio(room)->getAudioDevice();
        Notices notices;
        // The listener is a local object, so it has to be taken off again before the function
        // ends; setListener(nullptr) below does that.
        dev->setListener(&notices);
        std::vector<Microphone> mics;
        std::vector<Speaker> speakers;
        dev->getMicrophones(mics);
        dev->getSpeakers(speakers);
        // The server's microphone stands before the built-in "mic-0". The null sink has a monitor
        // source on the server as well, and this exact list would fail if that were offered.
        QCOMPARE(ids(mics), (QStringList{"fake_audio_device", "pulse:orvtest_mic", "mic-0"}));
        QCOMPARE(QString::fromStdString(mics[1].name), QString("Test-Microphone"));
        QCOMPARE(ids(speakers), (QStringList{"pulse:orvtest_speaker", "speaker-0"}));
        QCOMPARE(QString::fromStdString(speakers[0].name), QString("Test-Speaker"));
        QCOMPARE(QString::fromStdString(dev->getCurrentMicrophone().id), QString("pulse:orvtest_mic"));
        QCOMPARE(QString::fromStdString(dev->getCurrentSpeaker().id), QString("pulse:orvtest_speaker"));

        // A second sink comes and goes; the current microphone goes.
        const QString extra = load("module-null-sink sink_name=orvtest_headset sink_properties=device.description=Headset");
        QVERIFY(!extra.isEmpty());
        // Notices arrive some time after pactl has returned, so they are polled for; the device
        // lists are read again only once the notice is there.
        QTRY_VERIFY(notices.all().contains("+speaker pulse:orvtest_headset"));
        dev->getSpeakers(speakers);
        QCOMPARE(ids(speakers), (QStringList{"pulse:orvtest_speaker", "pulse:orvtest_headset", "speaker-0"}));
        QCOMPARE(pactl({"unload-module", extra}).first, 0);
        QTRY_VERIFY(notices.all().contains("-speaker pulse:orvtest_headset"));
        QCOMPARE(pactl({"unload-module", m_source}).first, 0);
        // An empty index means "not loaded". It is cleared as soon as the unload succeeded, so a
        // stale index is not used again.
        m_source.clear();
        QTRY_VERIFY(notices.all().contains("-mic pulse:orvtest_mic"));
        dev->getMicrophones(mics);
        QCOMPARE(ids(mics), (QStringList{"fake_audio_device", "mic-0"}));
        // The room falls back to "mic-0", not to the first entry of the list, which is
        // "fake_audio_device".
        QCOMPARE(QString::fromStdString(dev->getCurrentMicrophone().id), QString("mic-0"));
        // No monitor of any sink was ever offered as a microphone.
        QVERIFY(notices.all().filter("monitor").isEmpty());

        // The source is put back because the sound menu test expects it, and its notice is awaited
        // so that the engine knows the device before this test ends.
        m_source = load("module-null-source source_name=orvtest_mic description=Test-Microphone");
        QTRY_VERIFY(notices.all().contains("+mic pulse:orvtest_mic"));
        dev->setListener(nullptr);
        room->release();
    }

    // The room window's sound menu, shown once, follows the server's devices.
    void soundMenuFollowsTheServer()
    {
        CWndManger* frame = m_fixture.keep(roomtest::joined_frame(kRoom, "u-1", false, false));
        QVERIFY(frame);
        RoomWindow* room = frame->roomWindow();
        frame->show();
        frame->setGeometry(0, 0, 700, 450);
        CAudioSetMenu* menu = room->getAudioSetMenu();
        auto* mics = menu->findChild<QListWidget*>("listWidget_mic");
        auto* speakers = menu->findChild<QListWidget*>("listWidget_speaker");
        QStringList seenMics, seenSpeakers;
        // The rows are compared right after showAudioSetMenu() returns, so the reading is armed
        // beforehand: the timer fires while the menu is up, copies both lists and closes it.
        QTimer::singleShot(50, menu, [&] {
            seenMics = rows(mics);
            seenSpeakers = rows(speakers);
            menu->close();
        });
        room->showAudioSetMenu();
        // The engine lists three microphones at this point, but the menu is expected to show two
        // rows.
        QCOMPARE(seenMics, (QStringList{"Test-Microphone", "Microphone (built-in)"}));
        QCOMPARE(seenSpeakers, (QStringList{"Test-Speaker", "Speakers (built-in)"}));

        // The menu is closed by now and is not shown again; its rows must follow the server all
        // the same. The sink is loaded again afterwards, for this check and for the later tests.
        QCOMPARE(pactl({"unload-module", m_sink}).first, 0);
        m_sink.clear();
        QTRY_COMPARE(rows(speakers), (QStringList{"Speakers (built-in)"}));
        m_sink = load("module-null-sink sink_name=orvtest_speaker sink_properties=device.description=Test-Speaker");
        QTRY_COMPARE(rows(speakers), (QStringList{"Test-Speaker", "Speakers (built-in)"}));
    }

    // A camera as the device monitor describes a V4L2 device: listed, announced, in
    // the camera menu, and gone again.
    void cameraFromTheMonitor()
    {
        CWndManger* frame = m_fixture.keep(roomtest::joined_frame(kRoom, "u-1", false, false));
        QVERIFY(frame);
        RoomWindow* room = frame->roomWindow();
        frame->show();
        frame->setGeometry(0, 0, 700, 450);
        // A second way to the window's room, taken by its number to reach the camera device and
        // its listener; the release() at the end belongs to it.
        IRoom* own = IRoom::obtain(kRoom);
        ICameraDevice* cams = IMVideo::getVideo(own)->getCameraDevice();
        Notices notices;
        cams->setListener(&notices);

        RoomControl::instance().machineDeviceAdded(v4l2Camera());
        QTRY_COMPARE(notices.all().filter("+camera").size(), 1);
        QVERIFY(notices.all().first().startsWith("+camera v4l2:/dev/video0#"));
        QVERIFY(notices.all().first().endsWith(" Integrated Camera"));
        std::vector<Camera> list;
        cams->getCameras(list);
        // The camera just added and the two synthetic ones, with the added one in front.
        QCOMPARE(int(list.size()), 3);
        QCOMPARE(QString::fromStdString(list.front().name), QString("Integrated Camera"));

        CVideoSetMenu* menu = room->findChild<CVideoSetMenu*>();
        QVERIFY(menu);
        auto* rowsOf = menu->findChild<QListWidget*>("listWidget_video");
        QStringList seen;
        QTimer::singleShot(50, menu, [&] {
            seen = rows(rowsOf);
            menu->close();
        });
        room->showVideoSetMenu();
        QCOMPARE(seen, (QStringList{"Integrated Camera", "Camera (built-in)", "USB Camera"}));

        RoomControl::instance().machineDeviceRemoved(v4l2Camera());
        QTRY_COMPARE(notices.all().filter("-camera v4l2:/dev/video0#").size(), 1);
        QTRY_COMPARE(rows(rowsOf), (QStringList{"Camera (built-in)", "USB Camera"}));
        cams->setListener(nullptr);
        own->release();
    }

    // A microphone of this computer, chosen and opened, feeds the own level and the
    // own row's meter: a sine source is loud. When it goes while captured (the
    // server's source unloaded) or its sound ends (a device given by hand), the level
    // falls to nothing and stays there, the room goes on and the microphone closes.
    void microphoneLevelFollowsTheSound_data()
    {
        QTest::addColumn<bool>("server");
        QTest::newRow("the server's source, unloaded") << true;
        QTest::newRow("a source whose sound ends") << false;
    }
    void microphoneLevelFollowsTheSound()
    {
        QFETCH(bool, server);
        // The source ends after 100 buffers. At the element's default of 1024 samples each that is
        // 102400 samples, a little over two seconds at 48 kHz, and the level has to be seen within
        // that time.
        const orvdevices::DeviceDescription ending = orvtest::hand_given_device(
            "Audio/Source", "ending", "audiotestsrc is-live=true wave=sine volume=0.8 num-buffers=100");
        if (server) {
            m_sine = load("module-sine-source source_name=orvtest_sine frequency=440 "
                          "source_properties=device.description=Test-Tone");
            QVERIFY(!m_sine.isEmpty());
        } else {
            RoomControl::instance().machineDeviceAdded(ending);
        }
        const std::string id = server ? "pulse:orvtest_sine" : "test:ending";
        CWndManger* frame = m_fixture.keep(roomtest::joined_frame(kRoom, "u-1", true, false));
        QVERIFY(frame);
        RoomWindow* room = frame->roomWindow();
        IAudioDevice* dev = room->getAudioPage()->module()->getAudioDevice();
        std::vector<Microphone> mics;
        // The comma expression fills the list anew at each poll before searching it; a list read
        // once would never show a device that arrives later.
        QTRY_VERIFY((dev->getMicrophones(mics), ids(mics).contains(QString::fromStdString(id))));
        QCOMPARE(dev->selectMicrophone(id), kOk);
        // Choosing a microphone does not open it: there is no level until openMicrophone(true).
        QCOMPARE(RoomControl::instance().audioLevel(kRoom, "u-1"), 0);
        QVERIFY(room->getAudioPage()->openMicrophone(true));
        QTRY_VERIFY(RoomControl::instance().isMicrophoneOpen(kRoom, "u-1"));
        QTRY_VERIFY_WITH_TIMEOUT(RoomControl::instance().audioLevel(kRoom, "u-1") >= 6, 5000);
        CUserItem* own = room->getUsersPage()->dockedList()->getUserItem("u-1");
        QVERIFY(own);
        const QPixmap* meter = nullptr;
        // The label's pixmap is fetched again at each poll, as it can be null at first and is
        // replaced when the level changes. Either of two pictures is accepted because the level
        // may move between them.
        QTRY_VERIFY_WITH_TIMEOUT((meter = own->findChild<QLabel*>("label_audio")->pixmap()) &&
                                     (meter->toImage() == QPixmap(app_dir_path() + "custom/images/audio/a3.png").toImage() ||
                                      meter->toImage() == QPixmap(app_dir_path() + "custom/images/audio/a4.png").toImage()),
                                 5000);

        // Only the server's source has to be taken away here; the other one runs out of buffers by
        // itself.
        if (server) {
            QCOMPARE(pactl({"unload-module", m_sine}).first, 0);
            m_sine.clear();
        }
        QTRY_VERIFY_WITH_TIMEOUT(RoomControl::instance().audioLevel(kRoom, "u-1") == 0, 8000);
        // Reaching zero once is not enough: a measurement still under way could raise the level
        // again, so it is read a second time after half a second.
        QTest::qWait(500);  // no level comes back
        QCOMPARE(RoomControl::instance().audioLevel(kRoom, "u-1"), 0);
        QVERIFY(room->getAudioPage()->openMicrophone(false));
        QTRY_VERIFY(!RoomControl::instance().isMicrophoneOpen(kRoom, "u-1"));
        RoomControl::instance().machineDeviceRemoved(ending);
    }

    // With the server's devices gone, the synthetic ones remain, and a room still
    // has a microphone and a speaker to start with.
    void withoutDevicesTheSyntheticOnesRemain()
    {
        // Qt Test runs the slots in the order of their declaration. This one stands last because
        // it unloads the devices and does not bring them back.
        QCOMPARE(pactl({"unload-module", m_sink}).first, 0);
        QCOMPARE(pactl({"unload-module", m_source}).first, 0);
        m_sink.clear();
        m_source.clear();
        IRoom* room = IRoom::obtain(kRoom);
        IAudioDevice* dev = IMAudio::getAudio(room)->getAudioDevice();
        std::vector<Microphone> mics;
        std::vector<Speaker> speakers;
        QTRY_VERIFY((dev->getMicrophones(mics), ids(mics) == QStringList({"fake_audio_device", "mic-0"})));
        QTRY_VERIFY((dev->getSpeakers(speakers), ids(speakers) == QStringList({"speaker-0"})));
        room->release();
        // A room made now starts with the synthetic ones.
        RoomControl::instance().reset();
        room = IRoom::obtain(kRoom);
        dev = IMAudio::getAudio(room)->getAudioDevice();
        QCOMPARE(QString::fromStdString(dev->getCurrentMicrophone().id), QString("mic-0"));
        QCOMPARE(QString::fromStdString(dev->getCurrentSpeaker().id), QString("speaker-0"));
        std::vector<Camera> cameras;
        IMVideo::getVideo(room)->getCameraDevice()->getCameras(cameras);
        // Only the synthetic cameras remain, one fewer than in the camera test, which added its
        // own.
        QCOMPARE(int(cameras.size()), 2);
        room->release();
    }

private:
    // Gives the exit code and the trimmed standard output. The code is -1 when pactl could not be
    // started, crashed or took more than ten seconds, so comparing with 0 covers those cases too.
    QPair<int, QString> pactl(const QStringList& args)
    {
        QProcess p;
        p.setProcessEnvironment(m_env);
        p.start("pactl", args);
        if (!p.waitForFinished(10000)) {
            p.kill();
            p.waitForFinished();
            return {-1, QString()};
        }
        return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
                QString::fromLocal8Bit(p.readAllStandardOutput()).trimmed()};
    }

    // Loads a module; its index, or empty when pactl refused.
    QString load(const QString& line)
    {
        // Each space separates two arguments: "module-null-sink sink_name=a" becomes load-module,
        // module-null-sink and sink_name=a. A value with a space in it would be torn apart. The
        // output is the module's index, which unload-module takes as it is.
        const auto r = pactl(QStringList{"load-module"} + line.split(' '));
        return r.first == 0 ? r.second : QString();
    }

    // Declared before m_server and so destroyed after it: the directory with the socket outlives
    // the server process.
    QTemporaryDir m_dir;
    QString m_socket;
    QProcessEnvironment m_env;
    QProcess m_server;
    // Module indexes as pactl printed them; empty while the module is not loaded.
    QString m_sink, m_source, m_sine;
    roomtest::RoomFixture m_fixture;
};

ORV_TEST_MAIN(TestMachineDevices)
#include "tst_machinedevices.moc"
