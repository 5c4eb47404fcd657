// Decoded sound taken out of a pipeline as it passes a pad: 16-bit mono samples at
// 48 kHz (the caps the pad carries) handed to a call on the streaming thread, which
// must be quick: it holds up what flows.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

typedef struct _GstPad GstPad;

namespace orvjanus {

class SoundTap {
public:
    typedef std::function<void(const std::int16_t* samples, int count)> Call;

    // The caps a pad watched must carry.
    static const char* const kCaps;

    explicit SoundTap(Call call);
    // No call follows once this returns.
    ~SoundTap();
    SoundTap(const SoundTap&) = delete;
    SoundTap& operator=(const SoundTap&) = delete;

    // Hands every buffer that passes pad to the call.
    void watch(GstPad* pad);

    struct Shared;

private:
    std::shared_ptr<Shared> m_shared;
};

}  // namespace orvjanus
