// The annotation of the own share in this engine: the windows (orvannotation) follow
// the room object's annotation state, read under serverMutex(); the strokes are kept
// in the server's shareStrokes, which every picture of the share shows.
#include "sim.h"

#include <QDateTime>

#include <cstdlib>

namespace orvsim {

namespace {

RoomImpl* roomOf(std::uint64_t serial)
{
    for (const std::unique_ptr<RoomImpl>& r : server().rooms)
        if (r->serial == serial)
            return r.get();
    return nullptr;
}

class Host : public orvannotation::ShareAnnotationHost {
public:
    bool state(std::uint64_t serial, orvannotation::AnnotationState& w) override
    {
        std::lock_guard<std::mutex> lock(serverMutex());
        RoomImpl* r = roomOf(serial);
        if (!r || !r->joined() || r->annotated.empty() || !ownShare(*r, r->annotated))
            return false;
        w.device = r->annotated;
        w.toolbar = QPoint(r->toolbarX, r->toolbarY);
        if (const RoomImpl::DesktopSource* d = r->desktopSource(w.device)) {
            w.real = d->real;
            w.kind = d->source.kind;
            w.handle = std::strtoul(d->handle.c_str(), nullptr, 10);
        }
        StreamLook look;
        streamLook(r->hub(), w.device, look);
        look.strokes.clear();  // the surface draws them itself
        w.standIn = [look](int width, int height) {
            return drawStreamFrame(look, width, height, QDateTime::currentMSecsSinceEpoch());
        };
        auto it = server().shareStrokes.find(w.device);
        if (it != server().shareStrokes.end())
            w.strokes = it->second;
        return true;
    }

    void addPoint(std::uint64_t serial, const std::string& device, const QPointF& part, bool start) override
    {
        std::lock_guard<std::mutex> lock(serverMutex());
        if (!current(serial, device))
            return;
        orvannotation::Strokes& shown = server().shareStrokes[device];
        if (start || shown.empty())
            shown.emplace_back();
        shown.back().push_back(part);
    }

    void clear(std::uint64_t serial, const std::string& device) override
    {
        std::lock_guard<std::mutex> lock(serverMutex());
        if (current(serial, device))
            server().shareStrokes.erase(device);
    }

private:
    // Still the room object's annotation (serverMutex() held).
    static bool current(std::uint64_t serial, const std::string& device)
    {
        RoomImpl* r = roomOf(serial);
        return r && r->joined() && r->annotated == device;
    }
};

Host& host()
{
    static Host h;
    return h;
}

}  // namespace

void annotationChanged(const RoomImpl& room)
{
    orvannotation::ShareAnnotation::changed(&host(), room.serial);
}

}  // namespace orvsim
