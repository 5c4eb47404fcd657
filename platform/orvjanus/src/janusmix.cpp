/*
 * Writes one mix recording. After open has made the file, start launches a thread on which
 * orvmedia::paceMix tells which frames and samples are due and hands them to produce, which
 * composes a picture from the parts callback and pulls sound from the other. finish notes the
 * moment of the stop, wakes and joins the thread, then closes the writer. The mutex m guards the
 * clock and the flags, while the frame and sample counters belong to the mix thread.
 */
#include "janusmix.h"

#include <QDateTime>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace orvjanus {

using namespace kovi::orv;

// Clearing the lowest bit makes both sides even, so 1281 by 721 becomes 1280 by 720. A frame rate
// of zero or less becomes 15.
JanusMix::JanusMix(int width, int height, int fps, Parts parts, Sound sound)
    : m_width(width & ~1), m_height(height & ~1), m_parts(std::move(parts)), m_sound(std::move(sound)),
      m_clock(fps > 0 ? fps : 15)
{
}

JanusMix::~JanusMix()
{
    finish();
}

bool JanusMix::open(const std::string& path, const std::string& roomId)
{
    orvmedia::WriterSettings s = orvmedia::mixRecordingSettings(path, m_width, m_height, m_clock.fps());
    s.sampleRate = kSampleRate;
    s.tags.push_back({"ORV_ROOM", roomId});
    s.tags.push_back({orvmedia::kRecordingStartTag, std::to_string(QDateTime::currentMSecsSinceEpoch())});
    s.tags.push_back({"creation_time", QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs).toStdString()});
    return m_writer.open(s);
}

void JanusMix::start()
{
    std::lock_guard<std::mutex> lock(m);
    if (m_running || m_done)
        return;
    m_running = true;
    m_clock.start();
    m_thread = std::thread([this] { run(); });
}

void JanusMix::setPaused(bool paused)
{
    std::lock_guard<std::mutex> lock(m);
    if (paused)
        m_clock.pause();
    else
        m_clock.resume();
    cv.notify_all();
}

Result JanusMix::finish()
{
    std::unique_lock<std::mutex> lock(m);
    if (m_done)
        return m_result;
    m_done = true;
    m_stopping = true;
    // Taken before the join, so run can fill the file up to this moment however late the thread
    // wakes.
    m_stopAt = Clock::now();
    cv.notify_all();
    // The mix thread needs m to get out of its wait; joining it with the lock held would never
    // end.
    lock.unlock();
    if (m_thread.joinable())
        m_thread.join();
    m_result = m_writer.close() ? kOk : kErrInvalidArgument;
    return m_result;
}

void JanusMix::setFailureHandler(std::function<void()> handler)
{
    std::lock_guard<std::mutex> lock(m);
    m_onFailure = std::move(handler);
}

std::int64_t JanusMix::frames()
{
    std::lock_guard<std::mutex> lock(m);
    return m_done ? m_nextFrame : 0;
}

QRect JanusMix::regionRect(float x, float y, float width, float height, const QSize& size)
{
    const auto edge = [](double fraction, int whole) { return int(std::lround(fraction * whole)); };
    const int left = edge(x, size.width());
    const int top = edge(y, size.height());
    // The far edges are rounded from the sum, not from the width, so neighbouring regions meet: in
    // 101 pixels a half ending at 0.5 and one starting there both round to 51.
    const int right = edge(double(x) + double(width), size.width());
    const int bottom = edge(double(y) + double(height), size.height());
    return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1)).intersected(QRect(QPoint(0, 0), size));
}

void JanusMix::run()
{
    std::unique_lock<std::mutex> lock(m);
    if (!orvmedia::paceMix(lock, cv, m_clock, m_stopping, m_writer, m_onFailure, kSampleRate,
                           [this] { return m_nextFrame; },
                           [this](std::int64_t frame, std::int64_t samples) { produce(frame, samples); }))
        return;
    // Up to the moment of the stop, so the file lasts as long as the recording.
    const std::int64_t frames = m_clock.dueFrame(m_stopAt);
    const std::int64_t samples = m_clock.dueSamples(kSampleRate, m_stopAt);
    lock.unlock();
    produce(frames - 1, samples);
}

void JanusMix::produce(std::int64_t frame, std::int64_t samples)
{
    if (frame >= m_nextFrame) {
        const QImage picture = compose();
        // With m_nextFrame at 5 and frame 7 due, frames 5 and 6 repeat the last picture and 7 gets
        // the new one. Before the first picture there is nothing to repeat, so the new one fills
        // the gap.
        const QImage& fill = m_last.isNull() ? picture : m_last;
        for (; m_nextFrame <= frame; ++m_nextFrame) {
            const QImage& img = m_nextFrame == frame ? picture : fill;
            m_writer.writeVideo(orvmedia::Picture::bgra(img.constBits(), img.width(), img.height(), img.bytesPerLine()),
                                m_nextFrame);
        }
        m_last = picture;
    }
    // The sound follows in pieces of a tenth of a second up to the sample due.
    while (m_samples < samples) {
        const int n = int(std::min<std::int64_t>(samples - m_samples, kSampleRate / 10));
        // Zeroed first, so samples the callback leaves alone are silence.
        m_buffer.assign(std::size_t(n), 0);
        if (m_sound)
            m_sound(m_buffer.data(), n, m_samples);
        m_writer.writeAudio(m_buffer.data(), n);
        m_samples += n;
    }
}

QImage JanusMix::compose()
{
    QImage out(m_width, m_height, QImage::Format_RGB32);
    out.fill(QColor(24, 24, 24));
    const std::vector<Part> parts = m_parts ? m_parts() : std::vector<Part>();
    QPainter p(&out);
    for (const Part& part : parts)
        if (!part.rect.isEmpty() && !part.picture.isNull())
            p.drawImage(part.rect, part.picture);
    p.end();
    return out;
}

}  // namespace orvjanus
