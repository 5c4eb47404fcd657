// This computer's own cameras, microphones and speakers beside the synthetic ones:
// the device watch lists them, and its notices reach every room object as plug and
// unplug notices. The watch is the process's one (machinewatch.h), which the engine
// over Janus lists too.
#include "sim.h"

#include "orvsim/roomcontrol.h"

#include "orvdevices/machinewatch.h"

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

}  // namespace

orvdevices::DeviceWatch& deviceWatch()
{
    static orvdevices::DeviceWatch* watch = [] {
        orvdevices::addMachineListener(new MachineListener);
        return &orvdevices::machineWatch();
    }();
    return *watch;
}

void watchMachineDevices()
{
    deviceWatch();
    orvdevices::startMachineWatch();
}

Machine Machine::current()
{
    Machine m = defaults();
    // The computer's own devices come first, so that they are the ones a room object
    // starts with; the placeholder microphone stays at the head of its list.
    const orvdevices::DeviceLists own = orvdevices::listsOf(deviceWatch());
    std::vector<MachineCamera> cameras;
    for (const orvdevices::DeviceRecord& d : own.cameras)
        cameras.push_back(MachineCamera{d.id, d.name, m.cameras.front().modes});
    const std::vector<Microphone>& mics = own.microphones;
    const std::vector<Speaker>& speakers = own.speakers;
    m.microphones.insert(m.microphones.begin() + 1, mics.begin(), mics.end());
    m.speakers.insert(m.speakers.begin(), speakers.begin(), speakers.end());
    m.cameras.insert(m.cameras.begin(), cameras.begin(), cameras.end());
    return m;
}

}  // namespace orvsim
