// Recording: the room's stream exporter (a mix into a ".qsf" file, or RTMP) and the
// local screen recorder (a screen and its sound into MP4, or sound only into MP3).
//
// The file exporter composes the layout's regions from the participants' pictures
// and writes them with the room's sound into Matroska (FFV1 pictures, 16-bit PCM)
// on a thread of its own; the screen recorder grabs the screen on the GUI thread
// at its frame rate and encodes on a thread of its own. Both files stay readable up
// to their last second when the program dies while recording. The synthetic
// microphones give quiet tones, one pitch for each participant.
#include "sim.h"

#include "orvmedia/media.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QGuiApplication>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <thread>

namespace orvsim {

namespace {

// Samples per second of the sound made here. The tones are built for one channel, so a sample
// count is also a time: 4800 samples are a tenth of a second.
const int kSampleRate = 48000;
const double kMicrophoneTone = 440.0;  // this computer's synthetic microphone
using Clock = orvmedia::FrameClock::Clock;

std::string sizeText(const ExporterOptions& o)
{
    return std::to_string(o.width) + "x" + std::to_string(o.height);
}

// The pitch of a participant's synthetic microphone.
double toneOf(const UserId& id)
{
    // The hash picks one of 16 steps, from 330 Hz up to 330 + 15 * 27.5 = 742.5 Hz. The same id
    // gives the same pitch for the whole run, but two participants can share one.
    return 330.0 + double(std::hash<std::string>()(id) % 16) * 27.5;
}

bool wantsUser(const std::vector<std::string>& users, const UserId& id)
{
    // The all-users id in the list matches everybody. An empty list matches nobody, so an exporter
    // without users mixes neither pictures nor sound.
    return std::find(users.begin(), users.end(), kovi::ORV_userId_allUser) != users.end()
           || std::find(users.begin(), users.end(), id) != users.end();
}

long long wallMs()
{
    // Counted from the epoch of the frame clock, which need not be the calendar's. It serves to
    // place moving pictures in time, not to date anything.
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count();
}

// Appends frames of sound made of the given tones (silence when none).
void appendTones(std::vector<std::int16_t>& buf, const std::vector<double>& tones, std::int64_t first, int frames)
{
    // assign replaces what the buffer held, so one buffer serves piece after piece. The zeros are
    // the silence that the tones are then added onto.
    buf.assign(std::size_t(frames), 0);
    for (double f : tones)
        orvmedia::addTone(buf.data(), frames, 1, kSampleRate, f, first);
}

// A recording's pictures and sound as its encoding thread hands them to the writer:
// frame indexes missed since the last picture repeat it (and count as dropped), and
// the sound follows in pieces of a tenth of a second up to the sample due.
class PacedTrack {
public:
    explicit PacedTrack(orvmedia::MediaWriter& writer) : m_writer(writer) {}

    // The picture as frame index; an index already written is left out.
    void writeFrame(const QImage& img, std::int64_t index)
    {
        // The writer gets indexes in rising order without gaps, which this check and the filling
        // loop below keep up together.
        if (index < m_nextFrame)
            return;
        // Before the first picture there is nothing to repeat, so a gap at the start is filled
        // with the new picture itself.
        const QImage& fill = m_last.isNull() ? img : m_last;
        // With frames 0 to 4 written, m_nextFrame is 5. A picture for index 8 then writes the last
        // one as 5, 6 and 7, adds 3 to m_dropped, and goes in as 8 itself.
        for (std::int64_t i = m_nextFrame; i < index; ++i, ++m_dropped)
            encode(fill, i);
        encode(img, index);
        // QImage shares its pixels between copies, so keeping the last picture costs no copy of
        // the pixels.
        m_last = img;
        m_nextFrame = index + 1;
    }

    // The sound up to sample upTo, made of the tones that tones() gives (asked only
    // when some is due).
    template <class Tones>
    void writeSound(std::int64_t upTo, Tones tones)
    {
        if (upTo <= m_samples)
            return;
        // Asked once for the whole stretch: the pieces written by this call share the same tones,
        // and the locks that tones() may take are taken once.
        const std::vector<double> t = tones();
        while (m_samples < upTo) {
            // With nothing written and upTo at 10000, the pieces are 4800, 4800 and 400 samples.
            // The cap also bounds the size of m_sound after a long delay.
            const int n = int(std::min<std::int64_t>(upTo - m_samples, kSampleRate / 10));
            appendTones(m_sound, t, m_samples, n);
            m_writer.writeAudio(m_sound.data(), n);
            // The position counts samples from the start of the file. Passing it to appendTones,
            // and not zero, tells each piece where in the track it begins.
            m_samples += n;
        }
    }

    // Indexes start at 0 and have no gaps, so this is also the number of pictures written,
    // repeated ones included.
    std::int64_t nextFrame() const { return m_nextFrame; }
    std::int64_t dropped() const { return m_dropped; }
    const QImage& last() const { return m_last; }

private:
    void encode(const QImage& img, std::int64_t index)
    {
        // The bytes are handed over as BGRA with the image's own line length, so the image must be
        // in a 32-bit RGB format. The callers see to that before they pass it in.
        m_writer.writeVideo(orvmedia::Picture::bgra(img.constBits(), img.width(), img.height(), img.bytesPerLine()),
                            index);
    }

    // Only a reference: the owner must declare its writer before its track, so that the writer
    // exists first and goes last.
    orvmedia::MediaWriter& m_writer;
    // A plain integer, unlike the dropped count: read it on the writing thread, or after that
    // thread has been joined.
    std::int64_t m_nextFrame = 0;
    std::int64_t m_samples = 0;
    std::atomic<std::int64_t> m_dropped{0};
    QImage m_last;
    std::vector<std::int16_t> m_sound;
};

// The pixels of a region of the mixed picture: the fractions turned into whole
// pixels (rounded to the nearest edge), kept inside the picture.
QRect mixRect(const QRectF& region, const QSize& picture)
{
    // The edges are rounded, not the width and height, so two regions that share an edge meet
    // without a gap or an overlap. One from 33.3 to 66.6 covers pixels 33 to 66, and its neighbour
    // starts at 67.
    const int left = int(std::lround(region.left()));
    const int top = int(std::lround(region.top()));
    const int right = int(std::lround(region.right()));
    const int bottom = int(std::lround(region.bottom()));
    // QRect's corner points are inclusive, hence the minus 1. A region wholly outside the picture,
    // or one rounded to no width, comes out empty and is skipped by compose().
    return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1)).intersected(QRect(QPoint(0, 0), picture));
}

// The handle given out for an exporter. It keeps the id and looks the record up at each call, so
// it notices when the exporter has been stopped or is gone.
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
        // The mix reads this list for each picture and skips the regions of these devices, so the
        // change shows from the next picture on. A device listed twice does no harm.
        info->detached.push_back(deviceId);
        return kOk;
    }
    ExporterImpl& owner;
    const std::string id;
};

}  // namespace

// The mix of one file exporter.
class Mixer {
public:
    // Clearing the lowest bit makes both sides even: 641 becomes 640. A side of 1 would become 0,
    // which is why createFileExporter asks for at least 2. A rate that is not positive becomes 15.
    Mixer(RoomImpl* room, const std::string& id, const ExporterOptions& o)
        : r(room), exporterId(id), width(o.width & ~1), height(o.height & ~1), clock(o.value5 > 0 ? o.value5 : 15)
    {
    }
    ~Mixer() { finish(); }

    bool open(const std::string& path)
    {
        // Opened while the exporter is being created, so that a bad path is reported at once. The
        // thread and the clock begin only with start().
        orvmedia::WriterSettings s = orvmedia::mixRecordingSettings(path, width, height, clock.fps());
        s.sampleRate = kSampleRate;
        s.tags.push_back({"ORV_ROOM", r->roomId});
        s.tags.push_back({orvmedia::kRecordingStartTag, std::to_string(QDateTime::currentMSecsSinceEpoch())});
        s.tags.push_back({"creation_time", QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs).toStdString()});
        return writer.open(s);
    }

    void start()
    {
        std::lock_guard<std::mutex> lock(m);
        // addUser calls this for each user, so repeated calls must do nothing. After finish() it
        // must not start a thread either, because the file is closed by then.
        if (running || done)
            return;
        running = true;
        // The clock runs before the thread exists, and m is held throughout, so run() first sees a
        // clock that is already started.
        clock.start();
        thread = std::thread([this] { run(); });
    }

    void setPaused(bool paused)
    {
        // The clock belongs to m, which the mix thread holds while it reads the time.
        std::lock_guard<std::mutex> lock(m);
        if (paused)
            clock.pause();
        else
            clock.resume();
        // Wakes the mix thread, whose wait may have been worked out for the state before the
        // change.
        cv.notify_all();
    }

    // Ends the mix and completes the file (once); kOk when it is saved.
    Result finish()
    {
        // Call it without serverMutex(): the mix thread takes that lock to read the room, and the
        // join below would then wait for ever.
        std::unique_lock<std::mutex> lock(m);
        if (done)
            return result;
        // Set under the lock, so a single caller joins the thread and closes the file. Later
        // calls, the destructor's included, return the stored result.
        done = true;
        stopping = true;
        // The end is fixed when the stop is asked for, so the time the thread needs to wind up
        // does not lengthen the file.
        stopAt = Clock::now();
        cv.notify_all();
        // run() needs m to see the stop and leave, so the lock must be released before the join.
        lock.unlock();
        // Not joinable when no user was ever added. The file is then closed without any pictures
        // or sound.
        if (thread.joinable())
            thread.join();
        // The writer is closed only after the join, when the mix thread can no longer write to it.
        result = writer.close() ? kOk : kErrInvalidArgument;
        return result;
    }

    std::int64_t dropped() const { return track.dropped(); }
    std::int64_t frames() const { return track.nextFrame(); }

    // Called once, on the mix thread, when a write fails (the mix stops writing).
    void setFailureHandler(std::function<void()> handler)
    {
        std::lock_guard<std::mutex> lock(m);
        onFailure = std::move(handler);
    }

private:
    void run()
    {
        std::unique_lock<std::mutex> lock(m);
        // The pacing loop works with m and calls back for what is due. When it returns false, the
        // thread ends here and the closing stretch below is left out.
        if (!orvmedia::paceMix(lock, cv, clock, stopping, writer, onFailure, kSampleRate,
                               [this] { return track.nextFrame(); },
                               [this](std::int64_t frame, std::int64_t samples) { produce(frame, samples); }))
            return;
        // Up to the moment of the stop, so the file lasts as long as the recording.
        const std::int64_t frames = clock.dueFrame(stopAt);
        // Both ends are read from the clock while m is still held. It is released before
        // composing, which takes the server's lock.
        const std::int64_t samples = clock.dueSamples(kSampleRate, stopAt);
        lock.unlock();
        // The last index is frames - 1. With 30 pictures written and frames at 33, a new picture
        // goes in as 32, and writeFrame fills 30 and 31 with the one before. When no picture is
        // missing, only the sound is completed.
        if (frames > track.nextFrame())
            produce(frames - 1, samples);
        else
            writeSound(samples);
    }

    // Writes the picture of frame index (repeating the last one over frames missed
    // since) and the sound up to samples.
    void produce(std::int64_t frame, std::int64_t samples)
    {
        // writeFrame would leave out an index already written. Checking here first saves composing
        // a picture for nothing.
        if (frame >= track.nextFrame())
            track.writeFrame(compose(), frame);
        writeSound(samples);
    }

    void writeSound(std::int64_t upTo)
    {
        // Passed as a function so that the server's lock is taken only when some sound is due.
        track.writeSound(upTo, [this] { return roomTones(); });
    }

    // A copy of what drawing needs, so that the painting can go on after the server's lock is
    // released.
    struct Part {
        QRectF rect;
        StreamLook look;
    };

    // The layout as it stands: the regions whose streams run, in order.
    std::vector<Part> snapshot()
    {
        std::vector<Part> parts;
        // Held just for the copying. Painting under this lock would hold up the other calls that
        // need it for each picture.
        std::lock_guard<std::mutex> lock(serverMutex());
        // A room released or no longer there gives no parts, and the mix goes on with the plain
        // background.
        Hub* h = r->released ? nullptr : findHub(r->roomId);
        if (!h)
            return parts;
        const ExporterInfo* e = nullptr;
        for (const ExporterInfo& info : h->exporters)
            if (info.id == exporterId)
                e = &info;
        if (!e)
            return parts;
        // The order of the layout is the order of drawing: where two regions overlap, the later
        // one covers the earlier.
        for (const MixRegion& region : e->layout) {
            if (std::find(e->detached.begin(), e->detached.end(), region.deviceId) != e->detached.end())
                continue;
            Participant* owner = meeting::streamOwner(*h, region.deviceId);
            Part part;
            // A region is left out when nobody owns its stream, when its owner is not among the
            // exporter's users, or when the stream has no look to draw. streamLook fills part.look
            // on the way.
            if (!owner || !wantsUser(e->users, owner->id) || !streamLook(*h, region.deviceId, part.look))
                continue;
            // The layout is in fractions of the picture: x = 0.5 in a mix 640 wide is pixel 320.
            part.rect = QRectF(double(region.x) * width, double(region.y) * height, double(region.width) * width,
                               double(region.height) * height);
            parts.push_back(part);
        }
        return parts;
    }

    std::vector<double> roomTones()
    {
        std::vector<double> tones;
        std::lock_guard<std::mutex> lock(serverMutex());
        Hub* h = r->released ? nullptr : findHub(r->roomId);
        if (!h)
            return tones;
        std::vector<std::string> users;
        // If the exporter is no longer listed, users stays empty, nobody matches below, and the
        // sound is silence.
        for (const ExporterInfo& info : h->exporters)
            if (info.id == exporterId)
                users = info.users;
        // The loop goes over people, not over the user list, so a participant added twice still
        // sounds once.
        for (const Participant& p : h->people)
            if (p.micOpen && wantsUser(users, p.id))
                tones.push_back(toneOf(p.id));
        return tones;
    }

    QImage compose()
    {
        const std::vector<Part> parts = snapshot();
        // This format has the 32-bit layout that PacedTrack::encode hands to the writer.
        QImage out(width, height, QImage::Format_RGB32);
        out.fill(QColor(24, 24, 24));
        QPainter p(&out);
        // Read once for the whole picture, so that its regions all show the same moment.
        const long long ms = wallMs();
        for (const Part& part : parts) {
            const QRect rect = mixRect(part.rect, QSize(width, height));
            if (rect.isEmpty())
                continue;
            p.drawImage(rect.topLeft(), drawStreamFrame(part.look, rect.width(), rect.height(), ms));
        }
        // The painter must be done with the image before the image is returned.
        p.end();
        return out;
    }

    RoomImpl* const r;
    const std::string exporterId;
    const int width;
    const int height;
    orvmedia::MediaWriter writer;

    std::mutex m;
    std::condition_variable cv;
    orvmedia::FrameClock clock;  // guarded by m
    bool running = false;
    bool stopping = false;
    bool done = false;
    Clock::time_point stopAt;
    Result result = kOk;
    std::thread thread;
    std::function<void()> onFailure;  // guarded by m

    // Declared after writer, to which it keeps a reference, so it is built after it and destroyed
    // before it.
    PacedTrack track{writer};  // the mix thread's own
};

// Call it with serverMutex() held, and use the pointer only as long as the lock is held, since it
// points into the room's shared list.
ExporterInfo* ExporterImpl::find(const std::string& id)
{
    for (ExporterInfo& e : r.hub().exporters)
        if (e.id == id)
            return &e;
    return nullptr;
}

// Tells an unknown id (kErrInvalidArgument) from a stopped exporter (kErrWrongState). An exporter
// that has no users yet also passes: what counts here is that it has not been stopped.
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
    // The counter belongs to the server, not to the room, and both kinds of exporter draw from it:
    // "mix-7" may be followed by "live-8". The caller holds serverMutex().
    info.id = prefix + std::to_string(server().nextExporter++);
    info.ownerId = r.self.userId;
    info.file = file;
    info.target = target;
    info.options = options;
    r.hub().exporters.push_back(info);
    objects[info.id] = new ExporterObject(*this, info.id);
    return info.id;
}

// The first half of shutting down, with serverMutex() held: the mixers leave the map here, and the
// caller passes them to finishMixers once the lock is free.
std::vector<std::shared_ptr<Mixer>> ExporterImpl::takeMixers()
{
    std::vector<std::shared_ptr<Mixer>> out;
    for (auto& kv : mixers)
        out.push_back(kv.second);
    mixers.clear();
    if (Hub* h = findHub(r.roomId)) {
        for (ExporterInfo& e : h->exporters) {
            // The room's list also holds the exporters of other participants, which go on. Streams
            // are left as they are, since they have no mixer to finish.
            if (e.ownerId == r.self.userId && e.file && !e.stopped) {
                e.stopped = true;
                e.running = false;
            }
        }
    }
    return out;
}

void finishMixers(const std::vector<std::shared_ptr<Mixer>>& mixers)
{
    // Each call waits for a mix thread that may itself be waiting for serverMutex(), so the caller
    // must not hold it.
    for (const std::shared_ptr<Mixer>& m : mixers)
        m->finish();
}

Result ExporterImpl::createFileExporter(std::string& id, const String& path, const ExporterOptions* options)
{
    std::lock_guard<std::mutex> lock(serverMutex());
    if (Result s = r.openScriptedRequest("IMStreamExporter::createFileExporter",
                                         {path, options ? sizeText(*options) : "null"}))
        return s;
    // The lower bound keeps both sides above zero after the Mixer has rounded them down to even.
    if (path.empty() || !options || options->width < 2 || options->height < 2 || options->width > 8192
        || options->height > 8192)
        return kErrInvalidArgument;
    // The id that add() gives it.
    const std::string newId = "mix-" + std::to_string(server().nextExporter);
    // The file is opened before add() is called, so a failure leaves no exporter behind and uses
    // up no number. The server's lock is held from the look at the counter to add(), so the two
    // ids agree.
    auto mixer = std::make_shared<Mixer>(&r, newId, *options);
    if (!mixer->open(path))
        return kErrInvalidArgument;
    id = add("mix-", true, path, *options);
    mixers[id] = mixer;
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
    // Listed at once, and the id is given back before the outcome is known. A deferred failure
    // later marks the exporter as stopped.
    id = add("live-", false, url, *options);
    const Result deferred = answer.deferred;
    const std::string exporterId = id;
    RoomImpl* room = &r;
    // The task goes out under the room's owner id and after the scripted delay.
    Dispatcher::instance().post(r.owner, 0, answer.delayMs, [this, room, deferred, exporterId, callback] {
        {
            std::lock_guard<std::mutex> l(serverMutex());
            if (room->released)
                return;
            if (deferred != kOk)
                if (ExporterInfo* e = find(exporterId))
                    e->stopped = true;
        }
        // Called after the inner block has released the lock, so the callback may call the
        // exporter's methods, which take it themselves.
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
    // The all-users id names no participant, so it skips the look-up and also covers people who
    // join later.
    if (userId != kovi::ORV_userId_allUser && !r.hub().find(userId))
        return kErrNoUser;
    e->users.push_back(userId);
    e->running = true;
    auto it = mixers.find(id);
    // The first user starts the mix; for later ones start() does nothing. A stream has no mixer,
    // so only its record changes.
    if (it != mixers.end())
        it->second->start();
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
    // The new layout replaces the old one as a whole. The mix copies it under this same lock, so a
    // picture shows either the old or the new layout, not a blend.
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
    auto it = mixers.find(id);
    // Here the Mixer's own mutex is taken while serverMutex() is held. Code that takes both must
    // keep to this order, or two threads can block each other.
    if (it != mixers.end())
        it->second->setPaused(paused);
    return kOk;
}

Result ExporterImpl::stop(const std::string& id)
{
    std::shared_ptr<Mixer> mixer;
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
        // Marked before the lock is released, so a second stop() arriving during the wait below
        // gets kErrWrongState.
        e->stopped = true;
        e->running = false;
        e->paused = false;
        auto it = mixers.find(id);
        if (it != mixers.end()) {
            // This copy keeps the Mixer alive after it has left the map.
            mixer = it->second;
            mixers.erase(it);
        }
    }
    // The mix thread takes the server's lock for each frame: finished without it.
    if (!mixer)
        return kOk;
    const Result saved = mixer->finish();
    std::lock_guard<std::mutex> lock(serverMutex());
    // The room is looked up again, because it or its list may have changed while the lock was
    // free. The counts are final now that the mix thread has ended, and they are stored even when
    // saving failed.
    if (Hub* h = findHub(r.roomId)) {
        for (ExporterInfo& e : h->exporters) {
            if (e.id == id) {
                e.frames = mixer->frames();
                e.droppedFrames = mixer->dropped();
            }
        }
    }
    return saved;
}

Result ExporterImpl::setFailureCallback(const std::string& id, CompletionCallback callback)
{
    std::lock_guard<std::mutex> lock(serverMutex());
    if (r.released)
        return kErrWrongState;
    ExporterInfo* e = nullptr;
    if (Result s = running(id, &e))
        return s;
    // Only a file exporter has a mixer, so an id of a stream is refused here, and so is an empty
    // callback.
    auto it = mixers.find(id);
    if (it == mixers.end() || !callback)
        return kErrInvalidArgument;
    RoomImpl* room = &r;
    // Runs on the mix thread and only posts a task. The caller's callback then runs from the
    // dispatcher without the server's lock, and not at all once the room is released.
    it->second->setFailureHandler([room, id, callback] {
        Dispatcher::instance().post(room->owner, 0, 0, [room, id, callback] {
            {
                std::lock_guard<std::mutex> l(serverMutex());
                if (room->released)
                    return;
            }
            callback(kErrInvalidArgument, id);
        });
    });
    return kOk;
}

IMStreamExporter::IExporter* ExporterImpl::getExporterObject(const std::string& id)
{
    std::lock_guard<std::mutex> lock(serverMutex());
    if (r.released)
        return nullptr;
    ExporterInfo* e = find(id);
    auto it = objects.find(id);
    // The object stays in the map after a stop, but it is no longer given out.
    return e && !e->stopped && it != objects.end() ? it->second : nullptr;
}

// The screen recorder.

// One running local recording: the grab on the GUI thread, the encoding on a
// thread of its own.
class Capture : public std::enable_shared_from_this<Capture> {
public:
    // Covers a capture dropped without a stop, as when open() fails: the thread, if there is one,
    // is joined before the members go.
    ~Capture() { finish(); }

    // Creates the file. screenIndex < 0: sound only.
    Result open(const std::string& path, int screenIndex, int fps, int bitrate, int audioSource)
    {
        // A path ending in .mp3 means sound only, even when a screen was chosen.
        const bool soundOnly = screenIndex < 0 || QString::fromStdString(path).endsWith(".mp3", Qt::CaseInsensitive);
        orvmedia::WriterSettings s;
        s.path = path;
        s.sampleRate = kSampleRate;
        s.channels = 1;
        s.crashSafe = true;
        if (soundOnly) {
            s.container = "mp3";
            s.audio = orvmedia::AudioCodec::Mp3;
        } else {
            // value() gives null for an index outside the list, so a screen unplugged since it was
            // chosen ends in kErrNoDevice.
            QScreen* screen = QGuiApplication::screens().value(screenIndex);
            if (!screen)
                return kErrNoDevice;
            m_screen = screen;
            // geometry() is in logical units and the grabbed picture in device pixels: 1920x1080
            // at a ratio of 1.5 is recorded as 2880x1620.
            const QSize size = screen->geometry().size() * screen->devicePixelRatio();
            m_size = size;
            s.container = "mp4";
            s.video = orvmedia::VideoCodec::H264;
            s.width = size.width();
            s.height = size.height();
            s.fps = fps;
            s.videoBitrate = bitrate;
            s.audio = orvmedia::AudioCodec::Aac;
        }
        s.tags = {{orvmedia::kRecordingTag, soundOnly ? "sound 1" : "screen 1"}};
        m_clock = orvmedia::FrameClock(fps);
        m_audioSource = audioSource;
        m_soundOnly = soundOnly;
        return m_writer.open(s) ? kOk : kErrInvalidArgument;
    }

    void start()
    {
        {
            std::lock_guard<std::mutex> lock(m);
            // Started before the thread and the timer, which both read what is due from this
            // clock.
            m_clock.start();
        }
        m_thread = std::thread([this] { run(); });
        if (m_soundOnly)
            return;
        QCoreApplication* app = QCoreApplication::instance();
        m_timer = new QTimer;
        // Single shot because tick() works out a new wait after each grab. A fixed interval would
        // drift away from the frame clock.
        m_timer->setSingleShot(true);
        m_timer->setTimerType(Qt::PreciseTimer);
        // A weak reference, so the timer does not keep the recording alive. A timeout that comes
        // after its end finds nothing and does nothing.
        std::weak_ptr<Capture> weak = shared_from_this();
        QTimer* timer = m_timer;
        QObject::connect(m_timer, &QTimer::timeout, m_timer, [weak, timer] {
            if (std::shared_ptr<Capture> self = weak.lock())
                self->tick(timer);
        });
        if (QThread::currentThread() == app->thread()) {
            m_timer->start(0);
        } else {
            // A QTimer has to be started on the thread it lives on. It is moved to the GUI thread
            // first, and the start is then queued there.
            m_timer->moveToThread(app->thread());
            QTimer* t = m_timer;
            QMetaObject::invokeMethod(t, [t] { t->start(0); }, Qt::QueuedConnection);
        }
    }

    void setPaused(bool paused)
    {
        std::lock_guard<std::mutex> lock(m);
        if (paused)
            m_clock.pause();
        else
            m_clock.resume();
        cv.notify_all();
    }

    // Atomic, so it needs no lock. The encoding thread picks up the new source with the next
    // stretch of sound.
    void setAudioSource(int source) { m_audioSource = source; }

    // Called once, on the encoding thread, when a write fails (before start).
    void setFailureHandler(std::function<void()> handler) { m_onFailure = std::move(handler); }

    Result finish()
    {
        // As with the Mixer, serverMutex() must not be held: the encoding thread takes it in
        // tones(), and this call waits for that thread.
        std::unique_lock<std::mutex> lock(m);
        if (m_done)
            return m_result;
        m_done = true;
        const Clock::time_point stopAt = Clock::now();
        // dueFrame is used as a count here, so the last index is one less. It is read before the
        // lock is released, because grab() takes m itself.
        const std::int64_t last = m_clock.dueFrame(stopAt) - 1;
        lock.unlock();
        // The frame due at the stop, when the grab timer had no turn for it yet.
        QCoreApplication* app = QCoreApplication::instance();
        // The screen may be grabbed on the GUI thread only. When stopped from another thread,
        // run() repeats the last picture up to the end instead.
        if (!m_soundOnly && m_timer && app && QThread::currentThread() == app->thread() && last > m_lastGrabbed)
            grab(last);
        lock.lock();
        // Set only after the last grab is in the queue: once the encoding thread sees it, it
        // empties the queue one more time and leaves.
        m_stopping = true;
        m_stopAt = stopAt;
        cv.notify_all();
        lock.unlock();
        if (m_timer) {
            // A timer may be deleted directly only on its own thread. From another one,
            // deleteLater() leaves it to that thread's event loop.
            if (app && QThread::currentThread() == m_timer->thread())
                delete m_timer;
            else
                m_timer->deleteLater();
            m_timer = nullptr;
        }
        if (m_thread.joinable())
            m_thread.join();
        m_result = m_writer.close() ? kOk : kErrInvalidArgument;
        return m_result;
    }

    std::int64_t dropped() const { return m_track.dropped(); }
    std::int64_t frames() const { return m_track.nextFrame(); }

private:
    struct Grab {
        QImage image;
        std::int64_t index;
    };

    // GUI thread: the screen's picture now, as frame index.
    void grab(std::int64_t index)
    {
        QImage img;
        // The pointer is looked for in the current list before it is used, since Qt deletes the
        // QScreen of a monitor that has gone.
        if (m_screen && QGuiApplication::screens().contains(m_screen))
            img = m_screen->grabWindow(0).toImage();
        if (img.isNull()) {
            // A screen that shows nothing (gone, or a platform without one) is black.
            if (m_black.isNull()) {
                // Made in the size the file was opened with, once, and kept for the frames that
                // follow.
                m_black = QImage(m_size, QImage::Format_RGB32);
                m_black.fill(Qt::black);
            }
            img = m_black;
        } else if (img.format() != QImage::Format_RGB32 && img.format() != QImage::Format_ARGB32) {
            // Other formats are converted because the writer is given 32-bit BGRA pixels. This is
            // done before the lock is taken, so the encoder does not wait for it.
            img = img.convertToFormat(QImage::Format_RGB32);
        }
        std::lock_guard<std::mutex> lock(m);
        // A full queue means the encoder lags: this frame is left out (and filled
        // with the last one).
        if (m_queue.size() < 4) {
            // At most four pictures wait here, which bounds the memory when the encoder is slow.
            m_queue.push_back({img, index});
            cv.notify_all();
        }
        // Moves on even when the picture was left out, so that tick() waits for the next frame and
        // does not try this one again.
        m_lastGrabbed = index;
    }

    // GUI thread: grabs the screen when a frame is due, then waits for the next.
    void tick(QTimer* timer)
    {
        std::int64_t due;
        {
            std::lock_guard<std::mutex> lock(m);
            if (m_stopping || m_failed)
                return;  // a file that takes no more is not fed either
            // While paused this is -1, which is not above m_lastGrabbed even at its starting
            // value, so nothing is grabbed.
            due = m_clock.isPaused() ? -1 : m_clock.dueFrame();
        }
        // When several frames have come due, only the newest is grabbed; PacedTrack fills in the
        // others. The lock is free at this point, as grab() takes it.
        if (due > m_lastGrabbed)
            grab(due);
        std::lock_guard<std::mutex> lock(m);
        if (m_stopping)
            return;
        int wait = 20;  // while paused: look again soon
        if (!m_clock.isPaused()) {
            const auto next = m_clock.dueTime(m_lastGrabbed + 1) - Clock::now();
            // The cast cuts off the fraction, so 12.7 ms becomes 12, and the 1 added makes it 13.
            // Without it the timer could fire just before the frame is due.
            wait = int(std::chrono::duration_cast<std::chrono::milliseconds>(next).count()) + 1;
        }
        // A frame already overdue gives a negative wait, which is raised to 1 ms. The upper limit
        // has the clock looked at once a second at least.
        timer->start(std::clamp(wait, 1, 1000));
    }

    void run()
    {
        std::unique_lock<std::mutex> lock(m);
        for (;;) {
            // The wait ends after 20 ms even without a picture, so the sound goes on when the
            // screen is slow or not recorded at all.
            cv.wait_for(lock, std::chrono::milliseconds(20), [this] { return m_stopping || !m_queue.empty(); });
            std::deque<Grab> grabs;
            // Taking the whole queue at once lets the GUI thread add new pictures while these are
            // being encoded.
            grabs.swap(m_queue);
            const bool stop = m_stopping;
            // At a stop the sound ends at the moment of the stop, not at the later time when this
            // thread got round to it.
            const std::int64_t samples = m_clock.dueSamples(kSampleRate, stop ? m_stopAt : Clock::now());
            const std::int64_t frames = m_clock.dueFrame(m_stopAt);
            const bool failed = m_failed;
            lock.unlock();
            if (!failed) {
                for (const Grab& g : grabs)
                    m_track.writeFrame(g.image, g.index);
                // Makes the pictures last as long as the recording. With 40 written and frames at
                // 43, the last one is repeated as 40, 41 and 42.
                if (stop && !m_soundOnly && !m_track.last().isNull() && frames > m_track.nextFrame())
                    m_track.writeFrame(m_track.last(), frames - 1);
                m_track.writeSound(samples, [this] { return tones(); });
                if (m_writer.hasFailed()) {
                    // The file takes no more: what it holds stays as it is until the stop.
                    {
                        std::lock_guard<std::mutex> l(m);
                        // Makes tick() stop grabbing and later rounds skip the writing, so the
                        // handler below is called once. The thread itself stays until the stop.
                        m_failed = true;
                    }
                    if (m_onFailure)
                        m_onFailure();
                }
            }
            lock.lock();
            // Tests the copy taken before the encoding. A stop that came during it gets one more
            // round, which writes the pictures and the sound still due.
            if (stop)
                break;
        }
    }

    std::vector<double> tones()
    {
        // Read once, so that a change in between cannot mix two settings. 1 gives microphone and
        // speakers, 2 the microphone, 3 the speakers, and 0 silence.
        const int source = m_audioSource;
        std::vector<double> out;
        if (source == 1 || source == 2)
            out.push_back(kMicrophoneTone);
        if (source == 1 || source == 3) {
            // What the speakers play: the open microphones of the remote
            // participants in the meetings this computer takes part in.
            std::lock_guard<std::mutex> lock(serverMutex());
            for (const auto& kv : server().hubs) {
                bool here = false;
                for (const Participant& p : kv.second->people)
                    here = here || (p.local && !p.local->released);
                // Local participants are left out, since this computer's microphone has its own
                // tone above. A room counts only while a local participant in it has not been
                // released.
                for (const Participant& p : kv.second->people)
                    if (here && !p.local && p.micOpen)
                        out.push_back(toneOf(p.id));
            }
        }
        return out;
    }

    orvmedia::MediaWriter m_writer;
    QScreen* m_screen = nullptr;
    QSize m_size;
    QImage m_black;  // GUI thread
    bool m_soundOnly = false;
    std::atomic<int> m_audioSource{0};
    QTimer* m_timer = nullptr;
    std::thread m_thread;

    std::mutex m;
    std::condition_variable cv;
    orvmedia::FrameClock m_clock;  // guarded by m
    std::deque<Grab> m_queue;
    bool m_stopping = false;
    bool m_done = false;
    bool m_failed = false;
    Clock::time_point m_stopAt;
    Result m_result = kOk;
    std::function<void()> m_onFailure;  // set before start

    // The starting value of -1 makes frame 0 the first that can be due.
    std::int64_t m_lastGrabbed = -1;  // GUI thread
    PacedTrack m_track{m_writer};     // the encoding thread's own
};

// The monitor a screen record names ("screen-<n>" for the n-th screen), or -1.
int screenIndex(const ScreenWindow& screen)
{
    const std::string prefix = "screen-";
    // At least one digit and at most three, so the number stays below 1000 and cannot overflow.
    if (screen.id.compare(0, prefix.size(), prefix) != 0 || screen.id.size() == prefix.size()
        || screen.id.size() > prefix.size() + 3)
        return -1;
    int n = 0;
    for (std::size_t i = prefix.size(); i < screen.id.size(); ++i) {
        if (screen.id[i] < '0' || screen.id[i] > '9')
            return -1;
        // Builds the number from the left: "screen-12" gives 1, then 1 * 10 + 2 = 12.
        n = n * 10 + (screen.id[i] - '0');
    }
    return n;
}

// Settings are kept in info and read when start() creates the capture, so a change during a
// recording counts for the next one. The audio source is the exception and also reaches the
// running capture.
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
    Result setFrameRate(int fps) override { return storeSetting(info.frameRate, fps, fps > 0 && fps <= 60); }
    Result setAudioSource(int source) override
    {
        std::lock_guard<std::mutex> lock(serverMutex());
        if (info.destroyed)
            return kErrWrongState;
        if (source < 0 || source > 3)
            return kErrInvalidArgument;
        info.audioSource = source;
        if (capture)
            capture->setAudioSource(source);
        return kOk;
    }
    Result start() override
    {
        std::shared_ptr<Capture> c;
        {
            std::lock_guard<std::mutex> lock(serverMutex());
            // One recording at a time: a second start() is refused until stop() has taken the
            // first capture out.
            if (info.destroyed || info.recording)
                return kErrWrongState;
            if (Result s = takeAnswer("IORVScreenRecorder::start").immediate)
                return s;
            if (info.filePath.empty())
                return kErrInvalidArgument;
            // Stays -1 when no screen was chosen, which Capture::open takes as sound only.
            int index = -1;
            if (!info.screen.id.empty()) {
                bool known = false;
                for (const ScreenWindow& s : server().machine.screens)
                    known = known || s.id == info.screen.id;
                // The name must be in the machine's list, and its number must also be a screen
                // that Qt knows now. Without a GUI application there are no screens to grab.
                index = screenIndex(info.screen);
                // The monitor must be one of this computer's screens now.
                if (!known || index < 0 || !qobject_cast<QGuiApplication*>(QCoreApplication::instance())
                    || index >= QGuiApplication::screens().size())
                    return kErrNoDevice;
            }
            c = std::make_shared<Capture>();
            // The recorder is kept for the process; a failure told after destroy or
            // after the recording was stopped is dropped.
            std::weak_ptr<Capture> weak = c;
            // The handler runs on the encoding thread and only posts a task. It holds a weak
            // pointer, because a strong one inside the capture's own handler would keep the
            // capture alive for ever.
            c->setFailureHandler([this, weak] {
                Dispatcher::instance().post(owner, 0, 0, [this, weak] {
                    FailureCallback tell;
                    {
                        std::lock_guard<std::mutex> l(serverMutex());
                        const std::shared_ptr<Capture> failed = weak.lock();
                        if (info.destroyed || !failed || capture != failed)
                            return;
                        // Copied under the lock and called after it is released, so the callback
                        // may call stop() or destroy().
                        tell = onFailure;
                    }
                    if (tell)
                        tell(kErrInvalidArgument);
                });
            });
            if (Result s = c->open(info.filePath, index, info.frameRate > 0 ? info.frameRate : 15,
                                   info.bitrate > 0 ? info.bitrate : 2457600, info.audioSource))
                return s;
            c->start();
            // The lock is held until the end, so a failure reported at once still finds this
            // capture stored when its task compares the two.
            capture = c;
            info.recording = true;
            info.paused = false;
        }
        return kOk;
    }
    Result stop() override
    {
        std::shared_ptr<Capture> c;
        {
            std::lock_guard<std::mutex> lock(serverMutex());
            if (info.destroyed || !info.recording)
                return kErrWrongState;
            if (Result s = takeAnswer("IORVScreenRecorder::stop").immediate)
                return s;
            // Taken out under the lock and finished without it, because finish() waits for a
            // thread that may need the same lock.
            c = takeCapture();
        }
        return saveCapture(c);
    }
    Result pause() override { return pauseCapture(true); }
    Result resume() override { return pauseCapture(false); }
    Result setFailureCallback(FailureCallback callback) override
    {
        std::lock_guard<std::mutex> lock(serverMutex());
        if (info.destroyed)
            return kErrWrongState;
        // Looked up when a failure is told, so it may be set or replaced during a recording. An
        // empty callback turns the telling off.
        onFailure = callback;
        return kOk;
    }

    Result pauseCapture(bool paused)
    {
        std::lock_guard<std::mutex> lock(serverMutex());
        if (info.destroyed || !info.recording)
            return kErrWrongState;
        info.paused = paused;
        if (capture)
            capture->setPaused(paused);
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

    // The running capture, taken out of the recorder (serverMutex() held); its file
    // is completed by saveCapture without the lock.
    std::shared_ptr<Capture> takeCapture()
    {
        info.recording = false;
        info.paused = false;
        std::shared_ptr<Capture> c;
        c.swap(capture);
        return c;
    }

    Result saveCapture(const std::shared_ptr<Capture>& c)
    {
        if (!c)
            return kOk;
        const Result saved = c->finish();
        std::lock_guard<std::mutex> lock(serverMutex());
        // Safe to read from this thread only because finish() has joined the encoding thread.
        info.frames = c->frames();
        info.droppedFrames = c->dropped();
        if (saved == kOk)
            info.savedFiles++;
        return saved;
    }

    ScreenRecorderInfo info;
    std::shared_ptr<Capture> capture;
    FailureCallback onFailure;
    const std::uint64_t owner = Dispatcher::instance().newId();  // its engine-thread tasks
};

// Call it with serverMutex() held, then pass the result to saveRecordings after releasing it. The
// recorders themselves are not deleted, so the pointers in the result stay valid.
std::vector<std::pair<RecorderImpl*, std::shared_ptr<Capture>>> destroyAllRecorders()
{
    std::vector<std::pair<RecorderImpl*, std::shared_ptr<Capture>>> out;
    for (RecorderImpl* rec : server().recorders) {
        if (rec->info.recording)
            out.emplace_back(rec, rec->takeCapture());
        rec->info.destroyed = true;
    }
    // Moves the start of the list that recorderInfos() reports, so recorders made before this
    // point no longer appear there.
    server().firstRecorder = server().recorders.size();
    return out;
}

void saveRecordings(const std::vector<std::pair<RecorderImpl*, std::shared_ptr<Capture>>>& captures)
{
    // saveCapture waits for the encoding thread and then takes serverMutex() itself, so the lock
    // must be free here.
    for (const auto& c : captures)
        c.first->saveCapture(c.second);
}

std::vector<ScreenRecorderInfo> recorderInfos()
{
    // Returns copies, and takes no lock of its own: the caller holds serverMutex() while this
    // runs.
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
    std::shared_ptr<orvsim::Capture> running;
    orvsim::RecorderImpl* owner = nullptr;
    std::uint64_t cancelled = 0;
    {
        std::lock_guard<std::mutex> lock(orvsim::serverMutex());
        for (orvsim::RecorderImpl* rec : orvsim::server().recorders) {
            // The pointer is only compared with the known recorders. A null, an unknown or an
            // already destroyed one matches nothing, and the call does nothing.
            if (rec == recorder && !rec->info.destroyed) {
                if (rec->info.recording) {
                    running = rec->takeCapture();
                    owner = rec;
                }
                // Only marked, not deleted, so a call that still comes through the old pointer is
                // answered with kErrWrongState.
                rec->info.destroyed = true;
                cancelled = rec->owner;
            }
        }
    }
    // Drops the failure reports still waiting under this recorder's id. 0 means that no recorder
    // matched.
    if (cancelled)
        orvsim::Dispatcher::instance().cancelOwner(cancelled);
    // Done last and without the lock, since it waits for the encoding to end. The file of a
    // running recording is thus completed, as with stop().
    if (owner)
        owner->saveCapture(running);
}

}  // namespace orv
}  // namespace kovi
