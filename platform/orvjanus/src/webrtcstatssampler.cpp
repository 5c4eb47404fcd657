/*
 * Turns webrtcbin's asynchronous statistics replies and a running count of frames into figures
 * that can be read at any time. A timer or a direct call sends a promise, and its reply comes back
 * on another thread, where the last report moves to "before" and the new one takes its place. The
 * frame counts are copied in the same step, so both pairs cover the same stretch of time. One
 * mutex guards everything the threads share, and that shared part can outlive the sampler itself.
 */
#include "webrtcstatssampler.h"

#include <QElapsedTimer>
#include <QTimer>

#include <gst/gst.h>

#include <map>
#include <mutex>

namespace orvjanus {

// Held through shared_ptr by the sampler and by each promise still under way; whichever lets go
// last frees it.
struct WebrtcStatsSampler::State {
    mutable std::mutex mutex;
    bool alive = true;  // false once the sampler is gone: late reports are dropped
    WebrtcStatsReport before;
    WebrtcStatsReport now;
    int reports = 0;
    QElapsedTimer clock;
    // Grows with each frame; its entries carry no time until on_report copies and stamps them.
    std::map<std::string, FrameCount> counting;  // counted so far
    std::map<std::string, FrameCount> framesBefore;  // as at the report before
    std::map<std::string, FrameCount> framesNow;     // as at the last report
};

namespace {

void on_report(GstPromise* promise, gpointer data)
{
    auto* state = static_cast<std::shared_ptr<WebrtcStatsSampler::State>*>(data);
    WebrtcStatsReport report;
    // The promise has already settled when its change function runs, so this wait only fetches the
    // outcome.
    const bool replied = gst_promise_wait(promise) == GST_PROMISE_RESULT_REPLIED;
    if (replied)
        report = read_webrtc_stats(gst_promise_get_reply(promise));
    // The reply belongs to the promise, so it has to be read before this reference is given up.
    gst_promise_unref(promise);
    if (!replied)
        return;
    WebrtcStatsSampler::State& s = **state;
    std::lock_guard<std::mutex> lock(s.mutex);
    if (!s.alive)
        return;
    // After the first report "before" is still empty, which stats_between accepts. A request
    // without a reply never gets here, so the previous pair stays in use.
    s.before = s.now;
    s.now = report;
    s.framesBefore = s.framesNow;
    s.framesNow = s.counting;
    // One time for all streams: 50 frames at 10000 ms and 75 at 11000 ms make 25 frames a second.
    const qint64 at = s.clock.elapsed();
    for (auto& f : s.framesNow)
        f.second.atMs = at;
    ++s.reports;
}

// Runs when the promise is freed and deletes the pointer sampleNow allocated, not necessarily the
// state behind it.
void drop_state(gpointer data)
{
    delete static_cast<std::shared_ptr<WebrtcStatsSampler::State>*>(data);
}

}  // namespace

WebrtcStatsSampler::WebrtcStatsSampler(GstElement* webrtc, int intervalMs)
    : m_state(std::make_shared<State>()),
      m_webrtc(webrtc ? static_cast<GstElement*>(gst_object_ref(webrtc)) : nullptr)
{
    m_state->clock.start();
    if (intervalMs > 0) {
        m_timer.reset(new QTimer);
        m_timer->setInterval(intervalMs);
        QObject::connect(m_timer.get(), &QTimer::timeout, [this]() { sampleNow(); });
        m_timer->start();
    }
}

WebrtcStatsSampler::~WebrtcStatsSampler()
{
    // The timer goes first, so that no timeout can call sampleNow on a sampler being taken apart.
    m_timer.reset();
    {
        // Waits for a report that is just being stored; a later one finds alive false and changes
        // nothing.
        std::lock_guard<std::mutex> lock(m_state->mutex);
        m_state->alive = false;
    }
    if (m_webrtc)
        gst_object_unref(m_webrtc);
}

void WebrtcStatsSampler::sampleNow()
{
    if (!m_webrtc)
        return;
    // The promise holds its own reference to the state, so a report that comes after
    // the sampler is gone finds it still there (and not alive).
    GstPromise* promise =
        gst_promise_new_with_change_func(on_report, new std::shared_ptr<State>(m_state), drop_state);
    g_signal_emit_by_name(m_webrtc, "get-stats", nullptr, promise);
}

void WebrtcStatsSampler::countFrame(const std::string& stream, int width, int height)
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    FrameCount& f = m_state->counting[stream];
    ++f.frames;
    f.width = width;
    f.height = height;
}

kovi::orv::NetworkStats WebrtcStatsSampler::network(const QVector<quint32>& ssrcs) const
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    return stats_between(m_state->before, m_state->now, ssrcs);
}

kovi::orv::MediaStats WebrtcStatsSampler::media(const std::string& stream, const QVector<quint32>& ssrcs) const
{
    // Held over both calculations, so a report cannot slip in between the network figures and the
    // frame counts.
    std::lock_guard<std::mutex> lock(m_state->mutex);
    const auto count = [&](const std::map<std::string, FrameCount>& frames) {
        auto it = frames.find(stream);
        return it != frames.end() ? it->second : FrameCount();
    };
    return media_stats(stats_between(m_state->before, m_state->now, ssrcs), count(m_state->framesBefore),
                       count(m_state->framesNow));
}

QVector<quint32> WebrtcStatsSampler::videoSsrcs(bool outbound) const
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    QVector<quint32> out;
    for (const RtpStreamCounters& s : m_state->now.streams)
        if (s.video && s.outbound == outbound && s.packets > 0)
            out.append(s.ssrc);
    return out;
}

int WebrtcStatsSampler::reports() const
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    return m_state->reports;
}

}  // namespace orvjanus
