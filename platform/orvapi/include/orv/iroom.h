// One meeting room as seen by one participant.
#pragma once

#include "orv/orvtypes.h"

namespace kovi {
namespace orv {

class IRoom {
public:
    class IListener {
    public:
        // Outcome of join: 0 joined; 1014, 1016 network, 445 the meeting is closed.
        virtual void onJoinResult(Result result) = 0;
        // The server removed this participant: 808 kicked, 810 meeting ended, 804
        // signed in elsewhere, ... from names the participant concerned (oneself).
        virtual void onLeaveIndication(Result reason, const UserId& from) = 0;
        // Room data; data holds len bytes (a NUL follows them, but the data may
        // itself contain NULs and need not be text).
        virtual void onPublicData(const char* data, uint32 len, const UserId& from) = 0;
        virtual void onPrivateData(const char* data, uint32 len, const UserId& from) = 0;
        // An accepted application-data pair; every participant gets it, the sender too.
        virtual void onAppDataNotify(const String& key, const String& value) = 0;
        virtual void onRoomStatusNotify(int status) = 0;
        // 1 connecting, 2 reconnected, 3 failed (the participant is out of the room).
        virtual void onConnectionStatus(ConnectionStatus status) = 0;
        virtual ~IListener() = default;
    };

    // A new room object for the room id (UTF-8), or null for an empty id. Every
    // call gives its own object, that is its own participant of the meeting.
    static IRoom* obtain(const RoomId& roomId);

    virtual Result setListener(IListener* listener) = 0;
    virtual Result enableFeature(bool enable) = 0;

    // Options: 2 bool (media over TLS), 12 int (screen-share frame rate),
    // 13 bool (share the computer's sound). String options: 6 (audio codec).
    virtual Result setOption(int id, const void* value) = 0;
    virtual Result setStringOption(int id, const String* value) = 0;

    // 0: the outcome follows through onJoinResult. Any other value is final.
    virtual Result join(const User& user, const String& joinParam, int flags) = 0;
    // Leaves (or stops a pending join); nothing is reported back.
    virtual Result leave(int reason) = 0;
    // Ends the meeting for everybody; the host only.
    virtual Result close() = 0;
    // Ends this room object: a joined participant leaves, pending callbacks are
    // dropped, and no listener of the room or of its modules is called once it
    // returns. The object answers kErrWrongState afterwards.
    virtual Result release() = 0;

    virtual RoomId getRoomId() const = 0;

    // Host-control keys ("meeting_host", "meeting_muteAudioAll", ...) are accepted
    // from the current host only (the first "meeting_host" when there is none).
    virtual Result updateAppData(const String& key, const String& value) = 0;

    // Room data to everybody else, or to one participant.
    virtual Result sendPublicData(const char* data, uint32 len) = 0;
    virtual Result sendPrivateData(const char* data, uint32 len, const UserId& to) = 0;

    // Removes a participant from the meeting; the host only.
    virtual Result kickUser(int type, const UserId& userId) = 0;

    virtual RoomStats getRoomStats() = 0;
    virtual MediaStats getMediaStats(const DeviceId& deviceId) = 0;

protected:
    virtual ~IRoom() = default;
};

}  // namespace orv
}  // namespace kovi
