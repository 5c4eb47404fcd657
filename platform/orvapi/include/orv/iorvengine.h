// The process-wide meeting engine.
#pragma once

#include "orv/orvtypes.h"

namespace kovi {
namespace orv {

class IORVEngine {
public:
    class IListener {
    public:
        virtual void onInitResult(Result result) = 0;
        virtual void onUninitResult(Result result) = 0;
        virtual void onGetRoomResult(uint32 callId, Result result, const RoomInfo& info) = 0;
        virtual void onFindRoomsResult(uint32 callId, Result result, const RoomInfosType& rooms) = 0;
        virtual void onScheduleRoomResult(uint32 callId, Result result, const RoomId& roomId) = 0;
        virtual void onCancelRoomResult(uint32 callId, Result result, const RoomId& roomId) = 0;
        virtual void onGetUsersCountResult(uint32 callId, Result result, uint32 usersCount,
                                           const RoomId& roomId) = 0;
        virtual ~IListener() = default;
    };

    // The engine singleton; it exists for the whole process.
    static IORVEngine* Instance();

    // Where and how verbosely the engine writes its own log.
    static Result setLogParams(const String& level, const String& file);

    // Text of a result code (UTF-8); an empty text for codes the engine does not know.
    static String getErrorMessage(Result code);

    // Options are accepted at any time, also before init; the engine keeps them.
    //   1: capture format, four ints {width, height, fps, 0}
    //   2, 4, 6: int;  5, 27: bool
    virtual Result setOption(int id, const void* value) = 0;

    // 0: the outcome follows through IListener::onInitResult on an engine thread.
    // Any other value is the final failure; no callback follows.
    virtual Result init(IListener* listener, const String& serverUrl, const String& token) = 0;

    // Stops the engine; a pending init is cancelled and never reported.
    virtual Result uninit() = 0;

    // Frees the engine's resources; no listener is called after it returns.
    virtual Result release() = 0;

protected:
    virtual ~IORVEngine() = default;
};

}  // namespace orv
}  // namespace kovi
