// This computer's own devices, watched once for the whole process and shared by every
// engine: each engine lists them beside its synthetic devices and hears every plug and
// unplug through a listener of its own.
#pragma once

#include "orvdevices/devicewatch.h"

#include <vector>

namespace orvdevices {

// Never destroyed: the monitor's threads may still report while the process ends.
DeviceWatch& machineWatch();
// Starts the device monitor the first time it is called, unless ORV_DEVICES=synthetic is
// in the environment (the test suites): then only devices given by hand are listed.
// Never call it with a lock held that a listener takes: the first notices come while
// it starts.
void startMachineWatch();

// Every listener added hears every notice of machineWatch(), one notice at a time.
// Once removeMachineListener returns, no notice reaches that listener.
void addMachineListener(DeviceWatch::IListener* listener);
void removeMachineListener(DeviceWatch::IListener* listener);

// The watch's devices as the device menus list them, each kind in the order they came.
struct DeviceLists {
    std::vector<DeviceRecord> cameras;
    std::vector<kovi::orv::Microphone> microphones;
    std::vector<kovi::orv::Speaker> speakers;
};
DeviceLists listsOf(const DeviceWatch& watch);

}  // namespace orvdevices
