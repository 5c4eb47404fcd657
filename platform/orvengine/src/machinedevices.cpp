// This computer's own cameras, microphones and speakers beside the synthetic ones:
// the device watch lists them, and its notices reach every room object as plug and
// unplug notices. With ORV_DEVICES=synthetic in the environment the device monitor
// stays off (the test suites), and only devices given by the control side are added.
#include "sim.h"

#include "orvsim/roomcontrol.h"

#include <cstdlib>
#include <cstring>
#include <mutex>

namespace orvsim {

namespace {

class MachineListener : public orvdevices::DeviceWatch::IListener {
public:
    void onDeviceAdded(const orvdevices::DeviceRecord& d) override
    {
        RoomControl& c = RoomControl::instance();
        switch (d.kind) {
        case orvdevices::DeviceKind::Camera:
            c.plugCamera(d.id, d.name);
            break;
        case orvdevices::DeviceKind::Microphone:
            c.plugMicrophone(d.id, d.name);
            break;
        case orvdevices::DeviceKind::Speaker:
            c.plugSpeaker(d.id, d.name);
            break;
        case orvdevices::DeviceKind::None:
            break;
        }
    }
    void onDeviceRemoved(const orvdevices::DeviceRecord& d) override
    {
        RoomControl& c = RoomControl::instance();
        switch (d.kind) {
        case orvdevices::DeviceKind::Camera:
            c.unplugCamera(d.id);
            break;
        case orvdevices::DeviceKind::Microphone:
            c.unplugMicrophone(d.id);
            break;
        case orvdevices::DeviceKind::Speaker:
            c.unplugSpeaker(d.id);
            break;
        case orvdevices::DeviceKind::None:
            break;
        }
    }
};

bool syntheticOnly()
{
    const char* env = std::getenv("ORV_DEVICES");
    return env && std::strcmp(env, "synthetic") == 0;
}

}  // namespace

orvdevices::DeviceWatch& deviceWatch()
{
    // Never destroyed: the monitor's threads may still report while the process ends.
    static orvdevices::DeviceWatch* watch = [] {
        auto* w = new orvdevices::DeviceWatch;
        w->setListener(new MachineListener);
        return w;
    }();
    return *watch;
}

void watchMachineDevices()
{
    static std::once_flag once;
    std::call_once(once, [] {
        if (!syntheticOnly())
            deviceWatch().start();
    });
}

Machine Machine::current()
{
    Machine m = defaults();
    // The computer's own devices come first, so that they are the ones a room object
    // starts with; the placeholder microphone stays at the head of its list.
    std::vector<Microphone> mics;
    std::vector<Speaker> speakers;
    std::vector<MachineCamera> cameras;
    for (const orvdevices::DeviceRecord& d : deviceWatch().devices()) {
        switch (d.kind) {
        case orvdevices::DeviceKind::Camera:
            cameras.push_back(MachineCamera{d.id, d.name, m.cameras.front().modes});
            break;
        case orvdevices::DeviceKind::Microphone:
            mics.push_back(d.microphone());
            break;
        case orvdevices::DeviceKind::Speaker:
            speakers.push_back(d.speaker());
            break;
        case orvdevices::DeviceKind::None:
            break;
        }
    }
    m.microphones.insert(m.microphones.begin() + 1, mics.begin(), mics.end());
    m.speakers.insert(m.speakers.begin(), speakers.begin(), speakers.end());
    m.cameras.insert(m.cameras.begin(), cameras.begin(), cameras.end());
    return m;
}

}  // namespace orvsim
