// The converter library on real files: an engine recording becomes an MP4 with its
// pictures, size, length and sound; progress runs 0 to 100 on the library's thread
// and stops with stop(); files that are no recording of this system are refused;
// an existing output is kept when asked; a recording cut short still converts.
#include "enginerecording.h"
#include "mediaglue/iqsf2player.h"
#include "orvmedia/media.h"
#include "support/connectionguard.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <mutex>
#include <thread>

namespace {

// What the progress callback collects. The library's thread writes it while the test reads it, so
// both sides hold m. The main id is taken at construction, which therefore has to happen on the
// test's own thread.
struct Progress {
    std::mutex m;
    std::vector<int> values;
    bool offMainThread = true;
    std::thread::id main = std::this_thread::get_id();
};
// The way from the plain callback function to the running test's record; init() must have set it
// before any conversion starts.
Progress* g_progress = nullptr;

void onProgress(void* opaque, int value)
{
    Q_UNUSED(opaque);
    std::lock_guard<std::mutex> l(g_progress->m);
    g_progress->values.push_back(value);
    // Once a single report arrives on the main thread the flag stays false until init() resets it,
    // so one check at the end covers the whole run.
    g_progress->offMainThread = g_progress->offMainThread && std::this_thread::get_id() != g_progress->main;
}

struct Counted {
    int frames = 0;
    double lastTime = 0;
    orvmedia::MediaInfo info;
    QImage last;
};

// Reads a file to its end and keeps its last picture. A file that cannot be opened gives zero
// frames and default info, and a read failure midway ends the count at the pictures read so far,
// so callers notice damage as a wrong number.
Counted countFrames(const QString& path)
{
    Counted c;
    orvmedia::MediaReader r;
    if (!r.open(path.toStdString()))
        return c;
    c.info = r.info();
    for (orvmedia::MediaReader::Item i; (i = r.next()) != orvmedia::MediaReader::End && i != orvmedia::MediaReader::Failed;) {
        if (i == orvmedia::MediaReader::Video) {
            ++c.frames;
            c.lastTime = r.pictureTime();
            const orvmedia::Picture& p = r.picture();
            // A QImage built over outside memory does not own it; copy() takes the pixels before
            // the reader moves on or is destroyed.
            c.last = QImage(p.data[0], p.width, p.height, p.stride[0], QImage::Format_RGB32).copy();
        }
    }
    return c;
}

// A recording written straight through the media layer: seconds of pictures at
// 15 fps, tagged as the engine tags its mixes unless told otherwise. With cutCopy,
// a copy of the file as it stands before it is completed, as a crash leaves it.
void writeRecording(const QString& path, int seconds, bool tagged = true, const QString& cutCopy = QString())
{
    orvmedia::WriterSettings s = orvmedia::mixRecordingSettings(path.toStdString(), 320, 240, 15);
    s.crashSafe = !cutCopy.isEmpty();
    // The untagged case clears the whole list, since the settings helper may have put tags of its
    // own there.
    if (tagged)
        s.tags.push_back({"ORV_START", "1614848707000"});
    else
        s.tags.clear();
    orvmedia::MediaWriter w;
    QVERIFY(w.open(s));
    QImage img(320, 240, QImage::Format_RGB32);
    // One picture's share of sound: 48000 samples a second over 15 pictures is 3200. Both tracks
    // thus grow equally, and 4 seconds give 60 pictures and 192000 samples.
    std::vector<std::int16_t> sound(3200, 0);
    for (int i = 0; i < seconds * 15; ++i) {
        img.fill(QColor::fromHsv(i % 360, 200, 200));
        QVERIFY(w.writeVideo(orvmedia::Picture::bgra(img.constBits(), 320, 240, img.bytesPerLine()), i));
        std::fill(sound.begin(), sound.end(), 0);
        // The buffer is emptied first because it is reused in each round. The offset i * 3200
        // carries the tone on from the previous block, for example from sample 6400 at the third
        // picture.
        orvmedia::addTone(sound.data(), 3200, 1, 48000, 440, std::int64_t(i) * 3200);
        QVERIFY(w.writeAudio(sound.data(), 3200));
    }
    if (!cutCopy.isEmpty())
        QVERIFY(QFile::copy(path, cutCopy));
    QVERIFY(w.close());
}

// When a file's first picture shows and its sound first gets loud, in seconds from
// the start of the file (-1 for none).
struct TrackStarts {
    // Zero is a real start time, so -1 marks a track not found yet, and the loop uses it to take
    // only the first hit.
    double picture = -1;
    double sound = -1;
};

TrackStarts trackStarts(const QString& path)
{
    TrackStarts t;
    orvmedia::MediaReader r;
    if (!r.open(path.toStdString()))
        return t;
    // With one channel an index into the samples is also a count of time steps: at 48000 samples a
    // second, index 4800 lies 0.1 s after the block's start.
    r.setAudioChannels(1);
    for (orvmedia::MediaReader::Item i; (i = r.next()) != orvmedia::MediaReader::End && i != orvmedia::MediaReader::Failed;) {
        if (i == orvmedia::MediaReader::Video && t.picture < 0)
            t.picture = r.pictureTime();
        if (i == orvmedia::MediaReader::Audio && t.sound < 0) {
            const std::vector<std::int16_t>& s = r.samples();
            // The first sample louder than 1000 counts, not the first block, so silence filled in
            // ahead of the tone is not taken for its start.
            for (std::size_t k = 0; k < s.size(); ++k)
                if (std::abs(s[k]) > 1000) {
                    t.sound = r.samplesTime() + double(k) / r.info().sampleRate;
                    break;
                }
        }
    }
    return t;
}

// Runs a conversion to its end; the result.
int convert(IQsf2Player* p, const QString& output, int timestamp = 0, int replace = 1)
{
    // Output path and options are all set before start(). A refused start gives -1 in place of a
    // library result.
    p->setOutputPath(output.toStdString());
    p->setConvertOption1(0);
    p->setTimestampEnabled(timestamp);
    p->setConvertOption3(1);
    p->setConvertOption4(replace);
    if (!p->start(&onProgress, 100))
        return -1;
    QElapsedTimer t;
    t.start();
    // Waits with the event loop running, for a minute at most. stop() follows in either case, so a
    // run that hangs is ended before its result is asked for.
    while (p->isRunning() && t.elapsed() < 60000)
        QTest::qWait(10);
    p->stop();
    return p->result();
}

}  // namespace

// The tests share one progress record, a member of the test object, so it outlives each player
// that reports into it.
class TestMediaglue : public QObject {
    Q_OBJECT

    Progress m_progress;

private slots:
    // QtTest calls this before each test and each data row, so reports of an earlier conversion
    // never count in the next one.
    void init()
    {
        std::lock_guard<std::mutex> l(m_progress.m);
        m_progress.values.clear();
        m_progress.offMainThread = true;
        g_progress = &m_progress;
    }

    // The converter's work end to end: an engine recording in, an MP4 out.
    void convertsAnEngineRecording()
    {
        QTemporaryDir dir;
        const QString qsf = dir.filePath("09_05_30_.qsf");
        const std::int64_t written = convtest::engine_recording(qsf, 1500);
        QVERIFY(written > 0);
        const Counted source = countFrames(qsf);
        // The source must read back with the number of pictures the engine says it wrote;
        // otherwise the later comparison of output and source would prove little.
        QCOMPARE(std::int64_t(source.frames), written);

        IQsf2Player* p = IQsf2Player::create(qsf.toUtf8().toStdString(), false);
        QVERIFY(p);
        // The output path carries no extension; the library adds .mp4 itself. The check below also
        // wants no .part file left beside the finished one.
        QCOMPARE(convert(p, dir.filePath("09_05_30_")), int(QsfOk));
        IQsfTransfer::destroy(p);

        const QString mp4 = dir.filePath("09_05_30_.mp4");
        QVERIFY(!QFile::exists(mp4 + ".part"));
        const Counted out = countFrames(mp4);
        QCOMPARE(out.info.container.substr(0, 3), std::string("mov"));
        // The video codec depends on whether an H.264 encoder is present, so the expectation asks
        // the media layer and the test holds with either.
        QCOMPARE(out.info.videoCodec, std::string(orvmedia::hasH264Encoder() ? "h264" : "mpeg4"));
        QCOMPARE(out.info.audioCodec, std::string("aac"));
        QCOMPARE(out.info.width, 646);
        QCOMPARE(out.info.height, 484);
        QCOMPARE(out.frames, source.frames);
        QVERIFY2(std::abs(out.info.duration - source.info.duration) < 0.15,
                 (std::to_string(out.info.duration) + " " + std::to_string(source.info.duration)).c_str());
        // The middle of the 646 by 484 picture, where the camera's fill of 40, 120, 200 must show.
        // Lossy coding shifts colours a little, hence the margin: red may lie from 31 to 49.
        const QColor c = out.last.pixelColor(323, 242);
        QVERIFY2(std::abs(c.red() - 40) < 10 && std::abs(c.green() - 120) < 10 && std::abs(c.blue() - 200) < 10,
                 qPrintable(c.name()));

        std::lock_guard<std::mutex> l(m_progress.m);
        QVERIFY(!m_progress.values.empty());
        QCOMPARE(m_progress.values.front(), 0);
        QCOMPARE(m_progress.values.back(), 100);
        QVERIFY(std::is_sorted(m_progress.values.begin(), m_progress.values.end()));
        // Sorted and without equal neighbours together mean strictly rising: 0, 1, 1, 2 would pass
        // the first check and fail here.
        QVERIFY(std::adjacent_find(m_progress.values.begin(), m_progress.values.end()) == m_progress.values.end());
        QVERIFY(m_progress.offMainThread);
    }

    // stop() ends the conversion: no report after it, no output left.
    void stopEndsIt()
    {
        QTemporaryDir dir;
        const QString qsf = dir.filePath("long.qsf");
        // Twenty seconds are 300 pictures, long enough for stop() to arrive while the conversion
        // is still at work.
        writeRecording(qsf, 20);
        IQsf2Player* p = IQsf2Player::create(qsf.toStdString(), false);
        QVERIFY(p);
        p->setOutputPath(dir.filePath("long").toStdString());
        QVERIFY(p->start(&onProgress, 100));
        QVERIFY(!p->start(&onProgress, 100));  // once only
        // Waits for a report above 0, which shows that work has begun. Stopping right after
        // start() might end the run before it had written anything to clean up.
        QTRY_VERIFY([&] {
            std::lock_guard<std::mutex> l(m_progress.m);
            return !m_progress.values.empty() && m_progress.values.back() > 0;
        }());
        p->stop();
        QVERIFY(!p->isRunning());
        size_t reports;
        {
            std::lock_guard<std::mutex> l(m_progress.m);
            reports = m_progress.values.size();
        }
        // The count was taken after stop() returned, so a report arriving during this pause would
        // make it grow and show that the thread had outlived the call.
        QTest::qWait(100);
        {
            std::lock_guard<std::mutex> l(m_progress.m);
            QCOMPARE(m_progress.values.size(), reports);
            QVERIFY(m_progress.values.back() < 100);
        }
        QCOMPARE(p->result(), int(QsfStopped));
        IQsfTransfer::destroy(p);
        // The complete file list is compared, so a leftover .mp4 or a partial file under any other
        // name fails too.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"long.qsf"});

        // Destroying a running one stops it too.
        IQsf2Player* q = IQsf2Player::create(qsf.toStdString(), false);
        q->setOutputPath(dir.filePath("long").toStdString());
        QVERIFY(q->start(&onProgress, 100));
        // The directory is listed directly after this returns, so destroying has to wait for the
        // thread and remove the unfinished output itself.
        IQsfTransfer::destroy(q);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"long.qsf"});
    }

    void refusesWhatIsNoRecording_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("missing") << "missing";
        QTest::newRow("text") << "text";
        QTest::newRow("untagged matroska") << "untagged";
        QTest::newRow("a screen recording") << "screen";
        QTest::newRow("empty path") << "empty";
    }
    void refusesWhatIsNoRecording()
    {
        // The kind picks the file to prepare; "missing" has no branch and leaves the path without
        // a file. In each case create() must give null, so there is nothing to destroy.
        QFETCH(QString, kind);
        QTemporaryDir dir;
        QString path = dir.filePath("x.qsf");
        if (kind == "text") {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("ORVQSF 1\nroom 801\n");
        } else if (kind == "untagged") {
            writeRecording(path, 1, false);
        } else if (kind == "screen") {
            orvmedia::WriterSettings s;
            s.path = path.toStdString();
            s.container = "matroska";
            s.video = orvmedia::VideoCodec::Ffv1;
            s.width = s.height = 64;
            // This is a proper Matroska file that even carries the ORV_RECORDING tag, but with a
            // value starting "screen" where the mixes made further down have "mix". The tag's
            // presence alone must not be enough.
            s.tags = {{"ORV_RECORDING", "screen 1"}};
            orvmedia::MediaWriter w;
            QVERIFY(w.open(s));
            QImage img(64, 64, QImage::Format_RGB32);
            QVERIFY(w.writeVideo(orvmedia::Picture::bgra(img.constBits(), 64, 64, img.bytesPerLine()), 0));
            QVERIFY(w.close());
        } else if (kind == "empty") {
            path.clear();
        }
        QVERIFY(!IQsf2Player::create(path.toStdString(), false));
    }

    void anExistingOutput()
    {
        QTemporaryDir dir;
        const QString qsf = dir.filePath("a.qsf");
        writeRecording(qsf, 1);
        QFile old(dir.filePath("a.mp4"));
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("older");
        old.close();
        IQsf2Player* p = IQsf2Player::create(qsf.toStdString(), false);
        // With replacing off the run ends in QsfNoOutput and the old file keeps its 5 bytes, the
        // length of "older". With it on, the same path afterwards holds 15 pictures, one second's
        // worth.
        QCOMPARE(convert(p, dir.filePath("a"), 0, 0), int(QsfNoOutput));
        IQsfTransfer::destroy(p);
        QCOMPARE(QFileInfo(dir.filePath("a.mp4")).size(), qint64(5));
        p = IQsf2Player::create(qsf.toStdString(), false);
        QCOMPARE(convert(p, dir.filePath("a"), 0, 1), int(QsfOk));
        IQsfTransfer::destroy(p);
        QCOMPARE(countFrames(dir.filePath("a.mp4")).frames, 15);
        // The output is the user's alone.
        QCOMPARE(QFile::permissions(dir.filePath("a.mp4")) & 0x0077, QFile::Permissions());
        p = IQsf2Player::create(qsf.toStdString(), false);
        QVERIFY(!p->start(&onProgress, 100));  // no output path
        IQsfTransfer::destroy(p);
    }

    // A recording whose program died: no length of its own, still converted whole.
    void aRecordingCutShort()
    {
        QTemporaryDir dir;
        const QString qsf = dir.filePath("cut.qsf");
        writeRecording(dir.filePath("whole.qsf"), 4, true, qsf);
        const Counted source = countFrames(qsf);
        QVERIFY(source.frames > 15);
        // A negative duration means the file states no length, which proves that the copy really
        // is an uncompleted one.
        QVERIFY(source.info.duration < 0);
        IQsf2Player* p = IQsf2Player::create(qsf.toStdString(), false);
        QVERIFY(p);
        QCOMPARE(convert(p, dir.filePath("cut")), int(QsfOk));
        IQsfTransfer::destroy(p);
        QCOMPARE(countFrames(dir.filePath("cut.mp4")).frames, source.frames);
        std::lock_guard<std::mutex> l(m_progress.m);
        QCOMPARE(m_progress.values.back(), 100);
        // Without a known length, jumping straight from 0 to 100 would be the easy way out; more
        // than three reports rule that out.
        QVERIFY(m_progress.values.size() > 3);  // progress by the bytes read
    }

    // A track that begins later than the other keeps its place in the time line.
    void keepsEachTrackStart_data()
    {
        QTest::addColumn<double>("pictureStart");
        QTest::addColumn<double>("soundStart");
        QTest::newRow("sound from 2 s") << 0.0 << 2.0;
        QTest::newRow("pictures from 2 s") << 2.0 << 0.0;
        QTest::newRow("both from 0") << 0.0 << 0.0;
    }
    void keepsEachTrackStart()
    {
        QFETCH(double, pictureStart);
        QFETCH(double, soundStart);
        QTemporaryDir dir;
        const QString qsf = dir.filePath("late.qsf");
        // Matroska with each track's first time as given, tagged as a mix.
        QProcess make;
        // Each -itsoffset applies to the input after it, and each duration is 4 minus its start,
        // so both tracks end at 4 s. For "sound from 2 s" that is 4 s of pictures and a 2 s tone
        // placed at 2 s.
        make.start("ffmpeg", {"-v", "error", "-itsoffset", QString::number(pictureStart), "-f", "lavfi", "-i",
                              QString("testsrc=size=320x240:rate=15:duration=%1").arg(4 - pictureStart),
                              "-itsoffset", QString::number(soundStart), "-f", "lavfi", "-i",
                              QString("sine=frequency=440:sample_rate=48000:duration=%1").arg(4 - soundStart),
                              "-map", "0", "-map", "1", "-c:v", "ffv1", "-c:a", "pcm_s16le", "-ac", "1", "-metadata",
                              "ORV_RECORDING=mix 1", "-f", "matroska", qsf});
        QVERIFY(make.waitForFinished(30000));
        QCOMPARE(make.exitCode(), 0);
        const TrackStarts in = trackStarts(qsf);
        // Checks the input first, so that a file made with the wrong offsets is not mistaken for a
        // converter that moved the tracks.
        QVERIFY2(std::abs(in.picture - pictureStart) < 0.05 && std::abs(in.sound - soundStart) < 0.05,
                 qPrintable(QString("%1 %2").arg(in.picture).arg(in.sound)));

        IQsf2Player* p = IQsf2Player::create(qsf.toStdString(), false);
        QVERIFY(p);
        QCOMPARE(convert(p, dir.filePath("late")), int(QsfOk));
        IQsfTransfer::destroy(p);
        const TrackStarts out = trackStarts(dir.filePath("late.mp4"));
        QVERIFY2(std::abs(out.picture - pictureStart) < 0.1, qPrintable(QString::number(out.picture)));
        QVERIFY2(std::abs(out.sound - soundStart) < 0.05, qPrintable(QString::number(out.sound)));
    }

    // Whether a recording's recorder still writes it, completed it, or died first.
    void recordingState()
    {
        QTemporaryDir dir;
        const QString qsf = dir.filePath("a.qsf");
        {
            orvmedia::MediaWriter w;
            QVERIFY(w.open(orvmedia::mixRecordingSettings(qsf.toStdString(), 64, 48, 15)));
            QImage img(64, 48, QImage::Format_RGB32);
            img.fill(Qt::gray);
            QVERIFY(w.writeVideo(orvmedia::Picture::bgra(img.constBits(), 64, 48, img.bytesPerLine()), 0));
            QCOMPARE(IQsf2Player::recordingState(qsf.toStdString()), int(QsfRecordingWriting));
            // Copied while the writer is still open. The copy has the same content but no recorder
            // at work on it, so it must be told apart from the original and count as cut short.
            QVERIFY(QFile::copy(qsf, dir.filePath("cut.qsf")));
            QVERIFY(w.close());
        }
        QCOMPARE(IQsf2Player::recordingState(qsf.toStdString()), int(QsfRecordingComplete));
        QCOMPARE(IQsf2Player::recordingState(dir.filePath("cut.qsf").toStdString()), int(QsfRecordingCutShort));
        // A path without a file is reported as complete, so this answer does not show that a
        // recording exists.
        QCOMPARE(IQsf2Player::recordingState(dir.filePath("missing.qsf").toStdString()), int(QsfRecordingComplete));
    }

    // The time stamp is drawn into the lower right corner only.
    void timeStamp()
    {
        QTemporaryDir dir;
        const QString qsf = dir.filePath("a.qsf");
        writeRecording(qsf, 1);
        // Two conversions of one source that differ only in the time stamp option, giving s0.mp4
        // and s1.mp4 to compare.
        for (int stamp : {0, 1}) {
            IQsf2Player* p = IQsf2Player::create(qsf.toStdString(), false);
            QCOMPARE(convert(p, dir.filePath(QString("s%1").arg(stamp)), stamp), int(QsfOk));
            IQsfTransfer::destroy(p);
        }
        const QImage plain = countFrames(dir.filePath("s0.mp4")).last;
        const QImage stamped = countFrames(dir.filePath("s1.mp4")).last;
        const QRect corner(200, 200, 120, 40);
        const QRect rest(0, 0, 320, 150);
        // Counts pixels whose grey values differ by more than 40, which leaves out the small
        // differences of two lossy encodings. QRect's bottom() and right() lie inside the
        // rectangle, hence the <=.
        auto differs = [&](const QRect& r) {
            int n = 0;
            for (int y = r.top(); y <= r.bottom(); ++y)
                for (int x = r.left(); x <= r.right(); ++x)
                    n += std::abs(qGray(plain.pixel(x, y)) - qGray(stamped.pixel(x, y))) > 40 ? 1 : 0;
            return n;
        };
        // More than 50 of the corner's 4800 pixels must change, and none in the upper 150 rows.
        // The area in between is not compared, so the stamp's exact edge may move.
        QVERIFY(differs(corner) > 50);
        QCOMPARE(differs(rest), 0);
    }
};

ORV_TEST_MAIN(TestMediaglue)
#include "tst_mediaglue.moc"
