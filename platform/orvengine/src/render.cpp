// Render views: frame sinks fed on the engine thread with synthetic camera pictures
// (a moving test picture with the owner's name, or a picture the control side set)
// of the streams bound to them; the same pictures feed the recording mix.
#include "sim.h"

#include "orv/renderfeed.h"

#include <QCoreApplication>
#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>
#include <QPolygonF>
#include <QThread>

#include <algorithm>
#include <chrono>

namespace orvsim {

class ViewImpl;
// Starts the view's frame clock when a target of it can show a picture
// (serverMutex() held).
void kickView(ViewImpl* view);

namespace {

// Everything here is guarded by serverMutex(). A target is not deleted when it is removed from its
// view, so a pointer the caller still holds says nothing about its state; membership in
// server().liveTargets does.
class TargetImpl : public VideoRenderTarget {
public:
    void setEnabled(bool on) override;
    bool isEnabled() const override
    {
        std::lock_guard<std::mutex> lock(serverMutex());
        return enabled;
    }
    // Started, enabled and bound to a stream: its view keeps delivering.
    bool renders() const { return started && enabled && room; }

    // Not cleared by drop(), so a removed target still points to its view. Check liveTargets
    // before acting through it.
    ViewImpl* view = nullptr;
    int index = 0;
    bool enabled = true;
    bool started = false;
    RoomImpl* room = nullptr;  // the room object whose stream it shows
    DeviceId device;
    // Counted up before use by both tick() and feedRenderTarget(), so the first frame is number 1.
    // Binding another stream does not restart it.
    uint32 sequence = 0;
};

// Looks the pointer up by value and does not dereference it first, so a removed or unknown pointer
// simply gives nullptr. Takes no lock: the caller holds serverMutex().
TargetImpl* live(VideoRenderTarget* target)
{
    return server().liveTargets.count(target) ? static_cast<TargetImpl*>(target) : nullptr;
}

// What one frame shows.
struct Job {
    DeviceId device;
    int index = 0;
    int width = 0;
    int height = 0;
    StreamLook look;
    uint32 sequence = 0;
};

// Decides whether the viewer's room can see the stream right now and fills in look and size;
// device, index and sequence are left to the caller. False only makes tick() skip this target for
// one frame, the clock goes on.
bool picture(RoomImpl* viewer, const DeviceId& id, Job& job)
{
    if (!viewer->joined())
        return false;
    Hub& h = viewer->hub();
    Participant* owner = meeting::streamOwner(h, id);
    if (!owner || !meeting::isStreaming(*owner, id))
        return false;
    // A room sees its own streams without subscribing; anyone else's need an entry in
    // subscriptions.
    if (owner->local != viewer && !viewer->subscriptions.count(id))
        return false;
    if (!streamLook(h, id, job.look))
        return false;
    auto it = viewer->levels.find(id);
    // Without a chosen level a screen counts as 4 and a camera as 2, giving 640x360 and 320x180.
    // Level 1 gives 160x90, and a value such as 3 falls through to 320x180.
    const int level = it == viewer->levels.end() ? (job.look.screen ? 4 : 2) : it->second;
    job.width = level == 1 ? 160 : level == 4 ? 640 : 320;
    job.height = job.width * 9 / 16;
    return true;
}

// Pictures drawn in the current frame slot, so that every target showing the same
// stream at the same size shares one picture. Used on the engine thread only.
class FrameCache {
public:
    // The width is enough as a key because picture() derives the height from it. The look is not
    // part of the key, so a change of label or strokes within a slot shows up in the next one.
    QImage get(const Job& job, long long slot, int fps)
    {
        if (slot != m_slot) {
            m_slot = slot;
            m_images.clear();
        }
        QImage& img = m_images[std::make_pair(job.device, job.width)];
        // The slot number is turned back into milliseconds, so the picture depends on the slot and
        // not on the moment of drawing: slot 45 at 15 fps is drawn as 3000 ms.
        if (img.isNull())
            img = drawStreamFrame(job.look, job.width, job.height, slot * 1000 / fps);
        return img;
    }

private:
    long long m_slot = -1;
    std::map<std::pair<DeviceId, int>, QImage> m_images;
};

FrameCache& frameCache()
{
    static FrameCache cache;
    return cache;
}

std::string viewName(int serial)
{
    return "view " + std::to_string(serial);
}

}  // namespace

// A target renders once it is started, enabled and bound; each of these steps ends in kick(),
// which posts the first tick(), and tick() then posts its own successor. Destroying a view only
// marks it and empties its targets; the object stays in server().views, so late calls still find
// the destroyed flag.
class ViewImpl : public IVideoRenderView {
public:
    ViewImpl(IVideoFrameSink* s, bool m, bool k, int n) : sink(s), mirror(m), keepAspect(k), serial(n) {}

    VideoRenderTarget* createRender(int index, int zOrder, int mode, float left, float top, float right,
                                    float bottom) override
    {
        std::lock_guard<std::mutex> lock(serverMutex());
        recordRender("IVideoRenderView::createRender", {viewName(serial), std::to_string(index)});
        if (destroyed)
            return nullptr;
        // A reference into the map: a new index gets a null entry that the assignment below fills.
        // Asking again for an index in use returns the same target.
        TargetImpl*& t = targets[index];
        if (!t) {
            t = new TargetImpl;  // kept for the process, like the view
            t->view = this;
            t->index = index;
            every.push_back(t);
            server().liveTargets.insert(t);
        }
        return t;
    }

    Result startRender(int index) override
    {
        return onTarget("IVideoRenderView::startRender", index, [this](Targets::iterator it) {
            // Starting may come before a stream is bound. kick() then does nothing, and
            // bindTarget() kicks again.
            it->second->started = true;
            kick();
        });
    }

    Result stopRender(int index) override
    {
        // The clock is not touched here; the next tick() finds nothing to render and ends it.
        return onTarget("IVideoRenderView::stopRender", index,
                        [](Targets::iterator it) { it->second->started = false; });
    }

    Result removeRender(int index) override
    {
        return onTarget("IVideoRenderView::removeRender", index, [this](Targets::iterator it) {
            // Dropping comes first, while the iterator is still valid. Afterwards binding the old
            // pointer fails with kErrInvalidArgument, and createRender() with this index makes a
            // new target.
            drop(it->second);
            targets.erase(it);
        });
    }

    void onResize() override {}

    using Targets = std::map<int, TargetImpl*>;

    // Records the call and runs change(the target at index) under serverMutex():
    // kErrWrongState once the view is destroyed, kErrInvalidArgument when no target
    // has the index.
    template <class F>
    Result onTarget(const char* name, int index, F change)
    {
        // Held while change runs, so change must not call anything that locks serverMutex() again:
        // the mutex is not recursive.
        std::lock_guard<std::mutex> lock(serverMutex());
        recordRender(name, {viewName(serial), std::to_string(index)});
        if (destroyed)
            return kErrWrongState;
        auto it = targets.find(index);
        if (it == targets.end())
            return kErrInvalidArgument;
        change(it);
        return kOk;
    }

    // Leaves the entry in targets to the caller, because destroyLocked() calls this while walking
    // that map.
    void drop(TargetImpl* t)
    {
        server().liveTargets.erase(t);
        t->started = false;
        t->room = nullptr;
        t->device.clear();
    }

    // Needs serverMutex() held. The new token makes a tick() that is already posted return at
    // once; the caller still has to pass owner to cancelOwner() after unlocking.
    void destroyLocked()
    {
        destroyed = true;
        ticking = false;
        tickToken++;
        for (auto& kv : targets)
            drop(kv.second);
        targets.clear();
    }

    bool rendersAny() const
    {
        for (const auto& kv : targets)
            if (kv.second->renders())
                return true;
        return false;
    }

    // The frame clock runs while a target renders; it stops by itself once none does
    // and is started again by the next start, enable or attach (serverMutex() held).
    void kick()
    {
        // The ticking check keeps a view to one chain of ticks; a second chain would deliver each
        // frame twice.
        if (destroyed || ticking || !rendersAny())
            return;
        ticking = true;
        const std::uint64_t token = ++tickToken;
        Dispatcher::instance().post(owner, 0, 0, [this, token] { tick(token); });
    }

    // Works in two halves: under serverMutex() it collects the jobs and books the next tick, then
    // it draws and calls the sink without the lock, so the sink may call back into functions that
    // take it.
    void tick(std::uint64_t token)
    {
        using namespace std::chrono;
        std::vector<Job> jobs;
        IVideoFrameSink* to;
        int fps;
        {
            std::lock_guard<std::mutex> lock(serverMutex());
            if (destroyed || token != tickToken)
                return;
            // Cleared under the same lock as the check, so a start arriving just afterwards finds
            // ticking false and begins a new clock instead of being lost.
            if (!rendersAny()) {
                ticking = false;
                return;
            }
            for (auto& kv : targets) {
                TargetImpl* t = kv.second;
                Job job;
                // Skipped before the sequence is counted up, so a target without a picture uses no
                // frame number.
                if (!t->renders() || !picture(t->room, t->device, job))
                    continue;
                job.device = t->device;
                job.index = t->index;
                job.sequence = ++t->sequence;
                jobs.push_back(job);
            }
            // Frames are due at the slots of one clock shared by every view, so that
            // all streams of a moment arrive together (and are drawn once per size);
            // a view that falls behind skips to the next slot rather than bursting.
            fps = captureFrameRate();
            // The frame rate must be above zero, as it divides here and again when the cache slot
            // is turned into time.
            const auto period = microseconds(1000000 / fps);
            const auto now = steady_clock::now();
            const auto sinceEpoch = duration_cast<microseconds>(now.time_since_epoch());
            // Rounds up to the next multiple of the period. At 15 fps the period is 66666 us; at
            // 1000000 us the division gives 15, so the next frame is due at 16 * 66666 = 1066656
            // us.
            const steady_clock::time_point due(duration_cast<steady_clock::duration>((sinceEpoch / period + 1) * period));
            // Adding 999 us rounds up to whole milliseconds (66656 us becomes 67 ms). Rounding
            // down would wake the tick before its time and serve the same period twice.
            const int delayMs = int(std::max<long long>(0, duration_cast<milliseconds>(due - now + microseconds(999)).count()));
            // Booked before any drawing, so time spent in the sink does not delay the clock. If
            // the view is destroyed meanwhile, the outdated token ends the booked tick.
            Dispatcher::instance().post(owner, 0, delayMs, [this, token] { tick(token); });
            to = sink;
        }
        const long long ms = duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
        // Taken once for all jobs, so they share the cached pictures. At 15 fps, 1066 ms falls in
        // slot 15 and 1067 ms in slot 16.
        const long long slot = ms * fps / 1000;
        for (const Job& job : jobs) {
            {
                std::lock_guard<std::mutex> lock(serverMutex());
                if (destroyed || token != tickToken)
                    return;  // destroyed by an earlier frame's sink
            }
            const QImage img = frameCache().get(job, slot, fps);
            VideoFrame frame;
            frame.deviceId = job.device;
            frame.renderIndex = job.index;
            frame.width = img.width();
            frame.height = img.height();
            frame.stride = img.bytesPerLine();
            frame.format = VideoFrame::ARGB32;
            frame.keepAspect = keepAspect;
            frame.sequence = job.sequence;
            // Points into the pixels of img, which this loop only keeps for the length of the
            // call; a sink that needs the picture later has to copy it.
            frame.data = img.constBits();
            to->onVideoFrame(frame);
        }
    }

    // Not owned. It must stay valid until DestroyVideoRenderView() has returned.
    IVideoFrameSink* const sink;
    const bool mirror;
    const bool keepAspect;
    const int serial;
    // Tags the ticks this view posts, so that destroying it can cancel them with one call.
    const std::uint64_t owner = Dispatcher::instance().newId();
    bool destroyed = false;
    bool ticking = false;
    std::uint64_t tickToken = 0;
    Targets targets;
    std::vector<TargetImpl*> every;
};

void kickView(ViewImpl* view)
{
    if (view)
        view->kick();
}

namespace {

void TargetImpl::setEnabled(bool on)
{
    std::lock_guard<std::mutex> lock(serverMutex());
    recordRender("VideoRenderTarget::setEnabled", {view ? viewName(view->serial) : "", on ? "true" : "false"});
    enabled = on;
    // A target already removed keeps its flag but must not start the clock of its former view.
    // Switching off needs no step here, since tick() skips disabled targets.
    if (on && server().liveTargets.count(this))
        kickView(view);
}

}  // namespace

void recordRender(const std::string& name, std::vector<std::string> args)
{
    // Takes no lock; callers hold serverMutex(). The last field, which room calls fill with the
    // user's id, stays empty for render calls.
    server().renderCalls.push_back(Call{name, std::move(args), std::string()});
}

bool streamLook(Hub& h, const DeviceId& id, StreamLook& look)
{
    Participant* owner = meeting::streamOwner(h, id);
    if (!owner || !meeting::isStreaming(*owner, id))
        return false;
    // The stream is known to be running at this point, so one that is not among the owner's
    // published cameras is taken as a screen.
    look.screen = !owner->published.count(id);
    // The seed becomes a hue modulo 360, so one person's streams keep their colours while the
    // extra 120 sets the share apart from the camera.
    look.seed = unsigned(std::hash<std::string>()(owner->id)) + (look.screen ? 120 : 0);
    look.label = owner->label;
    auto it = server().streamPictures.find(id);
    look.custom = it == server().streamPictures.end() ? QImage() : it->second;
    auto strokes = server().shareStrokes.find(id);
    // The caller may pass a look that was used before, so old strokes are removed even if the
    // stream has none now.
    look.strokes.clear();
    if (look.screen && strokes != server().shareStrokes.end())
        look.strokes = strokes->second;
    return true;
}

QImage drawStreamFrame(const StreamLook& look, int width, int height, long long ms)
{
    if (!look.custom.isNull()) {
        // Stretched without regard to proportions, so the result has exactly the requested size.
        QImage img = look.custom.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        // tick() announces the frame as ARGB32, so a picture in another format has to be
        // converted.
        if (img.format() != QImage::Format_ARGB32)
            img = img.convertToFormat(QImage::Format_ARGB32);
        if (!look.strokes.empty()) {
            QPainter p(&img);
            drawShareStrokes(p, img.rect(), look.strokes);
        }
        return img;
    }
    QImage img(width, height, QImage::Format_ARGB32);
    const QColor base = QColor::fromHsv(int(look.seed % 360), 140, 130);
    img.fill(base);
    QPainter p(&img);
    const int bar = std::max(6, width / 8);
    // The bar enters from beyond the left edge. At width 320 it is 40 wide and x runs from -40 to
    // 319; at 1200 ms it is 100 - 40 = 60.
    const int x = int(ms / 12 % (width + bar)) - bar;
    p.fillRect(x, 0, bar, height, base.lighter(160));
    const int d = std::max(6, height / 6);
    const int span = std::max(1, height - d);
    // Up and down movement by folding a counter. At height 180 the ball is 30 high and span is
    // 150, so the counter runs from 0 to 299 and a value of 200 becomes y = 100. The lower bound
    // of 1 on span keeps the modulo from dividing by zero.
    int y = int(ms / 15 % (2 * span));
    if (y > span)
        y = 2 * span - y;
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 210, 0));
    p.drawEllipse(width - d - 4, y, d, d);
    if (!look.label.isNull()) {
        QImage label = look.label;
        const int maxWidth = width * 9 / 10;
        if (label.width() > maxWidth)
            label = label.scaledToWidth(maxWidth, Qt::SmoothTransformation);
        p.drawImage((width - label.width()) / 2, (height - label.height()) / 2, label);
    }
    // Drawn last, so strokes lie over the moving picture and the name.
    drawShareStrokes(p, img.rect(), look.strokes);
    p.end();
    return img;
}

// Needs serverMutex() held. Replaces an earlier binding and does not check the stream: until
// picture() accepts it, the clock runs without delivering frames for this target.
Result bindTarget(VideoRenderTarget* target, RoomImpl* room, const DeviceId& deviceId)
{
    TargetImpl* t = live(target);
    if (!t)
        return kErrInvalidArgument;
    t->room = room;
    t->device = deviceId;
    kickView(t->view);
    return kOk;
}

// The started and enabled flags stay, so binding another stream resumes delivery without a new
// startRender().
Result unbindTarget(VideoRenderTarget* target)
{
    TargetImpl* t = live(target);
    if (!t)
        return kErrInvalidArgument;
    t->room = nullptr;
    t->device.clear();
    return kOk;
}

// Several targets may show one stream, so the walk does not stop at the first match.
void unbindDevice(RoomImpl* room, const DeviceId& deviceId)
{
    for (const VideoRenderTarget* vt : server().liveTargets) {
        TargetImpl* t = static_cast<TargetImpl*>(const_cast<VideoRenderTarget*>(vt));
        if (t->room == room && t->device == deviceId) {
            t->room = nullptr;
            t->device.clear();
        }
    }
}

// Stricter than renders(): a target still bound to a released room is not counted.
int startedRenderCount()
{
    int n = 0;
    for (const VideoRenderTarget* vt : server().liveTargets) {
        const TargetImpl* t = static_cast<const TargetImpl*>(vt);
        if (t->started && t->enabled && t->room && !t->room->released)
            ++n;
    }
    return n;
}

// Needs serverMutex() held, so it only collects the owner ids; the caller cancels them after
// unlocking. Views destroyed earlier are skipped, so their ids are not added again.
void destroyAllViews(std::vector<std::uint64_t>& owners)
{
    for (ViewImpl* v : server().views) {
        if (v->destroyed)
            continue;
        v->destroyLocked();
        owners.push_back(v->owner);
    }
}

// Text is drawn only on the thread of a running QGuiApplication. Otherwise the image is null,
// which drawStreamFrame() takes as having no name to show.
QImage nameLabel(const std::string& name)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (name.empty() || !qobject_cast<QGuiApplication*>(app) || QThread::currentThread() != app->thread())
        return QImage();
    QFont font;
    font.setPixelSize(26);
    font.setBold(true);
    const QFontMetrics fm(font);
    const QString text = QString::fromUtf8(name.data(), int(name.size()));
    // The margin leaves room for the dark copy of the text, drawn 2 pixels right and down before
    // the white one so that the name stands out from the background.
    QImage img(fm.horizontalAdvance(text) + 12, fm.height() + 6, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setFont(font);
    p.setPen(QColor(0, 0, 0, 160));
    p.drawText(img.rect().translated(2, 2), Qt::AlignCenter, text);
    p.setPen(Qt::white);
    p.drawText(img.rect(), Qt::AlignCenter, text);
    p.end();
    return img;
}

}  // namespace orvsim

namespace kovi {
namespace orv {

namespace {

// Held while a frame of another engine is handed to a sink, so that destroying the
// view waits for it (recursive: the sink may destroy its own view).
std::recursive_mutex& feedMutex()
{
    // Allocated and not deleted, so it still exists if a frame arrives while static objects are
    // being destroyed at exit.
    static std::recursive_mutex* m = new std::recursive_mutex;
    return *m;
}

}  // namespace

// Locks feedMutex() first and serverMutex() inside it, and lets go of the latter before calling
// the sink. Keep this order everywhere: waiting for feedMutex() with serverMutex() held could
// deadlock.
bool feedRenderTarget(VideoRenderTarget* target, VideoFrame& frame)
{
    std::lock_guard<std::recursive_mutex> feeding(feedMutex());
    IVideoFrameSink* sink;
    {
        std::lock_guard<std::mutex> lock(orvsim::serverMutex());
        auto* t = static_cast<orvsim::TargetImpl*>(orvsim::live(target));
        // Unlike renders(), this does not ask for a bound room, because the picture comes from the
        // caller. On false the frame is unchanged.
        if (!t || !t->view || t->view->destroyed || !t->started || !t->enabled)
            return false;
        frame.renderIndex = t->index;
        frame.keepAspect = t->view->keepAspect;
        frame.sequence = ++t->sequence;
        sink = t->view->sink;
    }
    sink->onVideoFrame(frame);
    return true;
}

bool isRenderTargetAlive(VideoRenderTarget* target)
{
    std::lock_guard<std::mutex> lock(orvsim::serverMutex());
    return orvsim::live(target) != nullptr;
}

// Here window is no window handle: it must be an IVideoFrameSink pointer converted to void*, which
// the cast below cannot check.
IVideoRenderView* IVideoRenderView::CreateVideoRenderView(int type, void* window, bool mirror, bool keepAspect)
{
    if (type != 1 || !window)
        return nullptr;
    std::lock_guard<std::mutex> lock(orvsim::serverMutex());
    orvsim::Server& s = orvsim::server();
    const int serial = s.nextView++;
    orvsim::recordRender("IVideoRenderView::CreateVideoRenderView",
                         {orvsim::viewName(serial), mirror ? "true" : "false", keepAspect ? "true" : "false"});
    orvsim::ViewImpl* view = new orvsim::ViewImpl(static_cast<IVideoFrameSink*>(window), mirror, keepAspect, serial);
    s.views.push_back(view);
    return view;
}

// The pointer is only compared with the known views, so null or an unknown one does nothing.
// Destroying a view twice is recorded twice but acts once.
void IVideoRenderView::DestroyVideoRenderView(IVideoRenderView* view)
{
    std::uint64_t owner = 0;
    {
        std::lock_guard<std::mutex> lock(orvsim::serverMutex());
        for (orvsim::ViewImpl* v : orvsim::server().views) {
            if (v == view)
                orvsim::recordRender("IVideoRenderView::DestroyVideoRenderView", {orvsim::viewName(v->serial)});
            if (v == view && !v->destroyed) {
                v->destroyLocked();
                owner = v->owner;
            }
        }
    }
    // Done after serverMutex() is released, since a tick() already under way may still need to
    // lock it.
    if (owner)
        orvsim::Dispatcher::instance().cancelOwner(owner);
    // A frame of another engine on its way to the sink is delivered first.
    std::lock_guard<std::recursive_mutex> feeding(feedMutex());
}

}  // namespace orv
}  // namespace kovi
