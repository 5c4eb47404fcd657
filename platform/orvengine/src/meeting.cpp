// The meeting server: who is in which room, who is host, the application data, and
// the delivery of every room event to the participants.
#include "sim.h"

#include "devicecapture.h"

#include "roomrules.h"

#include <ctime>

namespace orvsim {

// Serves as both id and name of the first microphone in Machine::defaults().
const char* const kPlaceholderMicrophone = "fake_audio_device";

// The functions below read and change the server's state without taking this lock themselves.
std::mutex& serverMutex()
{
    static std::mutex* m = new std::mutex;  // outlives every static destructor
    return *m;
}

Server& server()
{
    // Created on the first call and never deleted, so the rooms can still be reached while static
    // destructors run.
    static Server* s = new Server;
    return *s;
}

// A lookup that never creates: an unknown room gives nullptr, where hubOf() would add it.
Hub* findHub(const RoomId& roomId)
{
    auto it = server().hubs.find(roomId);
    return it == server().hubs.end() ? nullptr : it->second.get();
}

Hub& hubOf(const RoomId& roomId)
{
    // operator[] inserts an empty pointer for an unknown room, and the block below fills it.
    // Because the map holds pointers, a Hub keeps its address when other rooms are added.
    std::unique_ptr<Hub>& h = server().hubs[roomId];
    if (!h) {
        h.reset(new Hub);
        h->id = roomId;
        h->stats.uploadRate = 600 * 1024;
        h->stats.downloadRate = 900 * 1024;
    }
    return *h;
}

// Scripted answers are used up in order, one per call. With two queued for an operation, the first
// two calls get them and the third falls back to the defaults: kOk at once, kOk deferred, a delay
// of 5.
ResultScript takeAnswer(const std::string& operation)
{
    ResultScript answer;
    answer.immediate = kOk;
    answer.deferred = kOk;
    answer.delayMs = 5;
    auto it = server().scripts.find(operation);
    // A used-up queue stays in the map, so finding the key is not enough: front() on an empty
    // queue is undefined.
    if (it != server().scripts.end() && !it->second.empty()) {
        answer = it->second.front();
        it->second.pop_front();
    }
    return answer;
}

// Printable ASCII passes through and every other byte becomes \x with two lowercase hex digits. A
// newline, 0x0a, gives 0 for the high half and 10 for the low, hence \x0a. A backslash in the data
// is copied as it is.
std::string quoted(const std::string& data)
{
    std::string out;
    // The bytes must be unsigned: where plain char is signed, 0xff would be negative and c >> 4
    // would index before the start of the table.
    for (unsigned char c : data) {
        if (c >= 0x20 && c < 0x7f) {
            out += char(c);
        } else {
            static const char hex[] = "0123456789abcdef";
            out += "\\x";
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

// The pointer leads into the people vector, so adding or removing a participant can invalidate it.
// Gives nullptr when the user is not in the room.
Participant* Hub::find(const UserId& userId)
{
    for (Participant& p : people)
        if (p.id == userId)
            return &p;
    return nullptr;
}

String Hub::appValue(const String& key) const
{
    return orvrules::app_value(appData, key);
}

Machine Machine::defaults()
{
    Machine m;
    m.microphones.push_back(Microphone{kPlaceholderMicrophone, kPlaceholderMicrophone});
    m.microphones.push_back(Microphone{"mic-0", "Microphone (built-in)"});
    m.speakers.push_back(Speaker{"speaker-0", "Speakers (built-in)"});
    m.cameras.push_back(MachineCamera{"camera-0", "Camera (built-in)",
                                      {CameraCapability{1280, 720, 30, 0}, CameraCapability{640, 480, 30, 0},
                                       CameraCapability{320, 240, 30, 0}}});
    m.cameras.push_back(MachineCamera{"camera-1", "USB Camera",
                                      {CameraCapability{1920, 1080, 30, 0}, CameraCapability{1280, 720, 30, 0},
                                       CameraCapability{640, 360, 30, 0}}});
    m.screens.push_back(ScreenWindow{"screen-0", "Desktop", 0, 1});
    m.windows.push_back(ScreenWindow{"window-0", "Document - Editor", 0, 2});
    return m;
}

// Expects the machine's own id, such as "camera-1". The pointer holds only as long as the cameras
// vector is left unchanged.
const MachineCamera* Machine::camera(const std::string& baseId) const
{
    for (const MachineCamera& c : cameras)
        if (c.id == baseId)
            return &c;
    return nullptr;
}

namespace meeting {

namespace {

void storeAppData(Hub& hub, const String& key, const String& value)
{
    orvrules::store_app_value(hub.appData, key, value);
}

// A local participant's room object is out of the meeting.
void putOut(RoomImpl& r)
{
    r.state = RoomImpl::Idle;
    // A token copied before this point no longer matches the room's current one.
    r.joinToken++;
    r.resetMedia();
    annotationChanged(r);
}

// What the meeting holds beyond its participants goes with the last of them.
void clearMeeting(Hub& hub)
{
    // Both callers come here with the people list already empty, so the host is cleared directly,
    // without the status notices that setHost() would send.
    hub.appData.clear();
    hub.host.clear();
    hub.boards.clear();
    hub.sharedBoards.clear();
    hub.annotations.clear();
}

// Call this after hub.host has changed, because the status is worked out from it here. The user
// concerned is notified too, and one who is not in the room is passed over.
void statusChanged(Hub& hub, const UserId& userId)
{
    Participant* p = hub.find(userId);
    if (!p)
        return;
    UserStatus status = UserStatus(record(hub, *p).status);
    for (RoomImpl* r : audience(hub))
        notify(r, &RoomImpl::userListener,
               [status, userId](IMUserManager::IListener* l) { l->onUserStatusNotify(status, userId); });
}

}  // namespace

// The host role is not stored with the participant but derived by comparing ids. The participant
// need not be in the list any more: remove() passes one it has already taken out.
User record(const Hub& hub, const Participant& p)
{
    User u;
    u.userId = p.id;
    u.userName = p.name;
    u.userData = p.userData;
    // The status is a set of bits: a host carries both Online and Host. The test for an empty host
    // keeps a room without one from matching an empty user id.
    u.status = uint32(UserStatusOnline) | (!hub.host.empty() && hub.host == p.id ? uint32(UserStatusHost) : 0u);
    return u;
}

// Gathers the room objects that can be notified. Participants without a local room object are
// passed over, as are those not online and the user named in except.
std::vector<RoomImpl*> audience(Hub& hub, const UserId& except)
{
    std::vector<RoomImpl*> out;
    for (Participant& p : hub.people)
        if (p.local && p.local->online() && p.id != except)
            out.push_back(p.local);
    return out;
}

// Returns a copy whose status comes from the published set, not from the stored camera. An id the
// participant does not have gives a default-constructed Camera.
Camera cameraOf(Hub& hub, Participant& p, const DeviceId& id)
{
    std::vector<Camera> cams = p.local ? p.local->localCameras() : p.cameras;
    for (Camera& c : cams) {
        if (c.id == id) {
            c.status = p.published.count(id) ? CameraStatusRunning : CameraStatusStopped;
            return c;
        }
    }
    return Camera();
}

Participant* ownerOf(Hub& hub, const DeviceId& id)
{
    // An empty id belongs to nobody, even if some camera has an empty id.
    if (id.empty())
        return nullptr;
    for (Participant& p : hub.people) {
        if (p.local) {
            if (!p.local->baseOf(id).empty())
                return &p;
        } else {
            for (const Camera& c : p.cameras)
                if (c.id == id)
                    return &p;
        }
    }
    return nullptr;
}

// Replaces an earlier entry of the same user, tells the others, and then either briefs a local
// newcomer on the room or announces what a played one brings along.
void enter(Hub& hub, Participant p)
{
    // Removing the old entry first keeps user ids unique in the list. If that user was alone,
    // remove() also clears the meeting, so the new entry finds no application data or boards.
    if (Participant* old = hub.find(p.id))
        remove(hub, old->id, old->local ? kLeaveRelogin : -1);
    hub.people.push_back(std::move(p));
    // This reference stays valid to the end of the function, as nothing below adds to or removes
    // from the list.
    Participant& in = hub.people.back();
    const User user = record(hub, in);
    for (RoomImpl* r : audience(hub, in.id))
        notify(r, &RoomImpl::userListener, [user](IMUserManager::IListener* l) { l->onUserJoinNotify(user); });

    // Users are announced before their microphones, cameras and shares, so a listener already
    // knows the user a stream belongs to.
    if (RoomImpl* joiner = in.local) {
        // The newcomer learns the room as it stands.
        for (Participant& q : hub.people) {
            if (q.id == in.id)
                continue;
            const User other = record(hub, q);
            notify(joiner, &RoomImpl::userListener,
                   [other](IMUserManager::IListener* l) { l->onUserJoinNotify(other); });
        }
        for (const auto& kv : hub.appData) {
            const String key = kv.first, value = kv.second;
            notify(joiner, &RoomImpl::listener,
                   [key, value](IRoom::IListener* l) { l->onAppDataNotify(key, value); });
        }
        for (Participant& q : hub.people) {
            if (q.id == in.id || !q.micOpen)
                continue;
            const UserId id = q.id;
            notify(joiner, &RoomImpl::audioListener,
                   [id](IMAudio::IListener* l) { l->onMicrophoneStatusNotify(MicrophoneStatusOpened, id); });
        }
        for (Participant& q : hub.people) {
            if (q.id == in.id)
                continue;
            for (const DeviceId& id : q.published) {
                const Camera cam = cameraOf(hub, q, id);
                notify(joiner, &RoomImpl::videoListener,
                       [cam](IMVideo::IListener* l) { l->onPublishCameraNotify(cam); });
            }
            for (const ScreenWindow& screen : q.shares)
                notify(joiner, &RoomImpl::screenListener,
                       [screen](IMScreen::IListener* l) { l->onPublishScreenNotify(screen); });
        }
        for (const Whiteboard& board : hub.boards) {
            notify(joiner, &RoomImpl::boardListener,
                   [board](IMWhiteboardModule::IListener* l) { l->onCreateBoardNotify(board); });
            // A shared board is announced twice, first as created and then as shared.
            if (hub.sharedBoards.count(board.id))
                notify(joiner, &RoomImpl::boardListener,
                       [board](IMWhiteboardModule::IListener* l) { l->onShareBoardNotify(board); });
        }
    } else {
        // A played participant may come in talking and on camera.
        const UserId id = in.id;
        if (in.micOpen)
            for (RoomImpl* r : audience(hub, id))
                notify(r, &RoomImpl::audioListener,
                       [id](IMAudio::IListener* l) { l->onMicrophoneStatusNotify(MicrophoneStatusOpened, id); });
        for (const DeviceId& camId : in.published) {
            const Camera cam = cameraOf(hub, in, camId);
            for (RoomImpl* r : audience(hub, id))
                notify(r, &RoomImpl::videoListener, [cam](IMVideo::IListener* l) { l->onPublishCameraNotify(cam); });
        }
        for (const ScreenWindow& screen : in.shares)
            for (RoomImpl* r : audience(hub, id))
                notify(r, &RoomImpl::screenListener,
                       [screen](IMScreen::IListener* l) { l->onPublishScreenNotify(screen); });
    }
}

// A negative reason takes the user out without a leave indication. Otherwise the leaver is told
// the reason together with the id in from, or their own id when from is empty. Unknown users are
// ignored.
void remove(Hub& hub, const UserId& userId, Result reason, const UserId& from)
{
    Participant* found = hub.find(userId);
    if (!found)
        return;
    // userId may refer to the id inside this very entry, as it does when enter() calls. Once the
    // entry is moved from, only gone.id may be used.
    Participant gone = std::move(*found);
    // Erased before any notice goes out, so audience() no longer includes the leaver.
    hub.people.erase(hub.people.begin() + (found - hub.people.data()));

    std::vector<Camera> cams;
    for (const DeviceId& id : gone.published)
        cams.push_back(cameraOf(hub, gone, id));
    if (RoomImpl* r = gone.local) {
        const UserId about = from.empty() ? gone.id : from;
        if (reason >= 0)
            notify(r, &RoomImpl::listener, [reason, about](IRoom::IListener* l) { l->onLeaveIndication(reason, about); });
        putOut(*r);
    }
    for (ScreenWindow& screen : gone.shares)
        screen.status = ScreenStatusStopped;
    // Those who stay lose their subscriptions to the leaver's streams before they hear that the
    // streams ended.
    for (Participant& p : hub.people) {
        if (!p.local)
            continue;
        for (const Camera& c : cams)
            p.local->subscriptions.erase(c.id);
        for (const ScreenWindow& screen : gone.shares)
            p.local->subscriptions.erase(screen.id);
    }

    // Taken while hub.host is still set, so a departing host is reported with the Host bit.
    // Clearing the role further up would lose it.
    const User user = record(hub, gone);
    for (RoomImpl* r : audience(hub)) {
        for (const Camera& c : cams)
            notify(r, &RoomImpl::videoListener, [c](IMVideo::IListener* l) { l->onUnpublishCameraNotify(c); });
        for (const ScreenWindow& screen : gone.shares)
            notify(r, &RoomImpl::screenListener,
                   [screen](IMScreen::IListener* l) { l->onUnpublishScreenNotify(screen); });
        notify(r, &RoomImpl::userListener, [user](IMUserManager::IListener* l) { l->onUserLeaveNotify(user); });
    }
    for (auto it = hub.boards.begin(); it != hub.boards.end();) {
        // The clients put a leaver's boards away themselves.
        if (it->owner == gone.id) {
            // The entries keyed by the board's id go first, because the id is read from the
            // element that erase() destroys. erase() then returns the next board, so the loop must
            // not advance as well.
            hub.sharedBoards.erase(it->id);
            hub.annotations.erase(it->id);
            it = hub.boards.erase(it);
        } else {
            ++it;
        }
    }
    if (!hub.host.empty() && hub.host == gone.id) {
        // The role is free again: the next "meeting_host" claim is accepted.
        hub.host.clear();
        storeAppData(hub, "meeting_host", String());
    }
    if (hub.people.empty())
        clearMeeting(hub);
}

// Everybody is put out, but the user in by gets no leave indication. Played participants simply
// vanish with the list.
void end(Hub& hub, const UserId& by)
{
    std::vector<Participant> everybody;
    // Swapping empties the room before any room object is put out, yet leaves the elements where
    // they are in memory, so by stays valid even if it refers to one of their ids.
    everybody.swap(hub.people);
    for (Participant& p : everybody) {
        RoomImpl* r = p.local;
        if (!r)
            continue;
        const UserId about = p.id;
        if (p.id != by)
            notify(r, &RoomImpl::listener,
                   [about](IRoom::IListener* l) { l->onLeaveIndication(kLeaveMeetingEnded, about); });
        putOut(*r);
    }
    clearMeeting(hub);
}

// The new host is stored before anyone is notified, so when the role passes from a to b, a is
// reported as Online and then b as Online and Host. An empty id gives the role up.
void setHost(Hub& hub, const UserId& userId)
{
    const UserId old = hub.host;
    if (old == userId)
        return;
    hub.host = userId;
    if (!old.empty())
        statusChanged(hub, old);
    if (!userId.empty())
        statusChanged(hub, userId);
}

// A refusal, meaning any non-zero result, leaves the room untouched. Accepted values go to the
// whole audience, the sender included.
Result appData(Hub& hub, const UserId& from, const String& key, const String& value)
{
    if (Result refused = orvrules::app_data_refusal(hub.host, from, key, value, hub.appValue(key)))
        return refused;
    // The role changes first, so listeners get the status notices before the notice about the
    // value.
    if (key == "meeting_host")
        setHost(hub, value);
    storeAppData(hub, key, value);
    for (RoomImpl* r : audience(hub))
        notify(r, &RoomImpl::listener, [key, value](IRoom::IListener* l) { l->onAppDataNotify(key, value); });
    return kOk;
}

// Public data goes to everyone but the sender. Private data for a played participant, or for one
// not online, is accepted with kOk though nobody receives it.
Result data(Hub& hub, const UserId& from, const UserId& to, const std::string& bytes, bool isPrivate)
{
    if (bytes.empty())
        return kErrInvalidArgument;
    // Checked before the routing, so the command needs the host role in private data as well as in
    // public.
    if (orvrules::is_put_down_command(bytes) && from != hub.host)
        return kErrNotPermitted;
    std::vector<RoomImpl*> receivers;
    if (isPrivate) {
        Participant* target = hub.find(to);
        // An unknown target gives kErrNoUser, while sending to oneself gives kErrInvalidArgument.
        if (!target || to == from)
            return target ? kErrInvalidArgument : kErrNoUser;
        if (target->local && target->local->online())
            receivers.push_back(target->local);
    } else {
        receivers = audience(hub, from);
    }
    for (RoomImpl* r : receivers) {
        // The lambdas hold their own copy of the bytes, which the pointer from c_str() needs
        // during the callback. The size goes along because the data may contain zero bytes.
        if (isPrivate)
            notify(r, &RoomImpl::listener, [bytes, from](IRoom::IListener* l) {
                l->onPrivateData(bytes.c_str(), uint32(bytes.size()), from);
            });
        else
            notify(r, &RoomImpl::listener, [bytes, from](IRoom::IListener* l) {
                l->onPublicData(bytes.c_str(), uint32(bytes.size()), from);
            });
    }
    return kOk;
}

void setMicrophone(Hub& hub, Participant& p, bool open)
{
    // Setting the state it already has sends no notice and does not wake the capture.
    if (p.micOpen == open)
        return;
    p.micOpen = open;
    if (p.local)
        DeviceCapture::instance().wake();  // this computer's microphone may be captured
    const UserId id = p.id;
    const MicrophoneStatus status = open ? MicrophoneStatusOpened : MicrophoneStatusClosed;
    for (RoomImpl* r : audience(hub))
        notify(r, &RoomImpl::audioListener,
               [status, id](IMAudio::IListener* l) { l->onMicrophoneStatusNotify(status, id); });
}

void publish(Hub& hub, Participant& p, const Camera& camera)
{
    // insert() reports whether the id was new, so publishing a camera twice notifies only once.
    if (camera.id.empty() || !p.published.insert(camera.id).second)
        return;
    Camera cam = camera;
    cam.status = CameraStatusRunning;
    for (RoomImpl* r : audience(hub))
        notify(r, &RoomImpl::videoListener, [cam](IMVideo::IListener* l) { l->onPublishCameraNotify(cam); });
}

void unpublish(Hub& hub, Participant& p, const DeviceId& id)
{
    if (!p.published.count(id))
        return;
    Camera cam = cameraOf(hub, p, id);
    p.published.erase(id);
    // Set by hand because the lookup ran while the id was still published and so reported the
    // camera as running.
    cam.status = CameraStatusStopped;
    for (Participant& q : hub.people)
        if (q.local)
            q.local->subscriptions.erase(id);
    for (RoomImpl* r : audience(hub))
        notify(r, &RoomImpl::videoListener, [cam](IMVideo::IListener* l) { l->onUnpublishCameraNotify(cam); });
}

void share(Hub& hub, Participant& p, const ScreenWindow& screen)
{
    if (screen.id.empty())
        return;
    // A participant has one share at a time, so a new one ends the old. That destroys the old
    // entries before the copy below is made, so screen must not refer to an element of p.shares.
    unshare(hub, p);
    ScreenWindow s = screen;
    s.status = ScreenStatusRunning;
    p.shares.push_back(s);
    for (RoomImpl* r : audience(hub))
        notify(r, &RoomImpl::screenListener, [s](IMScreen::IListener* l) { l->onPublishScreenNotify(s); });
}

void unshare(Hub& hub, Participant& p)
{
    std::vector<ScreenWindow> ended;
    // With the swap the list is already empty when the notices go out and when annotationChanged()
    // runs.
    ended.swap(p.shares);
    for (ScreenWindow& s : ended) {
        s.status = ScreenStatusStopped;
        server().shareStrokes.erase(s.id);
        for (Participant& q : hub.people)
            if (q.local)
                q.local->subscriptions.erase(s.id);
        for (RoomImpl* r : audience(hub))
            notify(r, &RoomImpl::screenListener, [s](IMScreen::IListener* l) { l->onUnpublishScreenNotify(s); });
    }
    // Called once after the loop, and not at all when nothing was being shared.
    if (p.local && !ended.empty())
        annotationChanged(*p.local);
}

Participant* shareOwner(Hub& hub, const DeviceId& id)
{
    for (Participant& p : hub.people)
        for (const ScreenWindow& s : p.shares)
            if (!id.empty() && s.id == id)
                return &p;
    return nullptr;
}

// Cameras are tried first, then shares. nullptr means that nobody in the room has the id.
Participant* streamOwner(Hub& hub, const DeviceId& id)
{
    Participant* p = ownerOf(hub, id);
    return p ? p : shareOwner(hub, id);
}

// Covers both kinds of stream: published cameras and current shares.
bool isStreaming(const Participant& p, const DeviceId& id)
{
    if (p.published.count(id))
        return true;
    for (const ScreenWindow& s : p.shares)
        if (s.id == id)
            return true;
    return false;
}

// Call this after changing the participant, since the record is built from the current fields. The
// user concerned is notified as well.
void userChanged(Hub& hub, const Participant& p)
{
    const User user = record(hub, p);
    for (RoomImpl* r : audience(hub))
        notify(r, &RoomImpl::userListener, [user](IMUserManager::IListener* l) { l->onUserUpdateNotify(user); });
}

// An empty to means a public message for everyone but the sender. A private one is dropped
// silently when the target is unknown, played or not online.
void chat(Hub& hub, const Participant& from, const String& text, const UserId& to)
{
    Message m;
    m.time = uint32(std::time(nullptr));
    m.senderId = from.id;
    m.senderName = from.name;
    m.text = text;
    if (to.empty()) {
        for (RoomImpl* r : audience(hub, from.id))
            notify(r, &RoomImpl::chatListener, [m](IMChat::IListener* l) { l->onPublicMessage(m); });
        return;
    }
    Participant* target = hub.find(to);
    if (target && target->local && target->local->online())
        notify(target->local, &RoomImpl::chatListener, [m](IMChat::IListener* l) { l->onPrivateMessage(m); });
}

}  // namespace meeting
}  // namespace orvsim
