// The tiles of the meeting benchmark's participant: every other participant's camera,
// subscribed as it is published and shown in a view of its own whose sink counts the
// pictures painted. Commands and notices come on the main thread; pictures on the
// engine's.
#pragma once

#include "orv/imvideo.h"
#include "orv/iroom.h"
#include "orv/ivideorenderview.h"

#include <atomic>
#include <functional>
#include <map>
#include <set>
#include <memory>
#include <string>

class BotTiles {
public:
    typedef std::function<void(const std::string& line)> Say;

    BotTiles(kovi::orv::IRoom* room, Say say);
    ~BotTiles();

    // A camera of the room was published (also the own one).
    void published(const kovi::DeviceId& id);
    void unpublished(const kovi::DeviceId& id);
    // From now on every other camera gets a tile; the ones published so far at once.
    kovi::orv::Result watchAll();
    // Says "tile DEVICE PAINTED FPS WIDTH HEIGHT" for each tile (the pictures painted so
    // far, the engine's frame rate and size of the stream), then "roomstats UP DOWN
    // UPLOSS DOWNLOSS".
    void tell();
    // Ends every tile's view; no picture is painted after.
    void close();

private:
    class Tile;
    kovi::orv::Result watch(const kovi::DeviceId& id);

    kovi::orv::IRoom* m_room;
    kovi::orv::IMVideo* m_video;
    Say m_say;
    bool m_all = false;
    std::set<kovi::DeviceId> m_cameras;  // published now
    std::map<kovi::DeviceId, std::unique_ptr<Tile>> m_tiles;
};
