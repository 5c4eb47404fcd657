// Recording: the room's stream exporter (file or RTMP) and the local screen recorder.
// There is no media here; the file outputs are short text records of what was
// recorded, so that callers find the files where they asked for them.
#include "sim.h"

#include <fstream>

namespace kovi {
const UserId ORV_userId_allUser = "*all_users*";
}

namespace orvsim {

namespace {

bool writeText(const std::string& path, const std::string& text, bool append)
{
    std::ofstream out(path, append ? std::ios::app : std::ios::trunc);
    if (!out)
        return false;
    out << text;
    out.flush();
    return bool(out);
}

std::string sizeText(const ExporterOptions& o)
{
    return std::to_string(o.width) + "x" + std::to_string(o.height);
}

class ExporterObject : public IMStreamExporter::IExporter {
public:
    ExporterObject(ExporterImpl& e, const std::string& i) : owner(e), id(i) {}
    Result detachDevice(const DeviceId& deviceId) override
    {
        std::lock_guard<std::mutex> lock(serverMutex());
        if (owner.r.released)
            return kErrWrongState;
        owner.r.record("IMStreamExporter::IExporter::detachDevice", {id, deviceId});
        ExporterInfo* info = owner.find(id);
        if (!info || info->stopped)
            return kErrWrongState;
        info->detached.push_back(deviceId);
        return kOk;
    }
    ExporterImpl& owner;
    const std::string id;
};

}  // namespace

ExporterInfo* ExporterImpl::find(const std::string& id)
{
    for (ExporterInfo& e : r.hub().exporters)
        if (e.id == id)
            return &e;
    return nullptr;
}

Result ExporterImpl::running(const std::string& id, ExporterInfo** exporter)
{
    *exporter = find(id);
    if (!*exporter)
        return kErrInvalidArgument;
    return (*exporter)->stopped ? kErrWrongState : kOk;
}

std::string ExporterImpl::add(const char* prefix, bool file, const String& target, const ExporterOptions& options)
{
    ExporterInfo info;
    info.id = prefix + std::to_string(server().nextExporter++);
    info.ownerId = r.self.userId;
    info.file = file;
    info.target = target;
    info.options = options;
    r.hub().exporters.push_back(info);
    objects[info.id] = new ExporterObject(*this, info.id);
    return info.id;
}

Result ExporterImpl::createFileExporter(std::string& id, const String& path, const ExporterOptions* options)
{
    std::lock_guard<std::mutex> lock(serverMutex());
    if (Result s = r.openScriptedRequest("IMStreamExporter::createFileExporter",
                                         {path, options ? sizeText(*options) : "null"}))
        return s;
    if (path.empty() || !options || options->width <= 0 || options->height <= 0)
        return kErrInvalidArgument;
    if (!writeText(path, "ORVQSF 1\nroom " + r.roomId + "\nsize " + sizeText(*options) + "\n", false))
        return kErrInvalidArgument;
    id = add("mix-", true, path, *options);
    return kOk;
}

Result ExporterImpl::createStreamExporter(std::string& id, const String& url, const ExporterOptions* options,
                                          CompletionCallback callback)
{
    std::lock_guard<std::mutex> lock(serverMutex());
    ResultScript answer;
    if (Result s = r.openScriptedRequest("IMStreamExporter::createStreamExporter",
                                         {url, options ? sizeText(*options) : "null"}, &answer))
        return s;
    if (url.compare(0, 7, "rtmp://") != 0 || url.size() <= 7 || !options || !callback)
        return kErrInvalidArgument;
    id = add("live-", false, url, *options);
    const Result deferred = answer.deferred;
    const std::string exporterId = id;
    RoomImpl* room = &r;
    Dispatcher::instance().post(r.owner, 0, answer.delayMs, [this, room, deferred, exporterId, callback] {
        {
            std::lock_guard<std::mutex> l(serverMutex());
            if (room->released)
                return;
            if (deferred != kOk)
                if (ExporterInfo* e = find(exporterId))
                    e->stopped = true;
        }
        callback(deferred, exporterId);
    });
    return kOk;
}

Result ExporterImpl::addUser(const std::string& id, const UserId& userId)
{
    std::lock_guard<std::mutex> lock(serverMutex());
    if (r.released)
        return kErrWrongState;
    r.record("IMStreamExporter::addUser", {id, userId});
    ExporterInfo* e = nullptr;
    if (Result s = running(id, &e))
        return s;
    if (Result s = takeAnswer("IMStreamExporter::addUser").immediate)
        return s;
    if (userId != kovi::ORV_userId_allUser && !r.hub().find(userId))
        return kErrNoUser;
    e->users.push_back(userId);
    e->running = true;
    if (e->file)
        writeText(e->target, "users " + userId + "\n", true);
    return kOk;
}

Result ExporterImpl::setLayout(const std::string& id, const std::vector<MixRegion>& regions)
{
    std::lock_guard<std::mutex> lock(serverMutex());
    if (r.released)
        return kErrWrongState;
    r.record("IMStreamExporter::setLayout", {id, std::to_string(regions.size())});
    ExporterInfo* e = nullptr;
    if (Result s = running(id, &e))
        return s;
    e->layout = regions;
    e->layoutCount++;
    return kOk;
}

Result ExporterImpl::setPaused(const std::string& id, bool paused)
{
    std::lock_guard<std::mutex> lock(serverMutex());
    if (r.released)
        return kErrWrongState;
    r.record("IMStreamExporter::setPaused", {id, paused ? "true" : "false"});
    ExporterInfo* e = nullptr;
    if (Result s = running(id, &e))
        return s;
    e->paused = paused;
    return kOk;
}

Result ExporterImpl::stop(const std::string& id)
{
    std::lock_guard<std::mutex> lock(serverMutex());
    if (r.released)
        return kErrWrongState;
    r.record("IMStreamExporter::stop", {id});
    ExporterInfo* e = nullptr;
    if (Result s = running(id, &e))
        return s;
    if (Result s = takeAnswer("IMStreamExporter::stop").immediate)
        return s;
    e->stopped = true;
    e->running = false;
    e->paused = false;
    if (e->file && !writeText(e->target, "layouts " + std::to_string(e->layoutCount) + "\nend\n", true))
        return kErrInvalidArgument;
    return kOk;
}

IMStreamExporter::IExporter* ExporterImpl::getExporterObject(const std::string& id)
{
    std::lock_guard<std::mutex> lock(serverMutex());
    if (r.released)
        return nullptr;
    ExporterInfo* e = find(id);
    auto it = objects.find(id);
    return e && !e->stopped && it != objects.end() ? it->second : nullptr;
}

// The screen recorder.

class RecorderImpl : public IORVScreenRecorder {
public:
    Result getScreens(std::vector<ScreenWindow>& screens) override
    {
        std::lock_guard<std::mutex> lock(serverMutex());
        screens = server().machine.screens;
        return info.destroyed ? kErrWrongState : kOk;
    }
    Result setScreen(const ScreenWindow& screen) override { return storeSetting(info.screen, screen, true); }
    Result setFilePath(const String& path) override { return storeSetting(info.filePath, path, true); }
    Result setBitrate(int bitrate) override { return storeSetting(info.bitrate, bitrate, bitrate > 0); }
    Result setFrameRate(int fps) override { return storeSetting(info.frameRate, fps, fps > 0); }
    Result setAudioSource(int source) override { return storeSetting(info.audioSource, source, source >= 0 && source <= 3); }
    Result start() override
    {
        std::lock_guard<std::mutex> lock(serverMutex());
        if (info.destroyed || info.recording)
            return kErrWrongState;
        if (Result s = takeAnswer("IORVScreenRecorder::start").immediate)
            return s;
        if (info.filePath.empty())
            return kErrInvalidArgument;
        if (!info.screen.id.empty()) {
            bool known = false;
            for (const ScreenWindow& s : server().machine.screens)
                known = known || s.id == info.screen.id;
            if (!known)
                return kErrNoDevice;
        }
        const std::string head = "ORVREC 1\nscreen " + (info.screen.id.empty() ? "none" : info.screen.id)
                                 + "\naudio " + std::to_string(info.audioSource) + "\n";
        if (!writeText(info.filePath, head, false))
            return kErrInvalidArgument;
        info.recording = true;
        info.paused = false;
        return kOk;
    }
    Result stop() override
    {
        std::lock_guard<std::mutex> lock(serverMutex());
        if (info.destroyed || !info.recording)
            return kErrWrongState;
        if (Result s = takeAnswer("IORVScreenRecorder::stop").immediate)
            return s;
        return finish();
    }
    Result pause() override
    {
        std::lock_guard<std::mutex> lock(serverMutex());
        if (info.destroyed || !info.recording)
            return kErrWrongState;
        info.paused = true;
        return kOk;
    }
    Result resume() override
    {
        std::lock_guard<std::mutex> lock(serverMutex());
        if (info.destroyed || !info.recording)
            return kErrWrongState;
        info.paused = false;
        return kOk;
    }

    // Stores a setting: kErrWrongState once destroyed, kErrInvalidArgument when the
    // value is not valid.
    template <class T>
    Result storeSetting(T& field, const T& value, bool valid)
    {
        std::lock_guard<std::mutex> lock(serverMutex());
        if (info.destroyed)
            return kErrWrongState;
        if (!valid)
            return kErrInvalidArgument;
        field = value;
        return kOk;
    }

    Result finish()
    {
        info.recording = false;
        info.paused = false;
        if (!writeText(info.filePath, "audio " + std::to_string(info.audioSource) + "\nend\n", true))
            return kErrInvalidArgument;
        info.savedFiles++;
        return kOk;
    }

    ScreenRecorderInfo info;
};

void destroyAllRecorders()
{
    for (RecorderImpl* rec : server().recorders) {
        if (rec->info.recording)
            rec->finish();
        rec->info.destroyed = true;
    }
    server().firstRecorder = server().recorders.size();
}

std::vector<ScreenRecorderInfo> recorderInfos()
{
    std::vector<ScreenRecorderInfo> out;
    for (std::size_t i = server().firstRecorder; i < server().recorders.size(); ++i)
        out.push_back(server().recorders[i]->info);
    return out;
}

}  // namespace orvsim

namespace kovi {
namespace orv {

IORVScreenRecorder* IORVScreenRecorder::create()
{
    std::lock_guard<std::mutex> lock(orvsim::serverMutex());
    orvsim::RecorderImpl* rec = new orvsim::RecorderImpl;  // kept for the process; see Server
    orvsim::server().recorders.push_back(rec);
    return rec;
}

void IORVScreenRecorder::destroy(IORVScreenRecorder* recorder)
{
    std::lock_guard<std::mutex> lock(orvsim::serverMutex());
    for (orvsim::RecorderImpl* rec : orvsim::server().recorders) {
        if (rec == recorder && !rec->info.destroyed) {
            if (rec->info.recording)
                rec->finish();
            rec->info.destroyed = true;
        }
    }
}

}  // namespace orv
}  // namespace kovi
