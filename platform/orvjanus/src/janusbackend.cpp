// The engine over Janus's entry in the engine table.
#include "orv/enginebackend.h"
#include "orvjanus/roomprobe.h"

#include "janusboardwindow.h"
#include "janusengine.h"
#include "janusroom.h"

#include <memory>
#include <mutex>
#include <set>
#include <vector>

namespace orvjanus {

namespace {

// The mutex guards both containers. The set holds the rooms as IRoom pointers, so a pointer from
// outside can be looked up without being followed.
struct Rooms {
    std::mutex mutex;
    std::vector<std::unique_ptr<JanusRoom>> all;  // never freed, as the table asks
    std::set<const IRoom*> known;
};

Rooms& rooms()
{
    static Rooms* r = new Rooms;
    return *r;
}

// The downcast is valid only for rooms made by obtainRoom, hence the lookup first; null or a room
// of another engine gives null.
JanusRoom* ours(IRoom* room)
{
    Rooms& r = rooms();
    std::lock_guard<std::mutex> lock(r.mutex);
    return room && r.known.count(room) ? static_cast<JanusRoom*>(room) : nullptr;
}

IORVEngine* engineInstance()
{
    return &JanusEngine::instance();
}

// Each call makes a new room, even for an id used before. The constructor runs under the mutex, so
// it must not come back to ours().
IRoom* obtainRoom(const RoomId& roomId)
{
    if (roomId.empty())
        return nullptr;
    Rooms& r = rooms();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.all.emplace_back(new JanusRoom(roomId));
    r.known.insert(r.all.back().get());
    return r.all.back().get();
}

// The member is a template argument, so each module gets a plain function that fits the table,
// with nothing captured.
template <typename Interface, typename Module, Module JanusRoom::*member>
Interface* moduleOf(IRoom* room)
{
    JanusRoom* r = ours(room);
    return r ? &(r->*member) : nullptr;
}

}  // namespace

const EngineBackend& backend()
{
    static const EngineBackend table{
        engineInstance,
        JanusEngine::setLogParams,
        obtainRoom,
        moduleOf<IMUserManager, JanusUserManager, &JanusRoom::users_>,
        moduleOf<IMAudio, JanusAudio, &JanusRoom::audio>,
        moduleOf<IMVideo, JanusVideo, &JanusRoom::video>,
        moduleOf<IMChat, JanusChat, &JanusRoom::chat>,
        moduleOf<IMScreen, JanusScreen, &JanusRoom::screen>,
        moduleOf<IMWhiteboardModule, JanusWhiteboard, &JanusRoom::whiteboard>,
        moduleOf<IMStreamExporter, JanusExporter, &JanusRoom::exporter>,
        &boardWindowBackend(),
    };
    return table;
}

// False means the room is null or not one of this engine's, and nothing was dropped.
bool dropConnections(IRoom* room)
{
    JanusRoom* r = ours(room);
    if (!r)
        return false;
    r->dropConnections();
    return true;
}

}  // namespace orvjanus
