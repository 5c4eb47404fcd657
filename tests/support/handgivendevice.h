// A device described as the device monitor would describe it, whose element is given
// by hand (a test source of a known colour or sound), for the roads from a listed
// device to what the program shows, plays or records.
#pragma once

#include "orvdevices/devicerecord.h"

#include <string>

namespace orvtest {

// Of the class ("Video/Source", "Audio/Source", "Audio/Sink") and named name, listed
// under the id "test:<name>"; element in gst-launch syntax.
inline orvdevices::DeviceDescription hand_given_device(const std::string& deviceClass, const std::string& name,
                                                       const std::string& element)
{
    orvdevices::DeviceDescription d;
    d.deviceClass = deviceClass;
    d.displayName = name;
    d.api = "test";
    d.internalName = name;
    d.element = element;
    return d;
}

}  // namespace orvtest
