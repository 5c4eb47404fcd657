// One room object of the engine over Janus: one participant of a meeting, joined
// through the room service and then Janus's video room and text room. Its state is
// guarded by one mutex and read from any thread; the network work and every
// listener call happen on the engine thread.
#pragma once

#include "orv/iroom.h"
#include "enginethread.h"
#include "replies.h"

#include "janusaudio.h"
#include "januschat.h"
#include "janusexporter.h"
#include "janusmedia.h"
#include "janusscreen.h"
#include "janususermanager.h"
#include "janusvideo.h"
#include "januswhiteboard.h"

#include <QJsonObject>

#include <functional>
#include <mutex>
#include <vector>

class QObject;

namespace orvjanus {

class ControlChannel;
class JanusSession;
class TextRoomHandle;
class VideoRoomHandle;

using namespace kovi::orv;
using kovi::DeviceId;
using kovi::RoomId;
using kovi::String;
using kovi::UserId;

class JanusRoom : public IRoom {
public:
    explicit JanusRoom(const RoomId& roomId);

    Result setListener(IListener* listener) override;
    Result enableFeature(bool enable) override;
    Result setOption(int id, const void* value) override;
    Result setStringOption(int id, const String* value) override;
    Result join(const User& user, const String& joinParam, int flags) override;
    Result leave(int reason) override;
    Result close() override;
    Result release() override;
    RoomId getRoomId() const override { return m_roomId; }
    Result updateAppData(const String& key, const String& value) override;
    Result sendPublicData(const char* data, uint32 len) override;
    Result sendPrivateData(const char* data, uint32 len, const UserId& to) override;
    Result kickUser(int type, const UserId& userId) override;
    RoomStats getRoomStats() override { return media.roomStats(); }
    MediaStats getMediaStats(const DeviceId& id) override { return media.mediaStats(id); }

    // For the modules.
    struct Member {
        User user;
        qint64 feed = 0;
    };
    User selfUser();
    UserId selfId();
    User user(const UserId& userId);
    uint32 usersCount();
    Result users(uint32 start, uint32 count, std::vector<User>& out);
    Result updateSelfData(const String& data);
    Result rename(const UserId& userId, const String& name);
    Result sendChat(const String& text, const UserId& to);
    bool isSelf(const UserId& userId);
    // The host opens or closes another participant's microphone or camera: the room
    // service hands the request to that participant only, whose client acts on it as
    // on its own. A microphone's outcome (the service's verdict) reaches this client's
    // audio listener; a camera's shows as the participant's publish notices.
    Result remoteDevice(bool camera, bool open, const UserId& userId);
    // kOk when a request may go to the room service, else the code to answer with.
    Result requestState();
    bool released();
    // A request to the room service; the server's verdict when called off the
    // engine thread (waiting for it a short while), 0 when sent from it.
    Result ask(const QJsonObject& request);
    // A request sent without waiting for its answer (in order with ask's).
    void tell(const QJsonObject& request);
    // The participant whose feed it is; empty when none is known.
    UserId ownerOfFeed(qint64 feed);
    // Runs call(listener) on the engine thread with the module's listener of that
    // moment, unless the room object is released by then.
    template <typename L>
    void notify(L* JanusRoom::*slot, std::function<void(L*)> call);
    template <typename L>
    Result setModuleListener(L* JanusRoom::*slot, L* listener);

    // Closes the room's sockets as a lost connection would (tests).
    void dropConnections();

    IRoom::IListener* roomListener = nullptr;
    IMUserManager::IListener* userListener = nullptr;
    IMChat::IListener* chatListener = nullptr;
    IMAudio::IListener* audioListener = nullptr;
    IMVideo::IListener* videoListener = nullptr;
    IMScreen::IListener* screenListener = nullptr;
    IMWhiteboardModule::IListener* boardListener = nullptr;
    IMAnnotaionInternal::IListener* annotationListener = nullptr;

    JanusMedia media{*this};
    JanusUserManager users_{*this};
    JanusChat chat{*this};
    JanusAudio audio{*this};
    JanusVideo video{*this};
    JanusScreen screen{*this};
    JanusWhiteboard whiteboard{*this};
    JanusExporter exporter{*this};

private:
    enum State { Idle, Joining, Joined };

    // Engine thread.
    void startJoin(std::uint64_t attempt);
    void joinJanus(std::uint64_t attempt);
    void joined(std::uint64_t attempt);
    void failJoin(std::uint64_t attempt, Result result);
    void takeRoster(const ControlFrame& f);
    void onControlEvent(const ControlFrame& f);
    void onDropped();
    void tryReconnect(std::uint64_t attempt, qint64 deadline);
    void putOut(bool tellServer, int reason);
    void teardown();
    Result joinedState() const;  // caller holds m_mutex
    Member* find(const UserId& userId);  // caller holds m_mutex
    User record(const Member& m) const;  // caller holds m_mutex

    const RoomId m_roomId;
    mutable std::mutex m_mutex;
    std::mutex m_callMutex;  // held while a listener is called
    bool m_released = false;
    State m_state = Idle;
    ConnectionStatus m_connection = ConnectionStatusConnected;
    std::uint64_t m_attempt = 0;  // counts joins; a stale step sees another value
    User m_self;
    std::vector<Member> m_members;  // in join order, oneself included
    UserId m_host;
    QString m_session;
    ControlFrame m_joinReply;

    // Engine thread only.
    QObject* m_link = nullptr;  // parent of the objects below
    ControlChannel* m_control = nullptr;
    JanusSession* m_janus = nullptr;
    VideoRoomHandle* m_videoRoom = nullptr;
    TextRoomHandle* m_textRoom = nullptr;
    bool m_reconnecting = false;
};

}  // namespace orvjanus

namespace orvjanus {

template <typename L>
void JanusRoom::notify(L* JanusRoom::*slot, std::function<void(L*)> call)
{
    EngineThread::instance().post([this, slot, call] {
        std::lock_guard<std::mutex> calling(m_callMutex);
        L* listener;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_released)
                return;
            listener = this->*slot;
        }
        if (listener)
            call(listener);
    });
}

template <typename L>
Result JanusRoom::setModuleListener(L* JanusRoom::*slot, L* listener)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_released)
        return kErrWrongState;
    this->*slot = listener;
    return kOk;
}

}  // namespace orvjanus
