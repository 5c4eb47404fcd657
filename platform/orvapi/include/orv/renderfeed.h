// Pictures an engine brings itself (decoded streams of a media server) into the
// render views the program made: the views belong to the in-process engine's render
// layer, which both engines share.
#pragma once

#include "orv/ivideorenderview.h"

namespace kovi {
namespace orv {

// Hands frame to the sink of target's view, with the target's render index, its next
// sequence number and the view's keepAspect filled in, when the target is alive,
// started and enabled; false otherwise. Called on the engine's thread; once
// DestroyVideoRenderView has returned, no frame reaches that view's sink.
bool feedRenderTarget(VideoRenderTarget* target, VideoFrame& frame);

// True while target belongs to a view that was not destroyed nor removed.
bool isRenderTargetAlive(VideoRenderTarget* target);

}  // namespace orv
}  // namespace kovi
