// Control side of the in-process meeting server: plays the remote participants and
// the server, scripts results and reads back what the clients did. Only tests and
// the local demo use it. Calls may come from any thread; their effects reach the
// clients through the engine thread like every other event.
#pragma once

#include "orv/imstreamexporter.h"
#include "orv/orvtypes.h"
#include "orvdevices/devicerecord.h"
#include "orvsim/enginecontrol.h"

#include <QImage>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace orvsim {

using kovi::orv::Result;

// How the engine answers the next call of an operation. For operations that report
// later: immediate non-zero is returned and nothing follows; otherwise deferred is
// reported after delayMs. For operations without a later report only immediate counts.
// Operation names: "IRoom::join", "IRoom::updateAppData", "IRoom::sendPublicData",
// "IRoom::sendPrivateData", "IRoom::kickUser", "IRoom::close",
// "IMAudio::openMicrophone", "IMAudio::closeMicrophone", "IMVideo::publishLocalCamera",
// "IMVideo::unpublishLocalCamera", "IMVideo::subscribe", "IMVideo::unsubscribe",
// "IMVideo::attachRender", "IMScreen::publishLocalScreen", "IMScreen::unpublishLocalScreen",
// "IMScreen::subscribe", "IMScreen::unsubscribe", "IMUserManager::renameUser",
// "IMUserManager::updateSelfUserData", "IMStreamExporter::createFileExporter",
// "IMStreamExporter::createStreamExporter" (deferred: the completion),
// "IMStreamExporter::addUser", "IMStreamExporter::stop", "IORVScreenRecorder::start",
// "IORVScreenRecorder::stop", "IMChat::sendPublicMessage", "IMChat::sendPrivateMessage".
struct ResultScript {
    Result immediate = 0;
    Result deferred = 0;
    int delayMs = 5;
};

// A participant played by the control side.
struct RemoteUser {
    std::string userId;
    std::string name;
    std::string userData;
    bool host = false;              // becomes host, announced as "meeting_host"
    bool microphoneOpen = false;
    bool cameraPublished = false;
    std::string cameraId;           // default: userId + "/camera"
    bool screenShared = false;      // shares userId + "/screen" (a monitor named "Desktop")
};

struct ExporterInfo {
    std::string id;
    std::string ownerId;            // the participant whose room object made it
    bool file = true;               // false: RTMP
    std::string target;             // path or URL
    kovi::orv::ExporterOptions options;
    std::vector<std::string> users;
    std::vector<kovi::orv::MixRegion> layout;
    std::vector<std::string> detached;
    int layoutCount = 0;            // setLayout calls
    bool paused = false;
    bool running = false;           // users added, not stopped
    bool stopped = false;
    std::int64_t frames = 0;        // file exporters, once stopped: pictures written
    std::int64_t droppedFrames = 0; // of them, repeats for frames the mix fell behind on
};

struct ScreenRecorderInfo {
    bool destroyed = false;
    kovi::orv::ScreenWindow screen;
    std::string filePath;
    int bitrate = 0;
    int frameRate = 0;
    int audioSource = 0;
    bool recording = false;
    bool paused = false;
    int savedFiles = 0;
    std::int64_t frames = 0;        // of the last saved recording: pictures written
    std::int64_t droppedFrames = 0; // of them, repeats for frames not grabbed in time
};

class RoomControl {
public:
    static RoomControl& instance();

    // Queues an answer for the next call of the operation (any room).
    void scriptResult(const std::string& operation, const ResultScript& script);

    // Remote participants. They join at once; the clients learn it by their
    // listeners. Results: kErrNoUser for an unknown id, kErrInvalidArgument.
    Result addRemoteUser(const std::string& roomId, const RemoteUser& user);
    Result removeRemoteUser(const std::string& roomId, const std::string& userId);  // leaves normally
    Result setUserData(const std::string& roomId, const std::string& userId, const std::string& data);
    Result setMicrophone(const std::string& roomId, const std::string& userId, bool open);
    Result publishCamera(const std::string& roomId, const std::string& userId, bool publish);
    Result shareScreen(const std::string& roomId, const std::string& userId, bool share);
    // A remote participant's whiteboard: created and shared (owner = userId), then
    // closed, removed, annotated.
    Result shareBoard(const std::string& roomId, const std::string& userId, const kovi::orv::Whiteboard& board);
    Result closeBoard(const std::string& roomId, const std::string& boardId);
    Result removeBoard(const std::string& roomId, const std::string& boardId);
    Result addAnnotation(const std::string& roomId, const std::string& boardId, const std::string& annotation);
    Result sendPublicData(const std::string& roomId, const std::string& fromId, const std::string& data);
    Result sendPrivateData(const std::string& roomId, const std::string& fromId, const std::string& toId,
                           const std::string& data);
    // As the participant would send it, under the host rule.
    Result updateAppData(const std::string& roomId, const std::string& fromId, const std::string& key,
                         const std::string& value);
    Result sendChat(const std::string& roomId, const std::string& fromId, const std::string& text,
                    const std::string& toId = std::string());

    // Any participant, local or remote.
    Result setAudioLevel(const std::string& roomId, const std::string& userId, int level);  // "speaking"
    Result renameUser(const std::string& roomId, const std::string& userId, const std::string& name);

    // The server.
    Result setHost(const std::string& roomId, const std::string& userId);  // announced as "meeting_host"
    Result endMeeting(const std::string& roomId);                           // 810 to everybody
    // Removes a participant with a leave indication of any reason (808 kicked, 804 ...);
    // the indication names fromId, by default the participant itself.
    Result removeUser(const std::string& roomId, const std::string& userId, Result reason = 808,
                      const std::string& fromId = std::string());
    // userId empty: every local participant of the room. 1 connecting (requests are
    // refused with 1014 and events are lost), 2 reconnected, 3 failed (out of the room).
    Result setConnectionStatus(const std::string& roomId, const std::string& userId,
                               kovi::orv::ConnectionStatus status);
    void setRoomClosed(const std::string& roomId, bool closed);  // joins are answered with 445
    // The next join of the room that succeeds is admitted under userId, whatever id the
    // client asked for, as a server that takes the id from the room token does; the
    // client's own user is that id from then on. Empty: as asked.
    void admitNextJoinAs(const std::string& roomId, const std::string& userId);
    void setRoomStats(const std::string& roomId, const kovi::orv::RoomStats& stats);
    void setMediaStats(const std::string& roomId, const std::string& deviceId, const kovi::orv::MediaStats& stats);

    // Devices of this computer; every room object's device listener hears of changes.
    void plugMicrophone(const std::string& id, const std::string& name);
    void unplugMicrophone(const std::string& id);
    void plugSpeaker(const std::string& id, const std::string& name);
    void unplugSpeaker(const std::string& id);
    // Camera ids here are the base ids; a room object's own ids are base + "#" + n.
    void plugCamera(const std::string& id, const std::string& name,
                    const std::vector<kovi::orv::CameraCapability>& modes = {});
    void unplugCamera(const std::string& id);
    void setCameraBusy(const std::string& id, bool busy);
    // This computer's own devices: starts the device monitor even where ORV_DEVICES=synthetic
    // keeps it off (false when it cannot start), and takes the monitor's descriptions by
    // hand. They come and go as the plug calls above, under the records' ids.
    bool watchMachineDevices();
    void machineDeviceAdded(const orvdevices::DeviceDescription& device);
    void machineDeviceRemoved(const orvdevices::DeviceDescription& device);
    void setMicrophoneVolume(kovi::orv::uint32 volume);
    void setSpeakerVolume(kovi::orv::uint32 volume);
    // Monitors, base ids; the recorder takes "screen-<n>" as this computer's n-th screen.
    void setScreens(const std::vector<kovi::orv::ScreenWindow>& screens);
    void setWindows(const std::vector<kovi::orv::ScreenWindow>& windows);  // application windows

    // The picture a stream shows (scaled to each use) in place of the synthetic test
    // picture, in render views and the recording mix; a null image restores it.
    void setStreamPicture(const std::string& deviceId, const QImage& picture);

    // Reading the state.
    std::vector<std::string> userIds(const std::string& roomId) const;  // in join order
    std::vector<std::string> localUserIds(const std::string& roomId) const;
    kovi::orv::User user(const std::string& roomId, const std::string& userId) const;
    std::string host(const std::string& roomId) const;
    std::map<std::string, std::string> appData(const std::string& roomId) const;
    bool isMicrophoneOpen(const std::string& roomId, const std::string& userId) const;
    int audioLevel(const std::string& roomId, const std::string& userId) const;  // -1: no such participant
    std::vector<std::string> publishedCameras(const std::string& roomId, const std::string& userId) const;
    std::vector<std::string> sharedScreens(const std::string& roomId, const std::string& userId) const;
    std::vector<kovi::orv::Whiteboard> boards(const std::string& roomId) const;
    std::vector<std::string> sharedBoards(const std::string& roomId) const;
    std::string annotatedScreen(const std::string& roomId, const std::string& userId) const;  // empty: none
    bool isSubscribed(const std::string& roomId, const std::string& viewerId, const std::string& deviceId) const;
    int streamLevel(const std::string& roomId, const std::string& viewerId, const std::string& deviceId) const;
    std::vector<ExporterInfo> exporters(const std::string& roomId) const;
    std::vector<ScreenRecorderInfo> screenRecorders() const;
    int startedRenders() const;  // render targets that are started and bound to a stream
    // Calls on render views and their targets, in order, from every client of the
    // process: "IVideoRenderView::CreateVideoRenderView" (args: "view N", mirror,
    // keep aspect), "IVideoRenderView::createRender", "IVideoRenderView::startRender",
    // "IVideoRenderView::stopRender", "IVideoRenderView::removeRender" ("view N",
    // index), "VideoRenderTarget::setEnabled" ("view N", flag) and
    // "IVideoRenderView::DestroyVideoRenderView" ("view N"). onResize is not logged.
    std::vector<Call> renderCalls() const;
    void clearRenderCalls();

    // Calls the clients made on the room objects of a room, in order; Call::userId
    // names the participant (empty before it joined).
    std::vector<Call> calls(const std::string& roomId) const;
    std::vector<std::string> callNames(const std::string& roomId) const;
    void clearCalls(const std::string& roomId);

    // Waits until every callback due within the given time has run.
    void settle(int ms = 50) const;

    // Back to a fresh server: every room object is released, rooms, scripts and
    // logs are gone, the devices are the default ones.
    void reset();
};

}  // namespace orvsim
