// The control side: the remote participants, the server's own actions, the devices
// of this computer, and read-back of the meeting state.
#include "sim.h"

#include "devicecapture.h"

#include <algorithm>

namespace orvsim {

namespace {

using Lock = std::lock_guard<std::mutex>;

// Gives null for a missing hub, an unknown id and a participant backed by a room object here.
// Callers can therefore test one pointer, and the methods that script remote people refuse to act
// for a local one.
Participant* remoteUser(Hub* h, const std::string& userId)
{
    Participant* p = h ? h->find(userId) : nullptr;
    return p && !p->local ? p : nullptr;
}

// Same lookup as remoteUser without the local filter, for actions and read-back that apply to both
// kinds of participant. A null hub again gives null.
Participant* anyUser(Hub* h, const std::string& userId)
{
    return h ? h->find(userId) : nullptr;
}

// Call it with serverMutex held, and use the raw pointers only under that same lock, since the
// list of rooms owns the objects. Released rooms stay in that list, so they are filtered out here.
std::vector<RoomImpl*> liveRooms()
{
    std::vector<RoomImpl*> out;
    for (auto& r : server().rooms)
        if (!r->released)
            out.push_back(r.get());
    return out;
}

// A room object's microphone after its device went away.
void microphoneGone(RoomImpl* r)
{
    // If the room's chosen microphone is still plugged in, another device was removed and nothing
    // changes.
    const Machine& m = server().machine;
    for (const Microphone& mic : m.microphones)
        if (mic.id == r->microphoneId)
            return;
    // The id is cleared first, so an empty id after the search means that no microphone other than
    // the placeholder was found.
    r->microphoneId.clear();
    for (const Microphone& mic : m.microphones)
        if (mic.name != kPlaceholderMicrophone) {
            r->microphoneId = mic.id;
            break;
        }
    // Falls back to the first entry, which can be the placeholder. With no microphones at all the
    // id stays empty.
    if (r->microphoneId.empty() && !m.microphones.empty())
        r->microphoneId = m.microphones.front().id;
    // The count includes the placeholder. With the placeholder and one real device left the size
    // is 2 and the microphone keeps its state; with only one entry left it is closed for the
    // room's participant, if it has one.
    if (m.microphones.size() <= 1)
        if (Participant* p = r->me())
            meeting::setMicrophone(r->hub(), *p, false);
}

// This computer's own devices stand before the synthetic ones, in the order they came.
bool isWatched(const std::string& id)
{
    // Compares by id with the devices the watcher reports, so a device plugged by hand under one
    // of those ids counts as the computer's own.
    for (const orvdevices::DeviceRecord& d : deviceWatch().devices())
        if (d.id == id)
            return true;
    return false;
}

// Synthetic devices go to the end. A watched device goes after the last watched one found from
// position first onwards. With first = 1 and the list placeholder, W1, S1, adding W2 moves the
// position from 1 to 2 and gives placeholder, W1, W2, S1.
template <typename List, typename Item>
void addDevice(List& list, const Item& item, std::size_t first)
{
    if (!isWatched(item.id)) {
        list.push_back(item);
        return;
    }
    // The limit matters for a list shorter than first: with an empty list and first = 1 the
    // position becomes 0, a valid place to insert.
    std::size_t at = std::min(first, list.size());
    for (std::size_t i = at; i < list.size(); ++i)
        if (isWatched(list[i].id))
            at = i + 1;
    list.insert(list.begin() + at, item);
}

}  // namespace

// The object is built on the first call, and the language makes that initialisation happen once
// even when threads race for it.
RoomControl& RoomControl::instance()
{
    static RoomControl control;
    return control;
}

// Scripts are appended, so several for one operation are kept in the order they were given. They
// stay until they are used up elsewhere or reset() clears them.
void RoomControl::scriptResult(const std::string& operation, const ResultScript& script)
{
    Lock lock(serverMutex());
    server().scripts[operation].push_back(script);
}

Result RoomControl::addRemoteUser(const std::string& roomId, const RemoteUser& user)
{
    if (roomId.empty() || user.userId.empty())
        return kErrInvalidArgument;
    // The defaults build on each other: a user "u7" with no name and no camera id is called "u7"
    // and gets the camera "u7/camera" named "u7 camera".
    const std::string name = user.name.empty() ? user.userId : user.name;
    // The label is drawn before the lock is taken, so image work does not hold up other users of
    // the server state.
    const QImage label = nameLabel(name);
    Lock lock(serverMutex());
    // hubOf returns a reference, so there is no missing-room error here, unlike the methods that
    // use findHub.
    Hub& h = hubOf(roomId);
    Participant p;
    p.id = user.userId;
    p.name = name;
    p.userData = user.userData;
    p.micOpen = user.microphoneOpen;
    p.label = label;
    Camera cam;
    cam.id = user.cameraId.empty() ? user.userId + "/camera" : user.cameraId;
    cam.name = name + " camera";
    cam.kind = 1;
    p.cameras.push_back(cam);
    // Published cameras and shares are filled in before the participant enters, so meeting::enter
    // already sees the complete state. The published id must equal the id in the cameras list.
    if (user.cameraPublished)
        p.published.insert(cam.id);
    // The window is built just as in shareScreen, with the id "u7/screen" for user "u7", so a
    // share made here and one made later look the same.
    if (user.screenShared)
        p.shares.push_back(ScreenWindow{user.userId + "/screen", "Desktop", ScreenStatusRunning, 1});
    // The participant is moved away here, so the code after this line reads from user and not from
    // p.
    meeting::enter(h, std::move(p));
    // The host is set as application data under "meeting_host" with an empty sender, the same
    // route setHost takes. It comes after entering, so the named person is already in the room.
    if (user.host)
        meeting::appData(h, UserId(), "meeting_host", user.userId);
    return kOk;
}

Result RoomControl::removeRemoteUser(const std::string& roomId, const std::string& userId)
{
    Lock lock(serverMutex());
    Hub* h = findHub(roomId);
    // A null hub also makes remoteUser return null, so passing this test proves that h can be
    // dereferenced below. The other methods here rely on the same rule.
    if (!remoteUser(h, userId))
        return kErrNoUser;
    meeting::remove(*h, userId);
    return kOk;
}

Result RoomControl::setUserData(const std::string& roomId, const std::string& userId, const std::string& data)
{
    Lock lock(serverMutex());
    Hub* h = findHub(roomId);
    Participant* p = remoteUser(h, userId);
    if (!p)
        return kErrNoUser;
    // The stored value changes before the listeners are told, so reading the user back from a
    // listener gives the new data.
    p->userData = data;
    for (RoomImpl* r : meeting::audience(*h, userId))
        notify(r, &RoomImpl::userListener,
               [data, userId](IMUserManager::IListener* l) { l->onUserDataNotify(data, userId); });
    return kOk;
}

Result RoomControl::setMicrophone(const std::string& roomId, const std::string& userId, bool open)
{
    Lock lock(serverMutex());
    Hub* h = findHub(roomId);
    Participant* p = remoteUser(h, userId);
    if (!p)
        return kErrNoUser;
    meeting::setMicrophone(*h, *p, open);
    return kOk;
}

Result RoomControl::publishCamera(const std::string& roomId, const std::string& userId, bool publish)
{
    Lock lock(serverMutex());
    Hub* h = findHub(roomId);
    Participant* p = remoteUser(h, userId);
    // A participant without cameras gets the same answer as an unknown one. The test also guards
    // the front() calls below, which need a non-empty list.
    if (!p || p->cameras.empty())
        return kErrNoUser;
    // Only the first camera is ever switched. For users made by addRemoteUser that is the one
    // camera they have.
    if (publish)
        meeting::publish(*h, *p, p->cameras.front());
    else
        meeting::unpublish(*h, *p, p->cameras.front().id);
    return kOk;
}

Result RoomControl::shareScreen(const std::string& roomId, const std::string& userId, bool share)
{
    Lock lock(serverMutex());
    Hub* h = findHub(roomId);
    Participant* p = remoteUser(h, userId);
    if (!p)
        return kErrNoUser;
    if (share)
        meeting::share(*h, *p, ScreenWindow{userId + "/screen", "Desktop", ScreenStatusRunning, 1});
    else
        meeting::unshare(*h, *p);
    return kOk;
}

namespace {

// Null stands for both a missing hub and an unknown board, so callers need one test before they
// use the hub.
Whiteboard* boardOf(Hub* h, const std::string& boardId)
{
    return h ? findBoard(*h, boardId) : nullptr;
}

}  // namespace

Result RoomControl::shareBoard(const std::string& roomId, const std::string& userId, const Whiteboard& board)
{
    Lock lock(serverMutex());
    Hub* h = findHub(roomId);
    if (!remoteUser(h, userId))
        return kErrNoUser;
    // A board id must be new within the room, because closing, removing and annotating find the
    // board by id alone.
    if (board.id.empty() || boardOf(h, board.id))
        return kErrInvalidArgument;
    // Works on a copy so that the owner can be set to userId, whatever owner the caller filled in.
    Whiteboard b = board;
    b.owner = userId;
    h->boards.push_back(b);
    h->sharedBoards.insert(b.id);
    for (RoomImpl* r : meeting::audience(*h)) {
        // Each room hears of the creation before the sharing, so a listener knows the board by the
        // time it is told to show it.
        notify(r, &RoomImpl::boardListener, [b](IMWhiteboardModule::IListener* l) { l->onCreateBoardNotify(b); });
        notify(r, &RoomImpl::boardListener, [b](IMWhiteboardModule::IListener* l) { l->onShareBoardNotify(b); });
    }
    return kOk;
}

Result RoomControl::closeBoard(const std::string& roomId, const std::string& boardId)
{
    Lock lock(serverMutex());
    Hub* h = findHub(roomId);
    if (!boardOf(h, boardId))
        return kErrInvalidArgument;
    // Closing only ends the sharing: the board stays in the hub's list and keeps its annotations.
    // Closing a board that is not shared erases nothing but still notifies the audience.
    h->sharedBoards.erase(boardId);
    for (RoomImpl* r : meeting::audience(*h))
        notify(r, &RoomImpl::boardListener,
               [boardId](IMWhiteboardModule::IListener* l) { l->onCloseBoardNotify(boardId); });
    return kOk;
}

Result RoomControl::removeBoard(const std::string& roomId, const std::string& boardId)
{
    Lock lock(serverMutex());
    Hub* h = findHub(roomId);
    if (!boardOf(h, boardId))
        return kErrInvalidArgument;
    for (auto it = h->boards.begin(); it != h->boards.end(); ++it)
        if (it->id == boardId) {
            // Erasing invalidates the iterator, so the loop must stop here. One match is enough,
            // as shareBoard refuses duplicate ids.
            h->boards.erase(it);
            break;
        }
    // The share mark and the annotations are keyed by the board id and must go with it, or a later
    // board with the same id would inherit them.
    h->sharedBoards.erase(boardId);
    h->annotations.erase(boardId);
    for (RoomImpl* r : meeting::audience(*h))
        notify(r, &RoomImpl::boardListener,
               [boardId](IMWhiteboardModule::IListener* l) { l->onRemoveBoardNotify(boardId); });
    return kOk;
}

Result RoomControl::addAnnotation(const std::string& roomId, const std::string& boardId,
                                  const std::string& annotation)
{
    Lock lock(serverMutex());
    Hub* h = findHub(roomId);
    if (!boardOf(h, boardId) || annotation.empty())
        return kErrInvalidArgument;
    BoardMark mark;
    // The mark is credited to the board's owner, since the caller names no author.
    mark.author = boardOf(h, boardId)->owner;
    mark.text = annotation;
    addMark(*h, boardId, mark, nullptr);
    return kOk;
}

std::vector<Whiteboard> RoomControl::boards(const std::string& roomId) const
{
    Lock lock(serverMutex());
    Hub* h = findHub(roomId);
    // Returns a copy made under the lock, so the caller can walk it while the meeting goes on
    // changing. A missing room gives an empty list.
    return h ? h->boards : std::vector<Whiteboard>();
}

std::vector<std::string> RoomControl::sharedBoards(const std::string& roomId) const
{
    Lock lock(serverMutex());
    Hub* h = findHub(roomId);
    return h ? std::vector<std::string>(h->sharedBoards.begin(), h->sharedBoards.end()) : std::vector<std::string>();
}

Result RoomControl::sendPublicData(const std::string& roomId, const std::string& fromId, const std::string& data)
{
    Lock lock(serverMutex());
    Hub* h = findHub(roomId);
    if (!anyUser(h, fromId))
        return kErrNoUser;
    // The empty recipient and the final false mark this as public. sendPrivateData passes a
    // recipient and true through the same function.
    return meeting::data(*h, fromId, UserId(), data, false);
}

Result RoomControl::sendPrivateData(const std::string& roomId, const std::string& fromId, const std::string& toId,
                                    const std::string& data)
{
    Lock lock(serverMutex());
    Hub* h = findHub(roomId);
    if (!anyUser(h, fromId))
        return kErrNoUser;
    // Only the sender is checked here. The recipient goes on as given, and the result of
    // meeting::data is the caller's answer.
    return meeting::data(*h, fromId, toId, data, true);
}

Result RoomControl::updateAppData(const std::string& roomId, const std::string& fromId, const std::string& key,
                                  const std::string& value)
{
    Lock lock(serverMutex());
    Hub* h = findHub(roomId);
    if (!anyUser(h, fromId))
        return kErrNoUser;
    return meeting::appData(*h, fromId, key, value);
}

Result RoomControl::sendChat(const std::string& roomId, const std::string& fromId, const std::string& text,
                             const std::string& toId)
{
    Lock lock(serverMutex());
    Hub* h = findHub(roomId);
    Participant* from = anyUser(h, fromId);
    // The recipient is looked up only when one is named; an empty toId passes. Unknown people are
    // reported before an empty text.
    if (!from || (!toId.empty() && !h->find(toId)))
        return kErrNoUser;
    if (text.empty())
        return kErrInvalidArgument;
    meeting::chat(*h, *from, text, toId);
    return kOk;
}

Result RoomControl::setAudioLevel(const std::string& roomId, const std::string& userId, int level)
{
    Lock lock(serverMutex());
    Participant* p = anyUser(findHub(roomId), userId);
    if (!p)
        return kErrNoUser;
    p->level = level;
    return kOk;
}

Result RoomControl::renameUser(const std::string& roomId, const std::string& userId, const std::string& name)
{
    // Drawn before the lock is taken, as in addRemoteUser, even though the call may still be
    // refused below.
    const QImage label = nameLabel(name);
    Lock lock(serverMutex());
    Hub* h = findHub(roomId);
    Participant* p = anyUser(h, userId);
    if (!p)
        return kErrNoUser;
    if (name.empty())
        return kErrInvalidArgument;
    p->name = name;
    p->label = label;
    // A local participant's name is also held in its room object. Both copies must change before
    // userChanged is called, or the two would disagree.
    if (p->local)
        p->local->self.userName = name;
    meeting::userChanged(*h, *p);
    return kOk;
}

Result RoomControl::setHost(const std::string& roomId, const std::string& userId)
{
    Lock lock(serverMutex());
    Hub* h = findHub(roomId);
    // An empty userId is accepted and goes on as an empty "meeting_host" value; any other id must
    // belong to someone in the room.
    if (!h || (!userId.empty() && !h->find(userId)))
        return kErrNoUser;
    return meeting::appData(*h, UserId(), "meeting_host", userId);
}

Result RoomControl::endMeeting(const std::string& roomId)
{
    Lock lock(serverMutex());
    Hub* h = findHub(roomId);
    if (!h)
        return kErrNoRoom;
    meeting::end(*h, UserId());
    return kOk;
}

Result RoomControl::removeUser(const std::string& roomId, const std::string& userId, Result reason,
                               const std::string& fromId)
{
    Lock lock(serverMutex());
    Hub* h = findHub(roomId);
    if (!anyUser(h, userId))
        return kErrNoUser;
    // Negative reasons are raised to 0, so -1 is passed on as 0 while 5 stays 5. Unlike
    // removeRemoteUser, this also works on local participants.
    meeting::remove(*h, userId, reason < 0 ? 0 : reason, fromId);
    return kOk;
}

Result RoomControl::setConnectionStatus(const std::string& roomId, const std::string& userId,
                                        ConnectionStatus status)
{
    Lock lock(serverMutex());
    Hub* h = findHub(roomId);
    if (!h)
        return kErrNoRoom;
    // The rooms are collected first because meeting::remove below takes people out of the hub,
    // which must not happen while h->people is being walked. An empty userId selects every local
    // participant.
    std::vector<RoomImpl*> targets;
    for (Participant& p : h->people)
        if (p.local && (userId.empty() || p.id == userId))
            targets.push_back(p.local);
    if (targets.empty())
        return kErrNoUser;
    for (RoomImpl* r : targets) {
        r->connection = status;
        notify(r, &RoomImpl::listener, [status](IRoom::IListener* l) { l->onConnectionStatus(status); });
        // A failed connection also takes the participant out of the meeting, after the status has
        // been stored and its listener notified.
        if (status == ConnectionStatusFailed)
            meeting::remove(*h, r->self.userId);
    }
    return kOk;
}

void RoomControl::setRoomClosed(const std::string& roomId, bool closed)
{
    Lock lock(serverMutex());
    // Goes through hubOf, so the flag can be set without first checking that the room is known.
    // The three setters below work the same way.
    hubOf(roomId).closed = closed;
}

void RoomControl::admitNextJoinAs(const std::string& roomId, const std::string& userId)
{
    Lock lock(serverMutex());
    // Holds one id per room, so a second call before it is used replaces the first.
    hubOf(roomId).admitAs = userId;
}

void RoomControl::setRoomStats(const std::string& roomId, const RoomStats& stats)
{
    Lock lock(serverMutex());
    hubOf(roomId).stats = stats;
}

void RoomControl::setMediaStats(const std::string& roomId, const std::string& deviceId, const MediaStats& stats)
{
    Lock lock(serverMutex());
    hubOf(roomId).mediaStats[deviceId] = stats;
}

void RoomControl::plugMicrophone(const std::string& id, const std::string& name)
{
    Lock lock(serverMutex());
    Machine& m = server().machine;
    // Ids are unique in the list. Plugging a known id again changes nothing and notifies nobody,
    // even if the name differs.
    for (const Microphone& mic : m.microphones)
        if (mic.id == id)
            return;
    const Microphone mic{id, name};
    addDevice(m.microphones, mic, 1);  // after the placeholder
    for (RoomImpl* r : liveRooms()) {
        // Only a room that is on the first entry moves to the new device. With placeholder, A in
        // the list, a room on the placeholder switches to the new B, while a room on A keeps A.
        if (r->microphoneId == m.microphones.front().id && name != kPlaceholderMicrophone)
            r->microphoneId = id;  // the new device becomes the default
        notify(r, &RoomImpl::audioDeviceListener, [mic](IAudioDevice::IListener* l) { l->onMicrophonePlugin(mic); });
    }
    DeviceCapture::instance().wake();  // an open microphone may now be this one
}

void RoomControl::unplugMicrophone(const std::string& id)
{
    Lock lock(serverMutex());
    Machine& m = server().machine;
    for (auto it = m.microphones.begin(); it != m.microphones.end(); ++it) {
        // The placeholder cannot be unplugged, so a request with its id leaves the list as it was.
        if (it->id != id || it->name == kPlaceholderMicrophone)
            continue;
        // Copied before the erase, because the iterator is invalid afterwards and the
        // notifications still need the id and name.
        const Microphone mic = *it;
        m.microphones.erase(it);
        for (RoomImpl* r : liveRooms()) {
            // The room gets its replacement microphone before the notification is issued, so a
            // listener that asks for the current device does not get the removed one.
            microphoneGone(r);
            notify(r, &RoomImpl::audioDeviceListener,
                   [mic](IAudioDevice::IListener* l) { l->onMicrophonePlugout(mic); });
        }
        return;
    }
}

void RoomControl::plugSpeaker(const std::string& id, const std::string& name)
{
    Lock lock(serverMutex());
    Machine& m = server().machine;
    for (const Speaker& s : m.speakers)
        if (s.id == id)
            return;
    const Speaker speaker{id, name};
    // Speakers have no placeholder, so watched ones start at position 0.
    addDevice(m.speakers, speaker, 0);
    for (RoomImpl* r : liveRooms()) {
        // Only a room without a speaker takes the new one. A room that already has one keeps it.
        if (r->speakerId.empty())
            r->speakerId = id;
        notify(r, &RoomImpl::audioDeviceListener,
               [speaker](IAudioDevice::IListener* l) { l->onSpeakerPlugin(speaker); });
    }
}

void RoomControl::unplugSpeaker(const std::string& id)
{
    Lock lock(serverMutex());
    Machine& m = server().machine;
    for (auto it = m.speakers.begin(); it != m.speakers.end(); ++it) {
        if (it->id != id)
            continue;
        const Speaker speaker = *it;
        m.speakers.erase(it);
        for (RoomImpl* r : liveRooms()) {
            // The list no longer holds the removed speaker, so front() is a remaining device. With
            // none left the room's id becomes empty, which lets the next plugSpeaker fill it.
            if (r->speakerId == id)
                r->speakerId = m.speakers.empty() ? DeviceId() : m.speakers.front().id;
            notify(r, &RoomImpl::audioDeviceListener,
                   [speaker](IAudioDevice::IListener* l) { l->onSpeakerPlugout(speaker); });
        }
        return;
    }
}

void RoomControl::plugCamera(const std::string& id, const std::string& name, const std::vector<CameraCapability>& modes)
{
    Lock lock(serverMutex());
    Machine& m = server().machine;
    if (id.empty() || m.camera(id))
        return;
    MachineCamera mc;
    mc.id = id;
    mc.name = name;
    // Without given modes the camera takes those of the first default camera, so the defaults must
    // contain at least one.
    mc.modes = modes.empty() ? Machine::defaults().cameras.front().modes : modes;
    addDevice(m.cameras, mc, 0);
    for (RoomImpl* r : liveRooms()) {
        // The test runs after the camera was added, so it is true only for a room whose base names
        // no present camera. A room with a working camera keeps it.
        if (!m.camera(r->cameraBase))
            r->cameraBase = id;
        Camera c;
        // Each room turns the machine's camera id into its own device id, so the record is built
        // anew for every listener.
        c.id = r->cameraId(id);
        c.name = name;
        c.status = CameraStatusStopped;
        c.kind = 1;
        notify(r, &RoomImpl::cameraListener, [c](ICameraDevice::IListener* l) { l->onCameraPlugin(c); });
    }
}

void RoomControl::unplugCamera(const std::string& id)
{
    Lock lock(serverMutex());
    Machine& m = server().machine;
    const MachineCamera* mc = m.camera(id);
    if (!mc)
        return;
    // mc points into the camera list and dangles once the entry is erased, so the name is copied
    // out now for the notifications at the end.
    const std::string name = mc->name;
    // A camera in use stops first.
    for (RoomImpl* r : liveRooms()) {
        const DeviceId cid = r->cameraId(id);
        Participant* p = r->me();
        // The published set holds the room's own device ids, hence the lookup by cid and not by
        // the machine's id.
        if (p && p->published.count(cid)) {
            notify(r, &RoomImpl::videoListener,
                   [cid](IMVideo::IListener* l) { l->onCameraStatusNotify(CameraStatusStopped, cid); });
            meeting::unpublish(r->hub(), *p, cid);
        }
    }
    for (auto it = m.cameras.begin(); it != m.cameras.end(); ++it)
        if (it->id == id) {
            m.cameras.erase(it);
            break;
        }
    // A second pass is needed after the erase: the fallback must come from the remaining cameras,
    // and the unplug notice must follow the stop notices of the first pass.
    for (RoomImpl* r : liveRooms()) {
        if (r->cameraBase == id)
            r->cameraBase = m.cameras.empty() ? std::string() : m.cameras.front().id;
        Camera c;
        c.id = r->cameraId(id);
        c.name = name;
        c.status = CameraStatusStopped;
        c.kind = 1;
        notify(r, &RoomImpl::cameraListener, [c](ICameraDevice::IListener* l) { l->onCameraPlugout(c); });
    }
}

bool RoomControl::watchMachineDevices()
{
    // The namespace must be spelled out: inside this method the plain name would find the method
    // itself and recurse without end.
    orvsim::watchMachineDevices();
    return deviceWatch().start();
}

void RoomControl::machineDeviceAdded(const orvdevices::DeviceDescription& device)
{
    deviceWatch().added(device);
}

void RoomControl::machineDeviceRemoved(const orvdevices::DeviceDescription& device)
{
    deviceWatch().removed(device);
}

void RoomControl::setCameraBusy(const std::string& id, bool busy)
{
    Lock lock(serverMutex());
    // An unknown id matches nothing and is ignored. No listener is told of the change.
    for (MachineCamera& mc : server().machine.cameras)
        if (mc.id == id)
            mc.busy = busy;
}

void RoomControl::setMicrophoneVolume(uint32 volume)
{
    Lock lock(serverMutex());
    server().machine.microphoneVolume = volume;
    for (RoomImpl* r : liveRooms())
        notify(r, &RoomImpl::audioDeviceListener,
               [volume](IAudioDevice::IListener* l) { l->onMicrophoneVolumeChanged(volume); });
}

void RoomControl::setSpeakerVolume(uint32 volume)
{
    Lock lock(serverMutex());
    server().machine.speakerVolume = volume;
    for (RoomImpl* r : liveRooms())
        notify(r, &RoomImpl::audioDeviceListener,
               [volume](IAudioDevice::IListener* l) { l->onSpeakerVolumeChanged(volume); });
}

void RoomControl::setScreens(const std::vector<ScreenWindow>& screens)
{
    Lock lock(serverMutex());
    server().machine.screens = screens;
    // The flag tells an empty list given on purpose from one that was never given. setWindows does
    // the same for windows.
    server().machine.screensSet = true;
}

void RoomControl::setWindows(const std::vector<ScreenWindow>& windows)
{
    Lock lock(serverMutex());
    server().machine.windows = windows;
    server().machine.windowsSet = true;
}

std::vector<std::string> RoomControl::sharedScreens(const std::string& roomId, const std::string& userId) const
{
    Lock lock(serverMutex());
    std::vector<std::string> out;
    if (Participant* p = anyUser(findHub(roomId), userId))
        for (const ScreenWindow& s : p->shares)
            out.push_back(s.id);
    return out;
}

std::string RoomControl::annotatedScreen(const std::string& roomId, const std::string& userId) const
{
    Lock lock(serverMutex());
    Participant* p = anyUser(findHub(roomId), userId);
    // Only a local participant has a room object to read from, so remote and unknown users both
    // give an empty string.
    return p && p->local ? p->local->annotated : std::string();
}

std::vector<std::string> RoomControl::userIds(const std::string& roomId) const
{
    Lock lock(serverMutex());
    std::vector<std::string> out;
    if (Hub* h = findHub(roomId))
        for (const Participant& p : h->people)
            out.push_back(p.id);
    return out;
}

std::vector<std::string> RoomControl::localUserIds(const std::string& roomId) const
{
    Lock lock(serverMutex());
    std::vector<std::string> out;
    if (Hub* h = findHub(roomId))
        for (const Participant& p : h->people)
            if (p.local)
                out.push_back(p.id);
    return out;
}

User RoomControl::user(const std::string& roomId, const std::string& userId) const
{
    Lock lock(serverMutex());
    Hub* h = findHub(roomId);
    Participant* p = anyUser(h, userId);
    // The record is built from the hub and the participant together. An unknown user gives a
    // default-constructed User.
    return p ? meeting::record(*h, *p) : User();
}

std::string RoomControl::host(const std::string& roomId) const
{
    Lock lock(serverMutex());
    Hub* h = findHub(roomId);
    return h ? h->host : std::string();
}

std::map<std::string, std::string> RoomControl::appData(const std::string& roomId) const
{
    Lock lock(serverMutex());
    // Copied pair by pair into a std::map, so the result is sorted by key.
    std::map<std::string, std::string> out;
    if (Hub* h = findHub(roomId))
        for (const auto& kv : h->appData)
            out[kv.first] = kv.second;
    return out;
}

bool RoomControl::isMicrophoneOpen(const std::string& roomId, const std::string& userId) const
{
    Lock lock(serverMutex());
    Participant* p = anyUser(findHub(roomId), userId);
    return p && p->micOpen;
}

int RoomControl::audioLevel(const std::string& roomId, const std::string& userId) const
{
    Lock lock(serverMutex());
    Participant* p = anyUser(findHub(roomId), userId);
    // -1 marks an unknown user, so that it differs from a level of 0.
    return p ? p->level : -1;
}

std::vector<std::string> RoomControl::publishedCameras(const std::string& roomId, const std::string& userId) const
{
    Lock lock(serverMutex());
    Participant* p = anyUser(findHub(roomId), userId);
    return p ? std::vector<std::string>(p->published.begin(), p->published.end()) : std::vector<std::string>();
}

bool RoomControl::isSubscribed(const std::string& roomId, const std::string& viewerId,
                               const std::string& deviceId) const
{
    Lock lock(serverMutex());
    Participant* p = anyUser(findHub(roomId), viewerId);
    // Subscriptions belong to the room object, so a remote viewer always gives false, whatever the
    // device.
    return p && p->local && p->local->subscriptions.count(deviceId);
}

int RoomControl::streamLevel(const std::string& roomId, const std::string& viewerId,
                             const std::string& deviceId) const
{
    Lock lock(serverMutex());
    Participant* p = anyUser(findHub(roomId), viewerId);
    // 0 is the answer for an unknown viewer, a remote viewer and a device without a recorded level
    // alike; the caller cannot tell them apart.
    if (!p || !p->local)
        return 0;
    auto it = p->local->levels.find(deviceId);
    return it == p->local->levels.end() ? 0 : it->second;
}

std::vector<ExporterInfo> RoomControl::exporters(const std::string& roomId) const
{
    Lock lock(serverMutex());
    Hub* h = findHub(roomId);
    return h ? h->exporters : std::vector<ExporterInfo>();
}

std::vector<ScreenRecorderInfo> RoomControl::screenRecorders() const
{
    Lock lock(serverMutex());
    return recorderInfos();
}

int RoomControl::startedRenders() const
{
    Lock lock(serverMutex());
    return startedRenderCount();
}

std::vector<Call> RoomControl::renderCalls() const
{
    Lock lock(serverMutex());
    return server().renderCalls;
}

void RoomControl::clearRenderCalls()
{
    Lock lock(serverMutex());
    server().renderCalls.clear();
}

std::vector<Call> RoomControl::calls(const std::string& roomId) const
{
    Lock lock(serverMutex());
    Hub* h = findHub(roomId);
    return h ? h->calls : std::vector<Call>();
}

std::vector<std::string> RoomControl::callNames(const std::string& roomId) const
{
    std::vector<std::string> names;
    // calls() takes serverMutex itself. This method must not hold it, because std::mutex cannot be
    // locked twice by one thread.
    for (const Call& c : calls(roomId))
        names.push_back(c.name);
    return names;
}

void RoomControl::clearCalls(const std::string& roomId)
{
    Lock lock(serverMutex());
    if (Hub* h = findHub(roomId))
        h->calls.clear();
}

void RoomControl::settle(int ms) const
{
    // Called without serverMutex held, so work that the dispatcher runs meanwhile can take that
    // lock.
    Dispatcher::instance().settle(ms);
}

void RoomControl::setStreamPicture(const std::string& deviceId, const QImage& picture)
{
    Lock lock(serverMutex());
    // A null picture removes the entry, so the map holds only pictures that can be drawn.
    if (picture.isNull())
        server().streamPictures.erase(deviceId);
    else
        server().streamPictures[deviceId] = picture;
}

void RoomControl::reset()
{
    // Reset works in two phases. Under the lock the rooms are detached and the state is cleared;
    // what still has to be finished is gathered in these lists and dealt with after the lock is
    // released.
    std::vector<std::uint64_t> owners;
    std::vector<std::shared_ptr<Mixer>> mixers;
    std::vector<std::pair<RecorderImpl*, std::shared_ptr<Capture>>> captures;
    {
        Lock lock(serverMutex());
        for (RoomImpl* r : liveRooms()) {
            const std::vector<std::shared_ptr<Mixer>> own = r->exporter.takeMixers();
            mixers.insert(mixers.end(), own.begin(), own.end());
            // Released rooms are skipped by liveRooms from now on, so no later device or volume
            // change reaches them, and a second reset handles only rooms made since.
            r->released = true;
            r->state = RoomImpl::Idle;
            r->monitoring = false;
            r->monitorToken++;
            owners.push_back(r->owner);
        }
        // Needs the complete list of owners, so it comes after the loop over the rooms.
        destroyAllViews(owners);
        captures = destroyAllRecorders();
        server().hubs.clear();
        server().scripts.clear();
        server().streamPictures.clear();
        server().shareStrokes.clear();
        server().desktopGrabs.clear();
        server().renderCalls.clear();
        demoForgetRooms();
        // The device lists start again from Machine::current(), which drops devices, volumes and
        // screens set through this class.
        server().machine = Machine::current();
    }
    // Finishing mixers and saving recordings happen outside the lock, so that other threads are
    // not blocked for as long as they take. The shared pointers keep the objects alive until then.
    finishMixers(mixers);
    saveRecordings(captures);
    // Cancels what the dispatcher still holds for each room that was reset, so that old
    // notifications do not arrive after the reset.
    for (std::uint64_t owner : owners)
        Dispatcher::instance().cancelOwner(owner);
}

}  // namespace orvsim
