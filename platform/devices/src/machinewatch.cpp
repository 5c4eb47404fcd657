/*
 * Shares one DeviceWatch among many listeners. The watch has a single listener, the Fanout, which
 * passes each notice on to the registered ones under its own mutex. Both objects are created on
 * first use and never deleted, and a separate call starts the monitor once.
 */
#include "orvdevices/machinewatch.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace orvdevices {

namespace {

// Hands each notice of the watch to every listener added.
class Fanout : public DeviceWatch::IListener {
public:
    void onDeviceAdded(const DeviceRecord& d) override
    {
        std::lock_guard<std::recursive_mutex> lock(mutex);
        for (DeviceWatch::IListener* l : listeners)
            l->onDeviceAdded(d);
    }
    void onDeviceRemoved(const DeviceRecord& d) override
    {
        std::lock_guard<std::recursive_mutex> lock(mutex);
        for (DeviceWatch::IListener* l : listeners)
            l->onDeviceRemoved(d);
    }

    // Held while notices are handed out, so that a removed listener hears no more.
    std::recursive_mutex mutex;
    std::vector<DeviceWatch::IListener*> listeners;
};

Fanout& fanout()
{
    static Fanout* f = new Fanout;
    return *f;
}

bool syntheticOnly()
{
    // Only the exact value counts; an unset variable leaves the monitor enabled.
    const char* env = std::getenv("ORV_DEVICES");
    return env && std::strcmp(env, "synthetic") == 0;
}

}  // namespace

DeviceWatch& machineWatch()
{
    static DeviceWatch* watch = [] {
        auto* w = new DeviceWatch;
        w->setListener(&fanout());
        return w;
    }();
    return *watch;
}

void startMachineWatch()
{
    static std::once_flag once;
    // Callers arriving during the first start wait for it to finish. The result is dropped, so a
    // failed start is not tried again.
    std::call_once(once, [] {
        if (!syntheticOnly())
            machineWatch().start();
    });
}

void addMachineListener(DeviceWatch::IListener* listener)
{
    // Makes sure the fan-out is attached to the watch. Devices already listed are not announced to
    // the new listener, which has to read them from the watch.
    machineWatch();
    Fanout& f = fanout();
    std::lock_guard<std::recursive_mutex> lock(f.mutex);
    if (std::find(f.listeners.begin(), f.listeners.end(), listener) == f.listeners.end())
        f.listeners.push_back(listener);
}

void removeMachineListener(DeviceWatch::IListener* listener)
{
    // Waits for a notice in progress on another thread, so the caller must hold no lock that a
    // listener takes. An unknown listener changes nothing.
    Fanout& f = fanout();
    std::lock_guard<std::recursive_mutex> lock(f.mutex);
    f.listeners.erase(std::remove(f.listeners.begin(), f.listeners.end(), listener), f.listeners.end());
}

DeviceLists listsOf(const DeviceWatch& watch)
{
    DeviceLists lists;
    // Works on one copy of the list, so the three lists describe the same moment.
    for (const DeviceRecord& d : watch.devices()) {
        switch (d.kind) {
        case DeviceKind::Camera:
            lists.cameras.push_back(d);
            break;
        case DeviceKind::Microphone:
            lists.microphones.push_back(d.microphone());
            break;
        case DeviceKind::Speaker:
            lists.speakers.push_back(d.speaker());
            break;
        case DeviceKind::None:
            break;
        }
    }
    return lists;
}

}  // namespace orvdevices
