// The converter object: reads the recording with the media layer and writes the MP4
// on a thread of its own, under a temporary name that becomes the output's once the
// file is complete.
#include "mediaglue/iqsf2player.h"

#include "orvmedia/media.h"

#include <QDateTime>
#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Converts a mix recording to MP4 on a worker thread. IQsf2Player::create() accepts only files
// carrying the recording tag and returns a Qsf2Player, which is configured through its setters and
// then started once. The worker reads pictures and sound in turn, stamps the pictures if asked,
// fills gaps in the sound and feeds a MediaWriter on a ".part" file, which is renamed at the end
// or removed. Atomic flags carry the stop request, the running state and the result between the
// threads.
bool fileExists(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

// The recording's date and time drawn into the luma of a picture (and its chroma
// made neutral under the text), in its lower right corner.
class TimeStamp {
public:
    explicit TimeStamp(long long startMs) : m_startMs(startMs) {}

    // Fills the writable copy with the stamped picture.
    bool apply(const orvmedia::Picture& in, double seconds, orvmedia::Picture& out)
    {
        // Fonts need a running QGuiApplication; the blending below assumes three 4:2:0 planes.
        if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()) || in.format != orvmedia::PixelFormat::Yuv420p)
            return false;
        // Added in milliseconds before dividing, so the label changes on the real second: a start
        // of 10700 ms plus 0.4 s gives 11.
        const long long second = (m_startMs + (long long)(seconds * 1000)) / 1000;
        // Text is drawn only when the second changes, not for each picture.
        if (second != m_second || m_label.isNull()) {
            m_second = second;
            render(in.height);
        }
        copy(in);
        blend(in.width, in.height);
        // Takes over size and format; the planes are then replaced by the stamped ones.
        out = in;
        for (int i = 0; i < 3; ++i) {
            out.data[i] = m_planes[i].data();
            out.stride[i] = m_strides[i];
        }
        return true;
    }

private:
    void render(int pictureHeight)
    {
        // Shown in the local time zone of the machine that converts.
        const QString text = QDateTime::fromSecsSinceEpoch(m_second).toString("yyyy-MM-dd hh:mm:ss");
        QFont font;
        // The text grows with the picture, 30 pixels at a height of 720, but never gets smaller
        // than 10.
        font.setPixelSize(std::max(10, pictureHeight / 24));
        font.setBold(true);
        const QFontMetrics fm(font);
        m_label = QImage(fm.horizontalAdvance(text) + 8, fm.height() + 4, QImage::Format_ARGB32_Premultiplied);
        m_label.fill(Qt::transparent);
        QPainter p(&m_label);
        p.setFont(font);
        // A dark copy one pixel down and right keeps the white text readable on bright pictures.
        p.setPen(QColor(0, 0, 0, 200));
        p.drawText(m_label.rect().translated(1, 1), Qt::AlignCenter, text);
        p.setPen(Qt::white);
        p.drawText(m_label.rect(), Qt::AlignCenter, text);
    }

    void copy(const orvmedia::Picture& in)
    {
        for (int i = 0; i < 3; ++i) {
            // Chroma planes have half the size, rounded up, so an odd edge keeps its sample: 5
            // rows give 3.
            const int rows = i == 0 ? in.height : (in.height + 1) / 2;
            const int bytes = i == 0 ? in.width : (in.width + 1) / 2;
            // The copy is packed without the padding at the row ends that the source stride may
            // include.
            m_strides[i] = bytes;
            m_planes[i].resize(std::size_t(bytes) * rows);
            for (int r = 0; r < rows; ++r)
                std::copy(in.data[i] + std::size_t(r) * in.stride[i], in.data[i] + std::size_t(r) * in.stride[i] + bytes,
                          m_planes[i].begin() + std::size_t(r) * bytes);
        }
    }

    void blend(int width, int height)
    {
        // The margin is a fortieth of the picture, 32 pixels at 1280. A label larger than the
        // picture starts at 0 and is cut off by the loop bounds.
        const int x0 = std::max(0, width - m_label.width() - width / 40);
        const int y0 = std::max(0, height - m_label.height() - height / 40);
        for (int y = 0; y < m_label.height() && y0 + y < height; ++y) {
            const QRgb* line = reinterpret_cast<const QRgb*>(m_label.constScanLine(y));
            for (int x = 0; x < m_label.width() && x0 + x < width; ++x) {
                const int a = qAlpha(line[x]);
                if (!a)
                    continue;
                // Premultiplied: the label's own luma over the picture's.
                const int labelY = (66 * qRed(line[x]) + 129 * qGreen(line[x]) + 25 * qBlue(line[x]) + 128) / 256 + 16 * a / 255;
                std::uint8_t& luma = m_planes[0][std::size_t(y0 + y) * m_strides[0] + x0 + x];
                luma = std::uint8_t(std::clamp(labelY + luma * (255 - a) / 255, 0, 255));
                const std::size_t c = std::size_t((y0 + y) / 2) * m_strides[1] + (x0 + x) / 2;
                // 128 is neutral chroma, so the picture's colour fades under the text as the label
                // gets more opaque.
                m_planes[1][c] = std::uint8_t((m_planes[1][c] * (255 - a) + 128 * a) / 255);
                m_planes[2][c] = std::uint8_t((m_planes[2][c] * (255 - a) + 128 * a) / 255);
            }
        }
    }

    const long long m_startMs;
    long long m_second = -1;
    QImage m_label;
    std::vector<std::uint8_t> m_planes[3];
    int m_strides[3] = {0, 0, 0};
};

// One object makes one conversion. The setters write plain fields that the worker reads without a
// lock, so they must be called before start().
class Qsf2Player : public IQsf2Player {
public:
    explicit Qsf2Player(const std::string& path) : m_path(path) {}
    ~Qsf2Player() override { stop(); }

    bool start(QsfProgressCallback callback, int scale) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_started || m_output.empty())
            return false;
        m_started = true;
        // Set before the thread exists, so isRunning() is already true when start() returns.
        m_running = true;
        m_callback = callback;
        m_scale = scale > 0 ? scale : 100;
        m_thread = std::thread([this] { run(); });
        return true;
    }

    void stop() override
    {
        // Set before taking the mutex, so the worker begins to wind down at once. It is never
        // cleared: a start() after stop() ends as QsfStopped.
        m_stopRequested = true;
        std::lock_guard<std::mutex> lock(m_mutex);
        // From the progress callback itself the conversion ends when it returns.
        if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id())
            m_thread.join();
    }

    bool isRunning() override { return m_running; }
    void setOutputPath(const std::string& path) override { m_output = path; }
    void setConvertOption1(int codec) override { m_codec = codec; }
    void setTimestampEnabled(int enabled) override { m_timestamp = enabled != 0; }
    void setConvertOption3(int withSound) override { m_withSound = withSound != 0; }
    void setConvertOption4(int replace) override { m_replace = replace != 0; }
    // run() stores the result before it clears m_running, so a caller that sees the conversion
    // ended also sees its final result.
    int result() override { return m_running ? QsfNotStarted : m_result.load(); }

private:
    void report(int value)
    {
        // Values only grow: one that is equal or lower is dropped, and the initial -1 lets 0
        // through.
        if (value <= m_reported || m_stopRequested || !m_callback)
            return;
        m_reported = value;
        m_callback(this, value);
    }

    void run()
    {
        m_result = convert();
        // The full value is reported only here, after the file has its final name.
        if (m_result == QsfOk)
            report(m_scale);
        m_running = false;
    }

    int convert()
    {
        const std::string out = m_output + ".mp4";
        const std::string part = m_output + ".mp4.part";
        if (fileExists(out) && !m_replace)
            return QsfNoOutput;
        orvmedia::MediaReader reader;
        // Asked for as 4:2:0, which the writer can copy without conversion and the time stamp
        // requires.
        reader.setPictureFormat(orvmedia::PixelFormat::Yuv420p);
        if (!reader.open(m_path) || !reader.info().hasVideo)
            return QsfReadFailed;
        const orvmedia::MediaInfo info = reader.info();
        const bool sound = m_withSound && info.hasAudio;
        // The same limit to one or two channels as for the writer below, so both agree on the
        // sample layout.
        reader.setAudioChannels(std::min(std::max(info.channels, 1), 2));

        orvmedia::WriterSettings s;
        s.path = part;
        s.container = "mp4";
        s.video = m_codec == 1 ? orvmedia::VideoCodec::Mpeg4 : orvmedia::VideoCodec::H264;
        s.width = info.width;
        s.height = info.height;
        // The writer takes whole rates only: 29.97 becomes 30. An unknown rate counts as 15.
        s.fps = info.fps > 0 ? int(std::lround(info.fps)) : 15;
        if (sound) {
            s.audio = orvmedia::AudioCodec::Aac;
            s.sampleRate = info.sampleRate;
            s.channels = std::min(std::max(info.channels, 1), 2);
        }
        orvmedia::MediaWriter writer;
        if (!writer.open(s)) {
            ::unlink(part.c_str());
            return QsfWriteFailed;
        }
        report(0);
        TimeStamp stamp(std::atoll(info.tag(orvmedia::kRecordingStartTag).c_str()));
        orvmedia::Picture stamped;
        std::int64_t last = -1;
        bool ok = true;
        while (ok && !m_stopRequested) {
            const orvmedia::MediaReader::Item item = reader.next();
            // A read error ends the loop like the normal end, so what a cut-short recording holds
            // is still converted.
            if (item == orvmedia::MediaReader::End || item == orvmedia::MediaReader::Failed)
                break;
            double t;
            if (item == orvmedia::MediaReader::Video) {
                t = reader.pictureTime();
                std::int64_t index = std::llround(t * s.fps);
                // writeVideo() refuses an index that does not grow. At 15 fps, pictures at 0.060 s
                // and 0.070 s both round to 1, so the second becomes 2.
                if (index <= last)
                    index = last + 1;
                last = index;
                const orvmedia::Picture* pic = &reader.picture();
                if (m_timestamp && stamp.apply(*pic, t, stamped))
                    pic = &stamped;
                ok = writer.writeVideo(*pic, index);
            } else {
                t = reader.samplesTime();
                if (sound)
                    ok = writeSound(writer, s, t, reader.samples());
            }
            const double done = info.duration > 0 ? t / info.duration : reader.position();
            // Held below m_scale, because the file is not yet complete.
            report(std::clamp(int(done * m_scale), 0, m_scale - 1));
        }
        // Read once, so that removing the file and the returned result rest on the same answer.
        const bool stopped = m_stopRequested;
        // close() stands first so that it runs in every case, before the rename or the removal.
        // Without a single picture the conversion counts as failed.
        const bool complete = writer.close() && ok && last >= 0;
        if (stopped || !complete || std::rename(part.c_str(), out.c_str()) != 0) {
            ::unlink(part.c_str());
            return stopped ? QsfStopped : QsfWriteFailed;
        }
        return QsfOk;
    }

    // The sound keeps its place in the time line: a gap before a chunk (sound that
    // begins after the pictures, or a piece missing) is filled with silence.
    static bool writeSound(orvmedia::MediaWriter& writer, const orvmedia::WriterSettings& s, double time,
                           const std::vector<std::int16_t>& samples)
    {
        const std::int64_t due = std::llround(time * s.sampleRate);
        // audioSamples() is the position reached in the output, silence included.
        std::int64_t gap = due - writer.audioSamples();
        // Gaps up to 10 ms are taken as rounding of the time stamps, and overlaps are ignored.
        // Sound that starts at 0.25 s at 48000 Hz leaves a gap of 12000, filled with 4800, 4800
        // and 2400 samples of silence.
        if (gap > s.sampleRate / 100) {
            const std::vector<std::int16_t> silence(std::size_t(s.sampleRate / 10) * s.channels, 0);
            while (gap > 0) {
                const int n = int(std::min<std::int64_t>(gap, s.sampleRate / 10));
                if (!writer.writeAudio(silence.data(), n))
                    return false;
                gap -= n;
            }
        }
        // The vector counts the samples of all channels, writeAudio() those of one.
        return writer.writeAudio(samples.data(), int(samples.size()) / s.channels);
    }

    const std::string m_path;
    std::string m_output;
    int m_codec = 0;
    bool m_timestamp = false;
    bool m_withSound = true;
    bool m_replace = true;

    // Serialises start() and stop(), and so guards m_started and m_thread.
    std::mutex m_mutex;
    bool m_started = false;
    std::thread m_thread;
    QsfProgressCallback m_callback = nullptr;
    int m_scale = 100;
    int m_reported = -1;  // the conversion thread's
    std::atomic<bool> m_running{false};
    std::atomic<bool> m_stopRequested{false};
    std::atomic<int> m_result{QsfNotStarted};
};

}  // namespace

// Opens the file only to check it; convert() opens it again with its own reader. A missing tag
// does not match the prefix and gives null.
IQsf2Player* IQsf2Player::create(const std::string& path, bool)
{
    orvmedia::MediaReader reader;
    if (path.empty() || !reader.open(path) || !reader.info().hasVideo
        || reader.info().tag(orvmedia::kRecordingTag).compare(0, 4, "mix ") != 0)
        return nullptr;
    return new Qsf2Player(path);
}

int IQsf2Player::recordingState(const std::string& path)
{
    switch (orvmedia::writeState(path)) {
    case orvmedia::WriteState::Writing:
        return QsfRecordingWriting;
    case orvmedia::WriteState::CutShort:
        return QsfRecordingCutShort;
    // Unknown lands here too, so an unreadable file also counts as complete; create() is what
    // rejects it.
    default:
        return QsfRecordingComplete;
    }
}

void IQsfTransfer::destroy(IQsfTransfer* transfer)
{
    // The virtual destructor reaches ~Qsf2Player(), whose stop() waits for the worker, so this
    // call can block until the conversion has wound down.
    delete transfer;
}
