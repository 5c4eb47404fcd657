/*
 * Keeps one participant's place in a room: it joins through the control channel, then through a
 * Janus session with a video room and a text room, holds the roster, turns the service's events
 * into notices and reconnects after a drop. Public calls check the state under m_mutex and hand
 * the network work to the engine thread, where the answers are handled. The state runs from Idle
 * over Joining to Joined and back, and m_attempt lets late answers of an earlier stay be
 * recognised. Listeners are notified with m_mutex released.
 */
#include "janusroom.h"

#include "controlchannel.h"
#include "janusengine.h"
#include "janussession.h"
#include "textroomhandle.h"
#include "videoroomhandle.h"

#include <QDateTime>
#include <QDebug>
#include <QStringList>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <ctime>
#include <future>
#include <memory>

namespace orvjanus {

namespace {

// How long a dropped connection may take to come back; the room service keeps a
// participant that long.
const int kReconnectWindowMs = 30000;
// The pause between two tries, so the window of 30000 ms holds about 30 of them at most.
const int kReconnectStepMs = 1000;
// How long ask blocks its caller before it stops waiting for the room service.
const int kAskTimeoutMs = 3000;

// Janus's video room and text room answer 426 and 417 for a room that is not there.
Result joinResultOf(int janusResult)
{
    if (janusResult == 0)
        return kOk;
    if (janusResult == 426 || janusResult == 417)
        return kErrMeetingClosed;
    return kErrNetworkUnreachableJoin;
}

String utf8(const QString& text)
{
    return text.toStdString();
}

// The host bit set here is the one the service sent with this entry; record works it out anew from
// m_host whenever a user is handed out.
User userOf(const RoomUser& u)
{
    User user;
    user.userId = utf8(u.uid);
    user.userName = utf8(u.name);
    user.userData = utf8(u.data);
    user.status = UserStatusOnline | (u.host ? UserStatusHost : 0u);
    return user;
}

qint64 nowMs()
{
    return QDateTime::currentMSecsSinceEpoch();
}

}  // namespace

JanusRoom::JanusRoom(const RoomId& roomId) : m_roomId(roomId) {}

Result JanusRoom::setListener(IListener* listener)
{
    return setModuleListener(&JanusRoom::roomListener, listener);
}

Result JanusRoom::enableFeature(bool)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_released ? kErrWrongState : kOk;
}

Result JanusRoom::setOption(int id, const void* value)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_released)
        return kErrWrongState;
    if (!value)
        return kErrInvalidArgument;
    // The known ids are accepted and their values are not used. A released room is refused before
    // the value is looked at, so null counts as a bad argument only in a room still in use.
    return id == 2 || id == 12 || id == 13 ? kOk : kErrUnknownOption;
}

Result JanusRoom::setStringOption(int id, const String* value)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_released)
        return kErrWrongState;
    if (!value)
        return kErrInvalidArgument;
    return id == 6 ? kOk : kErrUnknownOption;
}

// The caller holds m_mutex. A room that is reconnecting is still Joined but answers
// kErrNetworkUnreachable, so requests are refused at once instead of waiting on a lost link.
// Callers test the result as a condition, which relies on kOk being zero.
Result JanusRoom::joinedState() const
{
    if (m_released || m_state != Joined)
        return kErrWrongState;
    if (m_connection == ConnectionStatusConnecting)
        return kErrNetworkUnreachable;
    return kOk;
}

// The caller holds m_mutex. The pointer leads into m_members, so it is good only until the vector
// changes and must not be kept past the lock.
JanusRoom::Member* JanusRoom::find(const UserId& userId)
{
    for (Member& m : m_members)
        if (m.user.userId == userId)
            return &m;
    return nullptr;
}

// The host bit comes from m_host alone, so a change of host needs no edit of the members' stored
// status. With m_host empty nobody is shown as host.
User JanusRoom::record(const Member& m) const
{
    User u = m.user;
    u.status = UserStatusOnline | (!m_host.empty() && m_host == u.userId ? UserStatusHost : 0u);
    return u;
}

// Checks and marks the state, then leaves the work to startJoin on the engine thread. kOk means
// only that the join is under way; its outcome comes through onJoinResult. Since Joining is set
// under the lock, a second join in the meantime is refused.
Result JanusRoom::join(const User& user, const String& joinParam, int flags)
{
    std::uint64_t attempt;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_released || m_state != Idle)
            return kErrWrongState;
        if (user.userId.empty())
            return kErrInvalidArgument;
        if (JanusEngine::instance().serverUrl().isEmpty())
            return kErrWrongState;  // the engine was never started
        m_self = user;
        m_self.status = UserStatusOnline;
        m_state = Joining;
        m_connection = ConnectionStatusConnected;
        m_members.clear();
        m_host.clear();
        // This number travels through the callbacks of the join. Whoever ends the stay raises it,
        // and a callback that finds another number stops without touching the new state.
        attempt = ++m_attempt;
    }
    Q_UNUSED(joinParam);
    Q_UNUSED(flags);
    EngineThread::instance().post([this, attempt] { startJoin(attempt); });
    return kOk;
}

// Engine thread. The first half of the join is a chain in which each answer starts the next step:
// open the channel, say hello, join the room, then joinJanus. Failed steps end in failJoin.
void JanusRoom::startJoin(std::uint64_t attempt)
{
    // Whatever an earlier stay left open is closed first, since the pointers below are about to be
    // overwritten.
    teardown();
    // The context of the signal connections and timers of this stay: once it is deleted, they no
    // longer fire.
    m_link = new QObject(EngineThread::instance().context());
    m_control = new ControlChannel(m_link);
    QObject::connect(m_control, &ControlChannel::event, m_link, [this](const ControlFrame& f) { onControlEvent(f); });
    QObject::connect(m_control, &ControlChannel::dropped, m_link, [this] { onDropped(); });
    const QUrl url(JanusEngine::instance().serverUrl());
    const QString token = JanusEngine::instance().token();
    m_control->open(url, [this, attempt, token](bool ok) {
        if (!ok) {
            failJoin(attempt, kErrNetworkUnreachableJoin);
            return;
        }
        m_control->request(QJsonObject{{"req", "hello"}, {"token", token}}, [this, attempt](const ControlFrame& hello) {
            if (!hello.ok) {
                // A link lost during the join is reported as the join's own network error; a
                // refusal keeps the code the service gave.
                failJoin(attempt, hello.code == kErrNetworkUnreachable ? kErrNetworkUnreachableJoin : hello.code);
                return;
            }
            // The room service admits the holder of the token under the token's id only:
            // the participant is who the service confirmed, whatever id the caller had at
            // hand (a guest's, or the account's own outside its room). A name the caller
            // gave is kept.
            User self;
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                // A leave may have come while the answer was on its way; the chain then ends here
                // and m_self stays as it is.
                if (attempt != m_attempt)
                    return;
                if (!hello.uid.isEmpty())
                    m_self.userId = utf8(hello.uid);
                if (m_self.userName.empty())
                    m_self.userName = utf8(hello.name);
                self = m_self;
            }
            const QJsonObject request{{"req", "join"},
                                      {"room", QString::fromStdString(m_roomId)},
                                      {"uid", QString::fromStdString(self.userId)},
                                      {"name", QString::fromStdString(self.userName)},
                                      {"flags", 0}};
            m_control->request(request, [this, attempt](const ControlFrame& reply) {
                if (!reply.ok) {
                    failJoin(attempt, reply.code == kErrNetworkUnreachable ? kErrNetworkUnreachableJoin : reply.code);
                    return;
                }
                {
                    std::lock_guard<std::mutex> lock(m_mutex);
                    if (attempt != m_attempt)
                        return;
                    m_joinReply = reply;
                    // Kept for a later reconnect, where the resume request names this session.
                    m_session = reply.session;
                }
                // The roster is filled before the Janus part begins, so ownerOfFeed and the lookup
                // of a chat sender's name find the members from the first news on.
                takeRoster(reply);
                whiteboard.take(reply.boards);
                joinJanus(attempt);
            });
        });
    });
}

// Replaces the whole roster with the service's list, at the join and again after a resume. Nothing
// is announced here: joined and tryReconnect compare or walk the result and tell the listeners
// themselves.
void JanusRoom::takeRoster(const ControlFrame& f)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_members.clear();
    for (const RoomUser& u : f.users) {
        Member m;
        m.user = userOf(u);
        m.feed = u.feed;
        if (u.host)
            m_host = m.user.userId;
        m_members.push_back(m);
    }
    m_host = utf8(f.host);
    // The own participant has to be in the roster, because selfUser, user and ownerOfFeed look for
    // it there. When the service's list leaves it out, it is added with the feed from the reply.
    if (!find(m_self.userId)) {
        Member m;
        m.user = m_self;
        m.feed = f.feed;
        m_members.push_back(m);
    }
}

// Engine thread. The second half of the join: the session, then the video room, then the text
// room, each started from the answer of the one before. The room counts as joined only when the
// text room has answered 0 as well.
void JanusRoom::joinJanus(std::uint64_t attempt)
{
    ControlFrame reply;
    User self;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Copied once, so the callbacks below can carry the reply and the identity with them and
        // need no lock to read them.
        reply = m_joinReply;
        self = m_self;
    }
    m_janus = new JanusSession(m_link);
    QObject::connect(m_janus, &JanusSession::dropped, m_link, [this] { onDropped(); });
    m_janus->open(QUrl(reply.janus), reply.janusToken, [this, attempt, reply, self](int result) {
        if (result != 0) {
            failJoin(attempt, kErrNetworkUnreachableJoin);
            return;
        }
        m_videoRoom = new VideoRoomHandle(m_janus, m_link);
        // Has to come before the join below, or news the handle gives while joining would find
        // nobody in media listening.
        media.prepare(m_janus, m_videoRoom, reply.videoroom, reply.pin, m_link);
        const QString name = QString::fromStdString(self.userName);
        // The feed number is the one the room service gave out, which is what lets ownerOfFeed
        // match a publisher in the video room to a member of the roster.
        m_videoRoom->join(reply.videoroom, reply.feed, name, reply.pin, [this, attempt, reply, self, name](int joinedVideo) {
            if (joinedVideo != 0) {
                failJoin(attempt, joinResultOf(joinedVideo));
                return;
            }
            m_textRoom = new TextRoomHandle(m_janus, m_link);
            QObject::connect(m_textRoom, &TextRoomHandle::message, m_link, [this](const TextRoomFrame& f) {
                Message m;
                // A frame that carries no time is stamped with this computer's clock, in seconds.
                m.time = f.time ? f.time : std::uint32_t(std::time(nullptr));
                m.senderId = utf8(f.from);
                m.text = utf8(f.text);
                {
                    std::lock_guard<std::mutex> lock(m_mutex);
                    // A sender who is no longer in the roster leaves the name empty; the message
                    // is delivered all the same.
                    if (Member* sender = find(m.senderId))
                        m.senderName = sender->user.userName;
                }
                if (f.whisper)
                    notify<IMChat::IListener>(&JanusRoom::chatListener, [m](IMChat::IListener* l) { l->onPrivateMessage(m); });
                else
                    notify<IMChat::IListener>(&JanusRoom::chatListener, [m](IMChat::IListener* l) { l->onPublicMessage(m); });
            });
            m_textRoom->join(reply.textroom, QString::fromStdString(self.userId), name, reply.pin,
                             [this, attempt](int joinedText) {
                                 if (joinedText != 0)
                                     failJoin(attempt, joinResultOf(joinedText));
                                 else
                                     joined(attempt);
                             });
        });
    });
}

void JanusRoom::joined(std::uint64_t attempt)
{
    std::vector<User> others;
    ControlFrame reply;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Both tests are needed: failJoin goes back to Idle without raising m_attempt, so the
        // number alone would not show that this join has already failed.
        if (attempt != m_attempt || m_state != Joining)
            return;
        m_state = Joined;
        for (const Member& m : m_members)
            if (m.user.userId != m_self.userId)
                others.push_back(record(m));
        // Read under the lock that sets Joined. Room data that changed while joining was stored in
        // m_joinReply without a notice, so this copy holds the newest values to announce.
        reply = m_joinReply;
    }
    QStringList ids;
    for (const User& u : others)
        ids << QString::fromStdString(u.userId);
    qDebug() << "orvjanus: joined" << QString::fromStdString(m_roomId) << "with" << ids.join(',');
    // The order matters to listeners: first that the join succeeded, then who is there, then the
    // room's data. Media and whiteboard start only after that, when the members they may speak of
    // have been introduced.
    notify<IRoom::IListener>(&JanusRoom::roomListener, [](IRoom::IListener* l) { l->onJoinResult(kOk); });
    for (const User& u : others)
        notify<IMUserManager::IListener>(&JanusRoom::userListener, [u](IMUserManager::IListener* l) { l->onUserJoinNotify(u); });
    for (const auto& kv : reply.appData) {
        const String key = utf8(kv.first), value = utf8(kv.second);
        notify<IRoom::IListener>(&JanusRoom::roomListener,
                                 [key, value](IRoom::IListener* l) { l->onAppDataNotify(key, value); });
    }
    media.start();
    whiteboard.joined();
}

// Puts the room back to Idle so that join can be called again. The state test lets only the first
// failure of an attempt through, so its onJoinResult comes once even if several steps fail.
void JanusRoom::failJoin(std::uint64_t attempt, Result result)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (attempt != m_attempt || m_state != Joining)
            return;
        m_state = Idle;
        m_members.clear();
        m_host.clear();
    }
    qDebug() << "orvjanus: join failed" << result;
    whiteboard.reset();
    // When only the Janus part failed, the room service has already admitted the participant, so
    // it is told to let go. This must precede teardown, which closes the channel the request
    // travels on.
    if (m_control && m_control->connected())
        m_control->request(QJsonObject{{"req", "leave"}, {"reason", 0}}, [](const ControlFrame&) {});
    teardown();
    notify<IRoom::IListener>(&JanusRoom::roomListener, [result](IRoom::IListener* l) { l->onJoinResult(result); });
}

// Engine thread. It may run with nothing open or half of it: the pointers are tested before use
// and reset afterwards, so startJoin can call it without knowing what came before.
void JanusRoom::teardown()
{
    media.teardown();
    // From the inside out: the handles leave while the session can still carry their requests, and
    // the session closes before the control channel does.
    if (m_textRoom)
        m_textRoom->leave();
    if (m_videoRoom)
        m_videoRoom->leave();
    if (m_janus)
        m_janus->close();
    if (m_control)
        m_control->close();
    m_textRoom = nullptr;
    m_videoRoom = nullptr;
    m_janus = nullptr;
    m_control = nullptr;
    m_reconnecting = false;
    // Deleted later and not at once, because teardown can run inside a callback connected through
    // this very object, as when the service's leave event arrives.
    if (m_link)
        m_link->deleteLater();
    m_link = nullptr;
}

// Engine thread. Ends the stay when the service or the network has ended it. No listener is told
// here; the callers report their own reason afterwards, when the state is already Idle.
void JanusRoom::putOut(bool tellServer, int reason)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_state = Idle;
        // Makes callbacks still on their way, such as a reconnect try, see a different number and
        // stop.
        ++m_attempt;
        m_members.clear();
        m_host.clear();
    }
    whiteboard.reset();
    if (tellServer && m_control && m_control->connected())
        m_control->request(QJsonObject{{"req", "leave"}, {"reason", reason}}, [](const ControlFrame&) {});
    teardown();
}

// Engine thread. Turns one event of the room service into a change of the roster and a notice.
// While still joining, the roster is kept up to date but nothing is announced, since joined will
// tell of everyone then present. In Idle events are dropped.
void JanusRoom::onControlEvent(const ControlFrame& f)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_state == Idle)
            return;
    }
    const bool announce = [this] {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_state == Joined;
    }();
    if (f.event == "user_join") {
        User u;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // A participant already in the roster is passed over, so someone listed in the join
            // reply and announced again gives no second entry and no second notice.
            if (f.user.uid.isEmpty() || find(utf8(f.user.uid)))
                return;
            Member m;
            m.user = userOf(f.user);
            m.feed = f.user.feed;
            if (f.user.host)
                m_host = m.user.userId;
            m_members.push_back(m);
            u = record(m);
        }
        qDebug() << "orvjanus: participant in" << f.user.uid;
        if (announce)
            notify<IMUserManager::IListener>(&JanusRoom::userListener, [u](IMUserManager::IListener* l) { l->onUserJoinNotify(u); });
        media.memberJoined(u.userId);
    } else if (f.event == "user_leave") {
        User u;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            Member* m = find(utf8(f.uid));
            // The own entry is not removed by this event; being put out of the room is handled by
            // the leave event below.
            if (!m || m->user.userId == m_self.userId)
                return;
            // Copied before the erase, after which m no longer points at this member, and before
            // m_host is cleared, so a departing host is still reported with the host bit.
            u = record(*m);
            m_members.erase(m_members.begin() + (m - m_members.data()));
            if (m_host == u.userId)
                m_host.clear();
        }
        qDebug() << "orvjanus: participant out" << f.uid;
        media.memberLeft(u.userId);
        whiteboard.memberLeft(u.userId);
        if (announce)
            notify<IMUserManager::IListener>(&JanusRoom::userListener, [u](IMUserManager::IListener* l) { l->onUserLeaveNotify(u); });
    } else if (f.event == "user_update") {
        User u;
        bool renamed = false, hostChanged = false;
        UserId oldHost;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            Member* m = find(utf8(f.user.uid));
            if (!m)
                return;
            const String name = utf8(f.user.name);
            // An update without a name keeps the old one, and an unchanged name gives no notice.
            // An own new name goes into m_self too, because the resume path may build the own
            // entry from it.
            renamed = !name.empty() && name != m->user.userName;
            if (renamed) {
                m->user.userName = name;
                if (m->user.userId == m_self.userId)
                    m_self.userName = name;
            }
            const bool wasHost = m_host == m->user.userId;
            if (f.user.host != wasHost) {
                hostChanged = true;
                oldHost = m_host;
                if (f.user.host)
                    m_host = m->user.userId;
                else
                    m_host.clear();
            }
            u = record(*m);
        }
        if (renamed && announce)
            notify<IMUserManager::IListener>(&JanusRoom::userListener, [u](IMUserManager::IListener* l) { l->onUserUpdateNotify(u); });
        if (hostChanged && announce) {
            const UserStatus status = UserStatus(u.status);
            const UserId id = u.userId;
            notify<IMUserManager::IListener>(&JanusRoom::userListener,
                                             [status, id](IMUserManager::IListener* l) { l->onUserStatusNotify(status, id); });
        }
    } else if (f.event == "user_data") {
        const UserId from = utf8(f.uid);
        const String data = utf8(f.data);
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            Member* m = find(from);
            if (!m)
                return;
            m->user.userData = data;
            // The own data is stored but not announced back to the participant who set it.
            if (from == m_self.userId)
                return;
        }
        if (announce)
            notify<IMUserManager::IListener>(&JanusRoom::userListener,
                                             [data, from](IMUserManager::IListener* l) { l->onUserDataNotify(data, from); });
    } else if (f.event == "appdata") {
        const String key = utf8(f.key), value = utf8(f.value);
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            bool found = false;
            // The newest room data lives in the join reply: a known key is overwritten, a new one
            // appended. A change that arrives while joining is thus told by joined, together with
            // the rest.
            for (auto& kv : m_joinReply.appData)
                if (kv.first == f.key) {
                    kv.second = f.value;
                    found = true;
                }
            if (!found)
                m_joinReply.appData.push_back(qMakePair(f.key, f.value));
        }
        qDebug() << "orvjanus: room data" << f.key << f.value;
        if (announce)
            notify<IRoom::IListener>(&JanusRoom::roomListener,
                                     [key, value](IRoom::IListener* l) { l->onAppDataNotify(key, value); });
    } else if (f.event == "leave") {
        const Result reason = f.reason;
        UserId self;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            self = m_self.userId;
        }
        qDebug() << "orvjanus: removed from the room," << reason;
        // The service ended the stay itself, so no leave request goes back. The room is Idle
        // before the listener hears of it, so a listener that wants to join again finds the state
        // free.
        putOut(false, 0);
        notify<IRoom::IListener>(&JanusRoom::roomListener,
                                 [reason, self](IRoom::IListener* l) { l->onLeaveIndication(reason, self); });
    } else if (f.event == "data") {
        const std::string bytes = f.bytes.toStdString();
        const UserId from = utf8(f.from);
        // Data arriving while the join is still under way is dropped and not kept for later.
        if (bytes.empty() || !announce)
            return;
        if (f.isPrivate)
            notify<IRoom::IListener>(&JanusRoom::roomListener, [bytes, from](IRoom::IListener* l) {
                // The pointer leads into the copy the lambda holds, so a listener that needs the
                // bytes after the call has to copy them.
                l->onPrivateData(bytes.c_str(), uint32(bytes.size()), from);
            });
        else
            notify<IRoom::IListener>(&JanusRoom::roomListener, [bytes, from](IRoom::IListener* l) {
                l->onPublicData(bytes.c_str(), uint32(bytes.size()), from);
            });
    } else if (whiteboard.onEvent(f, announce)) {
        return;
    } else if (f.event == "remote") {
        if (!announce)
            return;
        // The host's request is carried out as this participant's own would be, so its
        // outcome shows through the same notices.
        Result result;
        if (f.what == QLatin1String("camera"))
            result = f.open ? video.publishLocalCamera() : video.unpublishLocalCamera();
        else if (f.what == QLatin1String("microphone"))
            result = f.open ? audio.openMicrophone() : audio.closeMicrophone();
        else
            return;
        qDebug() << "orvjanus: remote" << f.what << (f.open ? "open" : "close") << "from" << f.from << "->" << result;
    }
}

// Engine thread. The control channel and the Janus session both report their loss here. The first
// report starts the tries and sets m_reconnecting, so the second, when both are down, changes
// nothing. A drop while joining starts no reconnect.
void JanusRoom::onDropped()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_state != Joined || m_reconnecting)
            return;
        m_connection = ConnectionStatusConnecting;
    }
    m_reconnecting = true;
    qDebug() << "orvjanus: connection lost, reconnecting";
    notify<IRoom::IListener>(&JanusRoom::roomListener,
                             [](IRoom::IListener* l) { l->onConnectionStatus(ConnectionStatusConnecting); });
    std::uint64_t attempt;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        attempt = m_attempt;
    }
    const qint64 deadline = nowMs() + kReconnectWindowMs;
    // Begun from the event loop, after the handler of the dropped connection has returned. With
    // m_link as context the timer dies with the stay.
    QTimer::singleShot(0, m_link, [this, attempt, deadline] { tryReconnect(attempt, deadline); });
}

// One try: the Janus session first if it is down, then the control channel. A failed connection
// leads to retry, which waits a step and calls this again. The deadline is set once at the drop
// and handed on, so the tries share one window and do not each get a new one.
void JanusRoom::tryReconnect(std::uint64_t attempt, qint64 deadline)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (attempt != m_attempt || m_state != Joined)
            return;
    }
    auto retry = [this, attempt, deadline] {
        // Without m_link the stay has been torn down meanwhile, and there is nothing left to
        // reconnect.
        if (!m_link)
            return;
        // The window is tested only between tries. A try begun 29900 ms after the drop is still
        // carried through, even if its answer comes after the 30000 ms are over.
        if (nowMs() >= deadline) {
            qDebug() << "orvjanus: the connection did not come back";
            putOut(false, 0);
            notify<IRoom::IListener>(&JanusRoom::roomListener,
                                     [](IRoom::IListener* l) { l->onConnectionStatus(ConnectionStatusFailed); });
            return;
        }
        QTimer::singleShot(kReconnectStepMs, m_link, [this, attempt, deadline] { tryReconnect(attempt, deadline); });
    };
    auto resumeControl = [this, attempt, retry] {
        // The control channel is still up when only Janus was lost. Roster events kept arriving
        // over it, so no resume and no comparison of members is needed.
        if (m_control->connected()) {
            // Both are back.
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                if (attempt != m_attempt)
                    return;
                m_connection = ConnectionStatusConnected;
            }
            m_reconnecting = false;
            qDebug() << "orvjanus: reconnected";
            notify<IRoom::IListener>(&JanusRoom::roomListener,
                                     [](IRoom::IListener* l) { l->onConnectionStatus(ConnectionStatusReconnected); });
            return;
        }
        m_control->open(QUrl(JanusEngine::instance().serverUrl()), [this, attempt, retry](bool ok) {
            if (!ok) {
                retry();
                return;
            }
            QString session;
            User self;
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                session = m_session;
                self = m_self;
            }
            // Sent in place of hello and join. The session from the join reply tells the service
            // which held place is to be taken up again.
            const QJsonObject request{{"req", "resume"},
                                      {"token", JanusEngine::instance().token()},
                                      {"room", QString::fromStdString(m_roomId)},
                                      {"uid", QString::fromStdString(self.userId)},
                                      {"session", session}};
            m_control->request(request, [this, attempt, retry](const ControlFrame& reply) {
                if (!reply.ok) {
                    // A link that failed once more is worth another try; a refusal by the service
                    // is final.
                    if (reply.code == kErrNetworkUnreachable) {
                        retry();
                        return;
                    }
                    // The service no longer holds this participant.
                    QTimer::singleShot(0, m_link, [this, attempt] {
                        {
                            std::lock_guard<std::mutex> lock(m_mutex);
                            if (attempt != m_attempt)
                                return;
                        }
                        // Run from the event loop, since putOut closes the channel whose answer is
                        // being handled here.
                        putOut(false, 0);
                        notify<IRoom::IListener>(&JanusRoom::roomListener, [](IRoom::IListener* l) {
                            l->onConnectionStatus(ConnectionStatusFailed);
                        });
                    });
                    return;
                }
                // The roster has to be copied before takeRoster clears it. The events missed
                // during the drop will not come again, so they are worked out from the two lists.
                std::vector<User> before, after;
                {
                    std::lock_guard<std::mutex> lock(m_mutex);
                    for (const Member& m : m_members)
                        before.push_back(record(m));
                }
                takeRoster(reply);
                whiteboard.resumed(reply.boards);
                {
                    std::lock_guard<std::mutex> lock(m_mutex);
                    for (const Member& m : m_members)
                        after.push_back(record(m));
                    m_joinReply.users = reply.users;
                }
                // Who came and went while the connection was away.
                auto has = [](const std::vector<User>& list, const UserId& id) {
                    for (const User& u : list)
                        if (u.userId == id)
                            return true;
                    return false;
                };
                // With A and B before and A and C after, this reports B as gone and C as come. The
                // own participant is in both lists, since takeRoster adds it when missing, so it
                // is not reported.
                for (const User& u : before)
                    if (!has(after, u.userId))
                        notify<IMUserManager::IListener>(&JanusRoom::userListener,
                                                         [u](IMUserManager::IListener* l) { l->onUserLeaveNotify(u); });
                for (const User& u : after)
                    if (!has(before, u.userId))
                        notify<IMUserManager::IListener>(&JanusRoom::userListener,
                                                         [u](IMUserManager::IListener* l) { l->onUserJoinNotify(u); });
                QTimer::singleShot(0, m_link, [this, attempt] {
                    std::uint64_t again;
                    {
                        std::lock_guard<std::mutex> lock(m_mutex);
                        again = m_attempt;
                    }
                    if (again != attempt || !m_control->connected())
                        return;
                    {
                        std::lock_guard<std::mutex> lock(m_mutex);
                        // From here on joinedState answers kOk again; until now requests were
                        // refused with kErrNetworkUnreachable.
                        m_connection = ConnectionStatusConnected;
                    }
                    m_reconnecting = false;
                    qDebug() << "orvjanus: reconnected";
                    notify<IRoom::IListener>(&JanusRoom::roomListener, [](IRoom::IListener* l) {
                        l->onConnectionStatus(ConnectionStatusReconnected);
                    });
                });
            });
        });
    };
    // When only the control channel was lost the session is still good, and reconnecting it is
    // skipped.
    if (m_janus->connected()) {
        resumeControl();
        return;
    }
    m_janus->reconnect([retry, resumeControl](int result) {
        if (result == 0)
            resumeControl();
        else
            retry();
    });
}

// The state is Idle when this returns, while the request to the service and the teardown follow on
// the engine thread. Leaving a room that is not joined is no error and gives kOk.
Result JanusRoom::leave(int reason)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_released)
            return kErrWrongState;
        if (m_state == Idle)
            return kOk;
        m_state = Idle;
        // A join or reconnect still under way finds another number in its next callback and goes
        // no further.
        ++m_attempt;
        m_members.clear();
        m_host.clear();
    }
    whiteboard.reset();
    EngineThread::instance().post([this, reason] {
        if (m_control && m_control->connected())
            m_control->request(QJsonObject{{"req", "leave"}, {"reason", reason}}, [](const ControlFrame&) {});
        teardown();
    });
    return kOk;
}

Result JanusRoom::release()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_released)
            return kErrWrongState;
    }
    // A mix still being written is completed first, while its streams still come.
    exporter.finishAll();
    // Has to run before m_released is set, because leave refuses a released room and the
    // connections would stay open.
    leave(0);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_released = true;
    }
    // A listener call in progress on the engine thread finishes first.
    if (!EngineThread::instance().onThread()) {
        // Taken and given back at once, just to wait. On the engine thread this is left out,
        // because release may have been called from within a listener call there, which would then
        // wait for itself.
        std::lock_guard<std::mutex> calling(m_callMutex);
    }
    return kOk;
}

// Sends a request and blocks until the answer comes or kAskTimeoutMs has passed. The caller must
// not hold m_mutex, which the engine thread needs while it handles events.
Result JanusRoom::ask(const QJsonObject& request)
{
    // The answer is handled on this same thread, so waiting here would keep it from ever arriving.
    // The request is passed on instead, and kOk says nothing about the verdict.
    if (EngineThread::instance().onThread()) {
        if (m_control)
            m_control->request(request, [](const ControlFrame&) {});
        return kOk;
    }
    // Shared with the callback because the answer may come after the wait has timed out and this
    // call has returned; the late verdict then goes into a promise nobody reads.
    auto verdict = std::make_shared<std::promise<Result>>();
    std::future<Result> result = verdict->get_future();
    EngineThread::instance().post([this, request, verdict] {
        if (!m_control) {
            verdict->set_value(kErrWrongState);
            return;
        }
        m_control->request(request, [verdict](const ControlFrame& f) { verdict->set_value(f.ok ? kOk : f.code); });
    });
    // Running out of time does not take the request back: the service may still carry it out after
    // the caller has been told of the failure.
    if (result.wait_for(std::chrono::milliseconds(kAskTimeoutMs)) != std::future_status::ready)
        return kErrNetworkUnreachable;
    return result.get();
}

// Sends without waiting and without looking at the answer. With no channel open the request is
// dropped.
void JanusRoom::tell(const QJsonObject& request)
{
    EngineThread::instance().post([this, request] {
        if (m_control)
            m_control->request(request, [](const ControlFrame&) {});
    });
}

// For callers that do not hold m_mutex, which joinedState itself expects to be held.
Result JanusRoom::requestState()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return joinedState();
}

bool JanusRoom::released()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_released;
}

Result JanusRoom::close()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (Result s = joinedState())
            return s;
    }
    // The lock is released by now. Held across ask, it could block event handling on the engine
    // thread for the whole wait of up to 3000 ms, and with it the answer waited for.
    const Result r = ask(QJsonObject{{"req", "close"}});
    if (r == kOk) {
        // The meeting is over for the closer too; it hears no leave notice.
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_state = Idle;
            ++m_attempt;
            m_members.clear();
            m_host.clear();
        }
        whiteboard.reset();
        // No leave request goes out, since the service has just closed the room; only the
        // connections are cleared away.
        EngineThread::instance().post([this] { teardown(); });
    }
    return r;
}

Result JanusRoom::updateAppData(const String& key, const String& value)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (Result s = joinedState())
            return s;
        if (key.empty())
            return kErrInvalidArgument;
    }
    // Nothing is stored here: the kept room data changes through the appdata event of the service.
    return ask(QJsonObject{{"req", "appdata"}, {"key", QString::fromStdString(key)}, {"value", QString::fromStdString(value)}});
}

Result JanusRoom::sendPublicData(const char* data, uint32 len)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (Result s = joinedState())
            return s;
    }
    if (!data || len == 0)
        return kErrInvalidArgument;
    // Base64 lets any bytes, zeros included, travel inside JSON text. It grows the data by a
    // third: 300 bytes become 400 characters.
    const QString b64 = QString::fromLatin1(QByteArray(data, int(len)).toBase64());
    return ask(QJsonObject{{"req", "data"}, {"b64", b64}});
}

Result JanusRoom::sendPrivateData(const char* data, uint32 len, const UserId& to)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (Result s = joinedState())
            return s;
        if (!data || len == 0)
            return kErrInvalidArgument;
        // Tested before the lookup, because the own participant is in the roster too and find
        // would accept it as a receiver.
        if (to == m_self.userId)
            return kErrInvalidArgument;
        if (!find(to))
            return kErrNoUser;
    }
    const QString b64 = QString::fromLatin1(QByteArray(data, int(len)).toBase64());
    return ask(QJsonObject{{"req", "data"}, {"b64", b64}, {"to", QString::fromStdString(to)}});
}

Result JanusRoom::kickUser(int type, const UserId& userId)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (Result s = joinedState())
            return s;
        if (userId == m_self.userId)
            return kErrInvalidArgument;
        if (!find(userId))
            return kErrNoUser;
    }
    // The roster stays as it is, whatever the verdict; the member is removed when the service's
    // user_leave event arrives.
    return ask(QJsonObject{{"req", "kick"}, {"uid", QString::fromStdString(userId)}, {"type", type}});
}

// Lets the host ask another participant to open or close a device. kOk means the request was
// posted. For a microphone the service's verdict follows through the audio listener; for a camera
// a refusal is only logged. The verdict concerns the request and does not say that the device has
// changed.
Result JanusRoom::remoteDevice(bool camera, bool open, const UserId& userId)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (Result s = joinedState())
            return s;
        // With no host known nobody may ask. The first test also keeps an empty own id from
        // passing as equal to an empty host.
        if (m_host.empty() || m_host != m_self.userId)
            return kErrNotPermitted;
        if (userId == m_self.userId)
            return kErrInvalidArgument;
        if (!find(userId))
            return camera ? kErrNoStream : kErrNoUser;
    }
    const QJsonObject request{{"req", "remote"},
                              {"what", camera ? "camera" : "microphone"},
                              {"open", open},
                              {"uid", QString::fromStdString(userId)}};
    EngineThread::instance().post([this, request, camera, open, userId] {
        if (!m_control)
            return;
        m_control->request(request, [this, camera, open, userId](const ControlFrame& reply) {
            const Result result = reply.ok ? kOk : Result(reply.code);
            if (result != kOk)
                qDebug() << "orvjanus: remote" << (camera ? "camera" : "microphone") << "refused" << result;
            if (camera)
                return;
            if (open)
                notify<IMAudio::IListener>(&JanusRoom::audioListener, [result, userId](IMAudio::IListener* l) {
                    l->onOpenRemoteMicrophoneResult(result, userId);
                });
            else
                notify<IMAudio::IListener>(&JanusRoom::audioListener, [result, userId](IMAudio::IListener* l) {
                    l->onCloseRemoteMicrophoneResult(result, userId);
                });
        });
    });
    return kOk;
}

User JanusRoom::selfUser()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // While joined, the roster's record is preferred because it carries the host bit; m_self is
    // marked only as online.
    if (m_state == Joined)
        if (Member* m = find(m_self.userId))
            return record(*m);
    return m_self;
}

UserId JanusRoom::selfId()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_self.userId;
}

UserId JanusRoom::ownerOfFeed(qint64 feed)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Zero stands for no feed. Several members could carry it, and the search would name the first
    // of them as owner.
    if (!feed)
        return UserId();
    for (const Member& m : m_members)
        if (m.feed == feed)
            return m.user.userId;
    return UserId();
}

bool JanusRoom::isSelf(const UserId& userId)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // An empty id is nobody: before the first join m_self has an empty id too, and the two would
    // otherwise match.
    return !userId.empty() && userId == m_self.userId;
}

User JanusRoom::user(const UserId& userId)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Outside a joined room only the own participant can be looked up; other ids give an empty
    // User, as unknown ids do when joined.
    if (m_state != Joined)
        return userId == m_self.userId ? m_self : User();
    Member* m = find(userId);
    return m ? record(*m) : User();
}

uint32 JanusRoom::usersCount()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_state == Joined ? uint32(m_members.size()) : 0;
}

Result JanusRoom::users(uint32 start, uint32 count, std::vector<User>& out)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    out.clear();
    if (m_state != Joined)
        return kErrWrongState;
    // Comparing i - start with count avoids adding the two, which could wrap: start 2 with count
    // 4294967295 would sum to 1 in 32 bits, while this form returns everyone from the third member
    // on. A start past the end gives an empty list and kOk.
    for (std::size_t i = start; i < m_members.size() && i - start < count; ++i)
        out.push_back(record(m_members[i]));
    return kOk;
}

Result JanusRoom::updateSelfData(const String& data)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (Result s = joinedState())
            return s;
    }
    const Result r = ask(QJsonObject{{"req", "userdata"}, {"data", QString::fromStdString(data)}});
    if (r == kOk) {
        // Stored only after the service agreed, so a refusal or timeout keeps the old data. Both
        // copies are changed: the roster's is read while joined, and m_self is what takeRoster
        // falls back on.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_self.userData = data;
        if (Member* m = find(m_self.userId))
            m->user.userData = data;
    }
    return r;
}

// Asks the service for the new name and leaves the roster alone; the name is written there when
// the user_update event comes. The own participant and others go the same way up to the answer.
Result JanusRoom::rename(const UserId& userId, const String& name)
{
    bool self;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (Result s = joinedState())
            return s;
        if (name.empty())
            return kErrInvalidArgument;
        if (!find(userId))
            return kErrNoUser;
        self = userId == m_self.userId;
    }
    const Result r = ask(QJsonObject{{"req", "rename"}, {"uid", QString::fromStdString(userId)},
                                     {"name", QString::fromStdString(name)}});
    // The video room was joined with the own name as display, so that has to follow the change. It
    // is posted because the handle is used on the engine thread, and tested there because the stay
    // may have ended by then.
    if (r == kOk && self) {
        const QString display = QString::fromStdString(name);
        EngineThread::instance().post([this, display] {
            if (m_videoRoom)
                m_videoRoom->setDisplay(display);
        });
    }
    return r;
}

// An empty receiver means everyone. kOk says only that the message passed the checks and was
// handed to the engine thread; a send that fails there is logged and not reported to the caller.
Result JanusRoom::sendChat(const String& text, const UserId& to)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (Result s = joinedState())
            return s;
        if (text.empty())
            return kErrInvalidArgument;
        if (!to.empty()) {
            if (to == m_self.userId)
                return kErrInvalidArgument;
            if (!find(to))
                return kErrNoUser;
        }
    }
    const QString message = QString::fromStdString(text);
    const QString target = QString::fromStdString(to);
    EngineThread::instance().post([this, message, target] {
        if (!m_textRoom || !m_textRoom->sendMessage(message, target))
            qDebug() << "orvjanus: a chat message could not be sent";
    });
    return kOk;
}

// Cuts both connections but sends no leave and keeps state, roster and handles, so a joined room
// is left as a lost network would leave it.
void JanusRoom::dropConnections()
{
    EngineThread::instance().post([this] {
        if (m_control)
            m_control->abortConnection();
        if (m_janus)
            m_janus->abortConnection();
    });
}

}  // namespace orvjanus
