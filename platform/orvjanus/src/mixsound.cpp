/*
 * Decoded samples wait in one queue per stream, and the thread that writes the mix takes them from
 * the front of each queue and adds them to its buffer. One mutex guards the queues, while the
 * wanted flag is atomic so that feed() can turn sound away without locking.
 */
#include "mixsound.h"

#include <algorithm>

namespace orvjanus {

namespace {

// A stream's backlog beyond this is cut back to kKeep (from the oldest).
const std::size_t kBacklog = MixSound::kSampleRate * 3 / 10;
const std::size_t kKeep = MixSound::kSampleRate / 10;

}  // namespace

void MixSound::setWanted(bool wanted)
{
    m_wanted = wanted;
    if (!wanted) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_streams.clear();
    }
}

void MixSound::feed(const QString& key, const std::int16_t* samples, int count)
{
    if (!m_wanted.load() || count <= 0)
        return;
    std::lock_guard<std::mutex> lock(m_mutex);
    std::deque<std::int16_t>& s = m_streams[key];
    s.insert(s.end(), samples, samples + count);
    // At 48000 samples a second the limit is 14400 samples (0.3 s). A queue reaching 14500 loses
    // its oldest 9700 and keeps the newest 4800 (0.1 s).
    if (s.size() > kBacklog)
        s.erase(s.begin(), s.begin() + std::ptrdiff_t(s.size() - kKeep));
}

void MixSound::mixInto(std::int16_t* out, int count)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto& kv : m_streams) {
        std::deque<std::int16_t>& s = kv.second;
        const int n = int(std::min<std::size_t>(s.size(), std::size_t(count)));
        // The buffer must already hold sound or silence, since samples are added to it. The sum is
        // made in int and clamped, so 30000 + 10000 gives 32767 and does not wrap round.
        for (int i = 0; i < n; ++i)
            out[i] = std::int16_t(std::clamp(int(out[i]) + int(s[std::size_t(i)]), -32768, 32767));
        s.erase(s.begin(), s.begin() + n);
    }
}

}  // namespace orvjanus
