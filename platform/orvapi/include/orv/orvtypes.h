// Value types shared by every interface of the meeting engine.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace kovi {

// Identifiers and texts cross the engine as 8-bit strings; texts are UTF-8.
typedef std::string String;
typedef std::string UserId;
typedef std::string DeviceId;
typedef std::string RoomId;

namespace orv {

typedef std::uint32_t uint32;
typedef int Result;
typedef std::string BoardId;
typedef std::string AnnotationId;

// Result codes the client tells apart.
enum ResultCode : Result {
    kOk = 0,
    kErrMeetingClosed = 445,
    kErrInvalidArgument = 1001,
    kErrWrongState = 1002,
    kErrUnknownOption = 1003,
    kErrNoRoom = 1004,
    kErrNotPermitted = 1005,
    kErrNoUser = 1006,
    kErrNoStream = 1007,
    kErrNoDevice = 1011,
    kErrNetworkUnreachable = 1014,
    kErrNetworkUnreachableJoin = 1016,
    kErrCameraBusy = 1020,
};

// Reasons a leave indication carries.
enum LeaveReason : Result {
    kLeaveRelogin = 804,        // the account signed in again elsewhere
    kLeaveUdpBlocked = 807,     // media cannot pass
    kLeaveKicked = 808,         // the host removed the participant
    kLeaveQuiet = 809,          // removed without a notice to show
    kLeaveMeetingEnded = 810,   // the meeting was ended for everybody
};

enum MicrophoneStatus : uint32 {
    MicrophoneStatusUnknown = 0,
    MicrophoneStatusClosed = 1,
    MicrophoneStatusOpened = 2,
};

enum CameraStatus : uint32 {
    CameraStatusUnknown = 0,
    CameraStatusStopped = 1,
    CameraStatusRunning = 2,
};

enum ScreenStatus : uint32 {
    ScreenStatusUnknown = 0,
    ScreenStatusStopped = 1,
    ScreenStatusRunning = 2,
};

// Bit set describing a participant.
enum UserStatus : uint32 {
    UserStatusNone = 0,
    UserStatusOnline = 1,
    UserStatusHost = 2,
};

enum ConnectionStatus : uint32 {
    ConnectionStatusConnected = 0,
    ConnectionStatusConnecting = 1,
    ConnectionStatusReconnected = 2,
    ConnectionStatusFailed = 3,
};

struct User {
    UserId userId;
    uint32 status = UserStatusNone;
    String userName;
    String userData;
    int reserved = 0;
};

struct Message {
    uint32 time = 0;  // seconds since the Unix epoch
    UserId senderId;
    String senderName;
    String text;
};

struct AudioInfo {
    int level = 0;  // own level
    std::vector<std::pair<UserId, int>> users;
};

// Camera and ScreenWindow share one layout: id, name, status, kind.
struct Camera {
    DeviceId id;
    String name;
    int status = 0;  // a CameraStatus; 2 while this client publishes it
    int kind = 0;    // 1 camera
};

struct ScreenWindow {
    DeviceId id;
    String name;
    int status = 0;
    int kind = 0;  // 1 monitor, 2 application window
};

// One capture mode of a camera.
struct CameraCapability {
    uint32 width = 0;
    uint32 height = 0;
    int fps = 0;
    int reserved = 0;  // travels unchanged
};

struct Microphone {
    DeviceId id;
    String name;
};

struct Speaker {
    DeviceId id;
    String name;
};

struct RoomInfo {
    RoomId roomId;
    String name;
    uint32 usersCount = 0;
};

typedef std::vector<RoomInfo> RoomInfosType;

// A whiteboard of the room.
struct Whiteboard {
    BoardId id;
    std::string owner;   // user id of the creator
    std::string name;
    std::string text;    // unused
    int width = 0;
    int height = 0;
    int value1 = 0;
    int value2 = 0;
    std::uint32_t color = 0;  // red in the lowest byte, then green, blue, alpha
    int window = 0;           // handle of the window the board is drawn in
};

// Transfer figures of the room connection; rates in bit/s, losses in percent.
struct NetworkStats {
    long uploadRate = 0;
    long downloadRate = 0;
    long extraRate = 0;  // a third figure, shown only when positive
    long downloadLoss = 0;
    long uploadLoss = 0;
};

struct RoomStats : NetworkStats {};

// Figures of one stream.
struct MediaStats : NetworkStats {
    long width = 0;
    long height = 0;
    long fps = 0;
};

}  // namespace orv
}  // namespace kovi
