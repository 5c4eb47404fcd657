// The rule from a device monitor's description to the record an engine lists.
#include "orvdevices/devicerecord.h"

#include <sstream>
#include <vector>

namespace orvdevices {

namespace {

std::vector<std::string> classParts(const std::string& deviceClass)
{
    std::vector<std::string> parts;
    std::stringstream in(deviceClass);
    std::string part;
    while (std::getline(in, part, '/'))
        parts.push_back(part);
    return parts;
}

bool hasPart(const std::vector<std::string>& parts, const char* part)
{
    for (const std::string& p : parts)
        if (p == part)
            return true;
    return false;
}

std::string property(const DeviceDescription& d, const char* key)
{
    auto it = d.properties.find(key);
    return it == d.properties.end() ? std::string() : it->second;
}

std::string firstOf(std::initializer_list<std::string> candidates)
{
    for (const std::string& c : candidates)
        if (!c.empty())
            return c;
    return std::string();
}

DeviceKind kindOf(const DeviceDescription& d)
{
    const std::vector<std::string> parts = classParts(d.deviceClass);
    const bool source = hasPart(parts, "Source");
    if (hasPart(parts, "Video"))
        return source ? DeviceKind::Camera : DeviceKind::None;
    if (!hasPart(parts, "Audio"))
        return DeviceKind::None;
    if (source) {
        // What a speaker plays, offered back as a sound source, is no microphone.
        if (property(d, "device.class") == "monitor")
            return DeviceKind::None;
        return DeviceKind::Microphone;
    }
    return hasPart(parts, "Sink") ? DeviceKind::Speaker : DeviceKind::None;
}

}  // namespace

DeviceRecord recordOf(const DeviceDescription& d)
{
    DeviceRecord r;
    const DeviceKind kind = kindOf(d);
    if (kind == DeviceKind::None)
        return r;
    // The name the device is found by again: a camera by its device node, a PipeWire
    // node by its node name, everything else by the sound system's own name.
    std::string key;
    if (d.api == "pipewire")
        key = firstOf({property(d, "node.name"), d.internalName, property(d, "object.serial")});
    else if (kind == DeviceKind::Camera)
        key = firstOf({property(d, "api.v4l2.path"), property(d, "device.path"), d.internalName});
    else
        key = firstOf({d.internalName, property(d, "node.name"), property(d, "device.path")});
    if (key.empty())
        return r;
    r.kind = kind;
    r.id = (d.api.empty() ? std::string("device") : d.api) + ":" + key;
    r.name = firstOf({d.displayName, property(d, "device.description"), property(d, "device.product.name"), key});
    return r;
}

kovi::orv::Camera DeviceRecord::camera() const
{
    kovi::orv::Camera c;
    c.id = id;
    c.name = name;
    c.status = kovi::orv::CameraStatusStopped;
    c.kind = 1;
    return c;
}

kovi::orv::Microphone DeviceRecord::microphone() const
{
    return kovi::orv::Microphone{id, name};
}

kovi::orv::Speaker DeviceRecord::speaker() const
{
    return kovi::orv::Speaker{id, name};
}

}  // namespace orvdevices
