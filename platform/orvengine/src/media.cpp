// Sound and cameras of a room object: microphones, levels, publishing, subscribing.
#include "sim.h"

#include "devicecapture.h"

namespace orvsim {

namespace {

// Each tick posts the next one 300 ms after it runs, so a late tick shifts the following ones
// instead of being caught up.
const int kLevelPeriodMs = 300;

// False both for the placeholder and for an id that is no longer listed, as after an unplug. Reads
// the shared device list, so serverMutex() must be held.
bool usableMicrophone(const RoomImpl& r)
{
    for (const Microphone& m : server().machine.microphones)
        if (m.id == r.microphoneId)
            return m.name != kPlaceholderMicrophone;
    return false;
}

// subscribe() and setStreamLevel() share this check, so a level such as 3 is refused by both.
bool validLevel(int level)
{
    return level == 1 || level == 2 || level == 4;
}

}  // namespace

// Audio devices.

Result AudioDeviceImpl::setListener(IListener* l)
{
    std::lock_guard<std::mutex> lock(serverMutex());
    if (r.released)
        return kErrWrongState;
    r.record("IAudioDevice::setListener", {l ? "set" : "null"});
    r.audioDeviceListener = l;
    return kOk;
}

// Gives the whole list, the placeholder included, and works on a released room object too.
Result AudioDeviceImpl::getMicrophones(std::vector<Microphone>& list)
{
    std::lock_guard<std::mutex> lock(serverMutex());
    list = server().machine.microphones;
    return kOk;
}

Result AudioDeviceImpl::getSpeakers(std::vector<Speaker>& list)
{
    std::lock_guard<std::mutex> lock(serverMutex());
    list = server().machine.speakers;
    return kOk;
}

Microphone AudioDeviceImpl::getCurrentMicrophone()
{
    std::lock_guard<std::mutex> lock(serverMutex());
    // The room object keeps only the id and looks it up on each call. Once that microphone has
    // left the list, the answer is an empty Microphone.
    for (const Microphone& m : server().machine.microphones)
        if (m.id == r.microphoneId)
            return m;
    return Microphone();
}

Speaker AudioDeviceImpl::getCurrentSpeaker()
{
    std::lock_guard<std::mutex> lock(serverMutex());
    for (const Speaker& s : server().machine.speakers)
        if (s.id == r.speakerId)
            return s;
    return Speaker();
}

// The call is recorded before the lookup, so a refused choice shows in the log as well. The
// placeholder can be chosen, but openMicrophone() then answers kErrNoDevice.
Result AudioDeviceImpl::selectMicrophone(const DeviceId& id)
{
    std::lock_guard<std::mutex> lock(serverMutex());
    if (r.released)
        return kErrWrongState;
    r.record("IAudioDevice::selectMicrophone", {id});
    for (const Microphone& m : server().machine.microphones) {
        if (m.id == id) {
            r.microphoneId = id;
            // The capture thread has to move to the newly chosen microphone. wake() may be called
            // with serverMutex() held.
            DeviceCapture::instance().wake();
            return kOk;
        }
    }
    return kErrNoDevice;
}

Result AudioDeviceImpl::selectSpeaker(const DeviceId& id)
{
    std::lock_guard<std::mutex> lock(serverMutex());
    if (r.released)
        return kErrWrongState;
    r.record("IAudioDevice::selectSpeaker", {id});
    for (const Speaker& s : server().machine.speakers) {
        if (s.id == id) {
            // Nothing is captured from a speaker, so no wake() is needed here.
            r.speakerId = id;
            return kOk;
        }
    }
    return kErrNoDevice;
}

// The audio module.

Result AudioImpl::setListener(IListener* l)
{
    std::lock_guard<std::mutex> lock(serverMutex());
    if (r.released)
        return kErrWrongState;
    r.record("IMAudio::setListener", {l ? "set" : "null"});
    r.audioListener = l;
    return kOk;
}

IAudioDevice* AudioImpl::getAudioDevice()
{
    // Points into the room object, so it is valid only as long as that object and is not the
    // caller's to delete.
    return &r.audioDevice;
}

// Works in two steps. Errors known now are returned at once and bring no callback; otherwise the
// call returns kOk and the outcome arrives through onOpenMicrophoneResult(). The second step
// checks everything again, since the user may have left or the device may have gone in between.
Result AudioImpl::openMicrophone()
{
    std::lock_guard<std::mutex> lock(serverMutex());
    ResultScript answer;
    if (Result s = r.openScriptedRequest("IMAudio::openMicrophone", {}, &answer))
        return s;
    if (!usableMicrophone(r))
        return kErrNoDevice;
    RoomImpl* room = &r;
    reportLater(room, answer, [room](Result deferred) {
        // Looked up anew rather than kept from the request. Null means the user is no longer a
        // participant, which turns even a good scripted answer into kErrWrongState.
        Participant* p = room->me();
        Result result = p ? deferred : Result(kErrWrongState);
        if (result == kOk && !usableMicrophone(*room))
            result = kErrNoDevice;  // unplugged meanwhile
        // The requester's result is notified before the meeting is changed; keep this order.
        notify(room, &RoomImpl::audioListener, [result](IMAudio::IListener* l) { l->onOpenMicrophoneResult(result); });
        if (result == kOk)
            meeting::setMicrophone(room->hub(), *p, true);
    });
    return kOk;
}

// Unlike opening, this does not ask for a usable microphone, so one that was unplugged while open
// can still be closed.
Result AudioImpl::closeMicrophone()
{
    std::lock_guard<std::mutex> lock(serverMutex());
    ResultScript answer;
    if (Result s = r.openScriptedRequest("IMAudio::closeMicrophone", {}, &answer))
        return s;
    RoomImpl* room = &r;
    reportLater(room, answer, [room](Result deferred) {
        Participant* p = room->me();
        const Result result = p ? deferred : Result(kErrWrongState);
        notify(room, &RoomImpl::audioListener, [result](IMAudio::IListener* l) { l->onCloseMicrophoneResult(result); });
        if (result == kOk)
            meeting::setMicrophone(room->hub(), *p, false);
    });
    return kOk;
}

MicrophoneStatus AudioImpl::getMicrophoneStatus()
{
    std::lock_guard<std::mutex> lock(serverMutex());
    Participant* p = r.me();
    // Without a participant of one's own the answer is Closed, whereas getUserMicrophoneStatus()
    // answers Unknown outside a meeting.
    return p && p->micOpen ? MicrophoneStatusOpened : MicrophoneStatusClosed;
}

MicrophoneStatus AudioImpl::getUserMicrophoneStatus(const UserId& userId)
{
    std::lock_guard<std::mutex> lock(serverMutex());
    if (!r.joined())
        return MicrophoneStatusUnknown;
    Participant* p = r.hub().find(userId);
    if (!p)
        return MicrophoneStatusUnknown;
    return p->micOpen ? MicrophoneStatusOpened : MicrophoneStatusClosed;
}

bool AudioImpl::isSelf(const UserId& userId)
{
    std::lock_guard<std::mutex> lock(serverMutex());
    // An empty id is never oneself, even while the room object's own user id is still empty.
    return !userId.empty() && userId == r.self.userId;
}

namespace {

// The host opens or closes another participant's microphone.
Result remoteMicrophone(RoomImpl& r, const UserId& userId, bool open)
{
    // Needs serverMutex() held and a request already accepted by openRequest(). A caller who is
    // not the host, names himself or names an absent user gets the error as return value. A
    // missing device is instead reported through the host's listener while the call returns kOk.
    Hub& h = r.hub();
    if (h.host != r.self.userId)
        return kErrNotPermitted;
    if (userId == r.self.userId)
        return kErrInvalidArgument;
    Participant* target = h.find(userId);
    if (!target)
        return kErrNoUser;
    Result result = kOk;
    // Only a participant with a room object in this process has a device to check and a client to
    // tell. For others the state is simply changed.
    if (RoomImpl* t = target->local) {
        if (open && !usableMicrophone(*t)) {
            // When the microphone is already in the wanted state, the target hears nothing, but
            // the host still gets a result.
            result = kErrNoDevice;
        } else if (target->micOpen != open && t->online()) {
            // The target's client hears it as the outcome of its own request.
            if (open)
                notify(t, &RoomImpl::audioListener, [](IMAudio::IListener* l) { l->onOpenMicrophoneResult(kOk); });
            else
                notify(t, &RoomImpl::audioListener, [](IMAudio::IListener* l) { l->onCloseMicrophoneResult(kOk); });
        }
    }
    if (result == kOk)
        meeting::setMicrophone(h, *target, open);
    if (open)
        notify(&r, &RoomImpl::audioListener,
               [result, userId](IMAudio::IListener* l) { l->onOpenRemoteMicrophoneResult(result, userId); });
    else
        notify(&r, &RoomImpl::audioListener,
               [result, userId](IMAudio::IListener* l) { l->onCloseRemoteMicrophoneResult(result, userId); });
    return kOk;
}

}  // namespace

Result AudioImpl::openRemoteMicrophone(const UserId& userId)
{
    std::lock_guard<std::mutex> lock(serverMutex());
    if (Result s = r.openRequest("IMAudio::openRemoteMicrophone", {userId}))
        return s;
    return remoteMicrophone(r, userId, true);
}

Result AudioImpl::closeRemoteMicrophone(const UserId& userId)
{
    std::lock_guard<std::mutex> lock(serverMutex());
    if (Result s = r.openRequest("IMAudio::closeRemoteMicrophone", {userId}))
        return s;
    return remoteMicrophone(r, userId, false);
}

Result AudioImpl::startAudioLevelMonitor()
{
    std::lock_guard<std::mutex> lock(serverMutex());
    if (r.released)
        return kErrWrongState;
    r.record("IMAudio::startAudioLevelMonitor");
    // A second start must not post a second chain of ticks, which would double the notices.
    if (r.monitoring)
        return kOk;
    r.monitoring = true;
    // The token ties a tick to its start. Counting from 0, the first start uses 1, a stop makes it
    // 2 and a new start 3; a tick left over from the first start still carries 1 and ends, so only
    // one chain goes on.
    const std::uint64_t token = ++r.monitorToken;
    Dispatcher::instance().post(r.owner, 0, kLevelPeriodMs, [this, token] { tick(token); });
    return kOk;
}

Result AudioImpl::stopAudioLevelMonitor()
{
    std::lock_guard<std::mutex> lock(serverMutex());
    if (r.released)
        return kErrWrongState;
    r.record("IMAudio::stopAudioLevelMonitor");
    r.monitoring = false;
    // The tick already queued is not cancelled. It finds a different token when it runs and
    // returns without posting another.
    r.monitorToken++;
    return kOk;
}

bool AudioImpl::isAudioLevelMonitoring()
{
    std::lock_guard<std::mutex> lock(serverMutex());
    return r.monitoring;
}

void AudioImpl::tick(std::uint64_t token)
{
    IListener* l = nullptr;
    AudioInfo info;
    {
        std::lock_guard<std::mutex> lock(serverMutex());
        if (r.released || !r.monitoring || token != r.monitorToken)
            return;
        // Posted before the checks below, so the chain goes on while the user is out of the
        // meeting or offline, and the notices resume without a new start.
        Dispatcher::instance().post(r.owner, 0, kLevelPeriodMs, [this, token] { tick(token); });
        Participant* self = r.me();
        if (!self || !r.online())
            return;
        // One's own level goes into its own field and is left out of the user list.
        info.level = self->level;
        for (const Participant& p : r.hub().people)
            if (p.id != self->id)
                info.users.emplace_back(p.id, p.level);
        // Only copied here and called after the lock is released, because a listener that asks for
        // a microphone status, for instance, takes serverMutex() again.
        l = r.audioListener;
    }
    if (l)
        l->onAudioLevelMonitorNotify(info);
}

// Camera devices.

Result CameraDeviceImpl::setListener(IListener* l)
{
    std::lock_guard<std::mutex> lock(serverMutex());
    if (r.released)
        return kErrWrongState;
    r.record("ICameraDevice::setListener", {l ? "set" : "null"});
    r.cameraListener = l;
    return kOk;
}

// Searches this room object's own cameras only; any other id gives an empty Camera.
Camera CameraDeviceImpl::getCamera(const DeviceId& id)
{
    std::lock_guard<std::mutex> lock(serverMutex());
    for (const Camera& c : r.localCameras())
        if (c.id == id)
            return c;
    return Camera();
}

Result CameraDeviceImpl::getCapabilities(const DeviceId& id, std::vector<CameraCapability>& modes)
{
    std::lock_guard<std::mutex> lock(serverMutex());
    // Cleared first, so that a failed lookup leaves an empty list and not the caller's old
    // entries.
    modes.clear();
    const MachineCamera* mc = server().machine.camera(r.baseOf(id));
    if (!mc)
        return kErrNoDevice;
    modes = mc->modes;
    return kOk;
}

Camera CameraDeviceImpl::getCurrentCamera()
{
    std::lock_guard<std::mutex> lock(serverMutex());
    // The room object stores the machine's base id, while the listed cameras carry ids made from
    // it by cameraId(), so it is converted before comparing.
    const std::string current = r.cameraId(r.cameraBase);
    for (const Camera& c : r.localCameras())
        if (c.id == current)
            return c;
    return Camera();
}

Result CameraDeviceImpl::selectCamera(const DeviceId& id)
{
    std::lock_guard<std::mutex> lock(serverMutex());
    if (r.released)
        return kErrWrongState;
    r.record("ICameraDevice::selectCamera", {id});
    const std::string base = r.baseOf(id);
    if (base.empty())
        return kErrNoDevice;
    // Only the choice changes. A camera already published stays so, and the new one counts from
    // the next publishLocalCamera().
    r.cameraBase = base;
    return kOk;
}

Result CameraDeviceImpl::getCameras(std::vector<Camera>& cameras)
{
    std::lock_guard<std::mutex> lock(serverMutex());
    cameras = r.localCameras();
    return kOk;
}

Result CameraDeviceImpl::getUserCameras(const UserId& userId, std::vector<Camera>& cameras)
{
    std::lock_guard<std::mutex> lock(serverMutex());
    cameras.clear();
    // One's own cameras can be listed outside a meeting too; those of others need a joined room.
    if (!userId.empty() && userId == r.self.userId) {
        cameras = r.localCameras();
        return kOk;
    }
    if (!r.joined())
        return kErrWrongState;
    Hub& h = r.hub();
    Participant* p = h.find(userId);
    if (!p)
        return kErrNoUser;
    // A participant with a room object here is asked for its present cameras; for others the list
    // kept with the participant is used.
    std::vector<Camera> all = p->local ? p->local->localCameras() : p->cameras;
    for (const Camera& c : all)
        cameras.push_back(meeting::cameraOf(h, *p, c.id));
    return kOk;
}

// The video module.

Result VideoImpl::setListener(IListener* l)
{
    std::lock_guard<std::mutex> lock(serverMutex());
    if (r.released)
        return kErrWrongState;
    r.record("IMVideo::setListener", {l ? "set" : "null"});
    r.videoListener = l;
    return kOk;
}

ICameraDevice* VideoImpl::getCameraDevice()
{
    return &r.cameraDevice;
}

namespace {

// The server publishes or unpublishes a local participant's camera, and its
// client hears it as the outcome of its own request.
void announcePublished(RoomImpl* room, Participant& p, const DeviceId& id)
{
    // Result first, then the running status, then the change to the meeting; unpublishOwn() keeps
    // the same order.
    notify(room, &RoomImpl::videoListener, [id](IMVideo::IListener* l) { l->onPublishLocalResult(kOk, id); });
    notify(room, &RoomImpl::videoListener,
           [id](IMVideo::IListener* l) { l->onCameraStatusNotify(CameraStatusRunning, id); });
    meeting::publish(room->hub(), p, meeting::cameraOf(room->hub(), p, id));
}

// A camera of this computer is published once it gives pictures; one that cannot
// start is reported as busy.
void publishOwn(RoomImpl* room, Participant& p, const DeviceId& id)
{
    const std::string base = room->baseOf(id);
    if (!DeviceCapture::isMachineCamera(base)) {
        announcePublished(room, p, id);
        return;
    }
    // Returns before the outcome is known. The callback later runs on the capture thread with
    // serverMutex() held, so it must not lock it again. It does not capture p, since the
    // participant may be gone by then, and looks it up afresh.
    DeviceCapture::instance().startCamera(room, id, base, [room, id](bool started) {
        Participant* me = room->me();
        if (!me)
            return;
        if (!started)
            notify(room, &RoomImpl::videoListener,
                   [id](IMVideo::IListener* l) { l->onPublishLocalResult(kErrCameraBusy, id); });
        else if (me->published.count(id))
            notify(room, &RoomImpl::videoListener, [id](IMVideo::IListener* l) { l->onPublishLocalResult(kOk, id); });
        else
            announcePublished(room, *me, id);
    });
}

void unpublishOwn(RoomImpl* room, Participant& p, const DeviceId& id)
{
    notify(room, &RoomImpl::videoListener, [id](IMVideo::IListener* l) { l->onUnpublishLocalResult(kOk, id); });
    notify(room, &RoomImpl::videoListener,
           [id](IMVideo::IListener* l) { l->onCameraStatusNotify(CameraStatusStopped, id); });
    meeting::unpublish(room->hub(), p, id);
}

}  // namespace

Result VideoImpl::publishLocalCamera()
{
    std::lock_guard<std::mutex> lock(serverMutex());
    ResultScript answer;
    if (Result s = r.openScriptedRequest("IMVideo::publishLocalCamera", {}, &answer))
        return s;
    const MachineCamera* mc = server().machine.camera(r.cameraBase);
    if (!mc)
        return kErrNoDevice;
    if (mc->busy)
        return kErrCameraBusy;
    // The id is fixed at the request, so a selectCamera() made before the delayed step does not
    // change which camera is published.
    const DeviceId id = r.cameraId(mc->id);
    RoomImpl* room = &r;
    reportLater(room, answer, [room, id](Result deferred) {
        Participant* p = room->me();
        Result result = p ? deferred : Result(kErrWrongState);
        // An id that no longer leads to a base belongs to a camera that has left the machine.
        if (result == kOk && room->baseOf(id).empty())
            result = kErrNoDevice;  // unplugged meanwhile
        if (result != kOk) {
            notify(room, &RoomImpl::videoListener,
                   [result, id](IMVideo::IListener* l) { l->onPublishLocalResult(result, id); });
            return;
        }
        // Publishing twice is no error: the result is kOk, but nothing is announced again.
        if (p->published.count(id))
            notify(room, &RoomImpl::videoListener, [id](IMVideo::IListener* l) { l->onPublishLocalResult(kOk, id); });
        else
            publishOwn(room, *p, id);
    });
    return kOk;
}

Result VideoImpl::unpublishLocalCamera()
{
    std::lock_guard<std::mutex> lock(serverMutex());
    ResultScript answer;
    if (Result s = r.openScriptedRequest("IMVideo::unpublishLocalCamera", {}, &answer))
        return s;
    RoomImpl* room = &r;
    reportLater(room, answer, [room](Result deferred) {
        Participant* p = room->me();
        const Result result = p ? deferred : Result(kErrWrongState);
        // Only a successful unpublish cancels the starts. A scripted failure leaves them going, so
        // the camera may still be published afterwards.
        if (result == kOk)
            DeviceCapture::instance().cancelCameras(room);  // one still starting stays off
        // The ids are copied, so the loop below does not walk the set that unpublishing changes.
        std::vector<DeviceId> ids;
        if (p)
            ids.assign(p->published.begin(), p->published.end());
        if (result != kOk || ids.empty()) {
            // With nothing published the request still gets one result, which names the currently
            // selected camera. With two cameras published and a good answer, two results follow,
            // one for each.
            const DeviceId id = ids.empty() ? room->cameraId(room->cameraBase) : ids.front();
            notify(room, &RoomImpl::videoListener,
                   [result, id](IMVideo::IListener* l) { l->onUnpublishLocalResult(result, id); });
            return;
        }
        for (const DeviceId& id : ids)
            unpublishOwn(room, *p, id);
    });
    return kOk;
}

Result VideoImpl::subscribe(const DeviceId& deviceId, int level)
{
    std::lock_guard<std::mutex> lock(serverMutex());
    ResultScript answer;
    if (Result s = r.openScriptedRequest("IMVideo::subscribe", {deviceId, std::to_string(level)}, &answer))
        return s;
    if (!validLevel(level))
        return kErrInvalidArgument;
    Participant* owner = meeting::ownerOf(r.hub(), deviceId);
    // Only a published camera can be subscribed to; one that its owner merely has is answered with
    // kErrNoStream.
    if (!owner || !owner->published.count(deviceId))
        return kErrNoStream;
    if (owner->local == &r)
        return kErrInvalidArgument;  // one's own camera needs no subscription
    RoomImpl* room = &r;
    reportLater(room, answer, [room, deviceId, level](Result deferred) {
        Result result = room->joined() ? deferred : Result(kErrWrongState);
        // The owner is searched again, and only when the result is still good, because the camera
        // may have been unpublished or its owner may have left since the request.
        Participant* o = result == kOk ? meeting::ownerOf(room->hub(), deviceId) : nullptr;
        if (result == kOk && (!o || !o->published.count(deviceId)))
            result = kErrNoStream;  // unpublished meanwhile
        if (result == kOk) {
            // Subscription and level are stored together and only on success, so a failed request
            // changes neither.
            room->subscriptions.insert(deviceId);
            room->levels[deviceId] = level;
        }
        notify(room, &RoomImpl::videoListener,
               [result, deviceId](IMVideo::IListener* l) { l->onSubscribeResult(result, deviceId); });
    });
    return kOk;
}

Result VideoImpl::unsubscribe(const DeviceId& deviceId)
{
    std::lock_guard<std::mutex> lock(serverMutex());
    ResultScript answer;
    if (Result s = r.openScriptedRequest("IMVideo::unsubscribe", {deviceId}, &answer))
        return s;
    RoomImpl* room = &r;
    reportLater(room, answer, [room, deviceId](Result deferred) {
        const Result result = room->joined() ? deferred : Result(kErrWrongState);
        // Erasing an id that was never subscribed does nothing, and the result is still kOk. The
        // stored level is kept.
        if (result == kOk)
            room->subscriptions.erase(deviceId);
        notify(room, &RoomImpl::videoListener,
               [result, deviceId](IMVideo::IListener* l) { l->onUnsubscribeResult(result, deviceId); });
    });
    return kOk;
}

Result VideoImpl::attachRender(const DeviceId& deviceId, VideoRenderTarget* target)
{
    std::lock_guard<std::mutex> lock(serverMutex());
    if (r.released)
        return kErrWrongState;
    r.record("IMVideo::attachRender", {deviceId});
    // Only the immediate part of the scripted answer is used, as attaching has no delayed result.
    if (Result s = takeAnswer("IMVideo::attachRender").immediate)
        return s;
    if (deviceId.empty())
        return kErrInvalidArgument;
    // One's own camera can be attached before joining, for a preview; another's needs a joined
    // room and a known owner. Neither has to be published or subscribed at this point.
    const bool known = !r.baseOf(deviceId).empty() || (r.joined() && meeting::ownerOf(r.hub(), deviceId));
    if (!known)
        return kErrNoStream;
    return bindTarget(target, &r, deviceId);
}

Result VideoImpl::detachRender(VideoRenderTarget* target)
{
    std::lock_guard<std::mutex> lock(serverMutex());
    if (r.released)
        return kErrWrongState;
    r.record("IMVideo::detachRender");
    return unbindTarget(target);
}

Result VideoImpl::detachRenders(const DeviceId& deviceId)
{
    std::lock_guard<std::mutex> lock(serverMutex());
    if (r.released)
        return kErrWrongState;
    r.record("IMVideo::detachRenders", {deviceId});
    // Passes on this room object with the id, and answers kOk whether or not a view was attached.
    unbindDevice(&r, deviceId);
    return kOk;
}

Result VideoImpl::setStreamLevel(const DeviceId& deviceId, int level)
{
    std::lock_guard<std::mutex> lock(serverMutex());
    if (r.released)
        return kErrWrongState;
    r.record("IMVideo::setStreamLevel", {deviceId, std::to_string(level)});
    if (!validLevel(level) || deviceId.empty())
        return kErrInvalidArgument;
    // Stored without asking whether the device exists or is subscribed, so a level can be set in
    // advance; a later successful subscribe() replaces it.
    r.levels[deviceId] = level;
    return kOk;
}

Result VideoImpl::setVideoBitrate(const DeviceId& deviceId, int minBitrate, int maxBitrate)
{
    std::lock_guard<std::mutex> lock(serverMutex());
    if (r.released)
        return kErrWrongState;
    r.record("IMVideo::setVideoBitrate", {deviceId, std::to_string(minBitrate), std::to_string(maxBitrate)});
    // Equal bounds are allowed: 500 and 500 pass, while 500 and 400 or a minimum of 0 are refused.
    if (deviceId.empty() || minBitrate <= 0 || maxBitrate < minBitrate)
        return kErrInvalidArgument;
    r.bitrates[deviceId] = {minBitrate, maxBitrate};
    return kOk;
}

bool VideoImpl::isSelf(const UserId& userId)
{
    std::lock_guard<std::mutex> lock(serverMutex());
    return !userId.empty() && userId == r.self.userId;
}

UserId VideoImpl::getOwnerId(const DeviceId& deviceId)
{
    std::lock_guard<std::mutex> lock(serverMutex());
    // One's own cameras are tried first, so their owner is known outside a meeting as well.
    if (!r.baseOf(deviceId).empty())
        return r.self.userId;
    if (!r.joined())
        return UserId();
    Participant* p = meeting::ownerOf(r.hub(), deviceId);
    return p ? p->id : UserId();
}

bool VideoImpl::isCameraOpen(const DeviceId& deviceId)
{
    std::lock_guard<std::mutex> lock(serverMutex());
    Participant* p = r.me();
    // Looks only among one's own published cameras; the id of another participant's camera gives
    // false.
    return p && p->published.count(deviceId) > 0;
}

bool VideoImpl::isCameraBusy(const DeviceId& deviceId)
{
    std::lock_guard<std::mutex> lock(serverMutex());
    const MachineCamera* mc = server().machine.camera(r.baseOf(deviceId));
    return mc && mc->busy;
}

namespace {

// The host turns another participant's camera on or off.
Result remoteCamera(RoomImpl& r, const Camera& camera, bool open)
{
    // Needs serverMutex() held and an accepted request. Only the host may do this, and not to his
    // own camera, for which the publish and unpublish calls exist.
    Hub& h = r.hub();
    if (h.host != r.self.userId)
        return kErrNotPermitted;
    Participant* owner = meeting::ownerOf(h, camera.id);
    if (!owner)
        return kErrNoStream;
    if (owner->local == &r)
        return kErrInvalidArgument;
    // The count is compared with the wanted state, 1 for open and 0 for closed. When they already
    // agree, the call succeeds and nobody is notified.
    if (owner->published.count(camera.id) == (open ? 1u : 0u))
        return kOk;
    if (RoomImpl* t = owner->local) {
        const MachineCamera* mc = server().machine.camera(t->baseOf(camera.id));
        // A busy or missing device stops only the opening; closing must still work after the
        // camera has gone.
        if (!t->online() || (open && (!mc || mc->busy)))
            return kOk;  // nothing to turn on; no publish notice follows
        // Takes the same path as the target's own request, so a camera of this computer is
        // published only once it gives pictures. The kOk returned here does not mean that it has
        // started.
        if (open)
            publishOwn(t, *owner, camera.id);
        else
            unpublishOwn(t, *owner, camera.id);
        return kOk;
    }
    // Without a room object in this process there is no device to start and no client to tell, so
    // only the meeting is changed.
    if (open)
        meeting::publish(h, *owner, meeting::cameraOf(h, *owner, camera.id));
    else
        meeting::unpublish(h, *owner, camera.id);
    return kOk;
}

}  // namespace

Result VideoImpl::remoteOpenCamera(const Camera& camera)
{
    std::lock_guard<std::mutex> lock(serverMutex());
    if (Result s = r.openRequest("IMVideo::remoteOpenCamera", {camera.id}))
        return s;
    return remoteCamera(r, camera, true);
}

Result VideoImpl::remoteCloseCamera(const Camera& camera)
{
    std::lock_guard<std::mutex> lock(serverMutex());
    if (Result s = r.openRequest("IMVideo::remoteCloseCamera", {camera.id}))
        return s;
    return remoteCamera(r, camera, false);
}

Result VideoImpl::getPublishedCameraId(const DeviceId& deviceId, Camera& camera)
{
    std::lock_guard<std::mutex> lock(serverMutex());
    const std::vector<Camera> cams = r.localCameras();
    Participant* p = r.me();
    // A published camera wins over the id asked for: with B published, asking for A fills in B.
    // With none published, the id itself is used if it is one's own camera, and otherwise the
    // selected camera.
    std::string wanted = p && !p->published.empty() ? *p->published.begin() : std::string();
    if (wanted.empty())
        wanted = r.baseOf(deviceId).empty() ? r.cameraId(r.cameraBase) : deviceId;
    for (const Camera& c : cams) {
        if (c.id == wanted) {
            camera = c;
            return kOk;
        }
    }
    // Reached when the wanted camera is no longer in the local list; the output is emptied so that
    // no old value remains.
    camera = Camera();
    return kErrNoDevice;
}

}  // namespace orvsim
