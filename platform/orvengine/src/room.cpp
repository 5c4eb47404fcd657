// Room objects: joining, leaving, room data and application data, the participant
// list and chat.
#include "sim.h"

#include "orv/enginebackend.h"

#include "desktop/desktopsources.h"

namespace orvsim {

namespace {

std::string flag(bool b)
{
    return b ? "true" : "false";
}

}  // namespace

// Reads the machine's devices, so serverMutex() must be held, as obtainRoom() does. cameraBase
// keeps the plain machine id, without the room tag that cameraId() adds.
RoomImpl::RoomImpl(const RoomId& id, std::uint64_t serialNo)
    : roomId(id), serial(serialNo), owner(Dispatcher::instance().newId())
{
    const Machine& m = server().machine;
    for (const Microphone& mic : m.microphones)
        if (mic.name != kPlaceholderMicrophone) {
            microphoneId = mic.id;
            break;
        }
    // Reached when each microphone bears the placeholder name: the first is then used after all.
    // With no microphone the id stays empty.
    if (microphoneId.empty() && !m.microphones.empty())
        microphoneId = m.microphones.front().id;
    if (!m.speakers.empty())
        speakerId = m.speakers.front().id;
    if (!m.cameras.empty())
        cameraBase = m.cameras.front().id;
}

// Two room objects can use the same user id in one meeting. The comparison with local gives the
// participant only to the room object it belongs to; the other gets nullptr.
Participant* RoomImpl::me()
{
    if (!joined())
        return nullptr;
    Hub* h = findHub(roomId);
    Participant* p = h ? h->find(self.userId) : nullptr;
    return p && p->local == this ? p : nullptr;
}

// The state is checked before the connection, so a room that has not joined reports kErrWrongState
// whatever its connection says.
Result RoomImpl::requestState() const
{
    if (released || state != Joined)
        return kErrWrongState;
    if (connection == ConnectionStatusConnecting)
        return kErrNetworkUnreachable;
    return kOk;
}

// Does nothing once the room is released. A failed join leaves self filled in, so calls after it
// are still logged under that user id.
void RoomImpl::record(const std::string& name, std::vector<std::string> args)
{
    if (released)
        return;
    hub().calls.push_back(Call{name, std::move(args), state == Idle && self.userId.empty() ? "" : self.userId});
}

// Recorded before the state check, so refused calls appear in the log too.
Result RoomImpl::openRequest(const std::string& operation, std::vector<std::string> args)
{
    if (released)
        return kErrWrongState;
    record(operation, std::move(args));
    return requestState();
}

Result RoomImpl::openScriptedRequest(const std::string& operation, std::vector<std::string> args,
                                     ResultScript* answer)
{
    // The result is used as a condition, which works because kOk is zero. A request refused for
    // its state returns here and does not reach takeAnswer(), so the scripted answer is left for a
    // later call.
    if (Result s = openRequest(operation, std::move(args)))
        return s;
    const ResultScript taken = takeAnswer(operation);
    if (answer)
        *answer = taken;
    return taken.immediate;
}

// The serial keeps one camera apart in several room objects: "cam" becomes "cam#3" in room 3 and
// "cam#4" in room 4.
std::string RoomImpl::cameraId(const std::string& baseId) const
{
    return baseId + "#" + std::to_string(serial);
}

// Reverses cameraId(), giving an empty string for ids of other rooms or cameras the machine does
// not have. In room 3, "cam#3" gives "cam", while "cam#13" fails because the '#' is compared as
// well.
std::string RoomImpl::baseOf(const DeviceId& id) const
{
    const std::string suffix = "#" + std::to_string(serial);
    if (id.size() <= suffix.size() || id.compare(id.size() - suffix.size(), suffix.size(), suffix) != 0)
        return std::string();
    std::string base = id.substr(0, id.size() - suffix.size());
    return server().machine.camera(base) ? base : std::string();
}

std::vector<Camera> RoomImpl::localCameras()
{
    std::vector<Camera> out;
    Participant* p = me();
    for (const MachineCamera& mc : server().machine.cameras) {
        Camera c;
        c.id = cameraId(mc.id);
        c.name = mc.name;
        c.kind = 1;
        // Running is derived from the participant's published set, so before joining each camera
        // reads as stopped.
        c.status = p && p->published.count(c.id) ? CameraStatusRunning : CameraStatusStopped;
        out.push_back(c);
    }
    return out;
}

// A desktop listing, once made, replaces the machine's own screens and windows completely; the two
// are not mixed.
std::vector<ScreenWindow> RoomImpl::localSources() const
{
    std::vector<ScreenWindow> out;
    if (!desktopSources.empty()) {
        for (const DesktopSource& d : desktopSources)
            out.push_back(d.source);
        return out;
    }
    const Machine& m = server().machine;
    for (const std::vector<ScreenWindow>* list : {&m.screens, &m.windows})
        for (ScreenWindow s : *list) {
            // The loop variable is a copy, so tagging the id leaves the machine's entry as it was.
            s.id = s.id + "#" + std::to_string(serial);
            s.status = ScreenStatusStopped;
            out.push_back(s);
        }
    return out;
}

bool RoomImpl::sourceOf(const DeviceId& id, ScreenWindow& source) const
{
    for (const ScreenWindow& s : localSources())
        if (s.id == id) {
            source = s;
            return true;
        }
    return false;
}

// Builds the list anew. Without an X display it stays empty, and localSources() then falls back to
// the machine's lists.
void RoomImpl::listDesktopSources()
{
    desktopSources.clear();
    if (!orvdesktop::on_x_display())
        return;
    const Machine& m = server().machine;
    const std::string tag = "#" + std::to_string(serial);
    std::size_t fake = 0;  // stand-in handles of the control side's sources
    // One counter serves screens and windows, so handles within a listing differ: 65536, then
    // 65540, and so on.
    const auto standIn = [&fake] { return std::to_string(0x10000 + 4 * fake++); };
    if (m.screensSet) {
        for (const ScreenWindow& s : m.screens)
            desktopSources.push_back({ScreenWindow{s.id + tag, s.name, ScreenStatusStopped, s.kind}, standIn(), false});
    } else {
        const std::vector<QRect> monitors = orvdesktop::desktop_monitors();
        for (std::size_t i = 0; i < monitors.size(); ++i) {
            // Names count from 1 but ids from 0: in room 3 the second of two monitors is "Desktop
            // 2" with id "screen-1#3". A single monitor gets no number.
            const std::string name = monitors.size() == 1 ? "Desktop" : "Desktop " + std::to_string(i + 1);
            desktopSources.push_back(
                {ScreenWindow{"screen-" + std::to_string(i) + tag, name, ScreenStatusStopped, 1}, std::to_string(i)});
        }
    }
    // Decided separately from the screens, so screens set by the control side can appear beside
    // the real windows of the desktop.
    if (m.windowsSet) {
        for (const ScreenWindow& s : m.windows)
            desktopSources.push_back({ScreenWindow{s.id + tag, s.name, ScreenStatusStopped, s.kind}, standIn(), false});
    } else {
        for (const orvdesktop::DesktopWindow& w : orvdesktop::desktop_windows())
            desktopSources.push_back({ScreenWindow{"window-" + std::to_string(w.id) + tag, w.title,
                                                   ScreenStatusStopped, 2},
                                      std::to_string(w.id)});
    }
}

// The pointer leads into desktopSources, so it is valid only until the next listDesktopSources()
// call.
const RoomImpl::DesktopSource* RoomImpl::desktopSource(const DeviceId& id) const
{
    for (const DesktopSource& d : desktopSources)
        if (d.source.id == id)
            return &d;
    return nullptr;
}

// Drops what belongs to one meeting; options and chosen levels are not touched. Setting the
// connection back lets requestState() accept requests after the next join.
void RoomImpl::resetMedia()
{
    subscriptions.clear();
    annotated.clear();
    openBoards.clear();
    shownBoard.clear();
    connection = ConnectionStatusConnected;
}

// Allowed before joining, unlike the requests that go through openRequest(); only release() ends
// it. Null is accepted and stored.
Result RoomImpl::setListener(IListener* l)
{
    std::lock_guard<std::mutex> lock(serverMutex());
    if (released)
        return kErrWrongState;
    record("IRoom::setListener", {l ? "set" : "null"});
    listener = l;
    return kOk;
}

Result RoomImpl::enableFeature(bool enable)
{
    std::lock_guard<std::mutex> lock(serverMutex());
    if (released)
        return kErrWrongState;
    record("IRoom::enableFeature", {flag(enable)});
    featureEnabled = enable;
    return kOk;
}

// The id decides how value is read: a bool for 2 and 13, an int for 12. The caller must point to
// exactly that type. Rejected calls are recorded too, but only accepted values are stored, as
// text.
Result RoomImpl::setOption(int id, const void* value)
{
    std::lock_guard<std::mutex> lock(serverMutex());
    if (released)
        return kErrWrongState;
    std::string text;
    Result r = kOk;
    if (!value) {
        text = "null";
        r = kErrInvalidArgument;
    } else if (id == 2 || id == 13) {
        text = flag(*static_cast<const bool*>(value));
    } else if (id == 12) {
        text = std::to_string(*static_cast<const int*>(value));
    } else {
        text = "unknown";
        r = kErrUnknownOption;
    }
    record("IRoom::setOption", {std::to_string(id), text});
    if (r == kOk)
        options[id] = text;
    return r;
}

Result RoomImpl::setStringOption(int id, const String* value)
{
    std::lock_guard<std::mutex> lock(serverMutex());
    if (released)
        return kErrWrongState;
    record("IRoom::setStringOption", {std::to_string(id), value ? *value : "null"});
    // Null is tested before the id, so a null value with an unknown id gives kErrInvalidArgument.
    if (!value)
        return kErrInvalidArgument;
    if (id != 6)
        return kErrUnknownOption;
    options[id] = *value;
    return kOk;
}

Result RoomImpl::join(const User& user, const String& joinParam, int flags)
{
    // Drawn on the caller's thread and before locking, since nameLabel() gives a null image off
    // the application thread. The deferred part below only carries the finished picture.
    const QImage label = nameLabel(user.userName);
    std::lock_guard<std::mutex> lock(serverMutex());
    if (released)
        return kErrWrongState;
    record("IRoom::join", {user.userId, user.userName, joinParam, std::to_string(flags)});
    if (user.userId.empty())
        return kErrInvalidArgument;
    if (state != Idle)
        return kErrWrongState;
    const ResultScript answer = takeAnswer("IRoom::join");
    // An immediate scripted error leaves the room Idle and self unchanged, and no onJoinResult
    // follows.
    if (answer.immediate != kOk)
        return answer.immediate;
    self = user;
    self.status = UserStatusOnline;
    state = Joining;
    connection = ConnectionStatusConnected;
    // Ties the pending answer to this attempt. If join takes token 1, leave() makes it 2 and a
    // second join 3, so the first answer finds 1 instead of 3 and is dropped although the room is
    // Joining again.
    const std::uint64_t token = ++joinToken;
    reportLater(this, answer, [this, token, label](Result deferred) {
        if (state != Joining || joinToken != token)
            return;  // left before the server answered
        Hub& h = hub();
        // Whether the meeting is closed is looked up when the answer arrives, so one closed during
        // the wait still refuses the user. A scripted failure takes precedence.
        const Result result = deferred == kOk && h.closed ? Result(kErrMeetingClosed) : deferred;
        // Issued before meeting::enter(), so the join result goes ahead of whatever entering the
        // meeting reports.
        notify(this, &RoomImpl::listener, [result](IRoom::IListener* l) { l->onJoinResult(result); });
        if (result != kOk) {
            // Back to Idle, so that join() can be tried again on the same object.
            state = Idle;
            return;
        }
        state = Joined;
        // The control side may admit the user under another id. It is used for one join only and
        // must be in self before the participant is built from it.
        if (!h.admitAs.empty()) {
            self.userId = h.admitAs;
            h.admitAs.clear();
        }
        Participant p;
        p.id = self.userId;
        p.name = self.userName;
        p.userData = self.userData;
        // This link marks the participant as belonging to this room object; me() and the check for
        // own streams rely on it.
        p.local = this;
        p.label = label;
        meeting::enter(h, std::move(p));
        demoRoomJoined(roomId);
    });
    return kOk;
}

// While joining, the new token drops the pending answer, so no onJoinResult comes. Once joined,
// the work is left to meeting::remove(). An idle room also gets kOk.
Result RoomImpl::leave(int reason)
{
    std::lock_guard<std::mutex> lock(serverMutex());
    if (released)
        return kErrWrongState;
    record("IRoom::leave", {std::to_string(reason)});
    if (state == Joining) {
        state = Idle;
        joinToken++;
    } else if (state == Joined) {
        meeting::remove(hub(), self.userId);
    }
    return kOk;
}

Result RoomImpl::close()
{
    std::lock_guard<std::mutex> lock(serverMutex());
    if (Result s = openScriptedRequest("IRoom::close"))
        return s;
    // Only the host may end the meeting. This is checked after the scripted answer, so a script
    // can refuse the call first.
    if (hub().host != self.userId)
        return kErrNotPermitted;
    meeting::end(hub(), self.userId);
    return kOk;
}

Result RoomImpl::release()
{
    std::uint64_t released_owner;
    std::vector<std::shared_ptr<Mixer>> mixers;
    {
        std::lock_guard<std::mutex> lock(serverMutex());
        if (released)
            return kErrWrongState;
        record("IRoom::release");
        // Taken out under the lock but finished after it, so completing the recordings does not
        // hold up other engine calls.
        mixers = exporter.takeMixers();
        // Leaves the meeting while the room still counts as unreleased; once released is set,
        // record() ignores its calls.
        if (state == Joined)
            meeting::remove(hub(), self.userId);
        state = Idle;
        joinToken++;
        monitoring = false;
        monitorToken++;
        // The object itself stays in server().rooms, so a later request through an old pointer
        // gets kErrWrongState.
        released = true;
        released_owner = owner;
        annotationChanged(*this);
    }
    // Works on a copy of the id and without serverMutex(), which a task of this room already
    // running may still lock.
    Dispatcher::instance().cancelOwner(released_owner);
    finishMixers(mixers);  // a mix still running is saved
    return kOk;
}

Result RoomImpl::updateAppData(const String& key, const String& value)
{
    std::lock_guard<std::mutex> lock(serverMutex());
    if (Result s = openScriptedRequest("IRoom::updateAppData", {key, value}))
        return s;
    return meeting::appData(hub(), self.userId, key, value);
}

Result RoomImpl::sendPublicData(const char* data, uint32 len)
{
    std::lock_guard<std::mutex> lock(serverMutex());
    // Null data is logged as an empty string next to the length the caller gave.
    const std::string bytes = data ? std::string(data, len) : std::string();
    if (Result s = openRequest("IRoom::sendPublicData", {quoted(bytes), std::to_string(len)}))
        return s;
    if (!data || len == 0)
        return kErrInvalidArgument;
    // The arguments are checked before the script is asked, so a call without data does not reach
    // takeAnswer(). This is why openScriptedRequest() is not used here.
    if (Result s = takeAnswer("IRoom::sendPublicData").immediate)
        return s;
    return meeting::data(hub(), self.userId, UserId(), bytes, false);
}

Result RoomImpl::sendPrivateData(const char* data, uint32 len, const UserId& to)
{
    std::lock_guard<std::mutex> lock(serverMutex());
    const std::string bytes = data ? std::string(data, len) : std::string();
    if (Result s = openRequest("IRoom::sendPrivateData", {quoted(bytes), std::to_string(len), to}))
        return s;
    // Same order as in sendPublicData(): state, then arguments, then the scripted answer. Whether
    // the recipient exists is left to meeting::data().
    if (!data || len == 0)
        return kErrInvalidArgument;
    if (Result s = takeAnswer("IRoom::sendPrivateData").immediate)
        return s;
    return meeting::data(hub(), self.userId, to, bytes, true);
}

Result RoomImpl::kickUser(int type, const UserId& userId)
{
    std::lock_guard<std::mutex> lock(serverMutex());
    if (Result s = openScriptedRequest("IRoom::kickUser", {std::to_string(type), userId}))
        return s;
    Hub& h = hub();
    // Permission comes first, so someone who is not the host gets kErrNotPermitted even for an
    // unknown user. The host cannot remove themselves this way.
    if (h.host != self.userId)
        return kErrNotPermitted;
    if (userId == self.userId)
        return kErrInvalidArgument;
    if (!h.find(userId))
        return kErrNoUser;
    meeting::remove(h, userId, kLeaveKicked);
    return kOk;
}

RoomStats RoomImpl::getRoomStats()
{
    std::lock_guard<std::mutex> lock(serverMutex());
    return joined() ? hub().stats : RoomStats();
}

MediaStats RoomImpl::getMediaStats(const DeviceId& deviceId)
{
    std::lock_guard<std::mutex> lock(serverMutex());
    MediaStats stats;
    if (!joined())
        return stats;
    Hub& h = hub();
    // Figures set for the device on the hub take precedence and are returned even without a
    // subscription.
    auto it = h.mediaStats.find(deviceId);
    if (it != h.mediaStats.end())
        return it->second;
    Participant* owner = meeting::streamOwner(h, deviceId);
    if (!owner || !meeting::isStreaming(*owner, deviceId))
        return stats;
    const bool own = owner->local == this;
    // Another person's stream has figures only once this room subscribes to it; until then the
    // result stays at its defaults.
    if (!own && !subscriptions.count(deviceId))
        return stats;
    auto level = levels.find(deviceId);
    // Uses the same default levels and sizes as picture() in the renderer, so keep both in step. A
    // camera at level 2 reports 320x180 and a rate of 300 * 1024 * 2 = 614400, as upload for an
    // own stream and as download otherwise.
    const int l = level != levels.end() ? level->second : owner->published.count(deviceId) ? 2 : 4;
    stats.width = l == 1 ? 160 : l == 4 ? 640 : 320;
    stats.height = stats.width * 9 / 16;
    stats.fps = captureFrameRate();
    (own ? stats.uploadRate : stats.downloadRate) = 300L * 1024 * l;
    return stats;
}

// The participant list.

Result UserManagerImpl::setListener(IListener* l)
{
    std::lock_guard<std::mutex> lock(serverMutex());
    if (r.released)
        return kErrWrongState;
    r.record("IMUserManager::setListener", {l ? "set" : "null"});
    r.userListener = l;
    return kOk;
}

User UserManagerImpl::getSelfUser()
{
    std::lock_guard<std::mutex> lock(serverMutex());
    // Inside the meeting the hub's record counts, as others may have changed it; outside, the data
    // last given to join() is returned.
    if (Participant* p = r.me())
        return meeting::record(r.hub(), *p);
    return r.self;
}

UserId UserManagerImpl::getSelfUserId()
{
    std::lock_guard<std::mutex> lock(serverMutex());
    return r.self.userId;
}

User UserManagerImpl::getUser(const UserId& userId)
{
    std::lock_guard<std::mutex> lock(serverMutex());
    // Before joining only the own id can be answered. An unknown id gives a default User instead
    // of an error.
    if (!r.joined())
        return userId == r.self.userId ? r.self : User();
    Hub& h = r.hub();
    Participant* p = h.find(userId);
    return p ? meeting::record(h, *p) : User();
}

uint32 UserManagerImpl::getUsersCount()
{
    std::lock_guard<std::mutex> lock(serverMutex());
    return r.joined() ? uint32(r.hub().people.size()) : 0;
}

Result UserManagerImpl::getUsers(uint32 start, uint32 count, std::vector<User>& users)
{
    std::lock_guard<std::mutex> lock(serverMutex());
    // Cleared before the state check, so after an error the caller does not keep an old list.
    users.clear();
    if (!r.joined())
        return kErrWrongState;
    Hub& h = r.hub();
    // Written as a difference because start + count could overflow 32 bits: with start 10 and
    // count 4294967295 the sum would wrap to 9 and return nobody. A start beyond the end gives an
    // empty list and kOk.
    for (std::size_t i = start; i < h.people.size() && i - start < count; ++i)
        users.push_back(meeting::record(h, h.people[i]));
    return kOk;
}

Result UserManagerImpl::updateSelfUserData(const String& data)
{
    std::lock_guard<std::mutex> lock(serverMutex());
    if (Result s = r.openScriptedRequest("IMUserManager::updateSelfUserData", {data}))
        return s;
    Participant* p = r.me();
    // Both copies are needed: the participant is what the meeting sees, and self is what
    // getSelfUser() returns after leaving.
    p->userData = data;
    r.self.userData = data;
    // Copied, like data, into each callback, so that none of them refers to the participant or to
    // the caller's argument.
    const UserId from = p->id;
    for (RoomImpl* other : meeting::audience(r.hub(), from))
        notify(other, &RoomImpl::userListener,
               [data, from](IMUserManager::IListener* l) { l->onUserDataNotify(data, from); });
    return kOk;
}

Result UserManagerImpl::renameUser(const UserId& userId, const String& name)
{
    // Drawn before locking, for the same reason as in join(). Off the application thread the label
    // is null and the picture loses its name.
    const QImage label = nameLabel(name);
    std::lock_guard<std::mutex> lock(serverMutex());
    if (Result s = r.openScriptedRequest("IMUserManager::renameUser", {userId, name}))
        return s;
    if (name.empty())
        return kErrInvalidArgument;
    Hub& h = r.hub();
    Participant* p = h.find(userId);
    if (!p)
        return kErrNoUser;
    // Anyone may rename themselves, only the host may rename others. The user is looked up first,
    // so an unknown id gives kErrNoUser even to someone who is not the host.
    if (userId != r.self.userId && h.host != r.self.userId)
        return kErrNotPermitted;
    p->name = name;
    p->label = label;
    // A participant run by a room object here has a second copy of the name in that object;
    // without this step it would return to the old name after leaving.
    if (p->local)
        p->local->self.userName = name;
    meeting::userChanged(h, *p);
    return kOk;
}

// Chat.

Result ChatImpl::setListener(IListener* l)
{
    std::lock_guard<std::mutex> lock(serverMutex());
    if (r.released)
        return kErrWrongState;
    r.record("IMChat::setListener", {l ? "set" : "null"});
    r.chatListener = l;
    return kOk;
}

Result ChatImpl::sendPublicMessage(const String& text)
{
    std::lock_guard<std::mutex> lock(serverMutex());
    if (Result s = r.openScriptedRequest("IMChat::sendPublicMessage", {text}))
        return s;
    // Tested after the scripted answer, so an empty text still uses up a scripted result, unlike
    // empty data in sendPublicData().
    if (text.empty())
        return kErrInvalidArgument;
    meeting::chat(r.hub(), *r.me(), text, UserId());
    return kOk;
}

Result ChatImpl::sendPrivateMessage(const String& text, const UserId& toUserId)
{
    std::lock_guard<std::mutex> lock(serverMutex());
    if (Result s = r.openScriptedRequest("IMChat::sendPrivateMessage", {text, toUserId}))
        return s;
    // A private message to oneself counts as a bad argument, whereas a recipient who is not in the
    // meeting gives kErrNoUser.
    if (text.empty() || toUserId == r.self.userId)
        return kErrInvalidArgument;
    if (!r.hub().find(toUserId))
        return kErrNoUser;
    meeting::chat(r.hub(), *r.me(), text, toUserId);
    return kOk;
}

}  // namespace orvsim

namespace orvsim {

namespace {

// Makes a new object on each call, even for a room id already in use. Such objects share the
// meeting through the id, while the new serial keeps their device ids apart.
IRoom* obtainRoom(const RoomId& roomId)
{
    if (roomId.empty())
        return nullptr;
    watchMachineDevices();
    std::lock_guard<std::mutex> lock(serverMutex());
    Server& s = server();
    s.rooms.emplace_back(new RoomImpl(roomId, s.nextSerial++));
    // The list holds owning pointers, so this address stays valid when more rooms are added.
    RoomImpl* room = s.rooms.back().get();
    room->record("IRoom::obtain", {roomId});
    return room;
}

// The room objects are never freed (server().rooms keeps them), as the backend
// table asks.
template <typename Interface, typename Module, Module RoomImpl::*member>
Interface* moduleOf(IRoom* room)
{
    // The module is a member of the room object and lives exactly as long as it does. The cast
    // requires a room that came from obtainRoom().
    return room ? &(static_cast<RoomImpl*>(room)->*member) : nullptr;
}

}  // namespace

IORVEngine* engineInstance();
Result setEngineLogParams(const String& level, const String& file);

const EngineBackend& backend()
{
    // Filled by position, so the entries must follow the field order of EngineBackend. Each
    // moduleOf instance is a plain function for one member; a new module needs its interface, its
    // class and its member named together.
    static const EngineBackend table{
        engineInstance,
        setEngineLogParams,
        obtainRoom,
        moduleOf<IMUserManager, UserManagerImpl, &RoomImpl::users>,
        moduleOf<IMAudio, AudioImpl, &RoomImpl::audio>,
        moduleOf<IMVideo, VideoImpl, &RoomImpl::video>,
        moduleOf<IMChat, ChatImpl, &RoomImpl::chat>,
        moduleOf<IMScreen, ScreenImpl, &RoomImpl::screen>,
        moduleOf<IMWhiteboardModule, WhiteboardImpl, &RoomImpl::whiteboard>,
        moduleOf<IMStreamExporter, ExporterImpl, &RoomImpl::exporter>,
        &boardWindowBackend(),
    };
    return table;
}

}  // namespace orvsim
