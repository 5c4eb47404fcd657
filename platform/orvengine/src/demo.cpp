// The demo meeting: when it is on, every room that a client of this process joins
// gets five remote participants with their cameras on; one of them speaks, two greet
// the room in the chat in the first seconds, another raises a hand after 20 seconds. Switched on by the environment variable
// ORV_DEMO_ROOM=1 (scripts/run.sh sets it) or by EngineControl::setDemoRoom.
#include "sim.h"

#include "orvsim/enginecontrol.h"
#include "orvsim/roomcontrol.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <set>

namespace orvsim {

namespace {

struct DemoPerson {
    const char* id;
    const char* name;
    bool speaking;
    bool raisesHand;
};

const DemoPerson kPeople[] = {
    {"demo-zhangwei", "张伟", true, false},  {"demo-lina", "李娜", false, true},
    {"demo-wangfang", "王芳", false, false}, {"demo-liuyang", "刘洋", false, false},
    {"demo-chenjing", "陈静", false, false},
};

const int kLevelPeriodMs = 200;
const int kHandAfterMs = 20000;

// What the demo participants write in the chat, and when (after the join).
const struct {
    const char* id;
    int afterMs;
    const char* text;
} kDemoChat[] = {
    {"demo-zhangwei", 3000, "大家好，欢迎来到今天的课堂！"},
    {"demo-wangfang", 6000, "老师好，我这边听得很清楚。"},
};

std::atomic<int>& demoSwitch()
{
    // -1: not decided yet (the environment decides on first use).
    static std::atomic<int> on{-1};
    return on;
}

bool demoOn()
{
    int v = demoSwitch().load();
    if (v < 0) {
        const char* env = std::getenv("ORV_DEMO_ROOM");
        v = env && std::strcmp(env, "1") == 0 ? 1 : 0;
        demoSwitch().store(v);
    }
    return v == 1;
}

std::set<std::string>& demoRooms()
{
    static std::set<std::string> rooms;  // guarded by serverMutex()
    return rooms;
}

std::uint64_t demoOwner()
{
    static const std::uint64_t owner = Dispatcher::instance().newId();
    return owner;
}

bool roomStillHasClients(const std::string& roomId)
{
    return !RoomControl::instance().localUserIds(roomId).empty();
}

// The speaker's level rises and falls like speech, on the 0..9 scale of the level
// reports (the participant list's icons and the lecturer rule read that scale); it
// stops with the room.
void speak(const std::string& roomId, const std::string& userId, int step)
{
    if (!roomStillHasClients(roomId))
        return;
    const int level = int(std::lround(4.5 + 4.5 * std::sin(step * 0.7) * std::sin(step * 0.23)));
    RoomControl::instance().setAudioLevel(roomId, userId, std::max(0, level));
    Dispatcher::instance().post(demoOwner(), 0, kLevelPeriodMs,
                                [roomId, userId, step] { speak(roomId, userId, step + 1); });
}

// Runs on the thread of the application (the name labels of the synthetic cameras
// are drawn there).
void populate(const std::string& roomId)
{
    auto& control = RoomControl::instance();
    for (const DemoPerson& d : kPeople) {
        RemoteUser u;
        u.userId = d.id;
        u.name = d.name;
        u.cameraPublished = true;
        u.microphoneOpen = d.speaking;
        control.addRemoteUser(roomId, u);
        if (d.speaking)
            Dispatcher::instance().post(demoOwner(), 0, kLevelPeriodMs,
                                        [roomId, id = std::string(d.id)] { speak(roomId, id, 0); });
        if (d.raisesHand)
            Dispatcher::instance().post(demoOwner(), 0, kHandAfterMs, [roomId, id = std::string(d.id)] {
                if (roomStillHasClients(roomId))
                    RoomControl::instance().setUserData(roomId, id, "{\"handup\":true}");
            });
    }
    for (const auto& c : kDemoChat)
        Dispatcher::instance().post(demoOwner(), 0, c.afterMs,
                                    [roomId, id = std::string(c.id), text = std::string(c.text)] {
                                        if (roomStillHasClients(roomId))
                                            RoomControl::instance().sendChat(roomId, id, text);
                                    });
}

}  // namespace

void demoRoomJoined(const RoomId& roomId)
{
    if (!demoOn() || !demoRooms().insert(roomId).second)
        return;
    QCoreApplication* app = QCoreApplication::instance();
    if (app)
        QMetaObject::invokeMethod(app, [roomId] { populate(roomId); }, Qt::QueuedConnection);
    else
        Dispatcher::instance().post(demoOwner(), 0, 0, [roomId] { populate(roomId); });
}

void demoForgetRooms()
{
    demoRooms().clear();
}

void EngineControl::setDemoRoom(bool on)
{
    demoSwitch().store(on ? 1 : 0);
}

bool EngineControl::isDemoRoom() const
{
    return demoOn();
}

}  // namespace orvsim
