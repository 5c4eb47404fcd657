/*
 * Turns a video stream into QImages on the engine thread, skipping pictures when that thread falls
 * behind. onSample() keeps just the newest sample in Shared and posts a deliver(), which converts
 * it and makes the call outside the lock. The tap owns Shared, while the sink and the posted tasks
 * hold weak pointers, so either may outlive the tap.
 */
#include "frametap.h"

#include "enginethread.h"

#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/video/video.h>

#include <mutex>

namespace orvjanus {

struct FrameTap::Shared {
    std::mutex mutex;
    Call call;  // empty once the tap is gone
    GstSample* latest = nullptr;
    // True while a deliver() is posted but has not yet taken its sample.
    bool queued = false;

    // Engine thread.
    void deliver()
    {
        GstSample* sample;
        Call c;
        {
            std::lock_guard<std::mutex> lock(mutex);
            // Reset under the same lock that takes the sample, so a frame arriving afterwards
            // posts a new deliver().
            queued = false;
            sample = latest;
            latest = nullptr;
            c = call;
        }
        if (!sample)
            return;
        QImage picture;
        GstVideoInfo info;
        GstBuffer* buffer = gst_sample_get_buffer(sample);
        GstCaps* caps = gst_sample_get_caps(sample);
        GstVideoFrame frame;
        if (c && buffer && caps && gst_video_info_from_caps(&info, caps)
            && gst_video_frame_map(&frame, &info, buffer, GST_MAP_READ)) {
            // The view borrows the mapped buffer, so it must be copied before the unmap. The
            // stride is passed because rows may be padded.
            const QImage view(static_cast<const uchar*>(GST_VIDEO_FRAME_PLANE_DATA(&frame, 0)),
                              GST_VIDEO_FRAME_WIDTH(&frame), GST_VIDEO_FRAME_HEIGHT(&frame),
                              GST_VIDEO_FRAME_PLANE_STRIDE(&frame, 0), QImage::Format_ARGB32);
            picture = view.copy();
            gst_video_frame_unmap(&frame);
        }
        gst_sample_unref(sample);
        if (c && !picture.isNull())
            c(picture);
    }
};

namespace {

GstFlowReturn onSample(GstAppSink* sink, gpointer data)
{
    auto* weak = static_cast<std::weak_ptr<FrameTap::Shared>*>(data);
    GstSample* sample = gst_app_sink_pull_sample(sink);
    std::shared_ptr<FrameTap::Shared> shared = weak->lock();
    if (!sample)
        return GST_FLOW_OK;
    if (!shared) {
        gst_sample_unref(sample);
        return GST_FLOW_OK;
    }
    bool post = false;
    {
        std::lock_guard<std::mutex> lock(shared->mutex);
        if (!shared->call) {
            gst_sample_unref(sample);
            return GST_FLOW_OK;
        }
        // If A, B and C arrive before deliver() runs, A posts it, B replaces A, C replaces B, and
        // only C is shown.
        if (shared->latest)
            gst_sample_unref(shared->latest);
        shared->latest = sample;
        post = !shared->queued;
        shared->queued = true;
    }
    if (post) {
        std::weak_ptr<FrameTap::Shared> w = shared;
        EngineThread::instance().post([w] {
            if (std::shared_ptr<FrameTap::Shared> s = w.lock())
                s->deliver();
        });
    }
    return GST_FLOW_OK;
}

void freeWeak(gpointer data)
{
    delete static_cast<std::weak_ptr<FrameTap::Shared>*>(data);
}

}  // namespace

FrameTap::FrameTap(Call call) : m_shared(std::make_shared<Shared>())
{
    m_shared->call = std::move(call);
    GError* error = nullptr;
    m_bin = gst_parse_bin_from_description(
        "queue leaky=downstream max-size-buffers=2 ! videoconvert ! video/x-raw,format=BGRA "
        "! appsink name=tap sync=false max-buffers=1 drop=true",
        TRUE, &error);
    if (error) {
        g_error_free(error);
        if (m_bin)
            gst_object_unref(m_bin);
        m_bin = nullptr;
        return;
    }
    // Turns the floating reference into one the tap owns, matching the unref in the destructor.
    gst_object_ref_sink(m_bin);
    GstElement* sink = gst_bin_get_by_name(GST_BIN(m_bin), "tap");
    GstAppSinkCallbacks callbacks = {};
    callbacks.new_sample = onSample;
    // The sink owns this heap-allocated weak pointer and releases it through freeWeak.
    gst_app_sink_set_callbacks(GST_APP_SINK(sink), &callbacks, new std::weak_ptr<Shared>(m_shared), freeWeak);
    gst_object_unref(sink);
}

FrameTap::~FrameTap()
{
    {
        std::lock_guard<std::mutex> lock(m_shared->mutex);
        // With call empty, later samples are dropped in onSample() and a deliver() that starts now
        // shows nothing.
        m_shared->call = nullptr;
        if (m_shared->latest)
            gst_sample_unref(m_shared->latest);
        m_shared->latest = nullptr;
    }
    if (m_bin)
        gst_object_unref(m_bin);
}

}  // namespace orvjanus
