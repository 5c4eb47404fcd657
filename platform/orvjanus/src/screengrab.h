// Pictures of a monitor or a window of this computer pushed into a pipeline: a live
// source of raw video (BGRA) whose pictures are grabbed on the GUI thread, where
// grabs of the X display must be made, at a steady rate. The source's size follows
// the grab's; the encoding downstream runs on the pipeline's own threads.
#pragma once

#include <QImage>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

typedef struct _GstElement GstElement;

namespace orvjanus {

class ScreenGrab {
public:
    ScreenGrab();
    // No picture is pushed once this returns.
    ~ScreenGrab();
    ScreenGrab(const ScreenGrab&) = delete;
    ScreenGrab& operator=(const ScreenGrab&) = delete;

    // The source (an appsrc), owned by whoever adds it to a pipeline; null when it
    // cannot be made.
    GstElement* element() const { return m_src; }

    // A call on the engine thread with each picture pushed (none once the grab is gone).
    // Set before the first start.
    void setPreview(std::function<void(const QImage&)> call);

    // Grabs the monitor (kind 1, handle its index) or the window (kind 2, handle its
    // X id) fps times a second from now on, in place of what was grabbed before, with
    // the annotation strokes over the share of the source (its id) drawn in.
    // Any thread.
    void start(int kind, std::uint32_t handle, const std::string& sourceId, int fps);
    // Stops grabbing; the source keeps its last picture. Any thread.
    void stop();

    struct Shared;  // what the GUI thread's timer shares with the grab

private:
    std::shared_ptr<Shared> m_shared;
    GstElement* m_src = nullptr;
};

}  // namespace orvjanus
