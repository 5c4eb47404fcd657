// One device of this computer as the device monitor describes it, and the record an
// engine lists for it.
#pragma once

#include "orv/orvtypes.h"

#include <map>
#include <string>

namespace orvdevices {

// What the device monitor tells about one device.
struct DeviceDescription {
    std::string deviceClass;  // "Video/Source", "Audio/Source", "Audio/Sink"
    std::string displayName;
    // The sound or video system that reports it: "pulse", "alsa", "v4l2", "pipewire".
    std::string api;
    // The name the system itself gives the device ("alsa_output.pci-0000_00_1f.3.analog-stereo",
    // "hw:0", "/dev/video0"), where it has one.
    std::string internalName;
    std::map<std::string, std::string> properties;  // "device.path", "node.name", "device.class", ...
    // For a device given by hand (tests, other sources): the element that captures
    // from it or plays to it, in gst-launch syntax ("videotestsrc pattern=red").
    // Devices of the monitor make their own element and leave it empty.
    std::string element;
};

enum class DeviceKind { None, Camera, Microphone, Speaker };

// A device as the device menus offer it. The id names the device for good: the same
// device gives the same id when it comes back.
struct DeviceRecord {
    DeviceKind kind = DeviceKind::None;  // None: not a device for a meeting
    std::string id;                      // "<api>:<the system's name>"
    std::string name;

    kovi::orv::Camera camera() const;  // kind 1, stopped
    kovi::orv::Microphone microphone() const;
    kovi::orv::Speaker speaker() const;
    bool operator==(const DeviceRecord& o) const { return kind == o.kind && id == o.id && name == o.name; }
};

// The record for a described device. Cameras are video sources, microphones sound
// sources other than the monitors of speakers, speakers sound sinks; anything else,
// or a device without a name to find it by, is of kind None.
DeviceRecord recordOf(const DeviceDescription& device);

}  // namespace orvdevices
