/*
 * Puts a buffer probe on a pad and hands the samples of the buffers to a call, while the buffers
 * pass on unchanged. The probe holds the shared record weakly, so the pad may outlive the tap. The
 * destructor empties the call under the mutex the probe holds while calling, so it waits for a
 * running call; the call must therefore not destroy its own tap.
 */
#include "soundtap.h"

#include <gst/gst.h>

#include <mutex>

namespace orvjanus {

const char* const SoundTap::kCaps = "audio/x-raw,format=S16LE,rate=48000,channels=1,layout=interleaved";

struct SoundTap::Shared {
    std::mutex mutex;  // held while the call runs
    Call call;         // empty once the tap is gone
};

namespace {

GstPadProbeReturn onBuffer(GstPad*, GstPadProbeInfo* info, gpointer data)
{
    auto* weak = static_cast<std::weak_ptr<SoundTap::Shared>*>(data);
    GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info);
    std::shared_ptr<SoundTap::Shared> shared = weak->lock();
    GstMapInfo map;
    if (shared && buffer && gst_buffer_map(buffer, &map, GST_MAP_READ)) {
        {
            std::lock_guard<std::mutex> lock(shared->mutex);
            // The count is in samples: 1920 bytes are 960 samples, or 20 ms.
            if (shared->call)
                shared->call(reinterpret_cast<const std::int16_t*>(map.data), int(map.size / sizeof(std::int16_t)));
        }
        gst_buffer_unmap(buffer, &map);
    }
    return GST_PAD_PROBE_OK;
}

void freeWeak(gpointer data)
{
    delete static_cast<std::weak_ptr<SoundTap::Shared>*>(data);
}

}  // namespace

SoundTap::SoundTap(Call call) : m_shared(std::make_shared<Shared>())
{
    m_shared->call = std::move(call);
}

SoundTap::~SoundTap()
{
    std::lock_guard<std::mutex> lock(m_shared->mutex);
    m_shared->call = nullptr;
}

void SoundTap::watch(GstPad* pad)
{
    // The probe owns this weak pointer, and freeWeak deletes it when the probe goes.
    if (pad)
        gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_BUFFER, onBuffer, new std::weak_ptr<Shared>(m_shared), freeWeak);
}

}  // namespace orvjanus
