// Inner state of the in-process meeting server and of the room objects that the
// clients hold. Everything here is guarded by one mutex, serverMutex(); listeners
// and frame sinks are only ever called on the engine thread with it released.
#pragma once

#include "orv/imaudio.h"
#include "orv/imchat.h"
#include "orv/imscreen.h"
#include "orv/imstreamexporter.h"
#include "orv/imusermanager.h"
#include "orv/imvideo.h"
#include "orv/iorvscreenrecorder.h"
#include "orv/iroom.h"
#include "orv/enginebackend.h"
#include "orv/iboardwindow.h"
#include "orv/imwhiteboardmodule.h"
#include "orv/ivideorenderview.h"
#include "orvsim/roomcontrol.h"
#include "orvdevices/devicewatch.h"

#include "dispatcher.h"
#include "shareannotation.h"

#include <QColor>
#include <QImage>
#include <QPointF>

#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

class QPainter;
class QRectF;

namespace orvsim {

using namespace kovi::orv;
using kovi::DeviceId;
using kovi::RoomId;
using kovi::String;
using kovi::UserId;

std::mutex& serverMutex();

class RoomImpl;

// One participant of a meeting: a room object of this process, or one that the
// control side plays.
struct Participant {
    UserId id;
    String name;
    String userData;
    RoomImpl* local = nullptr;
    bool micOpen = false;
    int level = 0;
    std::vector<Camera> cameras;  // remote participants: their cameras
    std::set<DeviceId> published;
    std::vector<ScreenWindow> shares;  // shares running now (at most one)
    QImage label;                 // the name as drawn into the synthetic camera
};

// One annotation of a board: a pen stroke (its text "stroke <colour> <width> x,y x,y ...",
// colour in hex as Whiteboard::color) or any other text, which is kept but not drawn.
struct BoardMark {
    AnnotationId id;
    UserId author;
    std::string text;
};

struct Hub {
    RoomId id;
    std::vector<Participant> people;  // in join order
    UserId host;
    std::vector<std::pair<String, String>> appData;  // in the order the keys were first set
    bool closed = false;
    UserId admitAs;  // the id the next join is admitted under, empty: the one asked for
    RoomStats stats;
    std::map<DeviceId, MediaStats> mediaStats;
    std::vector<Call> calls;
    std::vector<ExporterInfo> exporters;
    std::vector<Whiteboard> boards;
    std::set<BoardId> sharedBoards;
    std::map<BoardId, std::vector<BoardMark>> annotations;
    std::uint64_t nextMark = 1;

    Participant* find(const UserId& userId);
    String appValue(const String& key) const;
};

struct MachineCamera {
    std::string id;  // base id
    std::string name;
    std::vector<CameraCapability> modes;
    bool busy = false;
};

// The devices of this computer.
struct Machine {
    std::vector<Microphone> microphones;  // the placeholder first
    std::vector<Speaker> speakers;
    std::vector<MachineCamera> cameras;
    std::vector<ScreenWindow> screens;  // monitors
    std::vector<ScreenWindow> windows;  // application windows
    // Set by the control side: the lists above stand in for the desktop's monitors or
    // windows even on an X display (off one, they always do).
    bool screensSet = false;
    bool windowsSet = false;
    uint32 microphoneVolume = 80;
    uint32 speakerVolume = 80;

    static Machine defaults();  // the synthetic devices alone
    static Machine current();   // the synthetic devices and this computer's own
    const MachineCamera* camera(const std::string& baseId) const;
};

extern const char* const kPlaceholderMicrophone;

// The watch over this computer's own devices; its notices go to RoomControl's plug
// and unplug calls. watchMachineDevices starts its device monitor once per process
// (never with serverMutex() held: the first notices come while it starts).
orvdevices::DeviceWatch& deviceWatch();
void watchMachineDevices();

class ViewImpl;
class RecorderImpl;

// A board window the program registered (IBoardCanvas) and the pen of its user.
struct BoardCanvas {
    IBoardCanvas* canvas = nullptr;
    std::uint64_t owner = 0;  // engine-thread tasks of the window
    uint32 penColor = 0xff2020e0;
    int penWidth = 3;
    AnnotationId stroke;  // the stroke being drawn, empty when none
    BoardId strokeBoard;
    bool drawQueued = false;
    uint32 sequence = 0;
};

struct Server {
    std::map<RoomId, std::unique_ptr<Hub>> hubs;
    // Every room object, view and recorder ever made. They are never freed, since a
    // client may still hold the pointer; released ones answer kErrWrongState.
    std::vector<std::unique_ptr<RoomImpl>> rooms;
    std::vector<ViewImpl*> views;
    std::vector<RecorderImpl*> recorders;
    std::set<const VideoRenderTarget*> liveTargets;
    std::vector<Call> renderCalls;  // calls on render views and targets, in order
    int nextView = 1;
    std::map<std::string, std::deque<ResultScript>> scripts;
    Machine machine = Machine::current();
    std::uint64_t nextSerial = 1;
    std::uint64_t nextExporter = 1;
    std::map<int, BoardCanvas> canvases;
    int nextCanvas = 1;
    std::size_t firstRecorder = 0;  // recorders before it predate the last reset
    std::map<DeviceId, QImage> streamPictures;  // set by the control side, or grabbed
    // Pen strokes drawn over an own share while it is annotated, as points in parts of
    // its picture (0..1); every picture of the share shows them.
    std::map<DeviceId, std::vector<std::vector<QPointF>>> shareStrokes;
    // Own shares of desktop sources whose frames are being grabbed: the grab run that
    // serves each (a newer run replaces an older one).
    std::map<DeviceId, std::uint64_t> desktopGrabs;
    std::uint64_t nextGrab = 1;
};

Server& server();
Hub& hubOf(const RoomId& roomId);
Hub* findHub(const RoomId& roomId);
// The answer queued for the operation; without one: no immediate refusal, and kOk
// reported after 5 ms.
ResultScript takeAnswer(const std::string& operation);
std::string quoted(const std::string& data);  // data for the call log

// The module objects of one room object.
class UserManagerImpl : public IMUserManager {
public:
    explicit UserManagerImpl(RoomImpl& room) : r(room) {}
    Result setListener(IListener* listener) override;
    User getSelfUser() override;
    UserId getSelfUserId() override;
    User getUser(const UserId& userId) override;
    uint32 getUsersCount() override;
    Result getUsers(uint32 start, uint32 count, std::vector<User>& users) override;
    Result updateSelfUserData(const String& data) override;
    Result renameUser(const UserId& userId, const String& name) override;
    RoomImpl& r;
};

class AudioDeviceImpl : public IAudioDevice {
public:
    explicit AudioDeviceImpl(RoomImpl& room) : r(room) {}
    Result setListener(IListener* listener) override;
    Result getMicrophones(std::vector<Microphone>& list) override;
    Result getSpeakers(std::vector<Speaker>& list) override;
    Microphone getCurrentMicrophone() override;
    Speaker getCurrentSpeaker() override;
    Result selectMicrophone(const DeviceId& id) override;
    Result selectSpeaker(const DeviceId& id) override;
    RoomImpl& r;
};

class AudioImpl : public IMAudio {
public:
    explicit AudioImpl(RoomImpl& room) : r(room) {}
    Result setListener(IListener* listener) override;
    IAudioDevice* getAudioDevice() override;
    Result openMicrophone() override;
    Result closeMicrophone() override;
    MicrophoneStatus getMicrophoneStatus() override;
    MicrophoneStatus getUserMicrophoneStatus(const UserId& userId) override;
    bool isSelf(const UserId& userId) override;
    Result openRemoteMicrophone(const UserId& userId) override;
    Result closeRemoteMicrophone(const UserId& userId) override;
    Result startAudioLevelMonitor() override;
    Result stopAudioLevelMonitor() override;
    bool isAudioLevelMonitoring() override;
    void tick(std::uint64_t token);
    RoomImpl& r;
};

class CameraDeviceImpl : public ICameraDevice {
public:
    explicit CameraDeviceImpl(RoomImpl& room) : r(room) {}
    Result setListener(IListener* listener) override;
    Camera getCamera(const DeviceId& id) override;
    Result getCapabilities(const DeviceId& id, std::vector<CameraCapability>& modes) override;
    Camera getCurrentCamera() override;
    Result selectCamera(const DeviceId& id) override;
    Result getCameras(std::vector<Camera>& cameras) override;
    Result getUserCameras(const UserId& userId, std::vector<Camera>& cameras) override;
    RoomImpl& r;
};

class VideoImpl : public IMVideo {
public:
    explicit VideoImpl(RoomImpl& room) : r(room) {}
    Result setListener(IListener* listener) override;
    ICameraDevice* getCameraDevice() override;
    Result publishLocalCamera() override;
    Result unpublishLocalCamera() override;
    Result subscribe(const DeviceId& deviceId, int level) override;
    Result unsubscribe(const DeviceId& deviceId) override;
    Result attachRender(const DeviceId& deviceId, VideoRenderTarget* target) override;
    Result detachRender(VideoRenderTarget* target) override;
    Result detachRenders(const DeviceId& deviceId) override;
    Result setStreamLevel(const DeviceId& deviceId, int level) override;
    Result setVideoBitrate(const DeviceId& deviceId, int minBitrate, int maxBitrate) override;
    bool isSelf(const UserId& userId) override;
    UserId getOwnerId(const DeviceId& deviceId) override;
    bool isCameraOpen(const DeviceId& deviceId) override;
    bool isCameraBusy(const DeviceId& deviceId) override;
    Result remoteOpenCamera(const Camera& camera) override;
    Result remoteCloseCamera(const Camera& camera) override;
    Result getPublishedCameraId(const DeviceId& deviceId, Camera& camera) override;
    RoomImpl& r;
};

class Mixer;
class Capture;

class ExporterImpl : public IMStreamExporter {
public:
    explicit ExporterImpl(RoomImpl& room) : r(room) {}
    Result createFileExporter(std::string& id, const String& path, const ExporterOptions* options) override;
    Result createStreamExporter(std::string& id, const String& url, const ExporterOptions* options,
                                CompletionCallback callback) override;
    Result addUser(const std::string& id, const UserId& userId) override;
    Result setLayout(const std::string& id, const std::vector<MixRegion>& regions) override;
    Result setPaused(const std::string& id, bool paused) override;
    Result stop(const std::string& id) override;
    IExporter* getExporterObject(const std::string& id) override;
    Result setFailureCallback(const std::string& id, CompletionCallback callback) override;
    ExporterInfo* find(const std::string& id);
    // The exporter id names, for a call on it: kErrInvalidArgument when none does,
    // kErrWrongState once it is stopped.
    Result running(const std::string& id, ExporterInfo** exporter);
    // A new exporter of this participant with its object; its id (prefix + serial).
    std::string add(const char* prefix, bool file, const String& target, const ExporterOptions& options);
    // The running file mixes, taken out and marked stopped (the room object goes);
    // finishMixers completes their files without the lock.
    std::vector<std::shared_ptr<Mixer>> takeMixers();
    RoomImpl& r;
    std::map<std::string, IExporter*> objects;  // kept with the room object
    std::map<std::string, std::shared_ptr<Mixer>> mixers;  // file exporters not stopped yet
};

void finishMixers(const std::vector<std::shared_ptr<Mixer>>& mixers);  // without serverMutex()

class ScreenImpl : public IMScreen {
public:
    explicit ScreenImpl(RoomImpl& room) : r(room) {}
    Result setListener(IListener* listener) override;
    Result getScreenWindows(std::vector<ScreenWindow>& sources) override;
    String getWindowHandle(const ScreenWindow& source) override;
    Result publishLocalScreen(const ScreenWindow& source) override;
    Result unpublishLocalScreen() override;
    Result subscribe(const DeviceId& deviceId) override;
    Result unsubscribe(const DeviceId& deviceId) override;
    Result attachRender(const DeviceId& deviceId, VideoRenderTarget* target) override;
    Result detachRender(VideoRenderTarget* target) override;
    UserId getOwnerId(const DeviceId& deviceId) override;
    bool isSelf(const UserId& userId) override;
    bool isLocalScreen(const DeviceId* deviceId) override;
    Result openLocalAnnotation(const DeviceId* deviceId) override;
    Result openRemoteAnnotation(const DeviceId* deviceId, VideoRenderTarget* render) override;
    Result closeAnnotation(const DeviceId* deviceId) override;
    Result moveAnnotationToolbar(int x, int y) override;
    RoomImpl& r;
};

class AnnotationImpl : public IMAnnotaionInternal {
public:
    explicit AnnotationImpl(RoomImpl& room) : r(room) {}
    Result setListener(IListener* listener) override;
    Result getAnnotationList(const BoardId& boardId, std::vector<std::string>& annotations) override;
    Result refreshAnnotations(const BoardId& boardId) override;
    RoomImpl& r;
};

class WhiteboardImpl : public IMWhiteboardModule {
public:
    explicit WhiteboardImpl(RoomImpl& room) : r(room) {}
    Result setListener(IListener* listener) override;
    Result getBoards(std::vector<Whiteboard>& boards) override;
    Result queryBoards(std::vector<Whiteboard>& boards) override;
    Result openBoard(Whiteboard* board) override;
    Result showBoard(const BoardId& boardId) override;
    Result attachBoardWindow(Whiteboard* board, int window) override;
    Result closeBoard(const BoardId& boardId) override;
    Result removeBoard(const BoardId& boardId) override;
    IMAnnotaionInternal* getAnnotation() override;
    RoomImpl& r;
};

class ChatImpl : public IMChat {
public:
    explicit ChatImpl(RoomImpl& room) : r(room) {}
    Result setListener(IListener* listener) override;
    Result sendPublicMessage(const String& text) override;
    Result sendPrivateMessage(const String& text, const UserId& toUserId) override;
    RoomImpl& r;
};

class RoomImpl : public IRoom {
public:
    RoomImpl(const RoomId& id, std::uint64_t serialNo);

    Result setListener(IListener* l) override;
    Result enableFeature(bool enable) override;
    Result setOption(int id, const void* value) override;
    Result setStringOption(int id, const String* value) override;
    Result join(const User& user, const String& joinParam, int flags) override;
    Result leave(int reason) override;
    Result close() override;
    Result release() override;
    RoomId getRoomId() const override { return roomId; }
    Result updateAppData(const String& key, const String& value) override;
    Result sendPublicData(const char* data, uint32 len) override;
    Result sendPrivateData(const char* data, uint32 len, const UserId& to) override;
    Result kickUser(int type, const UserId& userId) override;
    RoomStats getRoomStats() override;
    MediaStats getMediaStats(const DeviceId& deviceId) override;

    enum State { Idle, Joining, Joined };

    Hub& hub() { return hubOf(roomId); }
    Participant* me();  // the own participant while joined
    bool joined() const { return state == Joined && !released; }
    // Joined and connected: requests reach the server, events reach the listeners.
    bool online() const { return joined() && connection != ConnectionStatusConnecting; }
    // kOk when a request may go to the server, else the code to answer with.
    Result requestState() const;
    void record(const std::string& name, std::vector<std::string> args = {});
    // The opening of a request to the server: kErrWrongState once released, else
    // the call is recorded and requestState() answers.
    Result openRequest(const std::string& operation, std::vector<std::string> args = {});
    // The same for an operation the control side may script: a queued immediate
    // result refuses it too. On kOk *answer (when given) holds what the callback
    // reports and when.
    Result openScriptedRequest(const std::string& operation, std::vector<std::string> args = {},
                               ResultScript* answer = nullptr);
    // Local camera ids of this room object.
    std::string cameraId(const std::string& baseId) const;
    std::string baseOf(const DeviceId& id) const;  // empty when not one of ours
    std::vector<Camera> localCameras();
    // Shareable sources of this room object (ids base + "#" + n); the one an id names.
    // On an X display they are the desktop's, as last listed by getScreenWindows.
    std::vector<ScreenWindow> localSources() const;
    bool sourceOf(const DeviceId& id, ScreenWindow& source) const;
    // Lists the desktop's monitors and windows again (GUI thread, X display only).
    void listDesktopSources();
    // A shareable source of the desktop and its native handle (monitor index or X window id).
    struct DesktopSource {
        ScreenWindow source;
        String handle;
        bool real = true;  // false: one of the control side's, with a stand-in handle
    };
    const DesktopSource* desktopSource(const DeviceId& id) const;
    void resetMedia();  // after leaving: microphone, cameras, subscriptions

    const RoomId roomId;
    const std::uint64_t serial;
    std::uint64_t owner;
    bool released = false;
    State state = Idle;
    User self;
    std::uint64_t joinToken = 0;
    ConnectionStatus connection = ConnectionStatusConnected;
    std::map<int, std::string> options;
    bool featureEnabled = false;

    IRoom::IListener* listener = nullptr;
    IMUserManager::IListener* userListener = nullptr;
    IMAudio::IListener* audioListener = nullptr;
    IAudioDevice::IListener* audioDeviceListener = nullptr;
    IMVideo::IListener* videoListener = nullptr;
    ICameraDevice::IListener* cameraListener = nullptr;
    IMChat::IListener* chatListener = nullptr;
    IMScreen::IListener* screenListener = nullptr;
    IMWhiteboardModule::IListener* boardListener = nullptr;
    IMAnnotaionInternal::IListener* annotationListener = nullptr;

    DeviceId microphoneId, speakerId;
    bool monitoring = false;
    std::uint64_t monitorToken = 0;
    std::string cameraBase;  // the default camera
    std::vector<DesktopSource> desktopSources;  // empty off an X display
    std::set<DeviceId> subscriptions;
    std::map<DeviceId, int> levels;
    std::map<DeviceId, std::pair<int, int>> bitrates;
    DeviceId annotated;  // the share with annotation open, empty when none
    int toolbarX = 0, toolbarY = 0;
    std::set<BoardId> openBoards;
    BoardId shownBoard;
    std::map<BoardId, int> boardWindows;

    UserManagerImpl users{*this};
    AudioDeviceImpl audioDevice{*this};
    AudioImpl audio{*this};
    CameraDeviceImpl cameraDevice{*this};
    VideoImpl video{*this};
    ExporterImpl exporter{*this};
    ChatImpl chat{*this};
    ScreenImpl screen{*this};
    AnnotationImpl annotation{*this};
    WhiteboardImpl whiteboard{*this};
};

// Runs call(listener) on the engine thread, with the listener that the room object
// has at that moment; nothing once the room object is released. Caller holds
// serverMutex().
template <class L, class F>
void notify(RoomImpl* room, L* RoomImpl::*which, F call, int delayMs = 0)
{
    if (room->released)
        return;
    Dispatcher::instance().post(room->owner, 0, delayMs, [room, which, call] {
        L* l;
        {
            std::lock_guard<std::mutex> lock(serverMutex());
            if (room->released)
                return;
            l = room->*which;
        }
        if (l)
            call(l);
    });
}

// Runs work on the engine thread under serverMutex(), unless the room object is
// released by then. Caller holds serverMutex().
template <class F>
void later(RoomImpl* room, int delayMs, F work)
{
    if (room->released)
        return;
    Dispatcher::instance().post(room->owner, 0, delayMs, [room, work] {
        std::lock_guard<std::mutex> lock(serverMutex());
        if (!room->released)
            work();
    });
}

// Runs report(answer.deferred) as later() does, after answer.delayMs.
template <class F>
void reportLater(RoomImpl* room, const ResultScript& answer, F report)
{
    const Result deferred = answer.deferred;
    later(room, answer.delayMs, [report, deferred] { report(deferred); });
}

// The meeting as the server runs it; all with serverMutex() held.
namespace meeting {

User record(const Hub& hub, const Participant& p);
// Every local participant that events reach; except: one to leave out.
std::vector<RoomImpl*> audience(Hub& hub, const UserId& except = UserId());

// A participant enters; the others hear of it and a local joiner learns the room.
void enter(Hub& hub, Participant p);
// A participant is out; the others hear of it. reason >= 0: a leave indication to
// a local participant with that reason, naming from (default: the participant).
void remove(Hub& hub, const UserId& userId, Result reason = -1, const UserId& from = UserId());
// The meeting ends for everybody but the one who ended it.
void end(Hub& hub, const UserId& by);
// Under the host rule.
Result appData(Hub& hub, const UserId& from, const String& key, const String& value);
void setHost(Hub& hub, const UserId& userId);
Result data(Hub& hub, const UserId& from, const UserId& to, const std::string& bytes, bool isPrivate);
void setMicrophone(Hub& hub, Participant& p, bool open);
void publish(Hub& hub, Participant& p, const Camera& camera);
void unpublish(Hub& hub, Participant& p, const DeviceId& id);
void userChanged(Hub& hub, const Participant& p);
void chat(Hub& hub, const Participant& from, const String& text, const UserId& to);
Camera cameraOf(Hub& hub, Participant& p, const DeviceId& id);  // empty id when p has none such
Participant* ownerOf(Hub& hub, const DeviceId& id);
// Screen shares: one per participant; a new one replaces the running one.
void share(Hub& hub, Participant& p, const ScreenWindow& screen);
void unshare(Hub& hub, Participant& p);
Participant* shareOwner(Hub& hub, const DeviceId& id);
// The owner of a camera or a running share.
Participant* streamOwner(Hub& hub, const DeviceId& id);
bool isStreaming(const Participant& p, const DeviceId& id);

}  // namespace meeting

// Render targets (serverMutex() held). A target shows one stream at a time.
Result bindTarget(VideoRenderTarget* target, RoomImpl* room, const DeviceId& deviceId);
Result unbindTarget(VideoRenderTarget* target);
void unbindDevice(RoomImpl* room, const DeviceId& deviceId);
int startedRenderCount();
// A call on a render view or target for the log (serverMutex() held).
void recordRender(const std::string& name, std::vector<std::string> args);
void destroyAllViews(std::vector<std::uint64_t>& owners);

// Screen recorders (serverMutex() held). The running recordings of the destroyed
// recorders are saved by saveRecordings, without the lock.
std::vector<std::pair<RecorderImpl*, std::shared_ptr<Capture>>> destroyAllRecorders();
void saveRecordings(const std::vector<std::pair<RecorderImpl*, std::shared_ptr<Capture>>>& captures);
std::vector<ScreenRecorderInfo> recorderInfos();

// The entry points of the board windows of this engine.
const BoardWindowBackend& boardWindowBackend();

// The meeting's board with the id, or null (serverMutex() held).
Whiteboard* findBoard(Hub& h, const BoardId& id);

// Board windows (serverMutex() held): draw the board again in every window of the
// meeting that shows it; a new annotation of a board, told to the others.
void redrawBoard(Hub& hub, const BoardId& boardId);
void addMark(Hub& hub, const BoardId& boardId, BoardMark mark, RoomImpl* from);
// The board came into view in the room object's window for it, or went out of view.
void boardShownChanged(RoomImpl& r, const BoardId& boardId, bool shown);

// Frames of an own share of a desktop source: grabbed on the GUI thread at the
// room's share frame rate (option 12) while the share runs, as the stream's picture
// (serverMutex() held).
void startDesktopGrabs(RoomImpl& room, const RoomImpl::DesktopSource& source);

// What a stream shows: the control side's picture for it, or else the synthetic
// test picture (colour from the seed, the owner's name).
struct StreamLook {
    bool screen = false;
    unsigned seed = 0;
    QImage label;
    QImage custom;
    std::vector<std::vector<QPointF>> strokes;  // the annotation over a share
};
// False when no participant streams id now (serverMutex() held).
bool streamLook(Hub& h, const DeviceId& id, StreamLook& look);
// One frame of the stream at the moment ms (any thread; ARGB32), with the strokes of
// its annotation.
QImage drawStreamFrame(const StreamLook& look, int width, int height, long long ms);
// The pen strokes of a share's annotation over the part area of a picture.
using orvannotation::drawShareStrokes;

// Frames a second of the synthetic cameras: the capture format's rate (engine
// option 1), kDefaultFrameRate while none is set. Takes the engine's own lock, which
// is never held while serverMutex() is taken, so callers may hold serverMutex().
const int kDefaultFrameRate = 15;
int captureFrameRate();

// The own participant's share with the id runs (serverMutex() held).
bool ownShare(RoomImpl& r, const DeviceId& id);

// The annotation of the own share (see orvannotation::ShareAnnotation). Called with
// serverMutex() held whenever the room object's annotation may have changed: it only
// posts a look at that state to the GUI thread, where the windows are made, moved or
// taken down after the lock is gone (nothing without a GUI).
void annotationChanged(const RoomImpl& room);

// The demo meeting (serverMutex() held): a local participant entered the room.
void demoRoomJoined(const RoomId& roomId);
void demoForgetRooms();

// The name as drawn into synthetic frames; empty unless called on the thread of a
// running QGuiApplication.
QImage nameLabel(const std::string& name);

}  // namespace orvsim
