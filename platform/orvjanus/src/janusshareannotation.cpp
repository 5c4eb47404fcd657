/*
 * Keeps one entry per room object, saying which share is annotated, where the toolbar is and which
 * strokes were drawn. The screen module opens and closes annotations, the annotation windows read
 * the state and add points, and the grab of a shared source fetches the strokes by source id. One
 * mutex guards the entries, and changed() is called after it is unlocked. Strokes exist only while
 * an entry is local: each way out of that state clears them.
 */
#include "janusshareannotation.h"

#include "janusroom.h"

#include <cstdlib>

namespace orvjanus {

JanusShareAnnotation& JanusShareAnnotation::instance()
{
    static JanusShareAnnotation all;
    return all;
}

std::uint64_t JanusShareAnnotation::add(JanusRoom* room)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Keys are not reused, so a late call with the key of a removed room object finds nothing
    // instead of another room's entry.
    const std::uint64_t key = m_next++;
    m_entries[key].room = room;
    return key;
}

void JanusShareAnnotation::remove(std::uint64_t key)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_entries.erase(key);
    }
    // The mutex is not recursive, so it is released first; a call back into state() from here
    // would otherwise block on it.
    orvannotation::ShareAnnotation::changed(this, key);
}

Result JanusShareAnnotation::openLocal(std::uint64_t key, const DeviceId& device)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto it = m_entries.find(key);
        if (it == m_entries.end() || it->second.room->released())
            return kErrWrongState;
        if (!it->second.room->media.isLocalScreen(device))
            return kErrInvalidArgument;
        Entry& e = it->second;
        // Reopening "screen-0" while it is annotated keeps its drawing, but going on to "screen-1"
        // starts blank.
        if (e.annotated != device)
            e.strokes.clear();
        e.annotated = device;
        e.local = true;
    }
    orvannotation::ShareAnnotation::changed(this, key);
    return kOk;
}

Result JanusShareAnnotation::openRemote(std::uint64_t key, const DeviceId& device)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_entries.find(key);
    if (it == m_entries.end() || it->second.room->released())
        return kErrWrongState;
    Entry& e = it->second;
    // Strokes left from the own share would otherwise outlive it in an entry that is no longer
    // local.
    if (e.local)
        e.strokes.clear();
    e.annotated = device;
    e.local = false;
    return kOk;
}

Result JanusShareAnnotation::close(std::uint64_t key, const DeviceId& device)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto it = m_entries.find(key);
        if (it == m_entries.end() || it->second.room->released())
            return kErrWrongState;
        Entry& e = it->second;
        // The empty test matters when device is empty too: it would equal the cleared id of an
        // entry that annotates nothing.
        if (e.annotated.empty() || e.annotated != device)
            return kErrInvalidArgument;
        // The strokes go with the annotation of the own share; a remote one's are its owner's.
        e.annotated.clear();
        e.local = false;
        e.strokes.clear();
    }
    orvannotation::ShareAnnotation::changed(this, key);
    return kOk;
}

void JanusShareAnnotation::moveToolbar(std::uint64_t key, int x, int y)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto it = m_entries.find(key);
        if (it == m_entries.end())
            return;
        // The position is stored whether or not an annotation is open, and close() leaves it, so
        // the next own annotation starts there.
        it->second.toolbar = QPoint(x, y);
    }
    orvannotation::ShareAnnotation::changed(this, key);
}

void JanusShareAnnotation::shareEnded(std::uint64_t key)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto it = m_entries.find(key);
        if (it == m_entries.end() || !it->second.local)
            return;
        // The entry stays local and keeps its device, so sharing the same source again brings the
        // annotation back without the old strokes.
        it->second.strokes.clear();
    }
    orvannotation::ShareAnnotation::changed(this, key);
}

orvannotation::Strokes JanusShareAnnotation::strokesOver(const std::string& sourceId)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Entries without strokes are passed over, so that another room object sharing the same source
    // can still supply its own. The result is a copy, usable after the lock is gone.
    for (const auto& e : m_entries)
        if (e.second.local && e.second.annotated == sourceId && !e.second.strokes.empty())
            return e.second.strokes;
    return orvannotation::Strokes();
}

bool JanusShareAnnotation::state(std::uint64_t key, orvannotation::AnnotationState& w)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_entries.find(key);
    if (it == m_entries.end() || !it->second.local)
        return false;
    Entry& e = it->second;
    // A share can end without shareEnded() being called, so the media is asked each time and
    // leftover strokes are dropped here.
    if (e.room->released() || !e.room->media.isLocalScreen(e.annotated)) {
        e.strokes.clear();
        return false;
    }
    w.device = e.annotated;
    w.toolbar = e.toolbar;
    // The own share's id names its source: "screen-INDEX" or "window-XID".
    for (int kind : {1, 2}) {
        const std::string prefix = kind == 1 ? "screen-" : "window-";
        if (w.device.compare(0, prefix.size(), prefix) == 0) {
            w.real = true;
            w.kind = kind;
            // For "window-4194307" this gives kind 2 and handle 4194307; for a monitor the handle
            // is its index from 0.
            w.handle = std::strtoul(w.device.c_str() + prefix.size(), nullptr, 10);
        }
    }
    w.strokes = e.strokes;
    return true;
}

void JanusShareAnnotation::addPoint(std::uint64_t key, const std::string& device, const QPointF& part, bool start)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    Entry* e = current(key, device);
    if (!e)
        return;
    // A point that continues a stroke after clear() finds none to continue, so it begins a new
    // one.
    if (start || e->strokes.empty()) {
        if (e->strokes.size() >= orvannotation::kMaxStrokes)
            return;
        e->strokes.emplace_back();
    }
    if (e->strokes.back().size() < orvannotation::kMaxStrokePoints)
        e->strokes.back().push_back(part);
}

void JanusShareAnnotation::clear(std::uint64_t key, const std::string& device)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (Entry* e = current(key, device))
        e->strokes.clear();
}

JanusShareAnnotation::Entry* JanusShareAnnotation::current(std::uint64_t key, const std::string& device)
{
    // The result points into the map, so it is valid only while the caller holds the lock;
    // remove() on another thread could erase the entry.
    auto it = m_entries.find(key);
    if (it == m_entries.end() || !it->second.local || it->second.annotated != device)
        return nullptr;
    return &it->second;
}

}  // namespace orvjanus
