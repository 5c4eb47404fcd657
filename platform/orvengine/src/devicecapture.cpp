// Capture from this computer's own cameras and microphones through the device
// pieces of orvdevices: a camera into an appsink of BGRA frames, a microphone
// through a level meter.
#include "devicecapture.h"

#include "orvdevices/sourcefactory.h"

#include <gst/app/gstappsink.h>
#include <gst/gst.h>

#include <QImage>
#include <QtGlobal>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

namespace orvsim {

namespace {

using Clock = std::chrono::steady_clock;

// How long a camera may take to give its first picture before it counts as failed.
const auto kFirstPictureWithin = std::chrono::seconds(5);
// How often running captures are followed while any runs.
const auto kFollowPeriod = std::chrono::milliseconds(50);
// The picture a camera gives; views and the mix scale it further.
const int kCaptureWidth = 640;
const int kCaptureHeight = 360;

// An empty id is never a device. Others are compared with the present list, so the answer changes
// when a device is plugged in or pulled out.
bool listed(orvdevices::DeviceKind kind, const std::string& id)
{
    if (id.empty())
        return false;
    for (const orvdevices::DeviceRecord& d : deviceWatch().devices(kind))
        if (d.id == id)
            return true;
    return false;
}

// The room object's open microphone is the one of this computer named id.
bool microphoneWanted(RoomImpl* r, const DeviceId& id)
{
    // The cheap tests of the room object come first, and the device list is asked last. me() can
    // be null, which counts as not wanted.
    if (r->released || !r->online() || r->microphoneId != id)
        return false;
    Participant* p = r->me();
    return p && p->micOpen && DeviceCapture::isMachineMicrophone(id);
}

// The loudest channel of a level meter's message as a level of the meter the room
// shows (0..9), over -54..0 dB.
int levelOf(const GstStructure* s)
{
    // A message without peaks gives -1, which follow() ignores, so the level shown before stays.
    const GValue* peaks = gst_structure_get_value(s, "peak");
    if (!peaks || !G_VALUE_HOLDS_BOXED(peaks))
        return -1;
    // GValueArray is deprecated in GLib, but the level element still reports its peaks in one.
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    const GValueArray* list = static_cast<const GValueArray*>(g_value_get_boxed(peaks));
    // Steps of 6 dB: 0 dB gives 54 / 6 = 9, -20 dB gives 34 / 6 = 5.67, rounded to 6, and -54 dB
    // or less gives 0. The start of -200 makes an empty list come out as 0 too.
    double loudest = -200;
    for (guint i = 0; list && i < list->n_values; ++i)
        loudest = std::max(loudest, g_value_get_double(g_value_array_get_nth(const_cast<GValueArray*>(list), i)));
    G_GNUC_END_IGNORE_DEPRECATIONS
    return std::max(0, std::min(9, int(std::lround((loudest + 54) / 6))));
}

}  // namespace

// One attempt to run one device for one room object. It goes from m_captures through open() to
// close() once and is not used again; a new attempt gets a new Capture. Shared pointers keep it
// alive while the capture thread works on it without the lock.
struct DeviceCapture::Capture {
    Capture(bool cam, RoomImpl* r, DeviceId i, std::string d) : camera(cam), room(r), id(std::move(i)), device(std::move(d)) {}
    const bool camera;
    RoomImpl* const room;   // room objects are never freed
    const DeviceId id;      // a camera's stream id, or the microphone's id
    const std::string device;
    GstElement* pipeline = nullptr;  // capture thread only
    // Under serverMutex().
    std::vector<std::function<void(bool)>> waiting;  // a camera being started
    // Cleared by follow() when the capture is given up; picture() drops frames from then on.
    bool live = true;
    // Set when the capture is handed out for opening, so that happens only once.
    bool opened = false;
    Clock::time_point since = Clock::now();
    // Set by the pipeline's threads.
    std::atomic<int> frames{0};
    // Never set back: follow() ends a capture that has failed.
    std::atomic<bool> failed{false};
    // Negative until the first reading, so the participant's level is left alone before that.
    std::atomic<int> level{-1};
};

DeviceCapture& DeviceCapture::instance()
{
    // Never destroyed: its thread may still run while the process ends.
    static DeviceCapture* capture = new DeviceCapture;
    return *capture;
}

bool DeviceCapture::isMachineCamera(const std::string& baseId)
{
    return listed(orvdevices::DeviceKind::Camera, baseId);
}

bool DeviceCapture::isMachineMicrophone(const DeviceId& id)
{
    return listed(orvdevices::DeviceKind::Microphone, id);
}

// Call with serverMutex() held, which guards m_captures. The answer does not come from here:
// follow() calls "started" on the capture thread, with true after a first picture and false after
// a failure or the time limit.
void DeviceCapture::startCamera(RoomImpl* room, const DeviceId& id, const std::string& base,
                                std::function<void(bool)> started)
{
    std::shared_ptr<Capture> c;
    // A second request for the same camera joins the running capture. If that one already has
    // pictures, the next round answers it with true.
    for (const std::shared_ptr<Capture>& known : m_captures)
        if (known->camera && known->live && known->room == room && known->id == id && known->device == base)
            c = known;
    if (!c) {
        c = std::make_shared<Capture>(true, room, id, base);
        m_captures.push_back(c);
    }
    c->waiting.push_back(std::move(started));
    wake();
}

// The waiting callbacks are dropped without being called. With none left, follow() treats the
// camera as a running one and stops it unless it is published.
void DeviceCapture::cancelCameras(RoomImpl* room)
{
    for (const std::shared_ptr<Capture>& c : m_captures)
        if (c->camera && c->room == room)
            c->waiting.clear();
    wake();
}

void DeviceCapture::wake()
{
    // Callers may hold serverMutex() here, so m_mutex is always taken second. The loop keeps to
    // that by releasing m_mutex before it locks the server; the opposite order could deadlock.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_woken = true;
    if (!m_running) {
        // The thread is started by the first wake and then serves all captures; its loop has no
        // end, so it is detached.
        m_running = true;
        std::thread([this] { loop(); }).detach();
    }
    m_wake.notify_one();
}

void DeviceCapture::loop()
{
    bool active = false;
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            // While captures exist, a round runs at least every 50 ms to read levels, failures and
            // time limits; otherwise the thread sleeps until woken. The flag keeps a wake that
            // came while the thread was busy.
            if (active)
                m_wake.wait_for(lock, kFollowPeriod, [this] { return m_woken; });
            else
                m_wake.wait(lock, [this] { return m_woken; });
            m_woken = false;
        }
        // Before follow(), so that its decisions rest on the newest failures and levels.
        pollBuses();
        std::vector<std::shared_ptr<Capture>> stop, start;
        {
            std::lock_guard<std::mutex> lock(serverMutex());
            follow(stop, start);
            active = !m_captures.empty();
        }
        // Outside serverMutex(): stopping a pipeline waits for its threads, and one of them may be
        // in picture() waiting for that mutex. Stopping comes before starting, so a device that is
        // being reopened is free first.
        for (const std::shared_ptr<Capture>& c : stop)
            close(*c);
        for (const std::shared_ptr<Capture>& c : start)
            open(*c);
        if (!start.empty())
            active = true;
    }
}

void DeviceCapture::pollBuses()
{
    std::vector<std::shared_ptr<Capture>> all;
    {
        std::lock_guard<std::mutex> lock(serverMutex());
        // A copy of the list, so the buses are read without the lock. The pipeline pointers need
        // none, as only this thread uses them.
        all = m_captures;
    }
    for (const std::shared_ptr<Capture>& c : all) {
        if (!c->pipeline)
            continue;
        GstBus* bus = gst_element_get_bus(c->pipeline);
        // gst_bus_pop() does not wait; it gives null when the bus is empty. Each message belongs
        // to the caller and is released at the end of the round.
        while (GstMessage* m = gst_bus_pop(bus)) {
            switch (GST_MESSAGE_TYPE(m)) {
            case GST_MESSAGE_ERROR: {
                GError* e = nullptr;
                gst_message_parse_error(m, &e, nullptr);
                qWarning("capture from %s stopped: %s", c->device.c_str(), e ? e->message : "error");
                // The parsed error is a copy owned here; clearing also copes with null.
                g_clear_error(&e);
                c->failed = true;
                break;
            }
            case GST_MESSAGE_EOS:
                // A live device has no natural end, so an end of stream is handled like an error.
                c->failed = true;
                break;
            case GST_MESSAGE_ELEMENT:
                if (const GstStructure* s = gst_message_get_structure(m))
                    if (gst_structure_has_name(s, "level"))
                        c->level = levelOf(s);
                break;
            default:
                break;
            }
            gst_message_unref(m);
        }
        gst_object_unref(bus);
    }
}

// Runs with serverMutex() held and touches no pipeline. It brings the captures in line with the
// rooms: those no longer wanted go to "stop", new ones to "start", and the loop closes and opens
// them after unlocking.
void DeviceCapture::follow(std::vector<std::shared_ptr<Capture>>& stop, std::vector<std::shared_ptr<Capture>>& start)
{
    const Clock::time_point now = Clock::now();
    for (auto it = m_captures.begin(); it != m_captures.end();) {
        Capture& c = **it;
        // Null once the room object is released or has left, which ends its captures whatever
        // their state. Callbacks still waiting then are not called.
        Participant* p = c.room->released || !c.room->joined() ? nullptr : c.room->me();
        bool keep = p != nullptr;
        // A camera with callbacks waiting is still starting. It is decided by the first picture, a
        // failure or more than 5 seconds since opening; until then it is kept.
        if (keep && c.camera && !c.waiting.empty()) {
            if (c.frames > 0 || c.failed || now - c.since > kFirstPictureWithin) {
                const bool ok = c.frames > 0 && !c.failed;
                std::vector<std::function<void(bool)>> waiting;
                // The list is emptied before the calls, so no callback can run twice and one that
                // makes a new request does not change the list being walked.
                waiting.swap(c.waiting);
                for (const auto& started : waiting)
                    started(ok);
                keep = ok;
            }
        } else if (keep && c.camera) {
            // After the start, the camera runs only as long as the participant publishes its
            // stream.
            keep = p->published.count(c.id) > 0;
            if (keep && c.failed) {
                // The camera stopped giving pictures (unplugged, taken away): it stops
                // as when unplugged.
                const DeviceId id = c.id;
                notify(c.room, &RoomImpl::videoListener,
                       [id](IMVideo::IListener* l) { l->onCameraStatusNotify(CameraStatusStopped, id); });
                meeting::unpublish(c.room->hub(), *p, id);
                keep = false;
            }
        } else if (keep) {
            keep = !c.failed && microphoneWanted(c.room, c.id);
            // Remembered, or the search below would start the same broken microphone again in
            // every round.
            if (c.failed)
                m_failedMicrophones.emplace_back(c.room, c.id);
            if (keep && c.level >= 0)
                p->level = c.level;
        }
        if (keep) {
            ++it;
            continue;
        }
        // Cleared under the same lock that picture() takes to test it, so no late frame can put
        // back the picture erased below.
        c.live = false;
        if (c.camera)
            server().streamPictures.erase(c.id);
        else if (p)
            p->level = 0;
        // Before the erase, so the Capture stays alive until close() has stopped its pipeline.
        stop.push_back(*it);
        it = m_captures.erase(it);
    }
    // A failed microphone is tried again once it was closed or another was chosen.
    m_failedMicrophones.erase(std::remove_if(m_failedMicrophones.begin(), m_failedMicrophones.end(),
                                             [](const std::pair<RoomImpl*, DeviceId>& f) {
                                                 // Unplugging also clears the entry, because a
                                                 // microphone that is no longer listed is not wanted;
                                                 // plugged in again, it gets a new try.
                                                 return !microphoneWanted(f.first, f.second);
                                             }),
                              m_failedMicrophones.end());
    // Microphones have no start call: an open one without a capture gets one here. Captures that
    // ended were taken out above, so changing from one microphone to another stops the old and
    // starts the new in the same round.
    for (const std::unique_ptr<RoomImpl>& r : server().rooms) {
        RoomImpl* room = r.get();
        if (!microphoneWanted(room, room->microphoneId))
            continue;
        const DeviceId id = room->microphoneId;
        const auto same = [room, &id](const std::pair<RoomImpl*, DeviceId>& f) { return f.first == room && f.second == id; };
        if (std::find_if(m_failedMicrophones.begin(), m_failedMicrophones.end(), same) != m_failedMicrophones.end())
            continue;
        bool running = false;
        for (const std::shared_ptr<Capture>& c : m_captures)
            running = running || (!c->camera && c->room == room && c->id == id);
        if (!running)
            m_captures.push_back(std::make_shared<Capture>(false, room, id, id));
    }
    for (const std::shared_ptr<Capture>& c : m_captures)
        if (!c->opened) {
            c->opened = true;
            // The time limit for the first picture counts from here and not from the request.
            c->since = now;
            start.push_back(c);
        }
}

namespace {

// A camera's frame becomes its stream's picture (a thread of the pipeline).
GstFlowReturn onSample(GstAppSink* sink, gpointer data)
{
    GstSample* sample = gst_app_sink_pull_sample(sink);
    // Null means the sink has ended or is stopping.
    if (!sample)
        return GST_FLOW_EOS;
    QImage img;
    const GstStructure* s = gst_caps_get_structure(gst_sample_get_caps(sample), 0);
    int width = 0, height = 0;
    GstMapInfo map;
    GstBuffer* buffer = gst_sample_get_buffer(sample);
    // The buffer is mapped only when both sizes are valid. A frame of 640x360 needs 640 * 360 * 4
    // = 921600 bytes, and a shorter one is skipped. The deep copy is needed because the mapped
    // memory is no longer valid after the unmap.
    if (gst_structure_get_int(s, "width", &width) && gst_structure_get_int(s, "height", &height) && width > 0 &&
        height > 0 && gst_buffer_map(buffer, &map, GST_MAP_READ)) {
        // BGRA rows without padding: in memory what Format_ARGB32 holds on this machine.
        if (map.size >= gsize(width) * gsize(height) * 4)
            img = QImage(map.data, width, height, width * 4, QImage::Format_ARGB32).copy();
        gst_buffer_unmap(buffer, &map);
    }
    gst_sample_unref(sample);
    // One unusable frame does not end the stream.
    if (img.isNull())
        return GST_FLOW_OK;
    DeviceCapture::instance().picture(data, img);
    return GST_FLOW_OK;
}

}  // namespace

void DeviceCapture::picture(void* capture, const QImage& img)
{
    // The bare pointer that open() gave the sink. It stays valid because close() ends the
    // pipeline's threads before the Capture is let go.
    Capture* c = static_cast<Capture*>(capture);
    {
        std::lock_guard<std::mutex> lock(serverMutex());
        if (!c->live)
            return;
        server().streamPictures[c->id] = img;
    }
    // Counted after the picture is stored, so whoever is told that the camera started finds a
    // picture. Only the first frame wakes the loop, which spares the waiting callbacks up to 50
    // ms.
    if (c->frames++ == 0)
        wake();
}

// Runs on the capture thread without serverMutex(), since opening a device can take long. It
// returns no result: a failure is only marked, and follow() acts on it in the next round.
void DeviceCapture::open(Capture& c)
{
    orvdevices::SourceFactory factory(deviceWatch());
    std::string error;
    GstElement* piece = c.camera
        ? factory.camera(c.device, orvdevices::VideoFormat{kCaptureWidth, kCaptureHeight, captureFrameRate(), "BGRA"},
                         &error)
        : factory.microphone(c.device, orvdevices::AudioFormat{48000, 1}, &error);
    if (!piece) {
        qWarning("no capture from %s: %s", c.device.c_str(), error.c_str());
        c.failed = true;
        return;
    }
    GstElement* pipeline = gst_pipeline_new(nullptr);
    // The bin takes over the piece, so releasing the pipeline releases it too.
    gst_bin_add(GST_BIN(pipeline), piece);
    bool linked = false;
    if (c.camera) {
        GstElement* sink = gst_element_factory_make("appsink", nullptr);
        // Frames are passed on as they arrive, without waiting for the clock, and only the newest
        // is held: a slow reader loses old frames and does not build up a delay.
        g_object_set(sink, "sync", FALSE, "max-buffers", 1, "drop", TRUE, nullptr);
        GstAppSinkCallbacks callbacks = {};
        callbacks.new_sample = onSample;
        // The sink copies the callbacks, so the local struct may go; &c is kept as it is and must
        // outlive the running pipeline.
        gst_app_sink_set_callbacks(GST_APP_SINK(sink), &callbacks, &c, nullptr);
        gst_bin_add(GST_BIN(pipeline), sink);
        linked = gst_element_link(piece, sink);
    } else {
        GstElement* meter = gst_element_factory_make("level", nullptr);
        GstElement* sink = gst_element_factory_make("fakesink", nullptr);
        if (meter && sink) {
            // A level message about every 100 ms, so the 50 ms rounds read each one soon after it
            // is posted.
            g_object_set(meter, "interval", guint64(100 * GST_MSECOND), "post-messages", TRUE, nullptr);
            g_object_set(sink, "sync", FALSE, nullptr);
            gst_bin_add_many(GST_BIN(pipeline), meter, sink, nullptr);
            linked = gst_element_link_many(piece, meter, sink, nullptr);
        } else {
            // No bin has taken these over, so their reference is still floating; it is made a real
            // one and then dropped, which frees the element.
            if (meter)
                gst_object_unref(gst_object_ref_sink(meter));
            if (sink)
                gst_object_unref(gst_object_ref_sink(sink));
        }
    }
    // Stored even if linking or starting fails, so that close() can release what was built.
    c.pipeline = pipeline;
    if (!linked || gst_element_set_state(pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE)
        c.failed = true;
}

void DeviceCapture::close(Capture& c)
{
    // Null when the device gave no source element, so there is nothing to stop.
    if (!c.pipeline)
        return;
    // GStreamer requires the NULL state before the last reference goes. The call returns after the
    // streaming threads have stopped, so onSample() does not run for this capture any more.
    gst_element_set_state(c.pipeline, GST_STATE_NULL);
    gst_object_unref(c.pipeline);
    c.pipeline = nullptr;
}

}  // namespace orvsim
