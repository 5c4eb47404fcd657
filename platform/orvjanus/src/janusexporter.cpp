/*
 * Composes recordings of a room's streams into files on this computer. An export is created first,
 * starts its mix when a user is added, and gets its regions through the layout. The engine thread
 * hands in decoded pictures, and the mix asks parts() which of them to draw and in what order,
 * while sound comes from a mixer shared by the exports. One mutex guards the exports and the
 * newest pictures; it must not be held while a mix is finished. A stopped export keeps its entry,
 * so later calls on its id are refused as a wrong state.
 */
#include "janusexporter.h"

#include "enginethread.h"
#include "janusroom.h"

#include <algorithm>

namespace orvjanus {

namespace {

// A picture older than this no longer shows: its stream stopped or was left.
const qint64 kStaleMs = 1000;

bool wantsUser(const std::vector<UserId>& users, const UserId& id)
{
    // The all-user id matches whoever owns the stream, so one entry of it makes the rest of the
    // list irrelevant.
    return std::find(users.begin(), users.end(), kovi::ORV_userId_allUser) != users.end()
           || std::find(users.begin(), users.end(), id) != users.end();
}

}  // namespace

JanusExporter::JanusExporter(JanusRoom& room) : r(room)
{
    m_clock.start();
}

JanusExporter::~JanusExporter()
{
    // The mixes fetch their pictures through this object, so they are finished before its members
    // go.
    finishAll();
}

// Finds an export that can still be changed, or puts the reason into result: wrong state for a
// released room or a stopped export, invalid argument for an unknown id. The pointer stays good
// when exports are added, since map entries do not move.
JanusExporter::Export* JanusExporter::running(const std::string& id, Result* result)
{
    if (r.released()) {
        *result = kErrWrongState;
        return nullptr;
    }
    auto it = m_exports.find(id);
    if (it == m_exports.end()) {
        *result = kErrInvalidArgument;
        return nullptr;
    }
    if (it->second.stopped) {
        *result = kErrWrongState;
        return nullptr;
    }
    *result = kOk;
    return &it->second;
}

Result JanusExporter::createFileExporter(std::string& id, const kovi::String& path, const ExporterOptions* options)
{
    id.clear();
    if (r.released())
        return kErrWrongState;
    if (path.empty() || !options || options->width < 2 || options->height < 2 || options->width > 8192
        || options->height > 8192)
        return kErrInvalidArgument;
    std::lock_guard<std::mutex> lock(m_mutex);
    const std::string newId = "mix-" + std::to_string(m_next);
    // Clearing the lowest bit makes both sides even, 641 by 361 becoming 640 by 360. With the
    // lower bound of 2 above, neither side can become 0.
    const QSize size(options->width & ~1, options->height & ~1);
    auto mix = std::make_shared<JanusMix>(
        options->width, options->height, options->value5, [this, newId, size] { return parts(newId, size); },
        [sound = m_sound](std::int16_t* out, int count, std::int64_t) { sound->mixInto(out, count); });
    if (!mix->open(path, r.getRoomId()))
        return kErrInvalidArgument;
    // Moves on only once the file is open, so a failed attempt uses up no id.
    ++m_next;
    Export& e = m_exports[newId];
    e.mix = mix;
    e.handle.reset(new Handle(*this, newId));
    id = newId;
    return kOk;
}

Result JanusExporter::createStreamExporter(std::string& id, const kovi::String&, const ExporterOptions*,
                                           CompletionCallback)
{
    id.clear();
    return kErrNotPermitted;
}

Result JanusExporter::addUser(const std::string& id, const UserId& userId)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    Result result;
    Export* e = running(id, &result);
    if (!e)
        return result;
    if (userId != kovi::ORV_userId_allUser && r.user(userId).userId.empty())
        return kErrNoUser;
    e->users.push_back(userId);
    // The first user counts the export among the running mixes. stop() and finishAll() take it off
    // again only if it has users, so the count returns to 0 and the sound is no longer wanted.
    if (e->users.size() == 1)
        m_sound->setWanted(++m_mixing > 0);
    e->mix->start();
    return kOk;
}

Result JanusExporter::setLayout(const std::string& id, const std::vector<MixRegion>& regions)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    Result result;
    Export* e = running(id, &result);
    if (e)
        e->layout = regions;
    return result;
}

Result JanusExporter::setPaused(const std::string& id, bool paused)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    Result result;
    Export* e = running(id, &result);
    if (e)
        e->mix->setPaused(paused);
    return result;
}

Result JanusExporter::stop(const std::string& id)
{
    std::shared_ptr<JanusMix> mix;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        Result result;
        Export* e = running(id, &result);
        if (!e)
            return result;
        // Set under the lock, so a second stop() or finishAll() passes over this export and the
        // count drops once.
        e->stopped = true;
        if (!e->users.empty())
            m_sound->setWanted(--m_mixing > 0);
        mix = e->mix;
    }
    // The mix thread takes the lock for each picture: finished without it.
    return mix->finish();
}

// The export owns the object and its entry outlives stop(), so the pointer stays good; calls
// through it then fail in running().
IMStreamExporter::IExporter* JanusExporter::getExporterObject(const std::string& id)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    Result result;
    Export* e = running(id, &result);
    return e ? e->handle.get() : nullptr;
}

Result JanusExporter::setFailureCallback(const std::string& id, CompletionCallback callback)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    Result result;
    Export* e = running(id, &result);
    if (!e)
        return result;
    if (!callback)
        return kErrInvalidArgument;
    // The handler holds the room and a copy of the callback, not this exporter.
    JanusRoom* room = &r;
    e->mix->setFailureHandler([room, id, callback] {
        EngineThread::instance().post([room, id, callback] {
            if (!room->released())
                callback(kErrInvalidArgument, id);
        });
    });
    return kOk;
}

Result JanusExporter::Handle::detachDevice(const DeviceId& deviceId)
{
    std::lock_guard<std::mutex> lock(m_owner.m_mutex);
    Result result;
    Export* e = m_owner.running(m_id, &result);
    if (e)
        e->detached.push_back(deviceId);
    return result;
}

void JanusExporter::picture(const DeviceId& id, const QImage& picture)
{
    // Read without the lock, so with no mix running a picture costs one atomic read.
    if (m_mixing.load() <= 0)
        return;
    std::lock_guard<std::mutex> lock(m_mutex);
    Latest& l = m_latest[id];
    l.picture = picture;  // shared, not copied
    l.at = m_clock.elapsed();
}

void JanusExporter::finishAll()
{
    std::vector<std::shared_ptr<JanusMix>> mixes;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (auto& kv : m_exports) {
            if (kv.second.stopped)
                continue;
            kv.second.stopped = true;
            if (!kv.second.users.empty())
                m_sound->setWanted(--m_mixing > 0);
            mixes.push_back(kv.second.mix);
        }
    }
    for (const std::shared_ptr<JanusMix>& mix : mixes)
        mix->finish();
}

std::vector<JanusMix::Part> JanusExporter::parts(const std::string& id, const QSize& size)
{
    // Copied under the lock, which is let go before the media is asked for owners, as that takes
    // the media's own mutex.
    std::vector<MixRegion> layout;
    std::vector<UserId> users;
    std::vector<JanusMix::Part> out;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto it = m_exports.find(id);
        if (it == m_exports.end())
            return out;
        users = it->second.users;
        for (const MixRegion& region : it->second.layout)
            if (std::find(it->second.detached.begin(), it->second.detached.end(), region.deviceId)
                == it->second.detached.end())
                layout.push_back(region);
    }
    // The layout's regions lowest first, each with its stream's newest picture.
    std::stable_sort(layout.begin(), layout.end(),
                     [](const MixRegion& a, const MixRegion& b) { return a.zOrder < b.zOrder; });
    for (const MixRegion& region : layout) {
        const UserId owner = r.media.ownerOf(region.deviceId);
        if (owner.empty() || !wantsUser(users, owner))
            continue;
        JanusMix::Part part;
        part.rect = JanusMix::regionRect(region.x, region.y, region.width, region.height, size);
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            auto found = m_latest.find(region.deviceId);
            // A picture taken at 5000 ms still shows at 6000 and is left out at 6001.
            if (found == m_latest.end() || m_clock.elapsed() - found->second.at > kStaleMs)
                continue;
            part.picture = found->second.picture;
        }
        out.push_back(part);
    }
    return out;
}

}  // namespace orvjanus
