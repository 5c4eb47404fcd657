// The sound of a mix: the pieces of each stream as they are decoded (any thread),
// summed into the mix's sound as it is written. Each stream keeps a short backlog
// only; sound of a stream that falls behind is left out, and a stream with nothing
// waiting adds silence. Taken only while some mix wants it.
#pragma once

#include <QString>

#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>

namespace orvjanus {

class MixSound {
public:
    static const int kSampleRate = 48000;

    void setWanted(bool wanted);
    bool wanted() const { return m_wanted.load(); }
    // A piece of the stream key (mono, kSampleRate).
    void feed(const QString& key, const std::int16_t* samples, int count);
    // Adds the next count samples of every stream into out.
    void mixInto(std::int16_t* out, int count);

private:
    std::atomic<bool> m_wanted{false};
    std::mutex m_mutex;
    std::map<QString, std::deque<std::int16_t>> m_streams;
};

}  // namespace orvjanus
