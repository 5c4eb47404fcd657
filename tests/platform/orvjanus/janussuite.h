// The steps the suites against a JanusStack share: the stack started and the engine over
// Janus initialised as this process's participant (Alice, a1), then put back; a room
// joined as that participant and the host role claimed in it.
#pragma once

#include "heardlines.h"
#include "janusstack.h"

#include "orv/iorvengine.h"
#include "orv/iroom.h"

#include <QString>

class JanusSuite {
public:
    // This process's engine listener: the init result as a line, the rest unheard.
    class EngineLines : public HeardLines, public kovi::orv::IORVEngine::IListener {
    public:
        using Result = kovi::orv::Result;
        using uint32 = kovi::orv::uint32;
        void onInitResult(Result r) override { add("init " + QString::number(r)); }
        void onUninitResult(Result) override {}
        void onGetRoomResult(uint32, Result, const kovi::orv::RoomInfo&) override {}
        void onFindRoomsResult(uint32, Result, const kovi::orv::RoomInfosType&) override {}
        void onScheduleRoomResult(uint32, Result, const kovi::RoomId&) override {}
        void onCancelRoomResult(uint32, Result, const kovi::RoomId&) override {}
        void onGetUsersCountResult(uint32, Result, uint32, const kovi::RoomId&) override {}
    };

    static constexpr const char* kSelf = "a1";

    // Starts stack, chooses the engine over Janus for it and initialises that as a1
    // with heard as its listener; empty when all went well, else what failed.
    static QString start(JanusStack& stack, EngineLines& heard);
    // Releases the engine and puts the in-process one back.
    static void finish();
    // Joins room as a1 (its listeners set before); false unless joined within timeoutMs.
    static bool join(kovi::orv::IRoom* room, HeardLines& heard, int timeoutMs = 10000);
    // Claims the host role in room; false unless the room service passed it on.
    static bool claimHost(kovi::orv::IRoom* room, HeardLines& heard);
};
