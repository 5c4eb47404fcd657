// Drawing streams. There are no native video windows here: the "window" handed to
// CreateVideoRenderView is an IVideoFrameSink that receives the frames.
#pragma once

#include "orv/orvtypes.h"

namespace kovi {
namespace orv {

// One picture. data is valid only during the call; pixels are 32-bit 0xAARRGGBB
// words in native byte order (QImage::Format_ARGB32), rows stride bytes apart.
struct VideoFrame {
    enum Format { ARGB32 = 1 };
    DeviceId deviceId;
    int renderIndex = 0;
    int width = 0;
    int height = 0;
    int stride = 0;
    int format = ARGB32;
    bool keepAspect = false;  // the view's flag: show the whole picture, letterboxed
    uint32 sequence = 0;      // counts the frames of one render target
    const unsigned char* data = nullptr;
};

// Implemented by the program; called on the engine's thread, a dozen times a second
// per started render, never after DestroyVideoRenderView returned. It must not wait
// for the GUI thread (copy the picture and post it), since DestroyVideoRenderView
// waits for a frame being delivered.
class IVideoFrameSink {
public:
    virtual void onVideoFrame(const VideoFrame& frame) = 0;
    virtual ~IVideoFrameSink() = default;
};

// A render region of a view; IMVideo::attachRender binds a stream to it.
class VideoRenderTarget {
public:
    virtual void setEnabled(bool enabled) = 0;
    virtual bool isEnabled() const = 0;

protected:
    virtual ~VideoRenderTarget() = default;
};

class IVideoRenderView {
public:
    // type 1: window is an IVideoFrameSink* converted to void* (static_cast from the
    // IVideoFrameSink pointer). Null for any other type or a null window.
    static IVideoRenderView* CreateVideoRenderView(int type, void* window, bool mirror, bool keepAspect);
    // Stops every render of the view; once it returns the sink is not called again.
    static void DestroyVideoRenderView(IVideoRenderView* view);

    // The target of a render index (created on the first call for the index);
    // the region is given in fractions of the window.
    virtual VideoRenderTarget* createRender(int index, int zOrder, int mode, float left, float top,
                                            float right, float bottom) = 0;
    // Frames reach the sink only between startRender and stopRender.
    virtual Result startRender(int index) = 0;
    virtual Result stopRender(int index) = 0;
    virtual Result removeRender(int index) = 0;
    virtual void onResize() = 0;

protected:
    virtual ~IVideoRenderView() = default;
};

}  // namespace orv
}  // namespace kovi
