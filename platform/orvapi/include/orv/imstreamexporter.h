// Mixing the streams of a room into one picture: into a file or to an RTMP server.
#pragma once

#include "orv/orvtypes.h"

#include <functional>

namespace kovi {

// addUser with this id takes every participant, present and future.
extern const UserId ORV_userId_allUser;

namespace orv {

class IRoom;

// Output width and height, then three values passed through (0, 500, 15).
struct ExporterOptions {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t value3 = 0;
    std::int32_t value4 = 500;
    std::int32_t value5 = 15;
};

// One stream's place in the mixed picture, in fractions of it (origin top left).
struct MixRegion {
    std::string deviceId;
    float x = 0, y = 0, width = 0, height = 0;
    std::int16_t zOrder = 0;
    std::int16_t reserved = 0;
    std::int32_t mode = 2;
};

class IMStreamExporter {
public:
    class IExporter {
    public:
        virtual Result detachDevice(const DeviceId& deviceId) = 0;

    protected:
        virtual ~IExporter() = default;
    };

    typedef std::function<void(Result result, const std::string& exporterId)> CompletionCallback;

    static IMStreamExporter* getExporter(IRoom* room);

    // Writes the mix into a file (created at once); id receives the exporter id.
    virtual Result createFileExporter(std::string& id, const String& path, const ExporterOptions* options) = 0;
    // Publishes the mix to an "rtmp://" address. 0: the outcome follows through
    // callback on an engine thread; id receives the exporter id at once.
    virtual Result createStreamExporter(std::string& id, const String& url, const ExporterOptions* options,
                                        CompletionCallback callback) = 0;
    // Mixing starts with the first user added.
    virtual Result addUser(const std::string& id, const UserId& userId) = 0;
    virtual Result setLayout(const std::string& id, const std::vector<MixRegion>& regions) = 0;
    virtual Result setPaused(const std::string& id, bool paused) = 0;
    // 0 once the output is complete (the file saved).
    virtual Result stop(const std::string& id) = 0;
    // Null for an id that is not running.
    virtual IExporter* getExporterObject(const std::string& id) = 0;
    // A file exporter whose file can take no more (the disk is full) stops writing at
    // the first failed write, keeping what it wrote readable, and tells callback
    // once, on an engine thread, with the cause that stop then returns too. An
    // engine that cannot tell answers kErrUnknownOption.
    virtual Result setFailureCallback(const std::string& id, CompletionCallback callback)
    {
        (void)id;
        (void)callback;
        return kErrUnknownOption;
    }

protected:
    virtual ~IMStreamExporter() = default;
};

}  // namespace orv
}  // namespace kovi
