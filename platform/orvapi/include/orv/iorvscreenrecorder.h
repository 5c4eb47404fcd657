// Recording a screen of this computer with its sound into a file.
#pragma once

#include "orv/orvtypes.h"

#include <functional>

namespace kovi {
namespace orv {

class IORVScreenRecorder {
public:
    static IORVScreenRecorder* create();
    static void destroy(IORVScreenRecorder* recorder);

    virtual Result getScreens(std::vector<ScreenWindow>& screens) = 0;
    // An empty record records sound only.
    virtual Result setScreen(const ScreenWindow& screen) = 0;
    virtual Result setFilePath(const String& path) = 0;
    virtual Result setBitrate(int bitrate) = 0;
    virtual Result setFrameRate(int fps) = 0;
    // 0 none, 1 all, 2 self, 3 others.
    virtual Result setAudioSource(int source) = 0;
    // 0 when recording started (the file is created).
    virtual Result start() = 0;
    // 0 when the file is saved.
    virtual Result stop() = 0;
    virtual Result pause() = 0;
    virtual Result resume() = 0;

    typedef std::function<void(Result result)> FailureCallback;
    // A recording whose file can take no more (the disk is full) stops writing at the
    // first failed write, keeping what it wrote readable, and tells callback once,
    // on an engine thread, with the cause that stop then returns too. An engine
    // that cannot tell answers kErrUnknownOption.
    virtual Result setFailureCallback(FailureCallback callback)
    {
        (void)callback;
        return kErrUnknownOption;
    }

protected:
    virtual ~IORVScreenRecorder() = default;
};

}  // namespace orv
}  // namespace kovi
