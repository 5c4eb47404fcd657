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
    kErrNoDevice = 1011,
    kErrNetworkUnreachable = 1014,
    kErrNetworkUnreachableJoin = 1016,
    kErrCameraBusy = 1020,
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

// Camera and ScreenWindow share one layout: id, name, kind.
struct Camera {
    DeviceId id;
    String name;
    int kind = 0;
};

struct ScreenWindow {
    DeviceId id;
    String name;
    int kind = 0;  // 1 monitor, 2 application window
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

}  // namespace orv
}  // namespace kovi
