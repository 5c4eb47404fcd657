// Real media of the recordings: the media layer writes and reads back MP4, Matroska
// and MP3; the room's file exporter composes its layout's regions from the
// participants' pictures with the room's sound; pauses leave the timeline; a
// recording killed mid-way stays readable.
#include "engineclient.h"
#include "orv/imstreamexporter.h"
#include "orv/iorvscreenrecorder.h"
#include "orvmedia/media.h"
#include "support/connectionguard.h"
#include "support/handgivendevice.h"
#include "support/testsupport.h"

#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <cmath>
#include <csignal>
#include <thread>

#include <sys/resource.h>

using namespace kovi::orv;
using enginetest::Client;
using orvsim::RoomControl;

namespace {

// The room the clients of these tests join; the layout test also expects it back as the file's
// ORV_ROOM tag.
const std::string kRoom = "702";

// What readBack found in a file. The defaults describe a file that did not open, so a test checks
// opened before it trusts the rest; lastPictureTime stays -1 until a picture is read. The samples
// are counted in mono, which lets the tests turn them into seconds by dividing by 48000.
struct ReadBack {
    orvmedia::MediaInfo info;
    int frames = 0;
    double lastPictureTime = -1;
    std::int64_t samples = 0;
    double rms = 0;
    QImage lastPicture;
    bool opened = false;
};

// Reads a whole file; keeps the last picture (as RGB32) and the sound's loudness.
ReadBack readBack(const QString& path)
{
    ReadBack out;
    orvmedia::MediaReader reader;
    // Asked for before the file is opened: with one channel, a stereo file does not count twice in
    // samples.
    reader.setAudioChannels(1);
    if (!reader.open(path.toStdString()))
        return out;
    out.opened = true;
    out.info = reader.info();
    double sum = 0;
    for (;;) {
        const orvmedia::MediaReader::Item item = reader.next();
        if (item == orvmedia::MediaReader::Video) {
            out.frames++;
            out.lastPictureTime = reader.pictureTime();
            const orvmedia::Picture& p = reader.picture();
            // This QImage constructor only borrows the reader's memory, which is gone once the
            // reader is destroyed at the return. The copy gives the result its own pixels.
            out.lastPicture = QImage(p.data[0], p.width, p.height, p.stride[0], QImage::Format_RGB32).copy();
        } else if (item == orvmedia::MediaReader::Audio) {
            for (std::int16_t s : reader.samples())
                sum += double(s) * s;
            // The squares are summed as double, since one loud sample squared is already near 2^30
            // and a few of them would overflow an int.
            out.samples += std::int64_t(reader.samples().size());
        } else {
            // Whatever is neither picture nor sound ends the loop, so a file that breaks off still
            // yields the counts up to that point.
            break;
        }
    }
    // A file without sound has no samples to divide by and is reported as silent. An rms of 0
    // therefore proves silence only together with a check of samples.
    out.rms = out.samples ? std::sqrt(sum / double(out.samples)) : 0;
    return out;
}

// The mean difference per channel of two pictures of one size.
double meanDifference(const QImage& a, const QImage& b)
{
    // Pictures that cannot be compared get a huge difference, so a check for "less than" fails on
    // them. A check for "greater than" would pass, so its caller must bring both pictures to one
    // size first.
    if (a.size() != b.size() || a.isNull())
        return 1e9;
    // Both are brought to 32 bits per pixel so that their rows can be read as QRgb below.
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    double sum = 0;
    for (int row = 0; row < x.height(); ++row) {
        const QRgb* p = reinterpret_cast<const QRgb*>(x.constScanLine(row));
        const QRgb* q = reinterpret_cast<const QRgb*>(y.constScanLine(row));
        for (int col = 0; col < x.width(); ++col)
            sum += std::abs(qRed(p[col]) - qRed(q[col])) + std::abs(qGreen(p[col]) - qGreen(q[col]))
                   + std::abs(qBlue(p[col]) - qBlue(q[col]));
    }
    // The result runs from 0 to 255: pictures that differ by 30 in one channel everywhere, and
    // nowhere else, give 10.
    return sum / (3.0 * x.width() * x.height());
}

// A test picture: quarters of four colours and a diagonal band, so a region that
// shows another picture, or this one mirrored or shifted, differs clearly.
QImage testPicture(QColor a, QColor b, int w = 320, int h = 180)
{
    // The new image holds undefined pixels; the four rectangles together must cover all of it.
    // Taking w - w / 2 for the right half does this for odd sizes too: a width of 321 splits into
    // 160 and 161.
    QImage img(w, h, QImage::Format_RGB32);
    QPainter p(&img);
    p.fillRect(0, 0, w / 2, h / 2, a);
    p.fillRect(w / 2, 0, w - w / 2, h / 2, b);
    p.fillRect(0, h / 2, w / 2, h - h / 2, b.darker(200));
    p.fillRect(w / 2, h / 2, w - w / 2, h - h / 2, a.lighter(150));
    // The band grows with the picture: 15 pixels wide at a height of 180, 20 at 240. It runs from
    // top left to bottom right, so a mirrored picture has it on the other diagonal.
    p.setPen(QPen(Qt::white, h / 12));
    p.drawLine(0, 0, w, h);
    // The painter must let go of the image before it is returned; its destructor would run only
    // after the return value is made.
    p.end();
    return img;
}

// The pixels of a region, as the mix rounds its edges.
QRect regionRect(float x, float y, float w, float h, QSize size)
{
    const QRectF r(double(x) * size.width(), double(y) * size.height(), double(w) * size.width(),
                   double(h) * size.height());
    // Each edge is rounded by itself, not the width, so two regions that share an edge neither
    // overlap nor leave a gap. A QRect made of two points includes both, hence the - 1. Across 646
    // pixels, x 0.005 and width 0.4925 give the edges 3.23 and 321.39, so the columns 3 to 320.
    return QRect(QPoint(int(std::lround(r.left())), int(std::lround(r.top()))),
                 QPoint(int(std::lround(r.right())) - 1, int(std::lround(r.bottom())) - 1));
}

// Position and size are fractions of the whole mix, not pixels: 0, 0, 1, 1 fills it. The id must
// be that of the stream to show, such as "r1/camera".
MixRegion region(const std::string& id, float x, float y, float w, float h)
{
    MixRegion r;
    r.deviceId = id;
    r.x = x;
    r.y = y;
    r.width = w;
    r.height = h;
    return r;
}

// A participant whose camera is published in any case; mic decides whether the room hears them.
// The picture of the camera is set separately, with setStreamPicture under the id followed by
// "/camera".
orvsim::RemoteUser remote(const std::string& id, bool mic)
{
    orvsim::RemoteUser r;
    r.userId = id;
    r.name = id;
    r.cameraPublished = true;
    r.microphoneOpen = mic;
    return r;
}

// A full disk, as the writing threads meet it: every file this process writes is
// refused past bytes (EFBIG) while the limit stands.
class FileSizeLimit {
public:
    // By default SIGXFSZ ends the process at the first write past the limit; ignored, it lets the
    // write fail with EFBIG instead. The signal stays ignored after the limit is lifted.
    explicit FileSizeLimit(rlim_t bytes)
    {
        ::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &m_old);
        // Only the soft limit is lowered. The hard one keeps its old value, because a process
        // without privileges could not raise it again in the destructor.
        rlimit limit = m_old;
        limit.rlim_cur = bytes;
        m_ok = ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    // The limit holds for the whole process, so an object of this class should live no longer than
    // the writes it is meant to stop.
    ~FileSizeLimit() { ::setrlimit(RLIMIT_FSIZE, &m_old); }
    bool ok() const { return m_ok; }

private:
    rlimit m_old;
    bool m_ok = false;
};

// The length ffprobe finds in a file (-1 when it finds none).
double probedDuration(const QString& path)
{
    QProcess probe;
    // The options reduce the output to the bare number of seconds, without section marks or the
    // key's name.
    probe.start("ffprobe", {"-v", "error", "-show_entries", "format=duration", "-of", "default=nw=1:nk=1", path});
    // An ffprobe that is not installed, hangs for 20 seconds or rejects the file ends here alike.
    if (!probe.waitForFinished(20000) || probe.exitCode() != 0)
        return -1;
    bool ok = false;
    const double seconds = QString::fromLatin1(probe.readAllStandardOutput()).trimmed().toDouble(&ok);
    // For an unknown length ffprobe prints "N/A", which is no number and so becomes -1 as well.
    return ok ? seconds : -1;
}

}  // namespace

// Each private slot is a test that Qt Test runs by itself, and a slot whose name ends in _data
// feeds its rows to the slot of the same name. The mix tests play their rooms through the
// RoomControl singleton and judge the result by reading the written file back.
class TestRecording : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this after each test and after each data row. RoomControl is one object for
    // the whole process, so without the reset the users and pictures of one test would show up in
    // the next.
    void cleanup() { RoomControl::instance().reset(); }

    // Each row pairs what is asked of the writer with the codec names the reader should report.
    // The enums travel as int, which Qt's test data can hold without registering a type.
    void writerReadsBack_data()
    {
        QTest::addColumn<QString>("container");
        QTest::addColumn<int>("video");
        QTest::addColumn<int>("audio");
        QTest::addColumn<bool>("crashSafe");
        QTest::addColumn<QString>("videoCodec");
        QTest::addColumn<QString>("audioCodec");
        // Where no H.264 encoder is present, a request for H.264 is expected to come out as
        // MPEG-4, so the MP4 rows pass on both kinds of system.
        const QString h264 = orvmedia::hasH264Encoder() ? "h264" : "mpeg4";
        QTest::newRow("mp4") << "mp4" << int(orvmedia::VideoCodec::H264) << int(orvmedia::AudioCodec::Aac) << false
                             << h264 << "aac";
        QTest::newRow("mp4 in fragments") << "mp4" << int(orvmedia::VideoCodec::H264)
                                          << int(orvmedia::AudioCodec::Aac) << true << h264 << "aac";
        QTest::newRow("matroska") << "matroska" << int(orvmedia::VideoCodec::Ffv1)
                                  << int(orvmedia::AudioCodec::Pcm16) << true << "ffv1" << "pcm_s16le";
        QTest::newRow("mp3") << "mp3" << int(orvmedia::VideoCodec::None) << int(orvmedia::AudioCodec::Mp3) << false
                             << "" << "mp3";
    }
    // Writes two seconds of one still picture and a steady tone with the row's settings, then
    // compares length, size, codecs, picture and loudness with what readBack finds.
    void writerReadsBack()
    {
        QFETCH(QString, container);
        QFETCH(int, video);
        QFETCH(int, audio);
        QFETCH(bool, crashSafe);
        QFETCH(QString, videoCodec);
        QFETCH(QString, audioCodec);
        QTemporaryDir dir;
        // The name has no suffix, so the container can only come from the settings.
        const QString path = dir.filePath("out");
        orvmedia::WriterSettings s;
        s.path = path.toStdString();
        s.container = container.toStdString();
        s.video = orvmedia::VideoCodec(video);
        s.width = 320;
        s.height = 240;
        s.fps = 15;
        s.audio = orvmedia::AudioCodec(audio);
        s.crashSafe = crashSafe;
        s.tags = {{"ORV_RECORDING", "test 1"}};
        orvmedia::MediaWriter w;
        QVERIFY2(w.open(s), w.error().c_str());
        const QImage picture = testPicture(Qt::red, Qt::blue, 320, 240);
        std::vector<std::int16_t> sound(4800);  // 0.1 s
        // The second argument of writeVideo is the frame's number, not a time: 30 frames at 15 a
        // second make the two seconds.
        for (int i = 0; i < 30; ++i) {  // two seconds
            if (s.video != orvmedia::VideoCodec::None)
                QVERIFY(w.writeVideo(orvmedia::Picture::bgra(picture.constBits(), 320, 240, picture.bytesPerLine()),
                                     i));
        }
        // Twenty pieces of 4800 samples are 96000, two seconds at 48000 a second, the same length
        // as the pictures. The buffer is cleared for each piece, and the running position i * 4800
        // lets the tone go on where the last piece ended.
        for (int i = 0; i < 20; ++i) {
            std::fill(sound.begin(), sound.end(), 0);
            orvmedia::addTone(sound.data(), 4800, 1, 48000, 440, i * 4800);
            QVERIFY(w.writeAudio(sound.data(), 4800));
        }
        // The file is read only after close has reported success.
        QVERIFY2(w.close(), w.error().c_str());

        const ReadBack back = readBack(path);
        QVERIFY(back.opened);
        QCOMPARE(QString::fromStdString(back.info.videoCodec), videoCodec);
        QCOMPARE(QString::fromStdString(back.info.audioCodec), audioCodec);
        // Compressed sound comes in whole blocks, 1024 samples in AAC, so the length can miss two
        // seconds slightly; 0.15 s is room for about seven such blocks.
        QVERIFY2(std::abs(back.info.duration - 2.0) < 0.15, std::to_string(back.info.duration).c_str());
        if (s.video != orvmedia::VideoCodec::None) {
            QCOMPARE(back.frames, 30);
            QCOMPARE(back.info.width, 320);
            QCOMPARE(back.info.height, 240);
            QCOMPARE(back.info.fps, 15.0);
            // H.264 and MPEG-4 lose some detail, so the picture only has to come close.
            QVERIFY(meanDifference(back.lastPicture, picture) < 8);
            QCOMPARE(back.info.tag("ORV_RECORDING"), std::string("test 1"));
        }
        // The tone at about -30 dBFS: an RMS near 0.03 * 32767 / sqrt(2).
        QVERIFY2(back.rms > 500 && back.rms < 1000, std::to_string(back.rms).c_str());
        QVERIFY(std::abs(double(back.samples) / 48000 - 2.0) < 0.1);
    }

    // Bad settings must be refused with a reason and without leaving a file behind, and one writer
    // object must remain usable after a refusal: all three open calls here go to the same one.
    void writerRefuses()
    {
        QTemporaryDir dir;
        orvmedia::MediaWriter w;
        orvmedia::WriterSettings s;
        s.container = "matroska";
        s.video = orvmedia::VideoCodec::Ffv1;
        s.width = 64;
        s.height = 64;
        // The folder "missing" does not exist, so the file cannot be created.
        s.path = dir.filePath("missing/x.qsf").toStdString();
        QVERIFY(!w.open(s));
        QVERIFY(!w.error().empty());
        s.path = dir.filePath("x.qsf").toStdString();
        // Now the path is good and only the width is wrong. The check that no file exists shows
        // that the refusal leaves nothing on the disk.
        s.width = 0;
        QVERIFY(!w.open(s));
        QVERIFY(!QFile::exists(dir.filePath("x.qsf")));
        s.width = 64;
        QVERIFY(w.open(s));
        const QImage img(64, 64, QImage::Format_RGB32);
        // The first frame may have a number above 0, but the same number a second time is refused.
        QVERIFY(w.writeVideo(orvmedia::Picture::bgra(img.constBits(), 64, 64, img.bytesPerLine()), 3));
        QVERIFY(!w.writeVideo(orvmedia::Picture::bgra(img.constBits(), 64, 64, img.bytesPerLine()), 3));
        QVERIFY(!w.close());  // a failed write fails the file
        orvmedia::MediaReader r;
        QVERIFY(!r.open(dir.filePath("nothing.qsf").toStdString()));
    }

    // The clock is handed made-up times instead of reading the real one, so the results are exact
    // and the test does not wait.
    void frameClockLeavesPausesOut()
    {
        using namespace std::chrono;
        orvmedia::FrameClock clock(15);
        const auto t0 = orvmedia::FrameClock::Clock::time_point() + hours(1);
        clock.start(t0);
        QCOMPARE(clock.dueFrame(t0), std::int64_t(0));
        // At 15 frames a second a frame lasts 66.67 ms: at 66 ms frame 0 is still the current one,
        // at 67 ms frame 1 is due.
        QCOMPARE(clock.dueFrame(t0 + milliseconds(66)), std::int64_t(0));
        QCOMPARE(clock.dueFrame(t0 + milliseconds(67)), std::int64_t(1));
        QCOMPARE(clock.dueFrame(t0 + seconds(2)), std::int64_t(30));
        clock.pause(t0 + seconds(2));
        // During the pause the count stands still at the frame reached when it began.
        QCOMPARE(clock.dueFrame(t0 + seconds(9)), std::int64_t(30));
        clock.resume(t0 + seconds(10));
        // The pause took 8 of the 11 seconds, which leaves 3 recorded: 3 * 15 = 45 frames, and
        // 144000 samples by the same reckoning.
        QCOMPARE(clock.dueFrame(t0 + seconds(11)), std::int64_t(45));
        QCOMPARE(clock.dueSamples(48000, t0 + seconds(11)), std::int64_t(3 * 48000));
        // dueTime is the way back from frame to time and must count the pause in: frame 45 is due
        // by second 11, frame 46 only about 67 ms later.
        QVERIFY(clock.dueTime(45) <= t0 + seconds(11));
        QVERIFY(clock.dueTime(46) > t0 + seconds(11));
    }

    // The mix shows each region's stream in its place; a region of a stream that
    // does not run stays background; the room's open microphones are heard.
    void mixShowsTheLayout()
    {
        auto& control = RoomControl::instance();
        QTemporaryDir dir;
        const QImage one = testPicture(QColor(220, 40, 40), QColor(40, 200, 60));
        const QImage two = testPicture(QColor(30, 60, 230), QColor(240, 220, 30));
        // The key is the stream's id, the same string that the layout's regions name below.
        control.setStreamPicture("r1/camera", one);
        control.setStreamPicture("r2/camera", two);
        Client a(kRoom);
        QVERIFY(a.joinNow("a"));
        // Only r1 has an open microphone, so any sound in the file comes from there.
        QCOMPARE(control.addRemoteUser(kRoom, remote("r1", true)), Result(kOk));
        QCOMPARE(control.addRemoteUser(kRoom, remote("r2", false)), Result(kOk));

        IMStreamExporter* exp = IMStreamExporter::getExporter(a.room);
        ExporterOptions options;
        options.width = 646;
        options.height = 484;
        std::string id;
        const QString path = dir.filePath("09_05_30_.qsf");
        QCOMPARE(exp->createFileExporter(id, path.toStdString(), &options), Result(kOk));
        // Two regions lie on a diagonal and show the streams; the third, at the top right, names a
        // stream nobody publishes. The bottom right and top left must not be confused, which is
        // why the two pictures have different colours.
        const std::vector<MixRegion> layout = {region("r1/camera", 0.005f, 0.005f, 0.4925f, 0.4925f),
                                               region("r2/camera", 0.5025f, 0.5025f, 0.4925f, 0.4925f),
                                               region("nobody/camera", 0.5025f, 0.005f, 0.4925f, 0.4925f)};
        QCOMPARE(exp->setLayout(id, layout), Result(kOk));
        // Measured from just before addUser to just after stop, since qWait may take longer than
        // asked. The frame count is held against this time and not against the nominal 1.2 s.
        QElapsedTimer recorded;
        recorded.start();
        QCOMPARE(exp->addUser(id, kovi::ORV_userId_allUser), Result(kOk));
        QTest::qWait(1200);  // the length of the recording
        QCOMPARE(exp->stop(id), Result(kOk));
        const double seconds = recorded.elapsed() / 1000.0;

        const ReadBack back = readBack(path);
        QVERIFY(back.opened);
        QCOMPARE(back.info.tag("ORV_RECORDING"), std::string("mix 1"));
        QCOMPARE(back.info.tag("ORV_ROOM"), kRoom);
        QCOMPARE(back.info.width, 646);
        QCOMPARE(back.info.height, 484);
        QVERIFY2(std::abs(back.frames / 15.0 - seconds) < 0.3, std::to_string(back.frames).c_str());
        // The exporter's own count must agree exactly with the frames found in the file.
        QCOMPARE(std::int64_t(back.frames), control.exporters(kRoom).front().frames);
        const QSize size(646, 484);
        // In a mix of 646 by 484 this is the rectangle at 3, 2 with 318 by 239 pixels.
        const QRect r1 = regionRect(0.005f, 0.005f, 0.4925f, 0.4925f, size);
        const QRect r2 = regionRect(0.5025f, 0.5025f, 0.4925f, 0.4925f, size);
        const QRect empty = regionRect(0.5025f, 0.005f, 0.4925f, 0.4925f, size);
        const QImage& mix = back.lastPicture;
        auto scaled = [](const QImage& img, QSize s) {
            return img.scaled(s, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        };
        QVERIFY2(meanDifference(mix.copy(r1), scaled(one, r1.size())) < 10,
                 std::to_string(meanDifference(mix.copy(r1), scaled(one, r1.size()))).c_str());
        QVERIFY(meanDifference(mix.copy(r2), scaled(two, r2.size())) < 10);
        // A region that matched both pictures would prove nothing. Both sides have the size of r1,
        // so the large value cannot come from a mismatch of sizes.
        QVERIFY(meanDifference(mix.copy(r1), scaled(two, r1.size())) > 40);  // not the other one
        QImage background(empty.size(), QImage::Format_RGB32);
        // The colour the mix leaves where it has no picture to show.
        background.fill(QColor(24, 24, 24));
        QVERIFY(meanDifference(mix.copy(empty), background) < 4);
        QVERIFY2(back.rms > 300, std::to_string(back.rms).c_str());  // r1's microphone
    }

    // A camera of this computer, published, is what the mix shows in its region.
    void mixShowsTheComputersCamera()
    {
        auto& control = RoomControl::instance();
        // The camera is a generated one that delivers a single colour, 0xff20c040 in ARGB, which
        // is compared with the same red, green and blue below.
        const orvdevices::DeviceDescription desk = orvtest::hand_given_device(
            "Video/Source", "desk", "videotestsrc is-live=true pattern=solid-color foreground-color=0xff20c040");
        control.machineDeviceAdded(desk);
        QTemporaryDir dir;
        Client a(kRoom);
        QVERIFY(a.joinNow("a"));
        QCOMPARE(a.video->publishLocalCamera(), Result(kOk));
        // The published camera may appear in the room some time after the call returned, so the
        // test waits before it asks for the id.
        QTRY_VERIFY_WITH_TIMEOUT(!control.publishedCameras(kRoom, "a").empty(), 5000);
        const std::string camera = control.publishedCameras(kRoom, "a").front();
        // Only the first ten characters are fixed; the layout therefore uses the id as the room
        // reports it.
        QVERIFY2(camera.compare(0, 10, "test:desk#") == 0, camera.c_str());

        IMStreamExporter* exp = IMStreamExporter::getExporter(a.room);
        ExporterOptions options;
        options.width = 320;
        options.height = 240;
        std::string id;
        const QString path = dir.filePath("09_05_31_.qsf");
        QCOMPARE(exp->createFileExporter(id, path.toStdString(), &options), Result(kOk));
        QCOMPARE(exp->setLayout(id, {region(camera, 0.005f, 0.005f, 0.99f, 0.99f)}), Result(kOk));
        QCOMPARE(exp->addUser(id, kovi::ORV_userId_allUser), Result(kOk));
        QTest::qWait(600);
        QCOMPARE(exp->stop(id), Result(kOk));
        // The device goes only after stop, so the last picture of the file still comes from a
        // running camera.
        control.machineDeviceRemoved(desk);

        const ReadBack back = readBack(path);
        QVERIFY(back.opened);
        const QRect r = regionRect(0.005f, 0.005f, 0.99f, 0.99f, QSize(320, 240));
        QImage green(r.size(), QImage::Format_RGB32);
        green.fill(QColor(0x20, 0xc0, 0x40));
        const double difference = meanDifference(back.lastPicture.copy(r), green);
        QVERIFY2(difference < 10, std::to_string(difference).c_str());
    }

    // Paused time is left out of the file; a detached device leaves its region.
    void mixPausesAndDetaches()
    {
        auto& control = RoomControl::instance();
        QTemporaryDir dir;
        control.setStreamPicture("r1/camera", testPicture(Qt::red, Qt::green));
        Client a(kRoom);
        QVERIFY(a.joinNow("a"));
        QCOMPARE(control.addRemoteUser(kRoom, remote("r1", false)), Result(kOk));
        IMStreamExporter* exp = IMStreamExporter::getExporter(a.room);
        ExporterOptions options;
        options.width = 320;
        options.height = 240;
        std::string id;
        const QString path = dir.filePath("09_05_31_.qsf");
        QCOMPARE(exp->createFileExporter(id, path.toStdString(), &options), Result(kOk));
        QCOMPARE(exp->setLayout(id, {region("r1/camera", 0, 0, 1, 1)}), Result(kOk));
        QCOMPARE(exp->addUser(id, kovi::ORV_userId_allUser), Result(kOk));
        // Recorded are 600 ms before the pause and 600 ms after it, 1.2 s in all. With the 800 ms
        // of the pause it would be 2.0 s, well outside the margin of 0.3 s used below.
        QTest::qWait(600);
        QCOMPARE(exp->setPaused(id, true), Result(kOk));
        QTest::qWait(800);
        QCOMPARE(exp->setPaused(id, false), Result(kOk));
        // Detached after the pause, so the remaining 600 ms are recorded without the stream and
        // the last picture must be pure background.
        QCOMPARE(exp->getExporterObject(id)->detachDevice("r1/camera"), Result(kOk));
        QTest::qWait(600);
        QCOMPARE(exp->stop(id), Result(kOk));
        const ReadBack back = readBack(path);
        QVERIFY2(std::abs(back.frames / 15.0 - 1.2) < 0.3, std::to_string(back.frames).c_str());
        // Silence is written as samples too, about 57600 of them. This check is what gives the rms
        // of 0 below its meaning.
        QVERIFY2(std::abs(back.samples / 48000.0 - 1.2) < 0.3, std::to_string(back.samples).c_str());
        QImage background(320, 240, QImage::Format_RGB32);
        background.fill(QColor(24, 24, 24));
        QVERIFY(meanDifference(back.lastPicture, background) < 4);
        QCOMPARE(back.rms, 0.0);  // no microphone open
    }

    // Releasing the room object saves a mix still running.
    void releaseSavesTheMix()
    {
        QTemporaryDir dir;
        Client a(kRoom);
        QVERIFY(a.joinNow("a"));
        IMStreamExporter* exp = IMStreamExporter::getExporter(a.room);
        ExporterOptions options;
        options.width = 160;
        options.height = 120;
        std::string id;
        const QString path = dir.filePath("x.qsf");
        QCOMPARE(exp->createFileExporter(id, path.toStdString(), &options), Result(kOk));
        QCOMPARE(exp->addUser(id, kovi::ORV_userId_allUser), Result(kOk));
        QTest::qWait(300);
        // There is no call to stop: the release alone has to finish the file before it returns,
        // for it is read right after.
        a.release();
        const ReadBack back = readBack(path);
        QVERIFY(back.opened);
        // In 300 ms at most four or five frames fall due; three allow for a slow start.
        QVERIFY(back.frames >= 3);
        QVERIFY(back.info.duration > 0.2);  // completed: the file knows its length
        QCOMPARE(orvmedia::writeState(path.toStdString()), orvmedia::WriteState::Complete);
    }

    // A file that can take no more stops its recording at the first failed write:
    // the failure is told at once (not at the stop), the stop returns it, and what
    // was written reads back.
    void aFullDiskStopsTheRecording_data()
    {
        QTest::addColumn<bool>("mix");
        QTest::addColumn<int>("limit");
        // The limits are in bytes, 98304 for the mix and 12288 for the screen recording.
        QTest::newRow("mix") << true << 96 * 1024;
        QTest::newRow("screen") << false << 12 * 1024;
    }
    void aFullDiskStopsTheRecording()
    {
        QFETCH(bool, mix);
        QFETCH(int, limit);
        auto& control = RoomControl::instance();
        control.setStreamPicture("r1/camera", testPicture(QColor(220, 40, 40), QColor(40, 200, 60)));
        QTemporaryDir dir;
        const QString path = dir.filePath(mix ? "full.qsf" : "full.mp4");
        Client a(kRoom);
        QVERIFY(a.joinNow("a"));
        QCOMPARE(control.addRemoteUser(kRoom, remote("r1", true)), Result(kOk));

        // The callback runs on another thread than the test, so what it leaves behind is held in
        // atomics.
        std::atomic<int> told{0};
        std::atomic<Result> cause{kOk};
        std::atomic<bool> onEngineThread{false};
        const std::thread::id main = std::this_thread::get_id();
        IMStreamExporter* exp = IMStreamExporter::getExporter(a.room);
        IORVScreenRecorder* rec = IORVScreenRecorder::create();
        std::string id;
        {
            // The limit ends with this block, before the stop and the reading back, so what
            // follows is judged with a disk that takes writes again.
            FileSizeLimit full(limit);
            QVERIFY(full.ok());
            if (mix) {
                ExporterOptions options;
                options.width = 320;
                options.height = 240;
                QCOMPARE(exp->createFileExporter(id, path.toStdString(), &options), Result(kOk));
                QCOMPARE(exp->setLayout(id, {region("r1/camera", 0, 0, 1, 1)}), Result(kOk));
                // Set before addUser, so that an early failure is not missed. The callback is told
                // which exporter failed; a foreign id turns the cause into -1 and fails the
                // comparison below.
                QCOMPARE(exp->setFailureCallback(id, [&](Result r, const std::string& of) {
                    cause = of == id ? r : Result(-1);
                    onEngineThread = std::this_thread::get_id() != main;
                    ++told;
                }), Result(kOk));
                QCOMPARE(exp->addUser(id, kovi::ORV_userId_allUser), Result(kOk));
            } else {
                std::vector<ScreenWindow> screens;
                QCOMPARE(rec->getScreens(screens), Result(kOk));
                QVERIFY(!screens.empty());
                QCOMPARE(rec->setScreen(screens.front()), Result(kOk));
                QCOMPARE(rec->setFilePath(path.toStdString()), Result(kOk));
                QCOMPARE(rec->setAudioSource(2), Result(kOk));
                QCOMPARE(rec->setFailureCallback([&](Result r) {
                    cause = r;
                    onEngineThread = std::this_thread::get_id() != main;
                    ++told;
                }), Result(kOk));
                QCOMPARE(rec->start(), Result(kOk));
            }
            // The file fills within a few seconds; the word comes with the write
            // that failed, while the recording would otherwise go on.
            QTRY_VERIFY_WITH_TIMEOUT(told > 0, 20000);
            QVERIFY2(QFileInfo(path).size() <= limit, qPrintable(QString::number(QFileInfo(path).size())));
            // Time enough for further failed writes: the failure must be told once, not with each
            // write.
            QTest::qWait(1200);
            QCOMPARE(told.load(), 1);
            QCOMPARE(cause.load(), Result(kErrInvalidArgument));
            QVERIFY(onEngineThread);
        }
        // The limit is lifted by now, so a size that stays the same shows that the recording
        // itself has stopped.
        const qint64 before = QFileInfo(path).size();
        QTest::qWait(300);
        QCOMPARE(QFileInfo(path).size(), before);  // nothing more is written
        // The stop repeats the result that the callback was given and does not report success.
        QCOMPARE(mix ? exp->stop(id) : rec->stop(), Result(kErrInvalidArgument));
        // The recorder was created for both rows, so it is destroyed in both, used or not.
        IORVScreenRecorder::destroy(rec);
        const ReadBack back = readBack(path);
        QVERIFY(back.opened);
        QVERIFY2(back.frames >= 5, std::to_string(back.frames).c_str());
        if (mix)
            QCOMPARE(orvmedia::writeState(path.toStdString()), orvmedia::WriteState::CutShort);
    }

    // A recording whose program is killed keeps everything up to its last
    // complete second, both the mix and the screen recording.
    void killedRecordingStaysReadable()
    {
        QTemporaryDir dir;
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The child runs without a display.
        env.insert("QT_QPA_PLATFORM", "offscreen");
        child.setProcessEnvironment(env);
        child.start(orvtest::test_binary("recordingchild"), {dir.path()});
        QVERIFY(child.waitForStarted());
        QByteArray said;
        // The condition is evaluated again and again, so it appends what has arrived since the
        // last time; the word may come in pieces.
        QTRY_VERIFY2_WITH_TIMEOUT((said += child.readAllStandardOutput()).contains("recording"),
                                  (said + child.readAllStandardError()).constData(), 10000);
        QElapsedTimer sinceStart;
        sinceStart.start();
        QTest::qWait(3200);  // three seconds and a bit of recording
        // Another program sees that the mix is still being written.
        QCOMPARE(orvmedia::writeState(dir.filePath("mix.qsf").toStdString()), orvmedia::WriteState::Writing);
        // On Unix this sends SIGKILL, which the child cannot catch, so it gets no chance to close
        // its files.
        child.kill();
        QVERIFY(child.waitForFinished());
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);

        const ReadBack mix = readBack(dir.filePath("mix.qsf"));
        QVERIFY(mix.opened);
        // About 3.2 s were recorded; two full seconds, 30 frames and 96000 samples, are asked for,
        // since the last unfinished part may be lost.
        QVERIFY2(mix.frames >= 2 * 15, std::to_string(mix.frames).c_str());
        QVERIFY2(mix.samples >= 2 * 48000, std::to_string(mix.samples).c_str());
        // Its writer gone, the mix is known as cut short, and it tells its length
        // as far as it holds pictures (not a guess from its bit rate).
        QCOMPARE(orvmedia::writeState(dir.filePath("mix.qsf").toStdString()), orvmedia::WriteState::CutShort);
        const double held = mix.frames / 15.0;
        const double probed = probedDuration(dir.filePath("mix.qsf"));
        // Should ffprobe find no length, its -1 is at least 3 away from the two or more seconds
        // held, so the check fails as it should.
        QVERIFY2(std::abs(probed - held) < 1.0, qPrintable(QString("probed %1 s, holds %2 s").arg(probed).arg(held)));
        QVERIFY2(std::abs(mix.info.duration - held) < 1.0, std::to_string(mix.info.duration).c_str());
        const ReadBack screen = readBack(dir.filePath("screen.mp4"));
        QVERIFY(screen.opened);
        QVERIFY2(screen.frames >= 2 * 15, std::to_string(screen.frames).c_str());
        // The sound of the screen recording may fall 2048 samples short of two seconds, about 43
        // ms.
        QVERIFY2(screen.samples >= 2 * 48000 - 2048, std::to_string(screen.samples).c_str());
    }
};

ORV_TEST_MAIN(TestRecording)
#include "tst_recording.moc"
