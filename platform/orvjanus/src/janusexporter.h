// The room's stream exporter over Janus. Janus does not mix, so a file exporter
// composes the streams this program receives (and its own camera) itself: the
// newest picture of each stream of the layout in its region, with the sound, into
// the same mix recording (".qsf") as any other. Publishing a mix to a server is not
// carried.
#pragma once

#include "janusmix.h"
#include "mixsound.h"
#include "orv/imstreamexporter.h"

#include <QElapsedTimer>
#include <QImage>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace orvjanus {

class JanusRoom;

using namespace kovi::orv;
using kovi::DeviceId;
using kovi::UserId;

class JanusExporter : public IMStreamExporter {
public:
    explicit JanusExporter(JanusRoom& room);
    ~JanusExporter() override;

    Result createFileExporter(std::string& id, const kovi::String& path, const ExporterOptions* options) override;
    Result createStreamExporter(std::string& id, const kovi::String& url, const ExporterOptions* options,
                                CompletionCallback callback) override;
    Result addUser(const std::string& id, const UserId& userId) override;
    Result setLayout(const std::string& id, const std::vector<MixRegion>& regions) override;
    Result setPaused(const std::string& id, bool paused) override;
    Result stop(const std::string& id) override;
    IExporter* getExporterObject(const std::string& id) override;
    Result setFailureCallback(const std::string& id, CompletionCallback callback) override;

    // Engine thread: a stream's newest decoded picture (kept only while a mix runs).
    void picture(const DeviceId& id, const QImage& picture);
    // Completes every file still being written (the room object is released).
    void finishAll();
    // Where the sound of the streams goes to be mixed (kept by its feeders).
    std::shared_ptr<MixSound> sound() const { return m_sound; }

private:
    class Handle : public IExporter {
    public:
        Handle(JanusExporter& owner, const std::string& id) : m_owner(owner), m_id(id) {}
        Result detachDevice(const DeviceId& deviceId) override;

    private:
        JanusExporter& m_owner;
        const std::string m_id;
    };
    struct Export {
        std::vector<UserId> users;
        std::vector<MixRegion> layout;
        std::vector<DeviceId> detached;
        bool stopped = false;
        std::shared_ptr<JanusMix> mix;
        std::unique_ptr<Handle> handle;
    };
    struct Latest {
        QImage picture;
        qint64 at = 0;  // ms on m_clock
    };

    Export* running(const std::string& id, Result* result);  // caller holds m_mutex
    std::vector<JanusMix::Part> parts(const std::string& id, const QSize& size);

    JanusRoom& r;
    std::mutex m_mutex;
    std::map<std::string, Export> m_exports;
    std::map<DeviceId, Latest> m_latest;
    int m_next = 0;
    QElapsedTimer m_clock;
    std::atomic<int> m_mixing{0};  // mixes that take pictures and sound
    const std::shared_ptr<MixSound> m_sound = std::make_shared<MixSound>();
};

}  // namespace orvjanus
