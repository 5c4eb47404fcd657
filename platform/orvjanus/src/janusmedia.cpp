/*
 * Sends the own camera, microphone and share to a Janus video room and receives the others'
 * streams. Public calls note what is wanted under the mutex and post to the engine thread, where
 * publishing() brings the own feed in line and sent() reports the outcome. For the others,
 * publisher lists pass through reconcile(), which tells listeners what changed, and
 * subscriptions(), which works out what to receive. Pictures end in deliver(), which feeds the
 * exporter, the statistics and the render targets. prepare() has to come before start();
 * teardown() takes both back.
 */
#include "janusmedia.h"

#include "enginethread.h"
#include "janusroom.h"
#include "janussession.h"
#include "mediasources.h"
#include "publisherpeer.h"
#include "videoroomhandle.h"
#include "webrtcstatssampler.h"

#include "orvdevices/machinewatch.h"

#include "orv/renderfeed.h"

#include <QDebug>
#include <QJsonArray>

namespace orvjanus {

namespace {

// How often the level monitor reports, as the in-process engine does.
const int kLevelPeriodMs = 300;

const char* const kCameraName = "Camera (built-in)";

// What a stream is, by the description its publisher gave it.
const char* const kMicrophoneLabel = "microphone";
const char* const kCameraLabel = "camera:";
const char* const kCameraLowLabel = "camera-low:";
// A shared monitor or window: "screen:KIND:NAME".
const char* const kScreenLabel = "screen:";

// How often a share is grabbed, as the in-process engine does without a room option.
const int kScreenFps = 10;

// The name goes last because it may hold colons itself: kind 2 and name "a:b" give "screen:2:a:b",
// which screenOf() takes apart again into 2 and "a:b".
QString screenLabel(const ScreenWindow& s)
{
    return kScreenLabel + QString::number(s.kind) + ':' + QString::fromStdString(s.name);
}

// The share a stream's description tells of (an empty id when it tells of none).
ScreenWindow screenOf(const QString& description, const DeviceId& id)
{
    ScreenWindow s;
    if (!description.startsWith(kScreenLabel))
        return s;
    const QString rest = description.mid(int(strlen(kScreenLabel)));
    s.id = id;
    // Whatever is not exactly "2" is read as kind 1, also when the text is no number.
    s.kind = rest.section(':', 0, 0) == "2" ? 2 : 1;
    s.name = rest.section(':', 1).toStdString();
    s.status = ScreenStatusRunning;
    return s;
}

// The levels are 1, 2 and 4, so 3 is refused. Only 4 makes subscriptions() ask for the large
// picture.
bool validLevel(int level)
{
    return level == 1 || level == 2 || level == 4;
}

// Finds the first enabled stream of a type whose description starts with the label; a null label
// accepts whatever description there is. The colon in the labels matters: "camera-low:x" does not
// start with "camera:", so the small picture is not taken for the large one. The result points
// into the vector, so for a feed's streams it may be used only while the mutex is held.
const VideoRoomStream* findStream(const QVector<VideoRoomStream>& streams, const char* type, const char* label)
{
    for (const VideoRoomStream& s : streams)
        if (s.type == type && !s.disabled && (!label || s.description.startsWith(label)))
            return &s;
    return nullptr;
}

Camera cameraRecord(const DeviceId& id, const QString& name, int status)
{
    Camera c;
    c.id = id;
    c.name = name.toStdString();
    c.status = status;
    c.kind = 1;
    return c;
}

}  // namespace

// Another participant's camera is named after its owner, "u7" giving "u7:camera", so there is one
// camera id for each participant. The own camera goes by its device id instead.
DeviceId JanusMedia::cameraIdOf(const UserId& userId)
{
    return userId + ":camera";
}

DeviceId JanusMedia::screenIdOf(const UserId& userId)
{
    return userId + ":screen";
}

// This computer's own cameras first, then the synthetic one.
std::vector<Camera> JanusMedia::ownCameras()
{
    std::vector<Camera> out;
    for (const orvdevices::DeviceRecord& d : orvdevices::listsOf(orvdevices::machineWatch()).cameras)
        out.push_back(cameraRecord(d.id, QString::fromStdString(d.name), CameraStatusStopped));
    // Added whatever the machine reports, so the list is not empty and localCamera() can fall back
    // on its last entry.
    out.push_back(cameraRecord(kSyntheticCamera, kCameraName, CameraStatusStopped));
    std::lock_guard<std::mutex> lock(m_mutex);
    for (Camera& c : out)
        if (c.id == m_camera && m_sendsCamera)
            c.status = CameraStatusRunning;
    return out;
}

Camera JanusMedia::localCamera()
{
    const std::vector<Camera> cameras = ownCameras();
    const DeviceId chosen = chosenCamera();
    for (const Camera& c : cameras)
        if (c.id == chosen)
            return c;
    // The chosen camera may have left the machine since it was selected; the synthetic one, last
    // in the list, then stands in for it.
    return cameras.back();
}

DeviceId JanusMedia::chosenCamera()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_camera;
}

// The camera the next sending peer captures from.
Result JanusMedia::selectCamera(const DeviceId& id)
{
    // ownCameras() takes the mutex itself and the mutex is not recursive, so it is locked here
    // only once a match is found.
    for (const Camera& c : ownCameras())
        if (c.id == id) {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_camera = id;
            return kOk;
        }
    return kErrNoDevice;
}

// A camera being sent stays the chosen one although it is gone, because the preview and the
// closing notices go by its id. If it is not being sent, the choice falls back to the synthetic
// camera.
void JanusMedia::cameraGone(const DeviceId& id)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_camera == id && !m_sendsCamera)
        m_camera = kSyntheticCamera;
}

// ---- the own streams ----

Result JanusMedia::publishCamera()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_joined)
            return kErrWrongState;
        // The wish is noted under the lock and carried out on the engine thread, so kOk says only
        // that it was noted. How the publishing went reaches the listener through sent(). The
        // other open and close calls for the camera and microphone work the same way.
        m_wantCamera = true;
    }
    EngineThread::instance().post([this] { publishing(); });
    return kOk;
}

Result JanusMedia::unpublishCamera()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_joined)
            return kErrWrongState;
        m_wantCamera = false;
    }
    EngineThread::instance().post([this] { publishing(); });
    return kOk;
}

Result JanusMedia::openMicrophone()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_joined)
            return kErrWrongState;
        m_wantMicrophone = true;
    }
    EngineThread::instance().post([this] { publishing(); });
    return kOk;
}

Result JanusMedia::closeMicrophone()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_joined)
            return kErrWrongState;
        m_wantMicrophone = false;
    }
    EngineThread::instance().post([this] { publishing(); });
    return kOk;
}

// Brings what the own feed sends to what is wanted: the first open stream publishes
// the feed, later changes renegotiate it (a closed stream stays in it, inactive, so
// that the others see it closed), and nothing open unpublishes it.
void JanusMedia::publishing()
{
    // One negotiation runs at a time. A change that arrives meanwhile stays in the wanted flags,
    // and the callback of the room service's answer calls this method again to pick it up.
    if (!m_handle || m_negotiating)
        return;
    bool video, audio, sendsVideo, sendsAudio;
    ScreenWindow screen, sendsScreen;
    std::uint32_t screenHandle;
    {
        // Takes a snapshot of what is wanted and what is sent. The rest runs without the lock,
        // because sent(), chosenCamera() and others called below take it themselves.
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_joined)
            return;
        video = m_wantCamera;
        audio = m_wantMicrophone;
        sendsVideo = m_sendsCamera;
        sendsAudio = m_sendsMicrophone;
        screen = m_wantScreen;
        screenHandle = m_wantScreenHandle;
        sendsScreen = m_sendsScreen;
    }
    // A share in place of another: the running stream carries the new source's
    // pictures from now on, without a new offer; the others go on watching it.
    if (!sendsScreen.id.empty() && !screen.id.empty() && screen.id != sendsScreen.id && m_peer) {
        m_peer->screen().start(screen.kind, screenHandle, screen.id, kScreenFps);
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_sendsScreen = screen;
        }
        screenSent(kOk, sendsScreen, screen, true);
        // Now the same as what is wanted. If the camera or microphone changed together with the
        // share, the code goes on to a new offer but does not start the grabbing a second time.
        sendsScreen = screen;
    }
    if (video == sendsVideo && audio == sendsAudio && screen.id == sendsScreen.id) {
        if (!video && !audio && screen.id.empty() && m_peer)
            sent(kOk, false, false, ScreenWindow());  // a request that changed nothing
        return;
    }
    if (!video && !audio && screen.id.empty()) {
        // With nothing left to send the feed is withdrawn and its peer deleted. The next stream to
        // open builds a new peer, with the camera and microphone chosen by then.
        m_negotiating = true;
        m_handle->unpublish([this](int result) {
            m_negotiating = false;
            delete m_peer;
            m_peer = nullptr;
            m_published = false;
            // A refusal is only logged: the peer is gone by now, so the streams are told as ended
            // either way.
            if (result != 0)
                qDebug() << "orvjanus: unpublishing answered" << result;
            sent(kOk, false, false, ScreenWindow());
            publishing();
        });
        return;
    }
    if (!m_peer) {
        PublisherPeer::Calls calls;
        calls.offer = [this](const QString& sdp, const QVector<PublisherPeer::Line>& lines) {
            offered(sdp, lines, m_offerVideo, m_offerAudio, m_offerScreen);
        };
        calls.failed = [this] {
            m_negotiating = false;
            sent(kErrNoDevice, m_offerVideo, m_offerAudio, m_offerScreen);
        };
        calls.preview = [this](const QImage& picture) { preview(picture); };
        const std::shared_ptr<MixSound> heard = r.exporter.sound();
        calls.sound = [this, heard](const std::int16_t* samples, int count) {
            // The own voice goes into a recording only while the microphone is sent to the room.
            // wanted() comes first, so the media mutex is left alone when no mix needs sound.
            if (heard->wanted() && microphoneOpen())
                heard->feed(QString(), samples, count);
        };
        calls.screenPreview = [this](const QImage& picture) { screenPreview(picture); };
        WebrtcPeer::Trickle trickle;
        trickle.candidate = [this](int line, const QString& candidate) {
            if (m_handle)
                m_handle->trickle(QJsonObject{{"candidate", candidate}, {"sdpMLineIndex", line}});
        };
        trickle.candidatesDone = [this] {
            if (m_handle)
                m_handle->trickle(QJsonObject{{"completed", true}});
        };
        m_peer = new PublisherPeer(m_handle, calls, trickle, chosenCamera(), r.audio.device().microphoneId());
        // A peer that cannot work is thrown away, so the next request begins with a new one. The
        // error passed to sent() also puts the wanted state back to what is being sent.
        if (!m_peer->isValid()) {
            delete m_peer;
            m_peer = nullptr;
            sent(kErrNoDevice, video, audio, screen);
            return;
        }
    }
    m_negotiating = true;
    // What this offer stands for is kept in members, because the offer and failure callbacks do
    // not carry it and the wanted flags may have moved on by the time they run.
    m_offerVideo = video;
    m_offerAudio = audio;
    m_offerScreen = screen;
    // Grabbing is brought in line before the offer is made. A share that goes on unchanged fits
    // neither branch: with "a" both wanted and sent and only the camera added, the running grab is
    // left alone.
    if (screen.id.empty())
        m_peer->screen().stop();
    else if (screen.id != sendsScreen.id)
        m_peer->screen().start(screen.kind, screenHandle, screen.id, kScreenFps);
    m_peer->offer(video, audio, !screen.id.empty());
}

void JanusMedia::offered(const QString& sdp, const QVector<PublisherPeer::Line>& lines, bool video, bool audio,
                         const ScreenWindow& screen)
{
    if (!m_handle) {
        m_negotiating = false;
        sent(kErrNoDevice, video, audio, screen);
        return;
    }
    // Each stream is labelled with what it carries; the others go by the labels.
    const QString name = QString::fromStdString(localCamera().name);
    QJsonArray descriptions;
    for (const PublisherPeer::Line& l : lines) {
        // A camera named Cam goes out as "camera:Cam" for the large picture and "camera-low:Cam"
        // for the small one. The mid ties the description to its line of the offer, and
        // findStream() reads the labels on the receiving side.
        const QString label = l.kind == PublisherPeer::Audio       ? QString(kMicrophoneLabel)
                              : l.kind == PublisherPeer::VideoHigh ? kCameraLabel + name
                              : l.kind == PublisherPeer::Screen    ? screenLabel(screen)
                                                                   : kCameraLowLabel + name;
        descriptions.append(QJsonObject{{"mid", l.mid}, {"description", label}});
    }
    // The first argument tells a first publishing from a change to a feed that is already there.
    // The requested state is captured by value, so the answer is reported against the request it
    // belongs to.
    m_handle->offer(!m_published, sdp, descriptions, [this, video, audio, screen](int result, const QString& answer) {
        // Cleared before the closing call of publishing(), which would otherwise return at once
        // and leave changes made in the meantime unsent.
        m_negotiating = false;
        // An answer the peer does not accept counts as a failure too, even if the room service
        // reported 0.
        if (result == 0 && m_peer && m_peer->acceptAnswer(answer)) {
            m_published = true;
            sent(kOk, video, audio, screen);
        } else {
            qDebug() << "orvjanus: publishing answered" << result;
            sent(kErrNetworkUnreachable, video, audio, screen);
        }
        publishing();
    });
}

// The outcome of sending video and audio as asked: the results and notices the
// in-process engine gives, for what changed.
void JanusMedia::sent(Result result, bool video, bool audio, const ScreenWindow& screen)
{
    // The state before is compared with the one asked for, so listeners hear only of what changed.
    // With the camera already sent and the microphone added, a success gives the microphone's
    // result and status and nothing about the camera.
    bool cameraWas, microphoneWas;
    ScreenWindow screenWas;
    const UserId self = r.selfId();
    DeviceId camera;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        camera = m_camera;
        cameraWas = m_sendsCamera;
        microphoneWas = m_sendsMicrophone;
        screenWas = m_sendsScreen;
        if (result == kOk) {
            m_sendsCamera = video;
            m_sendsMicrophone = audio;
            m_sendsScreen = screen;
        } else {
            // Back to what is sent; asking again is the caller's choice.
            m_wantCamera = m_sendsCamera;
            m_wantMicrophone = m_sendsMicrophone;
            m_wantScreen = m_sendsScreen;
        }
    }
    // When publishing() has already swapped one share for another, the recorded id is the new one,
    // so both are equal here and the swap is not told twice.
    if (screen.id != screenWas.id)
        screenSent(result, screenWas, screen, false);
    // On failure only the results of the requests concerned are told. The status notices are left
    // out, because the record of what is sent did not change.
    if (result != kOk) {
        if (video != cameraWas)
            r.notify<IMVideo::IListener>(&JanusRoom::videoListener, [result, camera, video](IMVideo::IListener* l) {
                if (video)
                    l->onPublishLocalResult(result, camera);
                else
                    l->onUnpublishLocalResult(result, camera);
            });
        if (audio != microphoneWas)
            r.notify<IMAudio::IListener>(&JanusRoom::audioListener, [result, audio](IMAudio::IListener* l) {
                if (audio)
                    l->onOpenMicrophoneResult(result);
                else
                    l->onCloseMicrophoneResult(result);
            });
        return;
    }
    if (video != cameraWas) {
        const Camera cam = cameraRecord(camera, kCameraName, video ? CameraStatusRunning : CameraStatusStopped);
        r.notify<IMVideo::IListener>(&JanusRoom::videoListener, [cam, video](IMVideo::IListener* l) {
            if (video) {
                l->onPublishLocalResult(kOk, cam.id);
                l->onCameraStatusNotify(CameraStatusRunning, cam.id);
                l->onPublishCameraNotify(cam);
            } else {
                l->onUnpublishLocalResult(kOk, cam.id);
                l->onCameraStatusNotify(CameraStatusStopped, cam.id);
                l->onUnpublishCameraNotify(cam);
            }
        });
    }
    if (audio != microphoneWas)
        r.notify<IMAudio::IListener>(&JanusRoom::audioListener, [self, audio](IMAudio::IListener* l) {
            if (audio) {
                l->onOpenMicrophoneResult(kOk);
                l->onMicrophoneStatusNotify(MicrophoneStatusOpened, self);
            } else {
                l->onCloseMicrophoneResult(kOk);
                l->onMicrophoneStatusNotify(MicrophoneStatusClosed, self);
            }
        });
}

// The own share's results and notices, as the in-process engine gives them. A share
// that ends only to make way for the next one is told as ended and nothing more.
void JanusMedia::screenSent(Result result, const ScreenWindow& was, const ScreenWindow& now, bool replacing)
{
    if (result != kOk) {
        // A failed start is named by the new share, a failed end by the old one, since the new id
        // is empty then. Grabbing begins ahead of the offer, so after a failed start it has to be
        // stopped here.
        const DeviceId id = now.id.empty() ? was.id : now.id;
        const bool publishing = !now.id.empty();
        if (m_peer && publishing)
            m_peer->screen().stop();
        r.notify<IMScreen::IListener>(&JanusRoom::screenListener, [result, id, publishing](IMScreen::IListener* l) {
            if (publishing)
                l->onPublishScreenResult(result, id);
            else
                l->onUnpublishScreenResult(result, id);
        });
        return;
    }
    if (!was.id.empty()) {
        ScreenWindow ended = was;
        ended.status = ScreenStatusStopped;
        r.notify<IMScreen::IListener>(&JanusRoom::screenListener, [ended, replacing](IMScreen::IListener* l) {
            // Replacing "a" with "b" gives the unpublish notice for "a", then the result, status
            // and notice for "b". The result and status for "a" are left out, since the request
            // was to publish "b" and not to end "a".
            if (!replacing) {
                l->onUnpublishScreenResult(kOk, ended.id);
                l->onScreenStatusNotify(ScreenStatusStopped, ended.id);
            }
            l->onUnpublishScreenNotify(ended);
        });
    }
    if (!now.id.empty()) {
        ScreenWindow shared = now;
        shared.status = ScreenStatusRunning;
        r.notify<IMScreen::IListener>(&JanusRoom::screenListener, [shared](IMScreen::IListener* l) {
            l->onPublishScreenResult(kOk, shared.id);
            l->onScreenStatusNotify(ScreenStatusRunning, shared.id);
            l->onPublishScreenNotify(shared);
        });
    }
}

Result JanusMedia::publishScreen(const ScreenWindow& source, std::uint32_t handle)
{
    // An empty id means no share in the wanted and sent records, so a source without an id would
    // look like a request to stop.
    if (source.id.empty())
        return kErrInvalidArgument;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_joined)
            return kErrWrongState;
        m_wantScreen = source;
        m_wantScreenHandle = handle;
    }
    EngineThread::instance().post([this] { publishing(); });
    return kOk;
}

Result JanusMedia::unpublishScreen()
{
    bool sharing;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_joined)
            return kErrWrongState;
        // Read before the wish is cleared. Both records are asked, because a share may be wanted
        // and not sent yet, or still be sent while its end is already wanted.
        sharing = !m_wantScreen.id.empty() || !m_sendsScreen.id.empty();
        m_wantScreen = ScreenWindow();
        m_wantScreenHandle = 0;
    }
    if (!sharing) {
        // Nothing shared: the result, and nothing ends.
        EngineThread::instance().post([this] {
            r.notify<IMScreen::IListener>(&JanusRoom::screenListener,
                                          [](IMScreen::IListener* l) { l->onUnpublishScreenResult(kOk, DeviceId()); });
        });
        return kOk;
    }
    EngineThread::instance().post([this] { publishing(); });
    return kOk;
}

Result JanusMedia::subscribeScreen(const DeviceId& id)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_joined)
            return kErrWrongState;
        if (!m_sendsScreen.id.empty() && id == m_sendsScreen.id)
            return kErrInvalidArgument;  // one's own share needs no subscription
        bool shared = false;
        // A feed without a known owner has not been announced to the listeners, so its share does
        // not count as published yet.
        for (const auto& kv : m_feeds)
            if (!kv.second.owner.empty() && !kv.second.screen.id.empty() && kv.second.screen.id == id)
                shared = true;
        if (!shared)
            return kErrNoStream;
        m_screensSubscribed.insert(id);
    }
    EngineThread::instance().post([this, id] {
        // The wanted list is updated first, then the result is told. The result means that the
        // subscription was noted and handed on, not that pictures are arriving.
        subscriptions();
        r.notify<IMScreen::IListener>(&JanusRoom::screenListener,
                                      [id](IMScreen::IListener* l) { l->onSubscribeScreenResult(kOk, id); });
    });
    return kOk;
}

Result JanusMedia::unsubscribeScreen(const DeviceId& id)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_joined)
            return kErrWrongState;
        // Erasing an id that was not subscribed changes nothing, and the listener still gets kOk.
        m_screensSubscribed.erase(id);
    }
    EngineThread::instance().post([this, id] {
        subscriptions();
        r.notify<IMScreen::IListener>(&JanusRoom::screenListener,
                                      [id](IMScreen::IListener* l) { l->onUnsubscribeScreenResult(kOk, id); });
    });
    return kOk;
}

UserId JanusMedia::screenOwnerOf(const DeviceId& id)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // The own share has an owner from the moment it is wanted, before the room has it, until it is
    // neither wanted nor sent.
    if (!id.empty() && (id == m_sendsScreen.id || id == m_wantScreen.id))
        return r.selfId();
    for (const auto& kv : m_feeds)
        if (!kv.second.screen.id.empty() && kv.second.screen.id == id)
            return kv.second.owner;
    return UserId();
}

bool JanusMedia::isLocalScreen(const DeviceId& id)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Narrower than screenOwnerOf(): a share that is only wanted does not count, just the one
    // recorded as sent.
    return !id.empty() && id == m_sendsScreen.id;
}

// ---- the others' streams ----

void JanusMedia::prepare(JanusSession* session, VideoRoomHandle* handle, qint64 videoroom, const QString& pin,
                         QObject* link)
{
    // Connects the room's handle ahead of start(), so publishers named early are already collected
    // while reconcile() holds back their notices. The link object is the context of the
    // connections, which end when it is deleted.
    m_session = session;
    m_handle = handle;
    QObject::connect(handle, &VideoRoomHandle::publishers, link,
                     [this](const QVector<VideoRoomPublisher>& list) { takePublishers(list); });
    QObject::connect(handle, &VideoRoomHandle::feedGone, link, [this](qint64 feed) { gone(feed); });
    QObject::connect(handle, &VideoRoomHandle::remoteCandidate, link, [this](int line, const QString& candidate) {
        if (m_peer)
            m_peer->addRemoteCandidate(line, candidate);
    });
    m_subscriber = new SubscriberHandle(session, videoroom, pin, r.audio.device().speakerId(), link);
    const std::shared_ptr<MixSound> heard = r.exporter.sound();
    m_subscriber->setSoundCall([heard](const QString& mid, const std::int16_t* samples, int count) {
        heard->feed(mid, samples, count);
    });
    // The lambda's parameter hides the method of the same name, hence the call through this.
    QObject::connect(m_subscriber, &SubscriberHandle::picture, link,
                     [this](const QString& mid, const QImage& picture) { this->picture(mid, picture); });
    m_levelTimer = new QTimer(link);
    m_levelTimer->setInterval(kLevelPeriodMs);
    QObject::connect(m_levelTimer, &QTimer::timeout, link, [this] { tick(); });
}

void JanusMedia::start()
{
    bool monitoring;
    std::vector<qint64> feeds;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // From here on the public calls are accepted and reconcile() lets notices through. The
        // feeds collected so far are announced from a copied list of ids, because reconcile()
        // locks the mutex itself.
        m_joined = true;
        // Monitoring may have been asked for when there was no timer yet; the flag carries that
        // wish to this point.
        monitoring = m_monitoring;
        for (const auto& kv : m_feeds)
            feeds.push_back(kv.first);
    }
    for (qint64 f : feeds)
        reconcile(f);
    subscriptions();
    if (monitoring && m_levelTimer)
        m_levelTimer->start();
}

void JanusMedia::takePublishers(const QVector<VideoRoomPublisher>& list)
{
    for (const VideoRoomPublisher& p : list) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // Replaces the feed's whole stream list, so a stream missing from the new one counts
            // as closed. Feeds the list does not name stay as they are; their end comes through
            // gone().
            m_feeds[p.feed].streams = p.streams;
        }
        reconcile(p.feed);
    }
    // Once after the loop, so a list of several publishers leads to one update of the
    // subscription.
    subscriptions();
}

void JanusMedia::gone(qint64 feed)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto it = m_feeds.find(feed);
        if (it == m_feeds.end())
            return;
        // The streams are emptied but the entry stays until reconcile() has compared it with the
        // last known state and told of the closing. Were it erased first, reconcile() would find
        // no feed and the listeners would hear nothing.
        it->second.streams.clear();
    }
    reconcile(feed);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_feeds.erase(feed);
    }
    subscriptions();
}

// The newcomer is not looked up by id. The feeds without an owner are all tried again, and those
// whose participant is still unknown go on waiting.
void JanusMedia::memberJoined(const UserId&)
{
    // A feed whose owner was not known yet is announced now.
    std::vector<qint64> feeds;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (const auto& kv : m_feeds)
            if (kv.second.owner.empty())
                feeds.push_back(kv.first);
    }
    for (qint64 f : feeds)
        reconcile(f);
    subscriptions();
}

void JanusMedia::memberLeft(const UserId& userId)
{
    // 0 stands for no feed found, in which case the participant had no announced streams and there
    // is nothing to close.
    qint64 feed = 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (const auto& kv : m_feeds)
            if (kv.second.owner == userId)
                feed = kv.first;
    }
    if (feed)
        gone(feed);
}

// Tells the listeners what changed in a feed's streams: its camera published or
// not, its microphone open or closed.
void JanusMedia::reconcile(qint64 feed)
{
    UserId owner;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto it = m_feeds.find(feed);
        if (it != m_feeds.end())
            owner = it->second.owner;  // kept when the participant is gone already
    }
    if (owner.empty())
        owner = r.ownerOfFeed(feed);
    if (owner.empty())
        return;  // announced once the room service names its participant
    bool camera, microphone, cameraWas, microphoneWas;
    ScreenWindow screen, screenWas;
    QString name;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_joined)
            return;  // the joiner hears of the streams there once it is in
        // Looked up again, because the mutex was free while the room was asked for the owner and
        // the feed may have gone in between.
        auto it = m_feeds.find(feed);
        if (it == m_feeds.end())
            return;
        Feed& f = it->second;
        f.owner = owner;
        const VideoRoomStream* high = findStream(f.streams, "video", kCameraLabel);
        camera = high != nullptr;
        if (high)
            name = high->description.mid(int(strlen(kCameraLabel)));
        // Without a label, an enabled audio stream counts as the microphone whatever its
        // description says.
        microphone = findStream(f.streams, "audio", nullptr) != nullptr;
        if (const VideoRoomStream* shared = findStream(f.streams, "video", kScreenLabel))
            screen = screenOf(shared->description, screenIdOf(owner));
        // The state last told is read before it is overwritten. A second call with the same
        // streams therefore finds no difference and stays silent.
        cameraWas = f.camera;
        microphoneWas = f.microphone;
        screenWas = f.screen;
        f.camera = camera;
        f.microphone = microphone;
        f.screen = screen;
        // A camera that closes takes its subscription with it, so after it opens again it has to
        // be subscribed anew. The same goes for a share below.
        if (!camera)
            m_subscribed.erase(cameraIdOf(owner));
        if (screen.id.empty())
            m_screensSubscribed.erase(screenIdOf(owner));
    }
    if (screen.id != screenWas.id) {
        // An ended share is no longer among the streams, so its notice is made from the record
        // kept earlier.
        ScreenWindow told = screen.id.empty() ? screenWas : screen;
        const bool shared = !screen.id.empty();
        told.status = shared ? ScreenStatusRunning : ScreenStatusStopped;
        r.notify<IMScreen::IListener>(&JanusRoom::screenListener, [told, shared](IMScreen::IListener* l) {
            if (shared)
                l->onPublishScreenNotify(told);
            else
                l->onUnpublishScreenNotify(told);
        });
    }
    if (camera != cameraWas) {
        const Camera cam = cameraRecord(cameraIdOf(owner), name, camera ? CameraStatusRunning : CameraStatusStopped);
        r.notify<IMVideo::IListener>(&JanusRoom::videoListener, [cam, camera](IMVideo::IListener* l) {
            if (camera)
                l->onPublishCameraNotify(cam);
            else
                l->onUnpublishCameraNotify(cam);
        });
    }
    if (microphone != microphoneWas) {
        const MicrophoneStatus status = microphone ? MicrophoneStatusOpened : MicrophoneStatusClosed;
        r.notify<IMAudio::IListener>(&JanusRoom::audioListener,
                                     [status, owner](IMAudio::IListener* l) { l->onMicrophoneStatusNotify(status, owner); });
    }
}

// What the subscription should carry: every open microphone, and each subscribed
// camera in the size its level asks for (4: the large picture, else the small one).
void JanusMedia::subscriptions()
{
    if (!m_subscriber)
        return;
    // The list is built from scratch at each call, so callers need not say what changed. It is
    // handed over after the lock is released.
    QVector<SubscriberHandle::Wanted> wanted;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (const auto& kv : m_feeds) {
            const Feed& f = kv.second;
            if (f.owner.empty())
                continue;
            if (const VideoRoomStream* audio = findStream(f.streams, "audio", nullptr))
                wanted.append(SubscriberHandle::Wanted{kv.first, audio->mid, QString()});
            const DeviceId screen = screenIdOf(f.owner);
            if (m_screensSubscribed.count(screen))
                if (const VideoRoomStream* shared = findStream(f.streams, "video", kScreenLabel))
                    wanted.append(SubscriberHandle::Wanted{kv.first, shared->mid, QString::fromStdString(screen)});
            auto level = m_subscribed.find(cameraIdOf(f.owner));
            if (level == m_subscribed.end())
                continue;
            const VideoRoomStream* high = findStream(f.streams, "video", kCameraLabel);
            const VideoRoomStream* low = findStream(f.streams, "video", kCameraLowLabel);
            // With both sizes published, level 4 takes the large picture and levels 1 and 2 the
            // small one. Without a small one the large serves the lower levels too. If the size
            // picked is not there, nothing is requested for this camera.
            const VideoRoomStream* chosen = level->second == 4 || !low ? high : low;
            if (chosen)
                wanted.append(SubscriberHandle::Wanted{kv.first, chosen->mid, QString::fromStdString(level->first)});
        }
    }
    m_subscriber->setWanted(wanted);
}

Result JanusMedia::subscribe(const DeviceId& id, int level)
{
    if (!validLevel(level))
        return kErrInvalidArgument;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_joined)
            return kErrWrongState;
        bool published = false;
        for (const auto& kv : m_feeds)
            if (!kv.second.owner.empty() && kv.second.camera && cameraIdOf(kv.second.owner) == id)
                published = true;
        // Tested ahead of the published flag, so the own camera is answered as a wrong argument
        // and not as a missing stream.
        if (id == m_camera)
            return kErrInvalidArgument;  // one's own camera needs no subscription
        if (!published)
            return kErrNoStream;
        // Subscribing to the same camera again only replaces its level.
        m_subscribed[id] = level;
    }
    EngineThread::instance().post([this, id] {
        subscriptions();
        r.notify<IMVideo::IListener>(&JanusRoom::videoListener, [id](IMVideo::IListener* l) { l->onSubscribeResult(kOk, id); });
    });
    return kOk;
}

Result JanusMedia::unsubscribe(const DeviceId& id)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_joined)
            return kErrWrongState;
        m_subscribed.erase(id);
    }
    EngineThread::instance().post([this, id] {
        subscriptions();
        r.notify<IMVideo::IListener>(&JanusRoom::videoListener, [id](IMVideo::IListener* l) { l->onUnsubscribeResult(kOk, id); });
    });
    return kOk;
}

Result JanusMedia::setStreamLevel(const DeviceId& id, int level)
{
    if (!validLevel(level) || id.empty())
        return kErrInvalidArgument;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto it = m_subscribed.find(id);
        // For a camera that is not subscribed the answer is kOk but the level is not remembered,
        // so it has to be set after subscribe(). An unchanged level saves the work on the engine
        // thread.
        if (it == m_subscribed.end() || it->second == level)
            return kOk;
        it->second = level;
    }
    EngineThread::instance().post([this] { subscriptions(); });
    return kOk;
}

// ---- pictures ----

Result JanusMedia::attach(const DeviceId& id, VideoRenderTarget* target, bool localSource)
{
    if (id.empty() || !target)
        return kErrInvalidArgument;
    if (!isRenderTargetAlive(target))
        return kErrInvalidArgument;
    std::lock_guard<std::mutex> lock(m_mutex);
    // A feed with a known owner is enough: its camera or share need not be published yet, and
    // pictures follow once it is published and subscribed.
    bool known = id == m_camera || localSource;
    for (const auto& kv : m_feeds)
        if (!kv.second.owner.empty() && (cameraIdOf(kv.second.owner) == id || screenIdOf(kv.second.owner) == id))
            known = true;
    if (!known)
        return kErrNoStream;
    // Keyed by the target, so a target shows one stream at a time and attaching it again moves it
    // to the new one. One stream can feed several targets.
    m_targets[target] = id;
    return kOk;
}

void JanusMedia::detach(VideoRenderTarget* target)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_targets.erase(target);
}

void JanusMedia::detachAll(const DeviceId& id)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // erase() returns the following entry, so the iterator must advance by itself only when
    // nothing was erased.
    for (auto it = m_targets.begin(); it != m_targets.end();)
        it = it->second == id ? m_targets.erase(it) : std::next(it);
}

void JanusMedia::picture(const QString& subMid, const QImage& picture)
{
    qint64 feed = 0;
    QString mid;
    // The subscription has mids of its own. sourceOf() leads from such a mid back to the
    // publisher's feed and the mid used there, by which the stream's description is found.
    if (!m_subscriber || !m_subscriber->sourceOf(subMid, &feed, &mid))
        return;
    DeviceId id;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto it = m_feeds.find(feed);
        if (it == m_feeds.end() || it->second.owner.empty())
            return;
        bool screen = false;
        for (const VideoRoomStream& s : it->second.streams)
            if (s.mid == mid && s.description.startsWith(kScreenLabel))
                screen = true;
        id = screen ? screenIdOf(it->second.owner) : cameraIdOf(it->second.owner);
        // A picture can still arrive after the unsubscription was noted but before the stream has
        // stopped; it is dropped here.
        if (screen ? !m_screensSubscribed.count(id) : !m_subscribed.count(id))
            return;
    }
    deliver(id, picture);
}

void JanusMedia::preview(const QImage& picture)
{
    DeviceId camera;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Pictures captured before sent() has recorded the camera as sent, or after it was closed,
        // go nowhere.
        if (!m_sendsCamera)
            return;
        camera = m_camera;
    }
    deliver(camera, picture);
}

WebrtcStatsSampler* JanusMedia::statsOf(const DeviceId& id)
{
    // Reads the peer pointers without a lock, so it belongs on the engine thread; mediaStats()
    // goes there before calling it.
    if (id == chosenCamera())
        return m_peer ? m_peer->stats() : nullptr;
    return m_subscriber ? m_subscriber->stats() : nullptr;
}

void JanusMedia::screenPreview(const QImage& picture)
{
    DeviceId id;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Empty until the share is recorded as sent, so pictures grabbed while a first offer is
        // under way are dropped.
        id = m_sendsScreen.id;
    }
    if (!id.empty())
        deliver(id, picture);
}

void JanusMedia::deliver(const DeviceId& id, const QImage& picture)
{
    r.exporter.picture(id, picture);
    if (WebrtcStatsSampler* stats = statsOf(id))
        stats->countFrame(id, picture.width(), picture.height());
    // The matching targets are copied out, so feeding them does not hold the mutex that attach()
    // and the other calls need.
    std::vector<VideoRenderTarget*> targets;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (const auto& kv : m_targets)
            if (kv.second == id)
                targets.push_back(kv.first);
    }
    for (VideoRenderTarget* t : targets) {
        VideoFrame frame;
        frame.deviceId = id;
        frame.width = picture.width();
        frame.height = picture.height();
        frame.stride = picture.bytesPerLine();
        frame.format = VideoFrame::ARGB32;
        // The frame borrows the picture's pixels instead of copying them, so the pointer is good
        // only as long as the picture is held. The stride above is in bytes and may exceed the
        // width of the visible pixels.
        frame.data = picture.constBits();
        feedRenderTarget(t, frame);
    }
}

// ---- queries ----

RoomStats JanusMedia::roomStats()
{
    RoomStats out;
    // The peers live on the engine thread.
    EngineThread::instance().run([&] {
        // Adds up both directions, sending and receiving, leaving out a side that does not exist.
        // The lambda fills a local that is returned next, which is why it goes through run() and
        // not post().
        for (WebrtcStatsSampler* s : {m_peer ? m_peer->stats() : nullptr, m_subscriber ? m_subscriber->stats() : nullptr})
            if (s)
                add_network_stats(&out, s->network());
    });
    return out;
}

MediaStats JanusMedia::mediaStats(const DeviceId& id)
{
    MediaStats out;
    EngineThread::instance().run([&] {
        WebrtcStatsSampler* s = statsOf(id);
        if (!s)
            return;
        if (id == chosenCamera()) {
            bool sending = false;
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                sending = m_sendsCamera;
            }
            // The own camera has figures only while it is sent; otherwise the empty record is
            // returned.
            if (sending)
                out = s->media(id, s->videoSsrcs(true));
            return;
        }
        // The slot is named by the device id, as subscriptions() passed it along with the stream.
        // For an id other than the own camera the sampler came from the subscriber, so the
        // subscriber exists here.
        const QVector<quint32> ssrcs = m_subscriber->ssrcsOfSlot(QString::fromStdString(id));
        if (!ssrcs.isEmpty())
            out = s->media(id, ssrcs);
    });
    return out;
}

UserId JanusMedia::ownerOf(const DeviceId& id)
{
    // chosenCamera() locks the mutex itself and so comes before the lock below. Only cameras are
    // covered; screenOwnerOf() answers for shares.
    if (id == chosenCamera())
        return r.selfId();
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const auto& kv : m_feeds)
        if (!kv.second.owner.empty() && cameraIdOf(kv.second.owner) == id)
            return kv.second.owner;
    return UserId();
}

bool JanusMedia::isCameraOpen(const DeviceId& id)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return id == m_camera && m_sendsCamera;
}

bool JanusMedia::microphoneOpen()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_sendsMicrophone;
}

MicrophoneStatus JanusMedia::microphoneOf(const UserId& userId)
{
    // The own state needs no feed and is answered before the lock, as microphoneOpen() takes it.
    // For others the state is unknown until the room is joined; after that, a participant without
    // a feed counts as closed.
    if (r.isSelf(userId))
        return microphoneOpen() ? MicrophoneStatusOpened : MicrophoneStatusClosed;
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_joined)
        return MicrophoneStatusUnknown;
    for (const auto& kv : m_feeds)
        if (kv.second.owner == userId)
            return kv.second.microphone ? MicrophoneStatusOpened : MicrophoneStatusClosed;
    return MicrophoneStatusClosed;
}

std::vector<Camera> JanusMedia::camerasOf(const UserId& userId)
{
    // The own list holds the current camera whether it is sent or not, while another participant's
    // camera is listed only while it is published.
    if (r.isSelf(userId))
        return {localCamera()};
    std::vector<Camera> out;
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const auto& kv : m_feeds)
        if (kv.second.owner == userId && kv.second.camera) {
            const VideoRoomStream* high = findStream(kv.second.streams, "video", kCameraLabel);
            out.push_back(cameraRecord(cameraIdOf(userId), high ? high->description.mid(int(strlen(kCameraLabel))) : QString(),
                                       CameraStatusRunning));
        }
    return out;
}

// ---- levels ----

Result JanusMedia::startLevels()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_monitoring)
            return kOk;
        m_monitoring = true;
    }
    EngineThread::instance().post([this] {
        // Before prepare() and after teardown() there is no timer. The flag set above is then all
        // that remains, and start() acts on it.
        if (m_levelTimer && !m_levelTimer->isActive())
            m_levelTimer->start();
    });
    return kOk;
}

Result JanusMedia::stopLevels()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_monitoring = false;
    }
    EngineThread::instance().post([this] {
        if (m_levelTimer)
            m_levelTimer->stop();
    });
    return kOk;
}

bool JanusMedia::levelsRunning()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_monitoring;
}

// The own level, then every other participant's in the order they joined: what
// their microphone streams measure here (0 for a closed one).
void JanusMedia::tick()
{
    AudioInfo info;
    // Without a sending peer the own level is 0.
    info.level = m_peer ? m_peer->microphoneLevel() : 0;
    std::vector<User> people;
    r.users(0, 100000, people);
    for (const User& u : people) {
        if (r.isSelf(u.userId))
            continue;
        int level = 0;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // Tested again for each participant, because the lock is released between them.
            // Monitoring stopped halfway through drops the whole report.
            if (!m_monitoring || !m_joined)
                return;
            // midOf() goes the opposite way to sourceOf() in picture(), from the publisher's mid
            // to the subscription's, under which the level is measured. A participant without an
            // open microphone keeps 0.
            for (const auto& kv : m_feeds)
                if (kv.second.owner == u.userId && kv.second.microphone && m_subscriber)
                    if (const VideoRoomStream* audio = findStream(kv.second.streams, "audio", nullptr))
                        level = m_subscriber->level(m_subscriber->midOf(kv.first, audio->mid));
        }
        info.users.emplace_back(u.userId, level);
    }
    r.notify<IMAudio::IListener>(&JanusRoom::audioListener, [info](IMAudio::IListener* l) { l->onAudioLevelMonitorNotify(info); });
}

void JanusMedia::teardown()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The shared state goes first, so public calls that need the room are refused from here
        // on. The chosen camera, the monitoring flag and the render targets are not cleared and
        // still hold at the next start().
        m_joined = false;
        m_wantCamera = m_wantMicrophone = false;
        m_sendsCamera = m_sendsMicrophone = false;
        m_feeds.clear();
        m_subscribed.clear();
        m_wantScreen = m_sendsScreen = ScreenWindow();
        m_wantScreenHandle = 0;
        m_screensSubscribed.clear();
    }
    // The objects belong to the room's link object, deleted with it.
    if (m_subscriber)
        m_subscriber->leave();
    // The peer is deleted here, while the other pointers are only forgotten because the link
    // object owns what they point to. Once they are null, a publishing() or subscriptions() call
    // still waiting on the engine thread returns at once.
    delete m_peer;
    m_peer = nullptr;
    m_subscriber = nullptr;
    m_handle = nullptr;
    m_session = nullptr;
    m_levelTimer = nullptr;
    m_negotiating = false;
    m_published = false;
}

}  // namespace orvjanus
