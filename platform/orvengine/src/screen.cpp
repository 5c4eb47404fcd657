// Screen sharing of a room object: the shareable sources, the own share,
// subscriptions to other shares, annotation.
#include "sim.h"

namespace orvsim {

// Checks calls on a room object's screen module against the shared meeting state and carries out
// the accepted ones. The module's methods take serverMutex(), which is not recursive, so ownShare
// relies on its caller's lock. Publishing, subscribing and their opposites run in two steps: the
// call itself refuses or accepts, then a task on the engine thread checks the state again, changes
// the meeting and queues the listener's notice. Annotation calls take effect at once in the room's
// annotated id; for the own share, annotationChanged then has the windows follow.
Result ScreenImpl::setListener(IListener* l)
{
    std::lock_guard<std::mutex> lock(serverMutex());
    if (r.released)
        return kErrWrongState;
    r.record("IMScreen::setListener", {l ? "set" : "null"});
    // Notices look the listener up when they run, so a change here also affects those already
    // queued; null drops them.
    r.screenListener = l;
    return kOk;
}

// Refreshes the desktop's sources before copying them, then marks those the own participant is
// sharing. Outside a meeting me() is null and the list is returned without such marks.
Result ScreenImpl::getScreenWindows(std::vector<ScreenWindow>& sources)
{
    std::lock_guard<std::mutex> lock(serverMutex());
    r.listDesktopSources();
    sources = r.localSources();
    if (Participant* p = r.me())
        for (ScreenWindow& s : sources)
            for (const ScreenWindow& running : p->shares)
                if (running.id == s.id)
                    s.status = ScreenStatusRunning;
    return kOk;
}

// A desktop source answers with its native handle. Any other source gets a number made from its
// position in the list: the third one (i = 2) gives 65536 + 8 = "65544". An unknown id gives an
// empty string.
String ScreenImpl::getWindowHandle(const ScreenWindow& source)
{
    std::lock_guard<std::mutex> lock(serverMutex());
    if (const RoomImpl::DesktopSource* d = r.desktopSource(source.id))
        return d->handle;
    const std::vector<ScreenWindow> sources = r.localSources();
    for (std::size_t i = 0; i < sources.size(); ++i)
        if (sources[i].id == source.id)
            return std::to_string(0x10000 + 4 * i);  // stands in for the native handle
    return String();
}

Result ScreenImpl::publishLocalScreen(const ScreenWindow& source)
{
    std::lock_guard<std::mutex> lock(serverMutex());
    ResultScript answer;
    // kOk converts to false, so the branch is taken only on a refusal.
    if (Result s = r.openScriptedRequest("IMScreen::publishLocalScreen", {source.id, source.name}, &answer))
        return s;
    ScreenWindow src;
    // Only the id of the caller's source counts: the entry found under it is copied into src,
    // which the deferred task keeps after this call has returned.
    if (!r.sourceOf(source.id, src))
        return kErrNoDevice;
    RoomImpl* room = &r;
    reportLater(room, answer, [room, src](Result deferred) {
        Participant* p = room->me();
        // The participant may have left during the delay; that overrides a scripted success. It
        // also means that kOk below guarantees a non-null p.
        const Result result = p ? deferred : Result(kErrWrongState);
        const DeviceId id = src.id;
        notify(room, &RoomImpl::screenListener,
               [result, id](IMScreen::IListener* l) { l->onPublishScreenResult(result, id); });
        if (result != kOk)
            return;
        notify(room, &RoomImpl::screenListener,
               [id](IMScreen::IListener* l) { l->onScreenStatusNotify(ScreenStatusRunning, id); });
        // The listener's notices above are only queued and need the lock held here, so the share
        // is already running when they arrive.
        meeting::share(room->hub(), *p, src);
        if (const RoomImpl::DesktopSource* d = room->desktopSource(id))
            if (d->real)
                startDesktopGrabs(*room, *d);
    });
    return kOk;
}

Result ScreenImpl::unpublishLocalScreen()
{
    std::lock_guard<std::mutex> lock(serverMutex());
    ResultScript answer;
    if (Result s = r.openScriptedRequest("IMScreen::unpublishLocalScreen", {}, &answer))
        return s;
    RoomImpl* room = &r;
    reportLater(room, answer, [room](Result deferred) {
        Participant* p = room->me();
        const Result result = p ? deferred : Result(kErrWrongState);
        // Copied before unshare ends the share. With no share running the id is empty: the result
        // is still reported, but no stopped status follows.
        const DeviceId id = p && !p->shares.empty() ? p->shares.front().id : DeviceId();
        notify(room, &RoomImpl::screenListener,
               [result, id](IMScreen::IListener* l) { l->onUnpublishScreenResult(result, id); });
        if (result != kOk || id.empty())
            return;
        notify(room, &RoomImpl::screenListener,
               [id](IMScreen::IListener* l) { l->onScreenStatusNotify(ScreenStatusStopped, id); });
        // An annotation open on somebody else's share stays.
        if (room->annotated == id)
            room->annotated.clear();
        meeting::unshare(room->hub(), *p);
    });
    return kOk;
}

Result ScreenImpl::subscribe(const DeviceId& deviceId)
{
    std::lock_guard<std::mutex> lock(serverMutex());
    ResultScript answer;
    if (Result s = r.openScriptedRequest("IMScreen::subscribe", {deviceId}, &answer))
        return s;
    Participant* owner = meeting::shareOwner(r.hub(), deviceId);
    if (!owner)
        return kErrNoStream;
    // Compares room objects, so a share from another room object in this process can be subscribed
    // to.
    if (owner->local == &r)
        return kErrInvalidArgument;
    RoomImpl* room = &r;
    reportLater(room, answer, [room, deviceId](Result deferred) {
        Result result = room->joined() ? deferred : Result(kErrWrongState);
        // With the default 5 ms delay, a share that ends after 3 ms is reported as kErrNoStream
        // and leaves no subscription behind.
        if (result == kOk && !meeting::shareOwner(room->hub(), deviceId))
            result = kErrNoStream;  // ended meanwhile
        if (result == kOk)
            room->subscriptions.insert(deviceId);
        notify(room, &RoomImpl::screenListener,
               [result, deviceId](IMScreen::IListener* l) { l->onSubscribeScreenResult(result, deviceId); });
    });
    return kOk;
}

Result ScreenImpl::unsubscribe(const DeviceId& deviceId)
{
    std::lock_guard<std::mutex> lock(serverMutex());
    ResultScript answer;
    if (Result s = r.openScriptedRequest("IMScreen::unsubscribe", {deviceId}, &answer))
        return s;
    RoomImpl* room = &r;
    reportLater(room, answer, [room, deviceId](Result deferred) {
        const Result result = room->joined() ? deferred : Result(kErrWrongState);
        if (result == kOk) {
            // Erasing an id that was never subscribed changes nothing and still reports kOk.
            room->subscriptions.erase(deviceId);
            // Annotating a remote share requires a subscription, so it ends along with it.
            if (room->annotated == deviceId)
                room->annotated.clear();
        }
        notify(room, &RoomImpl::screenListener,
               [result, deviceId](IMScreen::IListener* l) { l->onUnsubscribeScreenResult(result, deviceId); });
    });
    return kOk;
}

Result ScreenImpl::attachRender(const DeviceId& deviceId, VideoRenderTarget* target)
{
    std::lock_guard<std::mutex> lock(serverMutex());
    if (r.released)
        return kErrWrongState;
    r.record("IMScreen::attachRender", {deviceId});
    ScreenWindow own;
    // An own source can be rendered before it is shared and even before joining; another's share
    // needs a joined room and a running share, but no subscription.
    const bool known = r.sourceOf(deviceId, own) || (r.joined() && meeting::shareOwner(r.hub(), deviceId));
    if (!known)
        return kErrNoStream;
    return bindTarget(target, &r, deviceId);
}

Result ScreenImpl::detachRender(VideoRenderTarget* target)
{
    std::lock_guard<std::mutex> lock(serverMutex());
    if (r.released)
        return kErrWrongState;
    r.record("IMScreen::detachRender");
    return unbindTarget(target);
}

// Own sources give the own user id whether shared or not; an unknown id, or another's share while
// not joined, gives an empty one.
UserId ScreenImpl::getOwnerId(const DeviceId& deviceId)
{
    std::lock_guard<std::mutex> lock(serverMutex());
    ScreenWindow own;
    if (r.sourceOf(deviceId, own))
        return r.self.userId;
    if (!r.joined())
        return UserId();
    Participant* p = meeting::shareOwner(r.hub(), deviceId);
    return p ? p->id : UserId();
}

bool ScreenImpl::isSelf(const UserId& userId)
{
    std::lock_guard<std::mutex> lock(serverMutex());
    // Without the first test an empty id would match a room object whose own user id is still
    // empty.
    return !userId.empty() && userId == r.self.userId;
}

// True only while joined and sharing that id; merely being a local source is not enough.
bool ownShare(RoomImpl& r, const DeviceId& id)
{
    Participant* p = r.me();
    if (!p)
        return false;
    for (const ScreenWindow& s : p->shares)
        if (s.id == id)
            return true;
    return false;
}

bool ScreenImpl::isLocalScreen(const DeviceId* deviceId)
{
    std::lock_guard<std::mutex> lock(serverMutex());
    return deviceId && ownShare(r, *deviceId);
}

Result ScreenImpl::openLocalAnnotation(const DeviceId* deviceId)
{
    std::lock_guard<std::mutex> lock(serverMutex());
    if (Result s = r.openRequest("IMScreen::openLocalAnnotation", {deviceId ? *deviceId : "null"}))
        return s;
    if (!deviceId || !ownShare(r, *deviceId))
        return kErrInvalidArgument;
    // One id is held, so opening an annotation replaces the one open before.
    r.annotated = *deviceId;
    annotationChanged(r);
    return kOk;
}

Result ScreenImpl::openRemoteAnnotation(const DeviceId* deviceId, VideoRenderTarget* render)
{
    std::lock_guard<std::mutex> lock(serverMutex());
    if (Result s = r.openRequest("IMScreen::openRemoteAnnotation",
                                 {deviceId ? *deviceId : "null", render ? "render" : "null"}))
        return s;
    if (!deviceId || !render)
        return kErrInvalidArgument;
    // A subscription can outlast its share, so both are checked.
    if (!r.subscriptions.count(*deviceId) || !meeting::shareOwner(r.hub(), *deviceId))
        return kErrNoStream;
    // Bound first, so that a failure leaves the current annotation as it was.
    if (Result b = bindTarget(render, &r, *deviceId))
        return b;
    r.annotated = *deviceId;
    return kOk;
}

Result ScreenImpl::closeAnnotation(const DeviceId* deviceId)
{
    std::lock_guard<std::mutex> lock(serverMutex());
    // Checks only for release, so closing also works while the connection is down.
    if (r.released)
        return kErrWrongState;
    r.record("IMScreen::closeAnnotation", {deviceId ? *deviceId : "null"});
    if (!deviceId || r.annotated != *deviceId)
        return kErrInvalidArgument;
    r.annotated.clear();
    // The strokes go with the annotation of the own share; a remote one's are its owner's.
    if (ownShare(r, *deviceId))
        server().shareStrokes.erase(*deviceId);
    annotationChanged(r);
    return kOk;
}

Result ScreenImpl::moveAnnotationToolbar(int x, int y)
{
    std::lock_guard<std::mutex> lock(serverMutex());
    if (r.released)
        return kErrWrongState;
    r.record("IMScreen::moveAnnotationToolbar", {std::to_string(x), std::to_string(y)});
    // Kept even with no annotation open; the host's state() passes the position on once the own
    // share is annotated.
    r.toolbarX = x;
    r.toolbarY = y;
    annotationChanged(r);
    return kOk;
}

}  // namespace orvsim
