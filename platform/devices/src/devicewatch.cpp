// The device watch over GStreamer's device monitor.
#include "orvdevices/devicewatch.h"

#include <gst/gst.h>

#include <algorithm>

namespace orvdevices {

namespace {

std::string text(const gchar* s)
{
    return s ? std::string(s) : std::string();
}

// The sound or video system behind a device, from its own word or from the
// device's type (GstPulseDevice, GstAlsaDevice, GstV4l2Device, GstPipeWireDevice).
std::string apiOf(GstDevice* device)
{
    // "GstPulseDevice" loses its first three and last six letters and becomes "pulse". recordOf()
    // compares the result with "pipewire" and puts it in front of the id, so a change here changes
    // the ids of devices.
    std::string type = G_OBJECT_TYPE_NAME(device);
    if (type.compare(0, 3, "Gst") == 0)
        type = type.substr(3);
    if (type.size() > 6 && type.compare(type.size() - 6, 6, "Device") == 0)
        type = type.substr(0, type.size() - 6);
    std::transform(type.begin(), type.end(), type.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return type;
}

std::string stringProperty(GstDevice* device, const char* name)
{
    // Device classes differ in their properties: asking g_object_get for one the class lacks gives
    // a warning, and a value of another type would not fit the string pointer below.
    GParamSpec* spec = g_object_class_find_property(G_OBJECT_GET_CLASS(device), name);
    if (!spec || spec->value_type != G_TYPE_STRING)
        return std::string();
    gchar* value = nullptr;
    g_object_get(device, name, &value, nullptr);
    std::string out = text(value);
    g_free(value);
    return out;
}

DeviceDescription describe(GstDevice* device)
{
    DeviceDescription d;
    gchar* cls = gst_device_get_device_class(device);
    d.deviceClass = text(cls);
    g_free(cls);
    gchar* name = gst_device_get_display_name(device);
    d.displayName = text(name);
    g_free(name);
    d.api = apiOf(device);
    d.internalName = stringProperty(device, "internal-name");
    if (d.internalName.empty())
        d.internalName = stringProperty(device, "device-path");
    if (GstStructure* props = gst_device_get_properties(device)) {
        const gint n = gst_structure_n_fields(props);
        for (gint i = 0; i < n; ++i) {
            const gchar* key = gst_structure_nth_field_name(props, i);
            const GValue* v = gst_structure_get_value(props, key);
            // Strings are taken as they are, since serializing may put quotes around them;
            // recordOf() needs the bare value, for instance to compare "device.class" with
            // "monitor".
            if (G_VALUE_HOLDS_STRING(v)) {
                d.properties[key] = text(g_value_get_string(v));
            } else if (v) {
                gchar* s = gst_value_serialize(v);
                d.properties[key] = text(s);
                g_free(s);
            }
        }
        gst_structure_free(props);
    }
    return d;
}

}  // namespace

// Exists only between a successful start() and stop(), so a null pointer means that the watch is
// not started.
struct DeviceWatch::Monitor {
    GstDeviceMonitor* monitor = nullptr;
};

namespace {

// Runs as the bus's sync handler on whichever thread posts the message, so the lists are changed
// and the listener told before the post goes on.
GstBusSyncReply onMessage(GstBus*, GstMessage* message, gpointer data)
{
    DeviceWatch* watch = static_cast<DeviceWatch*>(data);
    GstDevice* device = nullptr;
    GstDevice* before = nullptr;
    switch (GST_MESSAGE_TYPE(message)) {
    case GST_MESSAGE_DEVICE_ADDED:
        gst_message_parse_device_added(message, &device);
        watch->added(describe(device), device);
        break;
    case GST_MESSAGE_DEVICE_REMOVED:
        gst_message_parse_device_removed(message, &device);
        watch->removed(describe(device));
        break;
    case GST_MESSAGE_DEVICE_CHANGED:
        // Only kind, id and name are compared, so a change in other properties gives no notice.
        gst_message_parse_device_changed(message, &device, &before);
        // Renamed or moved: the old record goes, the new one comes.
        if (recordOf(describe(before)) == recordOf(describe(device)))
            break;
        // The removal must come first: when only the name changed, both records share one id, and
        // added() would take the new one for a device already listed and ignore it.
        watch->removed(describe(before));
        watch->added(describe(device), device);
        break;
    default:
        break;
    }
    // The parse calls hand over references, which are released here on every path, also when a
    // change was found to be of no interest.
    if (device)
        gst_object_unref(device);
    if (before)
        gst_object_unref(before);
    return GST_BUS_DROP;
}

}  // namespace

DeviceWatch::DeviceWatch() = default;

DeviceWatch::~DeviceWatch()
{
    // The handler holds a bare pointer to this watch, so the monitor has to stop before the
    // origins are released.
    stop();
    for (auto& o : origins)
        if (o.second.device)
            gst_object_unref(o.second.device);
}

void DeviceWatch::setListener(IListener* l)
{
    // Waits for a notice in progress on another thread. The mutex is recursive, so a listener may
    // also call this from inside its own notice.
    std::lock_guard<std::recursive_mutex> delivery(deliveryMutex);
    listener = l;
}

bool DeviceWatch::start()
{
    if (monitor)
        return true;
    GError* error = nullptr;
    if (!gst_init_check(nullptr, nullptr, &error)) {
        g_clear_error(&error);
        return false;
    }
    GstDeviceMonitor* m = gst_device_monitor_new();
    gst_device_monitor_add_filter(m, "Video/Source", nullptr);
    gst_device_monitor_add_filter(m, "Audio/Source", nullptr);
    gst_device_monitor_add_filter(m, "Audio/Sink", nullptr);
    GstBus* bus = gst_device_monitor_get_bus(m);
    // Set before the monitor starts, so that devices announced during the start already reach
    // added().
    gst_bus_set_sync_handler(bus, onMessage, this, nullptr);
    gst_object_unref(bus);
    if (!gst_device_monitor_start(m)) {
        gst_object_unref(m);
        return false;
    }
    monitor.reset(new Monitor{m});
    // The devices present at the start; the monitor may also announce them.
    GList* present = gst_device_monitor_get_devices(m);
    // added() takes a reference of its own to each device it lists, so the whole list can be
    // released afterwards. A device the handler has already listed is skipped there.
    for (GList* it = present; it; it = it->next)
        added(describe(GST_DEVICE(it->data)), GST_DEVICE(it->data));
    g_list_free_full(present, gst_object_unref);
    return true;
}

void DeviceWatch::stop()
{
    if (!monitor)
        return;
    // Only the monitor goes: the list and the origins stay as they are, and createElement() still
    // works for the devices in them.
    GstDeviceMonitor* m = monitor->monitor;
    gst_device_monitor_stop(m);
    GstBus* bus = gst_device_monitor_get_bus(m);
    gst_bus_set_sync_handler(bus, nullptr, nullptr, nullptr);
    gst_object_unref(bus);
    gst_object_unref(m);
    monitor.reset();
}

bool DeviceWatch::isStarted() const
{
    return monitor != nullptr;
}

std::vector<DeviceRecord> DeviceWatch::devices() const
{
    std::lock_guard<std::mutex> lock(stateMutex);
    return list;
}

std::vector<DeviceRecord> DeviceWatch::devices(DeviceKind kind) const
{
    std::vector<DeviceRecord> out;
    // Filters a copy from devices(), which takes stateMutex itself; that mutex is not recursive,
    // so locking it here as well would deadlock.
    for (const DeviceRecord& r : devices())
        if (r.kind == kind)
            out.push_back(r);
    return out;
}

void DeviceWatch::added(const DeviceDescription& device)
{
    added(device, nullptr);
}

void DeviceWatch::added(const DeviceDescription& description, GstDevice* device)
{
    const DeviceRecord r = recordOf(description);
    if (r.kind == DeviceKind::None)
        return;
    // Held from the change of the list to the end of the notice, so notices come in the order of
    // the changes. Always taken before stateMutex, which is released before the listener is called
    // so that it can ask for the lists.
    std::lock_guard<std::recursive_mutex> delivery(deliveryMutex);
    {
        std::lock_guard<std::mutex> lock(stateMutex);
        // Kind and id alone decide: a second description under another name changes neither the
        // record nor its origin.
        for (const DeviceRecord& known : list)
            if (known.kind == r.kind && known.id == r.id)
                return;
        list.push_back(r);
        Origin& o = origins[Key(r.kind, r.id)];
        // This reference is given back by removed() or the destructor. Without a device the
        // element text is what createElement() works from.
        o.device = device ? GST_DEVICE(gst_object_ref(device)) : nullptr;
        o.element = description.element;
    }
    if (listener)
        listener->onDeviceAdded(r);
}

void DeviceWatch::removed(const DeviceDescription& device)
{
    const DeviceRecord wanted = recordOf(device);
    if (wanted.kind == DeviceKind::None)
        return;
    std::lock_guard<std::recursive_mutex> delivery(deliveryMutex);
    DeviceRecord gone;
    {
        std::lock_guard<std::mutex> lock(stateMutex);
        auto it = std::find_if(list.begin(), list.end(), [&](const DeviceRecord& known) {
            return known.kind == wanted.kind && known.id == wanted.id;
        });
        if (it == list.end())
            return;
        // Copied before the erase, so the listener gets the record as it was listed, even if the
        // description now carries another name.
        gone = *it;
        list.erase(it);
        auto o = origins.find(Key(gone.kind, gone.id));
        if (o != origins.end()) {
            if (o->second.device)
                gst_object_unref(o->second.device);
            origins.erase(o);
        }
    }
    if (listener)
        listener->onDeviceRemoved(gone);
}

GstElement* DeviceWatch::createElement(DeviceKind kind, const std::string& id, std::string* error) const
{
    GstDevice* device = nullptr;
    std::string element;
    {
        std::lock_guard<std::mutex> lock(stateMutex);
        auto it = origins.find(Key(kind, id));
        if (it == origins.end()) {
            if (error)
                *error = "no such device: " + id;
            return nullptr;
        }
        // A reference of its own keeps the device alive once the lock is gone, even if removed()
        // drops the origin's meanwhile; making the element then holds up no one who needs the
        // lists.
        device = it->second.device ? GST_DEVICE(gst_object_ref(it->second.device)) : nullptr;
        element = it->second.element;
    }
    GstElement* made = nullptr;
    if (device) {
        made = gst_device_create_element(device, nullptr);
        gst_object_unref(device);
        if (!made && error)
            *error = "the device makes no element: " + id;
        return made;
    }
    if (element.empty()) {
        if (error)
            *error = "no element is known for the device: " + id;
        return nullptr;
    }
    // Devices given by hand can be listed without start(), so GStreamer may not be initialised
    // yet.
    if (!gst_is_initialized()) {
        GError* e = nullptr;
        if (!gst_init_check(nullptr, nullptr, &e)) {
            if (error)
                *error = e ? e->message : "GStreamer cannot start";
            g_clear_error(&e);
            return nullptr;
        }
    }
    GError* e = nullptr;
    // TRUE gives the bin ghost pads for pads left unlinked, so "videotestsrc pattern=red" comes
    // back with a source pad to link. The parser may report an error and still return a bin, hence
    // the check of e before made.
    made = gst_parse_bin_from_description(element.c_str(), TRUE, &e);
    if (e) {
        // A description parsed with a fault: an element is missing or a value is wrong.
        if (error)
            *error = "bad element description for " + id + ": " + e->message;
        g_clear_error(&e);
        if (made)
            gst_object_unref(made);
        return nullptr;
    }
    if (!made && error)
        *error = "bad element description for " + id;
    return made;
}

}  // namespace orvdevices
