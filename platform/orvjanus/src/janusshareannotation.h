// The annotations of the own shares of this program's room objects over Janus: the
// windows (orvannotation) follow each room object's state kept here, and the grab of a
// shared source draws the strokes over it into every picture it sends, so every viewer,
// a late joiner too, sees them with the share.
#pragma once

#include "shareannotation.h"

#include "orv/orvtypes.h"

#include <map>
#include <mutex>

namespace orvjanus {

class JanusRoom;

class JanusShareAnnotation : public orvannotation::ShareAnnotationHost {
public:
    static JanusShareAnnotation& instance();

    // A room object's screen module comes and goes; its key for the other calls.
    std::uint64_t add(JanusRoom* room);
    void remove(std::uint64_t key);

    // The calls of the screen module.
    kovi::orv::Result openLocal(std::uint64_t key, const kovi::DeviceId& device);
    kovi::orv::Result openRemote(std::uint64_t key, const kovi::DeviceId& device);
    kovi::orv::Result close(std::uint64_t key, const kovi::DeviceId& device);
    void moveToolbar(std::uint64_t key, int x, int y);
    // The own share ended: its strokes go with it.
    void shareEnded(std::uint64_t key);

    // The strokes over the own share of the source with the id (any thread).
    orvannotation::Strokes strokesOver(const std::string& sourceId);

    bool state(std::uint64_t key, orvannotation::AnnotationState& state) override;
    void addPoint(std::uint64_t key, const std::string& device, const QPointF& part, bool start) override;
    void clear(std::uint64_t key, const std::string& device) override;

private:
    struct Entry {
        JanusRoom* room = nullptr;
        kovi::DeviceId annotated;  // empty when none
        bool local = false;        // the annotated share is the own one
        QPoint toolbar;
        orvannotation::Strokes strokes;
    };

    // The entry with the key annotating device, or null (m_mutex held).
    Entry* current(std::uint64_t key, const std::string& device);

    std::mutex m_mutex;
    std::map<std::uint64_t, Entry> m_entries;
    std::uint64_t m_next = 1;
};

}  // namespace orvjanus
