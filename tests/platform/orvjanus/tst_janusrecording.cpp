// The mix recording over the engine over Janus, against a Janus, the room service
// and the web-service stand-in of their own (JanusStack, in the namespace of
// netns-run.sh): this process is the host and records, janusbot in another process
// the participant whose camera shows. The file is read back through the media layer
// (the camera's colour in its region, the ground elsewhere, the mix's tags) and
// converted to MP4 through the converter library.
#include "botprocess.h"
#include "heardlines.h"
#include "janusstack.h"
#include "janussuite.h"

#include "mediaglue/iqsf2player.h"
#include "orvdevices/sourcefactory.h"
#include "orv/imaudio.h"
#include "orv/imstreamexporter.h"
#include "orv/imvideo.h"
#include "orv/iorvengine.h"
#include "orv/iroom.h"
#include "orvmedia/media.h"
#include "support/connectionguard.h"

#include <QColor>
#include <QElapsedTimer>
#include <QImage>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>

using namespace kovi::orv;

namespace {

// Three tests record a room's mix to a file and then measure that file, so a call that returns 0
// is not taken as proof. initTestCase brings up m_stack and one engine for the whole run, and the
// events of the engine, the rooms and their cameras land in m_heard as lines of text the tests
// wait for. A test joins a room of its own, creates a file exporter, adds users to it and ends the
// recording by stop or by releasing the room. decode() then turns the finished file into counts,
// tags, a sound level and the last picture, which groundOf() and near() compare with the expected
// colours.
constexpr const char* kSelf = JanusSuite::kSelf;
// The synthetic camera's ground, and the mix's where no stream shows.
const QRgb kSyntheticGround = orvdevices::SyntheticLook().background;
// In the recordings this is checked with a tolerance of 4, so 20 to 28 passes in each channel and
// anything drawn over the ground shows.
const QRgb kMixGround = qRgb(24, 24, 24);
// Both sides halve to even numbers: the region and the areas outside it are cut at 320 and 180
// without rounding.
const int kWidth = 640, kHeight = 360, kFps = 15;

// Turns callbacks into lines that a test takes by their beginning and compares whole; the result
// code is part of the line, so a failed request shows its code in the comparison. The empty
// overrides are events no test waits for.
class Heard : public JanusSuite::EngineLines,
              public IRoom::IListener,
              public IMVideo::IListener {
public:
    void onJoinResult(Result r) override { add("joined " + QString::number(r)); }
    void onLeaveIndication(Result reason, const kovi::UserId&) override { add("leave " + QString::number(reason)); }
    void onPublicData(const char*, uint32, const kovi::UserId&) override {}
    void onPrivateData(const char*, uint32, const kovi::UserId&) override {}
    void onAppDataNotify(const kovi::String&, const kovi::String&) override {}
    void onRoomStatusNotify(int) override {}
    void onConnectionStatus(ConnectionStatus) override {}

    void onCameraStatusNotify(CameraStatus, const kovi::DeviceId&) override {}
    void onCameraDataNotify(int, const kovi::String&, const kovi::DeviceId&) override {}
    void onPublishCameraNotify(const Camera& c) override { add("camera publish " + q(c.id)); }
    void onUnpublishCameraNotify(const Camera& c) override { add("camera unpublish " + q(c.id)); }
    void onSubscribeResult(Result r, const kovi::DeviceId& id) override
    {
        add("subscribed " + q(id) + " " + QString::number(r));
    }
    void onUnsubscribeResult(Result, const kovi::DeviceId&) override {}
    void onPublishLocalResult(Result, const kovi::DeviceId&) override {}
    void onUnpublishLocalResult(Result, const kovi::DeviceId&) override {}
};

// The darkest of a few points of an area (a light mark passing over one does not count).
QColor groundOf(const QImage& picture, const QRect& area)
{
    // White has the largest channel sum, 765, so the first darker point replaces it; an area that
    // is white at all nine points stays white.
    QColor ground = Qt::white;
    // The points lie at the quarters of the area, away from its edges, where neighbouring regions
    // may blend. For the region at (320, 0) of 320x180 they are x 400, 480, 560 and y 45, 90, 135.
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) {
            const QColor c = picture.pixelColor(area.left() + area.width() * i / 4, area.top() + area.height() * j / 4);
            if (c.red() + c.green() + c.blue() < ground.red() + ground.green() + ground.blue())
                ground = c;
        }
    return ground;
}

// Each channel has to be within the tolerance on its own, so a large error in one is not evened
// out by the others. Alpha is not compared.
bool near(const QColor& c, QRgb expected, int tolerance = 24)
{
    return std::abs(c.red() - qRed(expected)) <= tolerance && std::abs(c.green() - qGreen(expected)) <= tolerance
           && std::abs(c.blue() - qBlue(expected)) <= tolerance;
}

// A file that cannot be opened leaves the zeros and a null picture; decode() reports no error, the
// checks of frame count and level fail on them.
struct Decoded {
    orvmedia::MediaInfo info;
    int frames = 0;
    // Counted after the sound is brought to one channel, so at 48 kHz this divided by 48000 is the
    // length in seconds.
    qint64 samples = 0;
    double lastSecondRms = 0;  // of the sound's last second
    QImage last;
};

// Reads the whole file once, picture and sound as they come interleaved. A read failure ends the
// loop just as the end does and keeps what came before, so a file broken off halfway shows as too
// few frames or samples.
Decoded decode(const QString& path)
{
    Decoded d;
    orvmedia::MediaReader reader;
    if (!reader.open(path.toStdString()))
        return d;
    d.info = reader.info();
    // With one channel 144000 samples are 3 s; with two interleaved channels the same number would
    // be 1.5 s and the length checks would be out by a factor of two.
    reader.setAudioChannels(1);
    std::vector<std::int16_t> sound;
    for (orvmedia::MediaReader::Item i;
         (i = reader.next()) != orvmedia::MediaReader::End && i != orvmedia::MediaReader::Failed;) {
        if (i == orvmedia::MediaReader::Video) {
            ++d.frames;
            const orvmedia::Picture& p = reader.picture();
            // The QImage only wraps the reader's buffer, so copy() is needed to keep the pixels
            // once the next item is read. The stride is passed because a line in memory may be
            // longer than its width.
            d.last = QImage(p.data[0], p.width, p.height, p.stride[0], QImage::Format_RGB32).copy();
        } else {
            // End and Failed have left the loop and Video is handled above, so what remains is
            // sound.
            d.samples += qint64(reader.samples().size());
            sound.insert(sound.end(), reader.samples().begin(), reader.samples().end());
        }
    }
    // The last 48000 samples, one second at the mix's rate: of 144000 samples the sum starts at
    // 96000. A shorter sound is measured whole.
    const std::size_t from = sound.size() > 48000 ? sound.size() - 48000 : 0;
    // A double, because 48000 squares of up to 32768 x 32768 add up to about 5e13, far beyond an
    // int.
    double sum = 0;
    for (std::size_t i = from; i < sound.size(); ++i)
        sum += double(sound[i]) * sound[i];
    // Without sound both size and start are 0; the test avoids 0 / 0, and the level is 0 rather
    // than not a number.
    d.lastSecondRms = sound.size() > from ? std::sqrt(sum / double(sound.size() - from)) : 0;
    return d;
}

// Handed to the converter as its progress callback; the test follows the conversion through
// isRunning() instead.
void noProgress(void*, int) {}

}  // namespace

class TestJanusRecording : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // The start gives an error text, empty on success. When this check fails QtTest runs none
        // of the tests, so they need not ask again whether the engine is up.
        const QString error = JanusSuite::start(m_stack, m_heard);
        QVERIFY2(error.isEmpty(), qPrintable(error));
    }
    void cleanupTestCase()
    {
        JanusSuite::finish();
    }

    // The host records while the participant's camera shows and its microphone is
    // open: its colour fills its region of the mix, the ground the rest, its sound is
    // in the mix's; the file is the usual mix and converts to an MP4 of the same
    // length and frame rate.
    void mixShowsTheParticipantsCamera()
    {
        IRoom* room = join("820101");
        QVERIFY2(room, qPrintable(m_heard.all() + "\n" + m_stack.logs()));
        IMVideo* video = IMVideo::getVideo(room);
        BotProcess bob(m_stack.roomServerUrl(), m_stack.makeToken("b1", "Bob", "*"), "820101", "b1", "Bob");
        // The bot's answer is awaited before the next command, so its camera and microphone are
        // asked for by a participant who is already in the room.
        QCOMPARE(bob.take("joined"), QString("joined 0"));
        bob.send("camera on");
        QCOMPARE(bob.take("own camera", 15000), QString("own camera 0"));
        QCOMPARE(m_heard.take("camera publish b1:camera", 15000), QString("camera publish b1:camera"));
        // The 0 says that the request was taken; whether the subscription came about arrives later
        // through onSubscribeResult, hence the second check.
        QCOMPARE(video->subscribe("b1:camera", 4), 0);
        QCOMPARE(m_heard.take("subscribed"), QString("subscribed b1:camera 0"));
        bob.send("mic on");
        QCOMPARE(bob.take("micopen"), QString("micopen 0"));

        QTemporaryDir dir;
        const QString qsf = dir.filePath("mix.qsf");
        IMStreamExporter* exporter = IMStreamExporter::getExporter(room);
        QVERIFY(exporter);
        ExporterOptions options;
        options.width = kWidth;
        options.height = kHeight;
        // value5 carries the frame rate: the recording's frame count and the MP4's rate are both
        // held to kFps below.
        options.value5 = kFps;
        std::string id;
        QCOMPARE(exporter->createFileExporter(id, qsf.toStdString(), &options), 0);
        QVERIFY(!id.empty());
        // In fractions of the picture: 0.5 and 0.5 of 640 give x 320 to 640, 0.0 and 0.5 of 360
        // give y 0 to 180, the same area as inRegion.
        MixRegion region;  // the right half of the upper half
        region.deviceId = "b1:camera";
        region.x = 0.5f;
        region.y = 0.0f;
        region.width = 0.5f;
        region.height = 0.5f;
        QCOMPARE(exporter->setLayout(id, {region}), 0);
        QVERIFY(exporter->getExporterObject(id));
        QElapsedTimer recorded;
        // The clock starts before the first user is added and is read after stop has returned. The
        // file is held to this measured time, since qWait may take longer than its 3000 ms.
        recorded.start();
        QCOMPARE(exporter->addUser(id, kovi::ORV_userId_allUser), 0);
        QTest::qWait(3000);  // the length of the recording
        QCOMPARE(exporter->stop(id), 0);
        const double seconds = recorded.elapsed() / 1000.0;
        // A stopped exporter's id is still known and gives kErrWrongState, unlike an id that never
        // existed, which gives kErrInvalidArgument; its object is gone all the same.
        QCOMPARE(exporter->stop(id), int(kErrWrongState));
        QVERIFY(!exporter->getExporterObject(id));
        // Read without waiting: the file has to be finished by the time stop returns.
        QCOMPARE(orvmedia::writeState(qsf.toStdString()), orvmedia::WriteState::Complete);

        const Decoded mix = decode(qsf);
        // The name FFmpeg gives its Matroska reader; the ending .qsf says nothing about the
        // format.
        QCOMPARE(mix.info.container, std::string("matroska,webm"));
        QCOMPARE(mix.info.videoCodec, std::string("ffv1"));
        QCOMPARE(mix.info.audioCodec, std::string("pcm_s16le"));
        QCOMPARE(mix.info.sampleRate, 48000);
        QCOMPARE(mix.info.width, kWidth);
        QCOMPARE(mix.info.height, kHeight);
        QCOMPARE(mix.info.tag("ORV_ROOM"), std::string("820101"));
        QVERIFY(!mix.info.tag(orvmedia::kRecordingStartTag).empty());
        // The settings are made here just for their first tag. Name and size differ from those of
        // this recording, so the tag's value must not depend on them.
        QCOMPARE(mix.info.tag(orvmedia::kRecordingTag), orvmedia::mixRecordingSettings("x", 2, 2, 15).tags.front().second);
        // For 3.0 s 45 frames are due, and 43 to 47 pass.
        QVERIFY2(std::abs(mix.frames - seconds * kFps) <= 2, qPrintable(QString::number(mix.frames)));
        QVERIFY2(std::abs(mix.samples / 48000.0 - seconds) < 0.2, qPrintable(QString::number(mix.samples)));
        // Silence gives 0, so this level can only come from the participant's microphone; the full
        // scale is 32767.
        QVERIFY2(mix.lastSecondRms > 100, qPrintable(QString::number(mix.lastSecondRms)));
        const QRect inRegion(kWidth / 2, 0, kWidth / 2, kHeight / 2);
        QVERIFY2(near(groundOf(mix.last, inRegion), kSyntheticGround), qPrintable(groundOf(mix.last, inRegion).name()));
        // Two rectangles cover what the region leaves free: the left half over its full height and
        // the lower right quarter.
        for (const QRect& outside : {QRect(0, 0, kWidth / 2, kHeight), QRect(kWidth / 2, kHeight / 2, kWidth / 2, kHeight / 2)})
            QVERIFY2(near(groundOf(mix.last, outside), kMixGround, 4), qPrintable(groundOf(mix.last, outside).name()));

        // Converted as any mix recording.
        IQsf2Player* player = IQsf2Player::create(qsf.toStdString(), false);
        QVERIFY(player);
        // Given without an ending; the converted file is then found as mix.mp4.
        player->setOutputPath(dir.filePath("mix").toStdString());
        player->setConvertOption1(0);
        player->setTimestampEnabled(0);
        player->setConvertOption3(1);
        player->setConvertOption4(1);
        QVERIFY(player->start(&noProgress, 100));
        // The conversion runs beside the test. qWaitFor keeps handling events meanwhile and gives
        // up after a minute; the result is read once the run is over.
        QVERIFY(QTest::qWaitFor([&] { return !player->isRunning(); }, 60000));
        player->stop();
        QCOMPARE(player->result(), int(QsfOk));
        IQsfTransfer::destroy(player);
        const Decoded mp4 = decode(dir.filePath("mix.mp4"));
        QVERIFY2(std::abs(mp4.info.duration - seconds) <= 0.5,
                 qPrintable(QString("%1 s of %2").arg(mp4.info.duration).arg(seconds)));
        QVERIFY2(std::abs(mp4.info.fps - kFps) < 0.01, qPrintable(QString::number(mp4.info.fps)));
        // The picture has been encoded a second time, so the colour may be 32 off in a channel
        // instead of 24.
        QVERIFY2(near(groundOf(mp4.last, inRegion), kSyntheticGround, 32), qPrintable(groundOf(mp4.last, inRegion).name()));
        room->release();
    }

    // Requests the exporter refuses, and the room object released while a mix is
    // written: the file is completed.
    void refusalsAndRelease()
    {
        IRoom* room = join("820102");
        QVERIFY2(room, qPrintable(m_heard.all()));
        IMStreamExporter* exporter = IMStreamExporter::getExporter(room);
        QTemporaryDir dir;
        const std::string path = dir.filePath("mix.qsf").toStdString();
        ExporterOptions options;
        options.width = 320;
        options.height = 180;
        ExporterOptions tiny;
        tiny.width = 1;
        tiny.height = 180;
        std::string id;
        QCOMPARE(exporter->createFileExporter(id, "", &options), int(kErrInvalidArgument));
        QCOMPARE(exporter->createFileExporter(id, path, nullptr), int(kErrInvalidArgument));
        QCOMPARE(exporter->createFileExporter(id, path, &tiny), int(kErrInvalidArgument));
        // The folder "none" does not exist, and the exporter refuses instead of creating it.
        QCOMPARE(exporter->createFileExporter(id, dir.filePath("none/mix.qsf").toStdString(), &options),
                 int(kErrInvalidArgument));
        // Four refused requests have left the caller's id as it was.
        QVERIFY(id.empty());
        QCOMPARE(exporter->setLayout("mix-99", {}), int(kErrInvalidArgument));
        QCOMPARE(exporter->stop("mix-99"), int(kErrInvalidArgument));
        QVERIFY(!exporter->getExporterObject("mix-99"));

        QCOMPARE(exporter->createFileExporter(id, path, &options), 0);
        // Refusing an unknown user does not spoil the exporter: the next call adds a real one to
        // the same id.
        QCOMPARE(exporter->addUser(id, "nobody"), int(kErrNoUser));
        QCOMPARE(exporter->addUser(id, kSelf), 0);
        // The file does not have to be in writing when addUser returns, so its state is polled.
        QTRY_VERIFY(orvmedia::writeState(path) == orvmedia::WriteState::Writing);
        QTest::qWait(500);
        // No stop before it: releasing the room has to finish the file itself, and before it
        // returns, as the state is read at once.
        QCOMPARE(room->release(), 0);
        QCOMPARE(orvmedia::writeState(path), orvmedia::WriteState::Complete);
        const Decoded mix = decode(dir.filePath("mix.qsf"));
        QVERIFY2(mix.frames >= 5, qPrintable(QString::number(mix.frames)));
        // The own user has no camera on, so the whole picture stays ground.
        QVERIFY(near(groundOf(mix.last, QRect(0, 0, 320, 180)), kMixGround, 4));
        QCOMPARE(mix.lastSecondRms, 0.0);  // nobody's microphone is open
    }

    // The own microphone, open, is in the mix's sound as in the others'.
    void ownMicrophoneInTheMix()
    {
        IRoom* room = join("820103");
        QVERIFY2(room, qPrintable(m_heard.all()));
        IMAudio* audio = IMAudio::getAudio(room);
        QCOMPARE(audio->openMicrophone(), 0);
        // openMicrophone returning 0 is not yet an open microphone; recording earlier could leave
        // the measured last second silent.
        QTRY_COMPARE_WITH_TIMEOUT(audio->getUserMicrophoneStatus(kSelf), MicrophoneStatusOpened, 15000);
        IMStreamExporter* exporter = IMStreamExporter::getExporter(room);
        QTemporaryDir dir;
        const QString path = dir.filePath("mix.qsf");
        ExporterOptions options;
        options.width = 320;
        options.height = 180;
        std::string id;
        QCOMPARE(exporter->createFileExporter(id, path.toStdString(), &options), 0);
        QCOMPARE(exporter->addUser(id, kovi::ORV_userId_allUser), 0);
        QTest::qWait(1500);  // the length of the recording
        QCOMPARE(exporter->stop(id), 0);
        const Decoded mix = decode(path);
        // Nobody else is in this room, so the sound can only be the own microphone's.
        QVERIFY2(mix.lastSecondRms > 100, qPrintable(QString::number(mix.lastSecondRms)));
        room->release();
    }

private:
    // Sets both listeners before joining, so that neither the join result nor the news of a camera
    // already showing is missed. Gives nullptr when the room cannot be obtained or is not joined
    // within 15 s; otherwise the caller releases the room.
    IRoom* join(const char* id)
    {
        IRoom* room = IRoom::obtain(id);
        if (!room)
            return nullptr;
        room->setListener(&m_heard);
        IMVideo::getVideo(room)->setListener(&m_heard);
        return JanusSuite::join(room, m_heard, 15000) ? room : nullptr;
    }

    JanusStack m_stack;
    // Rooms and engine are given its address, so it has to outlive them; as a member it lasts for
    // all the tests.
    Heard m_heard;
};

ORV_TEST_GUILESS_MAIN(TestJanusRecording)
#include "tst_janusrecording.moc"
