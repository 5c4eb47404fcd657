/*
 * Gives each watched camera a view and a sink that counts its pictures. published() and
 * unpublished() maintain the set of cameras; watchAll() makes tiles for that set and sets the flag
 * by which later published() calls add theirs. A tile stays after its camera is unpublished, until
 * close().
 */
#include "bottiles.h"

using namespace kovi::orv;

// A tile's sink: says "painted DEVICE WIDTH HEIGHT" at its first picture.
class BotTiles::Tile : public IVideoFrameSink {
public:
    Tile(const kovi::DeviceId& id, Say say) : device(id), m_say(std::move(say)) {}
    void onVideoFrame(const VideoFrame& frame) override
    {
        if (painted++ == 0)
            m_say("painted " + device + " " + std::to_string(frame.width) + " " + std::to_string(frame.height));
    }

    const kovi::DeviceId device;
    // Raised by the sink and read by tell(), on different threads.
    std::atomic<long> painted{0};
    IVideoRenderView* view = nullptr;

private:
    Say m_say;
};

BotTiles::BotTiles(IRoom* room, Say say) : m_room(room), m_video(IMVideo::getVideo(room)), m_say(std::move(say)) {}

BotTiles::~BotTiles()
{
    close();
}

void BotTiles::published(const kovi::DeviceId& id)
{
    m_cameras.insert(id);
    if (m_all && !m_video->isSelf(m_video->getOwnerId(id)))
        watch(id);
}

void BotTiles::unpublished(const kovi::DeviceId& id)
{
    m_cameras.erase(id);
}

Result BotTiles::watchAll()
{
    m_all = true;
    Result r = kOk;
    // One failure does not stop the others; the last error is returned, so results 0, 5, 0 give 5.
    for (const kovi::DeviceId& c : m_cameras)
        if (!m_video->isSelf(m_video->getOwnerId(c)))
            if (Result w = watch(c))
                r = w;
    return r;
}

Result BotTiles::watch(const kovi::DeviceId& id)
{
    // A repeated watchAll() leaves existing tiles and their counts alone.
    if (m_tiles.count(id))
        return kOk;
    std::unique_ptr<Tile> tile(new Tile(id, m_say));
    tile->view = IVideoRenderView::CreateVideoRenderView(1, static_cast<IVideoFrameSink*>(tile.get()), false, false);
    if (!tile->view)
        return kErrInvalidArgument;
    VideoRenderTarget* target = tile->view->createRender(0, 0, 0, 0, 0, 1, 1);
    tile->view->startRender(0);
    Result r = m_video->subscribe(id, 4);
    if (r == kOk)
        r = m_video->attachRender(id, target);
    // Kept even if subscribing or attaching failed, so that close() destroys the view.
    m_tiles[id] = std::move(tile);
    return r;
}

void BotTiles::tell()
{
    for (const auto& t : m_tiles) {
        const MediaStats m = m_room->getMediaStats(t.first);
        m_say("tile " + t.first + " " + std::to_string(t.second->painted) + " " + std::to_string(m.fps) + " " +
              std::to_string(m.width) + " " + std::to_string(m.height));
    }
    const RoomStats s = m_room->getRoomStats();
    m_say("roomstats " + std::to_string(s.uploadRate) + " " + std::to_string(s.downloadRate) + " " +
          std::to_string(s.uploadLoss) + " " + std::to_string(s.downloadLoss));
}

void BotTiles::close()
{
    // The views hold plain pointers to the sinks, so they go before the tiles are freed. A second
    // close() finds an empty map.
    for (auto& t : m_tiles)
        IVideoRenderView::DestroyVideoRenderView(t.second->view);
    m_tiles.clear();
}
