// Sound and pictures of one room object over Janus: the own camera, microphone and
// shared screen published as streams of the own feed, the others' streams followed through the
// video room's news and received through one subscription, pictures handed to the
// render targets bound to a camera, and the levels of the sound. Its state is guarded
// by one mutex and read from any thread; the network and media work happens on the
// engine thread, and listeners are called there through the room.
#pragma once

#include "orv/imaudio.h"
#include "orv/imscreen.h"
#include "mediasources.h"
#include "publisherpeer.h"
#include "orv/imvideo.h"
#include "replies.h"
#include "subscriberhandle.h"

#include <QImage>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <vector>

class QObject;

namespace orvjanus {

class JanusRoom;
class JanusSession;
class VideoRoomHandle;
class WebrtcStatsSampler;

using namespace kovi::orv;
using kovi::DeviceId;
using kovi::UserId;

class JanusMedia {
public:
    explicit JanusMedia(JanusRoom& room) : r(room) {}

    // Any thread.
    Result publishCamera();
    Result unpublishCamera();
    Result openMicrophone();
    Result closeMicrophone();
    Result subscribe(const DeviceId& id, int level);
    Result unsubscribe(const DeviceId& id);
    Result setStreamLevel(const DeviceId& id, int level);
    // A local source is the own share's id (its pictures are shown while it is shared).
    Result attach(const DeviceId& id, VideoRenderTarget* target, bool localSource = false);
    void detach(VideoRenderTarget* target);
    void detachAll(const DeviceId& id);
    UserId ownerOf(const DeviceId& id);
    bool isCameraOpen(const DeviceId& id);
    bool microphoneOpen();
    MicrophoneStatus microphoneOf(const UserId& userId);
    // The cameras a participant publishes now (the own: the local camera).
    std::vector<Camera> camerasOf(const UserId& userId);
    // The own camera chosen, and the cameras of this computer to choose from.
    Camera localCamera();
    std::vector<Camera> ownCameras();
    Result selectCamera(const DeviceId& id);
    // A camera went: when chosen and not sending, the synthetic one takes its place.
    void cameraGone(const DeviceId& id);
    // The own share of a monitor or window (its native handle: see ScreenGrab), one at
    // a time; the others' shares subscribed as their cameras are.
    Result publishScreen(const ScreenWindow& source, std::uint32_t handle);
    Result unpublishScreen();
    Result subscribeScreen(const DeviceId& id);
    Result unsubscribeScreen(const DeviceId& id);
    UserId screenOwnerOf(const DeviceId& id);
    bool isLocalScreen(const DeviceId& id);
    // The transfer figures of all streams, and of one camera's stream (the own camera's
    // as sent, another's as received). Any thread.
    RoomStats roomStats();
    MediaStats mediaStats(const DeviceId& id);
    Result startLevels();
    Result stopLevels();
    bool levelsRunning();

    // Engine thread: the room's steps. prepare follows the video room handle's news
    // from its join on; start announces the streams there once the room is joined.
    void prepare(JanusSession* session, VideoRoomHandle* handle, qint64 videoroom, const QString& pin, QObject* link);
    void start();
    void memberJoined(const UserId& userId);
    void memberLeft(const UserId& userId);
    void teardown();

    // The id others know a participant's camera by.
    static DeviceId cameraIdOf(const UserId& userId);
    // The id others know a participant's share by.
    static DeviceId screenIdOf(const UserId& userId);

private:
    struct Feed {
        QVector<VideoRoomStream> streams;
        bool camera = false;  // announced as published
        bool microphone = false;
        ScreenWindow screen;  // announced as shared when its id is set
        UserId owner;
    };
    // Engine thread.
    void publishing();
    DeviceId chosenCamera();
    void offered(const QString& sdp, const QVector<PublisherPeer::Line>& lines, bool video, bool audio,
                 const ScreenWindow& screen);
    void sent(Result result, bool video, bool audio, const ScreenWindow& screen);
    void screenSent(Result result, const ScreenWindow& was, const ScreenWindow& now, bool replacing);
    void takePublishers(const QVector<VideoRoomPublisher>& list);
    void gone(qint64 feed);
    void reconcile(qint64 feed);
    void subscriptions();
    void picture(const QString& subMid, const QImage& picture);
    void preview(const QImage& picture);
    void screenPreview(const QImage& picture);
    void deliver(const DeviceId& id, const QImage& picture);
    WebrtcStatsSampler* statsOf(const DeviceId& id);
    void tick();

    JanusRoom& r;
    std::mutex m_mutex;
    // Under m_mutex.
    bool m_joined = false;
    bool m_wantCamera = false, m_wantMicrophone = false;
    bool m_sendsCamera = false, m_sendsMicrophone = false;
    DeviceId m_camera = kSyntheticCamera;  // the own camera chosen
    std::map<qint64, Feed> m_feeds;
    ScreenWindow m_wantScreen, m_sendsScreen;  // none: an empty id
    std::uint32_t m_wantScreenHandle = 0;
    std::map<DeviceId, int> m_subscribed;  // camera -> level
    std::set<DeviceId> m_screensSubscribed;
    std::map<VideoRenderTarget*, DeviceId> m_targets;
    bool m_monitoring = false;

    // Engine thread only.
    JanusSession* m_session = nullptr;
    VideoRoomHandle* m_handle = nullptr;
    SubscriberHandle* m_subscriber = nullptr;
    PublisherPeer* m_peer = nullptr;
    QTimer* m_levelTimer = nullptr;
    bool m_negotiating = false;
    bool m_offerVideo = false, m_offerAudio = false;  // what the offer on its way sends
    ScreenWindow m_offerScreen;
    bool m_published = false;  // the own feed has been published once
};

}  // namespace orvjanus
