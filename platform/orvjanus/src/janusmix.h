// The mix of one file exporter over Janus: on a thread of its own, at the mix's
// frame rate, it composes the newest picture of each stream in the layout into its
// region and writes the pictures with the sound into the mix recording (".qsf",
// through the media layer), up to the moment of the stop. Frames it had no turn
// for repeat the picture before them, so the file keeps its frame rate.
#pragma once

#include "orv/orvtypes.h"
#include "orvmedia/media.h"

#include <QImage>
#include <QRect>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace orvjanus {

class JanusMix {
public:
    static const int kSampleRate = 48000;

    // One stream's picture and where it goes, in pixels of the mix.
    struct Part {
        QRect rect;
        QImage picture;
    };
    // The parts of the picture due now; called on the mix thread.
    typedef std::function<std::vector<Part>()> Parts;
    // Sound due next: fills frames samples (mono, kSampleRate) from sample first on;
    // called on the mix thread. Silence when none is given.
    typedef std::function<void(std::int16_t* out, int frames, std::int64_t first)> Sound;

    JanusMix(int width, int height, int fps, Parts parts, Sound sound);
    ~JanusMix();  // finishes the file
    JanusMix(const JanusMix&) = delete;
    JanusMix& operator=(const JanusMix&) = delete;

    int width() const { return m_width; }
    int height() const { return m_height; }

    // Creates the file with the mix's tags; false when it cannot be made.
    bool open(const std::string& path, const std::string& roomId);
    void start();
    void setPaused(bool paused);
    // Ends the mix and completes the file (once); kOk when it is saved.
    kovi::orv::Result finish();
    // Called once, on the mix thread, when a write fails (the mix stops writing).
    void setFailureHandler(std::function<void()> handler);
    std::int64_t frames();

    // The pixels of a region given in fractions of a picture of size: rounded to
    // the nearest edge, kept inside the picture.
    static QRect regionRect(float x, float y, float width, float height, const QSize& size);

private:
    using Clock = orvmedia::FrameClock::Clock;
    void run();
    void produce(std::int64_t frame, std::int64_t samples);
    QImage compose();

    const int m_width;
    const int m_height;
    const Parts m_parts;
    const Sound m_sound;
    orvmedia::MediaWriter m_writer;

    std::mutex m;
    std::condition_variable cv;
    orvmedia::FrameClock m_clock;  // guarded by m
    bool m_running = false;
    bool m_stopping = false;
    bool m_done = false;
    Clock::time_point m_stopAt;
    kovi::orv::Result m_result = kovi::orv::kOk;
    std::function<void()> m_onFailure;  // guarded by m
    std::thread m_thread;

    // The mix thread's own (read by frames() once it has ended).
    std::int64_t m_nextFrame = 0;
    std::int64_t m_samples = 0;
    QImage m_last;
    std::vector<std::int16_t> m_buffer;
};

}  // namespace orvjanus
