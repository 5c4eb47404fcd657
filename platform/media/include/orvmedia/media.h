// The media file layer over FFmpeg's libraries: writing pictures and sound into a
// container (MP4, Matroska, MP3) and reading them back, plus the pacing of a
// recording's frames against the clock. Shared by the meeting engine's recorders and
// the converter's library; free of Qt.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace orvmedia {

// Bgra: 32 bits a pixel, bytes blue, green, red, alpha/unused (QImage's RGB32 and
// ARGB32 in memory). Yuv420p: three planes, chroma halved both ways.
enum class PixelFormat { Bgra, Yuv420p };

// A picture that the caller owns; only read.
struct Picture {
    PixelFormat format = PixelFormat::Bgra;
    int width = 0;
    int height = 0;
    const std::uint8_t* data[3] = {nullptr, nullptr, nullptr};
    int stride[3] = {0, 0, 0};

    static Picture bgra(const std::uint8_t* bits, int width, int height, int stride);
};

// H264 is written by libx264 where libavcodec has it, otherwise as MPEG-4 Part 2.
enum class VideoCodec { None, H264, Mpeg4, Ffv1, Mjpeg };
enum class AudioCodec { None, Aac, Mp3, Pcm16 };

// True when libavcodec can encode H.264 (libx264).
bool hasH264Encoder();

struct WriterSettings {
    std::string path;
    std::string container;  // "mp4", "matroska" or "mp3"
    VideoCodec video = VideoCodec::None;
    int width = 0;
    int height = 0;
    int fps = 15;
    std::int64_t videoBitrate = 0;  // bit/s; 0: constant quality
    std::string preset;             // H.264 speed preset; empty: "veryfast"
    int keyInterval = 0;            // frames between key frames; 0: one a second
    AudioCodec audio = AudioCodec::None;
    int sampleRate = 48000;
    int channels = 1;
    std::int64_t audioBitrate = 0;  // bit/s; 0: the codec's default
    std::vector<std::pair<std::string, std::string>> tags;  // container metadata
    // The file stays readable up to its last second when the writer never gets to
    // close it (a crash): Matroska clusters and MP4 fragments of one second, each
    // flushed to the file as it is complete; a Matroska file's length is kept
    // current in its head about once a second.
    bool crashSafe = false;
};

// The tag that marks a file as a recording of this system; its value names the
// kind ("mix 1", "screen 1", "sound 1").
extern const char* const kRecordingTag;
// The tag of a mix recording that says when it began: milliseconds since the epoch,
// in decimal.
extern const char* const kRecordingStartTag;

// The mix recording (".qsf") as the meeting engine writes it and the converter
// reads it: FFV1 pictures and 16-bit PCM sound (mono, 48 kHz) in Matroska, kept
// readable after a crash, tagged as a mix.
WriterSettings mixRecordingSettings(const std::string& path, int width, int height, int fps);

// How far a file of MediaWriter's was written. While a writer has the file open it
// holds a lock on it (released also when its program dies).
enum class WriteState {
    Writing,   // a writer still writes it
    Complete,  // completed by its writer
    CutShort,  // a Matroska file its writer never completed (the program died, a write failed)
    Unknown,   // missing, unreadable, or no Matroska file (nothing more is known)
};
WriteState writeState(const std::string& path);

class MediaWriter {
public:
    MediaWriter();
    ~MediaWriter();  // closes the file when still open
    MediaWriter(const MediaWriter&) = delete;
    MediaWriter& operator=(const MediaWriter&) = delete;

    // Creates the file and writes its header. False with error() on failure.
    bool open(const WriterSettings& settings);
    bool isOpen() const;
    const std::string& error() const;
    VideoCodec videoCodec() const;  // the codec used (after the H.264 fallback)

    // The picture shown from frame index (counted in 1/fps) on; indexes must grow.
    // Scaled to the output size when it differs.
    bool writeVideo(const Picture& picture, std::int64_t index);
    // Interleaved signed 16-bit samples at the settings' rate and channels; they
    // follow each other without gaps.
    bool writeAudio(const std::int16_t* samples, int frames);
    // Flushes the encoders and completes the file. True when it is complete.
    bool close();
    // True once a write failed (the disk is full): nothing more is written, what
    // was written before stays readable, and close() returns false.
    bool hasFailed() const;

    std::int64_t videoFrames() const;   // frames handed to the encoder
    std::int64_t audioSamples() const;  // sample frames handed to the encoder

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

struct MediaInfo {
    std::string container;
    bool hasVideo = false;
    std::string videoCodec;
    int width = 0;
    int height = 0;
    double fps = 0;
    bool hasAudio = false;
    std::string audioCodec;
    int sampleRate = 0;
    int channels = 0;
    double duration = -1;  // seconds; below 0 when the file does not say
    std::vector<std::pair<std::string, std::string>> tags;

    std::string tag(const std::string& key) const;  // empty when absent
};

class MediaReader {
public:
    enum Item { End, Video, Audio, Failed };

    MediaReader();
    ~MediaReader();
    MediaReader(const MediaReader&) = delete;
    MediaReader& operator=(const MediaReader&) = delete;

    bool open(const std::string& path);
    const std::string& error() const;
    const MediaInfo& info() const;

    // Pictures come as decoded when they are Yuv420p and that is asked for,
    // otherwise converted. Default: Bgra.
    void setPictureFormat(PixelFormat format);
    // Audio comes as interleaved signed 16-bit samples at the file's rate with this
    // many channels (0: the file's).
    void setAudioChannels(int channels);

    // Decodes on to the next picture or sound chunk. End at the end of the file
    // (also when it ends early: a truncated file gives all its complete frames).
    Item next();
    const Picture& picture() const;  // valid until the next call
    double pictureTime() const;      // seconds from the start of the file
    const std::vector<std::int16_t>& samples() const;
    double samplesTime() const;      // seconds from the start of the file, as pictureTime
    // How far the reading has come: the bytes read of the file's size, 0 to 1.
    double position() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// Paces a recording's frames against the steady clock: which frame index is due
// now at a frame rate, with pauses taken out of the timeline.
class FrameClock {
public:
    using Clock = std::chrono::steady_clock;

    explicit FrameClock(int fps = 15);
    void start(Clock::time_point now = Clock::now());
    void pause(Clock::time_point now = Clock::now());
    void resume(Clock::time_point now = Clock::now());
    bool isPaused() const { return m_paused; }
    int fps() const { return m_fps; }
    // Recorded time so far (pauses not counted).
    Clock::duration elapsed(Clock::time_point now = Clock::now()) const;
    // The index of the frame due at now: floor(elapsed * fps).
    std::int64_t dueFrame(Clock::time_point now = Clock::now()) const;
    // When the given frame index falls due (for a running clock).
    Clock::time_point dueTime(std::int64_t frame) const;
    // Sample frames due at now at the given rate.
    std::int64_t dueSamples(int sampleRate, Clock::time_point now = Clock::now()) const;

private:
    int m_fps;
    bool m_paused = false;
    Clock::time_point m_origin;       // start, moved on by every pause
    Clock::time_point m_pausedAt;
};

// The pacing of a mix's own thread, entered and left with lock held on the mutex that
// guards clock, stopping and onFailure (cv is signalled on each change of them). Until
// stopping, it waits for the time of frame nextFrame() on the running clock and calls
// produce(frame, samples) with the frame and the sound then due, lock released. Once
// writer has failed it calls onFailure once, lock released, and waits for the stop
// writing no more. True when it ended on a stop (writing up to the stop is the
// caller's), false when it ended after a failure.
bool paceMix(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, const FrameClock& clock,
             const bool& stopping, const MediaWriter& writer, std::function<void()>& onFailure, int sampleRate,
             const std::function<std::int64_t()>& nextFrame,
             const std::function<void(std::int64_t, std::int64_t)>& produce);

// A quiet tone: amplitude about -30 dBFS; phase continues across calls through
// the sample counter. Adds into out (interleaved, channels).
void addTone(std::int16_t* out, int frames, int channels, int sampleRate, double frequency, std::int64_t firstSample,
             double amplitude = 0.03);

}  // namespace orvmedia
