/*
 * Builds the device lists anew at each call from the process's device watch, adds the synthetic
 * devices at the end, and keeps the chosen id of each kind. An id can be selected only while it is
 * in the current list. The watch reports plugs and unplugs to this object, which replaces a lost
 * choice and passes the news on to the listener. m_mutex guards the listener and both ids.
 */
#include "janusaudiodevice.h"

#include "enginethread.h"
#include "mediasources.h"

#include "orvdevices/machinewatch.h"

namespace orvjanus {

using namespace kovi::orv;

namespace {

const char* const kPlaceholder = "fake_audio_device";

Microphone synthetic()
{
    return Microphone{kSyntheticMicrophone, "Microphone (built-in)"};
}

Speaker syntheticSpeaker()
{
    return Speaker{kSyntheticSpeaker, "Speakers (built-in)"};
}

}  // namespace

JanusAudioDevice::JanusAudioDevice()
    : m_microphone(kSyntheticMicrophone), m_speaker(kSyntheticSpeaker)
{
    // Registered before the watch is started, so that nothing it reports from then on is missed.
    orvdevices::addMachineListener(this);
    orvdevices::startMachineWatch();
}

JanusAudioDevice::~JanusAudioDevice()
{
    orvdevices::removeMachineListener(this);
}

Result JanusAudioDevice::setListener(IListener* listener)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_listener = listener;
    return kOk;
}

Result JanusAudioDevice::getMicrophones(std::vector<Microphone>& list)
{
    // With two microphones of its own a computer gives four entries: the placeholder, those two,
    // then the synthetic one.
    list.assign(1, Microphone{kPlaceholder, kPlaceholder});
    const std::vector<Microphone> own = orvdevices::listsOf(orvdevices::machineWatch()).microphones;
    list.insert(list.end(), own.begin(), own.end());
    list.push_back(synthetic());
    return kOk;
}

Result JanusAudioDevice::getSpeakers(std::vector<Speaker>& list)
{
    list = orvdevices::listsOf(orvdevices::machineWatch()).speakers;
    list.push_back(syntheticSpeaker());
    return kOk;
}

Microphone JanusAudioDevice::getCurrentMicrophone()
{
    // The id is copied under the lock and the list searched without it; an id the list no longer
    // has gives the synthetic microphone.
    const kovi::DeviceId id = microphoneId();
    std::vector<Microphone> list;
    getMicrophones(list);
    for (const Microphone& m : list)
        if (m.id == id)
            return m;
    return synthetic();
}

Speaker JanusAudioDevice::getCurrentSpeaker()
{
    const kovi::DeviceId id = speakerId();
    std::vector<Speaker> list;
    getSpeakers(list);
    for (const Speaker& s : list)
        if (s.id == id)
            return s;
    return syntheticSpeaker();
}

Result JanusAudioDevice::selectMicrophone(const kovi::DeviceId& id)
{
    // An unknown id leaves the earlier choice as it was. The placeholder is in the list too, so it
    // can be chosen, and usable() is false from then on.
    std::vector<Microphone> list;
    getMicrophones(list);
    for (const Microphone& m : list)
        if (m.id == id) {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_microphone = id;
            return kOk;
        }
    return kErrNoDevice;
}

Result JanusAudioDevice::selectSpeaker(const kovi::DeviceId& id)
{
    std::vector<Speaker> list;
    getSpeakers(list);
    for (const Speaker& s : list)
        if (s.id == id) {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_speaker = id;
            return kOk;
        }
    return kErrNoDevice;
}

bool JanusAudioDevice::usable()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_microphone != kPlaceholder;
}

kovi::DeviceId JanusAudioDevice::microphoneId()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_microphone;
}

kovi::DeviceId JanusAudioDevice::speakerId()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_speaker;
}

// The notices go out on the engine thread, as the room's own do.
void JanusAudioDevice::notify(std::function<void(IListener*)> call)
{
    EngineThread::instance().post([this, call] {
        // Read when the task runs, not when it is posted, so a listener changed in between is the
        // one called. The lock is dropped before the call, since the listener may call back into
        // methods that take it.
        IListener* listener;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            listener = m_listener;
        }
        if (listener)
            call(listener);
    });
}

void JanusAudioDevice::onDeviceAdded(const orvdevices::DeviceRecord& d)
{
    // The device is captured by value, so the task does not depend on the record; other kinds of
    // device are ignored.
    if (d.kind == orvdevices::DeviceKind::Microphone)
        notify([m = d.microphone()](IListener* l) { l->onMicrophonePlugin(m); });
    else if (d.kind == orvdevices::DeviceKind::Speaker)
        notify([s = d.speaker()](IListener* l) { l->onSpeakerPlugin(s); });
}

// A chosen device that goes leaves the synthetic one in its place.
void JanusAudioDevice::onDeviceRemoved(const orvdevices::DeviceRecord& d)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (d.kind == orvdevices::DeviceKind::Microphone) {
        if (m_microphone == d.id)
            m_microphone = kSyntheticMicrophone;
        // Posted after the choice is reset, so a listener that asks for the current microphone
        // does not get the removed one.
        notify([m = d.microphone()](IListener* l) { l->onMicrophonePlugout(m); });
    } else if (d.kind == orvdevices::DeviceKind::Speaker) {
        if (m_speaker == d.id)
            m_speaker = kSyntheticSpeaker;
        notify([s = d.speaker()](IListener* l) { l->onSpeakerPlugout(s); });
    }
}

}  // namespace orvjanus
