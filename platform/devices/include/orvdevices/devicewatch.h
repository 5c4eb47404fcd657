// Watches this computer's cameras, microphones and speakers: the current lists and a
// notice whenever one comes or goes. GStreamer's device monitor feeds it once started;
// descriptions given to added()/removed() take the same road (tests, other sources).
#pragma once

#include "orvdevices/devicerecord.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

typedef struct _GstDevice GstDevice;
typedef struct _GstElement GstElement;

namespace orvdevices {

class DeviceWatch {
public:
    class IListener {
    public:
        // Called on a thread of the device monitor, one notice at a time, with no
        // lock of the watch held: a listener may ask for the lists.
        virtual void onDeviceAdded(const DeviceRecord& device) = 0;
        virtual void onDeviceRemoved(const DeviceRecord& device) = 0;
        virtual ~IListener() = default;
    };

    DeviceWatch();
    ~DeviceWatch();
    DeviceWatch(const DeviceWatch&) = delete;
    DeviceWatch& operator=(const DeviceWatch&) = delete;

    // Once this returns, no notice reaches the listener it replaced.
    void setListener(IListener* listener);

    // Starts GStreamer's device monitor over cameras, sound sources and sinks. The
    // devices present are in the lists when it returns. False when GStreamer or its
    // monitor cannot start; the lists then hold only what was given by hand.
    bool start();
    void stop();
    bool isStarted() const;

    // In the order they came.
    std::vector<DeviceRecord> devices() const;
    std::vector<DeviceRecord> devices(DeviceKind kind) const;

    // A device came or went. Descriptions of no meeting device, a device already
    // listed, or one not listed change nothing.
    void added(const DeviceDescription& device);
    void removed(const DeviceDescription& device);

    // A new element that captures from (camera, microphone) or plays to (speaker) the
    // listed device of that kind and id: made by the device monitor's device, or from
    // the element description given by hand. A floating reference, in state NULL.
    // Null when the device is not listed or cannot make one (*error then says why).
    // Any thread.
    GstElement* createElement(DeviceKind kind, const std::string& id, std::string* error = nullptr) const;

    // The monitor's road: the description comes with the device that made it.
    void added(const DeviceDescription& description, GstDevice* device);

private:
    // What makes a listed device's element: the monitor's device (a reference held)
    // or a description given by hand.
    struct Origin {
        GstDevice* device = nullptr;
        std::string element;
    };
    using Key = std::pair<DeviceKind, std::string>;
    struct Monitor;
    mutable std::mutex stateMutex;     // the list and the origins
    std::recursive_mutex deliveryMutex;  // one notice at a time; held while setting the listener
    IListener* listener = nullptr;
    std::vector<DeviceRecord> list;
    std::map<Key, Origin> origins;
    std::unique_ptr<Monitor> monitor;
};

}  // namespace orvdevices
