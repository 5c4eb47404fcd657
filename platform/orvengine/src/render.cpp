// Render views: frame sinks fed on the engine thread with synthetic camera pictures
// (a moving test picture with the owner's name, or a picture the control side set)
// of the streams bound to them; the same pictures feed the recording mix.
#include "sim.h"

#include <QCoreApplication>
#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>
#include <QThread>

#include <algorithm>
#include <chrono>

namespace orvsim {

namespace {

const int kFramePeriodMs = 80;

class TargetImpl : public VideoRenderTarget {
public:
    void setEnabled(bool on) override
    {
        std::lock_guard<std::mutex> lock(serverMutex());
        enabled = on;
    }
    bool isEnabled() const override
    {
        std::lock_guard<std::mutex> lock(serverMutex());
        return enabled;
    }

    int index = 0;
    bool enabled = true;
    bool started = false;
    RoomImpl* room = nullptr;  // the room object whose stream it shows
    DeviceId device;
    uint32 sequence = 0;
};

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

bool picture(RoomImpl* viewer, const DeviceId& id, Job& job)
{
    if (!viewer->joined())
        return false;
    Hub& h = viewer->hub();
    Participant* owner = meeting::streamOwner(h, id);
    if (!owner || !meeting::isStreaming(*owner, id))
        return false;
    if (owner->local != viewer && !viewer->subscriptions.count(id))
        return false;
    if (!streamLook(h, id, job.look))
        return false;
    auto it = viewer->levels.find(id);
    const int level = it == viewer->levels.end() ? (job.look.screen ? 4 : 2) : it->second;
    job.width = level == 1 ? 160 : level == 4 ? 640 : 320;
    job.height = job.width * 9 / 16;
    return true;
}

}  // namespace

class ViewImpl : public IVideoRenderView {
public:
    ViewImpl(IVideoFrameSink* s, bool m, bool k) : sink(s), mirror(m), keepAspect(k) {}

    VideoRenderTarget* createRender(int index, int zOrder, int mode, float left, float top, float right,
                                    float bottom) override
    {
        std::lock_guard<std::mutex> lock(serverMutex());
        if (destroyed)
            return nullptr;
        TargetImpl*& t = targets[index];
        if (!t) {
            t = new TargetImpl;  // kept for the process, like the view
            t->index = index;
            every.push_back(t);
            server().liveTargets.insert(t);
        }
        return t;
    }

    Result startRender(int index) override
    {
        return onTarget(index, [this](Targets::iterator it) {
            it->second->started = true;
            if (!ticking) {
                ticking = true;
                const std::uint64_t token = ++tickToken;
                Dispatcher::instance().post(owner, 0, 0, [this, token] { tick(token); });
            }
        });
    }

    Result stopRender(int index) override
    {
        return onTarget(index, [](Targets::iterator it) { it->second->started = false; });
    }

    Result removeRender(int index) override
    {
        return onTarget(index, [this](Targets::iterator it) {
            drop(it->second);
            targets.erase(it);
        });
    }

    void onResize() override {}

    using Targets = std::map<int, TargetImpl*>;

    // Runs change(the target at index) under serverMutex(): kErrWrongState once the
    // view is destroyed, kErrInvalidArgument when no target has the index.
    template <class F>
    Result onTarget(int index, F change)
    {
        std::lock_guard<std::mutex> lock(serverMutex());
        if (destroyed)
            return kErrWrongState;
        auto it = targets.find(index);
        if (it == targets.end())
            return kErrInvalidArgument;
        change(it);
        return kOk;
    }

    void drop(TargetImpl* t)
    {
        server().liveTargets.erase(t);
        t->started = false;
        t->room = nullptr;
        t->device.clear();
    }

    void destroyLocked()
    {
        destroyed = true;
        ticking = false;
        tickToken++;
        for (auto& kv : targets)
            drop(kv.second);
        targets.clear();
    }

    void tick(std::uint64_t token)
    {
        std::vector<Job> jobs;
        IVideoFrameSink* to;
        {
            std::lock_guard<std::mutex> lock(serverMutex());
            if (destroyed || token != tickToken)
                return;
            bool anyStarted = false;
            for (auto& kv : targets) {
                TargetImpl* t = kv.second;
                if (!t->started)
                    continue;
                anyStarted = true;
                Job job;
                if (!t->enabled || !t->room || !picture(t->room, t->device, job))
                    continue;
                job.device = t->device;
                job.index = t->index;
                job.sequence = ++t->sequence;
                jobs.push_back(job);
            }
            if (anyStarted)
                Dispatcher::instance().post(owner, 0, kFramePeriodMs, [this, token] { tick(token); });
            else
                ticking = false;
            to = sink;
        }
        const long long ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                                 std::chrono::steady_clock::now().time_since_epoch())
                                 .count();
        for (const Job& job : jobs) {
            {
                std::lock_guard<std::mutex> lock(serverMutex());
                if (destroyed || token != tickToken)
                    return;  // destroyed by an earlier frame's sink
            }
            const QImage img = drawStreamFrame(job.look, job.width, job.height, ms);
            VideoFrame frame;
            frame.deviceId = job.device;
            frame.renderIndex = job.index;
            frame.width = img.width();
            frame.height = img.height();
            frame.stride = img.bytesPerLine();
            frame.format = VideoFrame::ARGB32;
            frame.keepAspect = keepAspect;
            frame.sequence = job.sequence;
            frame.data = img.constBits();
            to->onVideoFrame(frame);
        }
    }

    IVideoFrameSink* const sink;
    const bool mirror;
    const bool keepAspect;
    const std::uint64_t owner = Dispatcher::instance().newId();
    bool destroyed = false;
    bool ticking = false;
    std::uint64_t tickToken = 0;
    Targets targets;
    std::vector<TargetImpl*> every;
};

bool streamLook(Hub& h, const DeviceId& id, StreamLook& look)
{
    Participant* owner = meeting::streamOwner(h, id);
    if (!owner || !meeting::isStreaming(*owner, id))
        return false;
    look.screen = !owner->published.count(id);
    look.seed = unsigned(std::hash<std::string>()(owner->id)) + (look.screen ? 120 : 0);
    look.label = owner->label;
    auto it = server().streamPictures.find(id);
    look.custom = it == server().streamPictures.end() ? QImage() : it->second;
    return true;
}

QImage drawStreamFrame(const StreamLook& look, int width, int height, long long ms)
{
    if (!look.custom.isNull()) {
        QImage img = look.custom.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        return img.format() == QImage::Format_ARGB32 ? img : img.convertToFormat(QImage::Format_ARGB32);
    }
    QImage img(width, height, QImage::Format_ARGB32);
    const QColor base = QColor::fromHsv(int(look.seed % 360), 140, 130);
    img.fill(base);
    QPainter p(&img);
    const int bar = std::max(6, width / 8);
    const int x = int(ms / 12 % (width + bar)) - bar;
    p.fillRect(x, 0, bar, height, base.lighter(160));
    const int d = std::max(6, height / 6);
    const int span = std::max(1, height - d);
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
    p.end();
    return img;
}

Result bindTarget(VideoRenderTarget* target, RoomImpl* room, const DeviceId& deviceId)
{
    TargetImpl* t = live(target);
    if (!t)
        return kErrInvalidArgument;
    t->room = room;
    t->device = deviceId;
    return kOk;
}

Result unbindTarget(VideoRenderTarget* target)
{
    TargetImpl* t = live(target);
    if (!t)
        return kErrInvalidArgument;
    t->room = nullptr;
    t->device.clear();
    return kOk;
}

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

void destroyAllViews(std::vector<std::uint64_t>& owners)
{
    for (ViewImpl* v : server().views) {
        if (v->destroyed)
            continue;
        v->destroyLocked();
        owners.push_back(v->owner);
    }
}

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

IVideoRenderView* IVideoRenderView::CreateVideoRenderView(int type, void* window, bool mirror, bool keepAspect)
{
    if (type != 1 || !window)
        return nullptr;
    std::lock_guard<std::mutex> lock(orvsim::serverMutex());
    orvsim::ViewImpl* view = new orvsim::ViewImpl(static_cast<IVideoFrameSink*>(window), mirror, keepAspect);
    orvsim::server().views.push_back(view);
    return view;
}

void IVideoRenderView::DestroyVideoRenderView(IVideoRenderView* view)
{
    std::uint64_t owner = 0;
    {
        std::lock_guard<std::mutex> lock(orvsim::serverMutex());
        for (orvsim::ViewImpl* v : orvsim::server().views) {
            if (v == view && !v->destroyed) {
                v->destroyLocked();
                owner = v->owner;
            }
        }
    }
    if (owner)
        orvsim::Dispatcher::instance().cancelOwner(owner);
}

}  // namespace orv
}  // namespace kovi
