// Decoded pictures taken out of a pipeline: a bin that turns raw video into BGRA
// (QImage::Format_ARGB32 words) and hands the newest picture to a call on the engine
// thread. Pictures that come faster than the thread takes them are skipped.
#pragma once

#include <QImage>

#include <functional>
#include <memory>

typedef struct _GstElement GstElement;

namespace orvjanus {

class FrameTap {
public:
    typedef std::function<void(const QImage& picture)> Call;

    explicit FrameTap(Call call);
    // No call follows once this returns.
    ~FrameTap();
    FrameTap(const FrameTap&) = delete;
    FrameTap& operator=(const FrameTap&) = delete;

    // The bin (a ghost sink pad) to link raw video to; owned by whoever adds it to a
    // pipeline. Null when it cannot be made.
    GstElement* element() const { return m_bin; }

    struct Shared;  // what the streaming threads share with the tap

private:
    std::shared_ptr<Shared> m_shared;
    GstElement* m_bin = nullptr;
};

}  // namespace orvjanus
