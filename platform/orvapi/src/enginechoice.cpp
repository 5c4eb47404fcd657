// The one place that picks the engine, and the interfaces' static entry points,
// which forward to it.
#include "orv/enginebackend.h"
#include "orv/enginechoice.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <mutex>

namespace orvsim {
// Each engine supplies a backend() that returns its table of entry points, and the code below
// reaches an engine only through that table.
const kovi::orv::EngineBackend& backend();
}

namespace orvjanus {
const kovi::orv::EngineBackend& backend();
}

namespace kovi {

const UserId ORV_userId_allUser = "*all_users*";

namespace orv {

namespace {

// The mutex guards all three members. It is held just for the lookup or the update, not while an
// engine runs, because std::mutex is not recursive and an engine calling back into this code would
// deadlock.
struct Choice {
    std::mutex mutex;
    const EngineBackend* current = nullptr;
    // The pointer is only a key here and is not dereferenced. If a later room gets the same
    // address, obtain overwrites the entry.
    std::map<const IRoom*, const EngineBackend*> rooms;  // every room made, with its engine
    std::map<int, const BoardWindowBackend*> windows;    // every board window not destroyed
};

Choice& choice()
{
    static Choice* c = new Choice;  // outlives every static destructor
    return *c;
}

// With no choice made yet, the first call settles on orvsim and stores it, so later calls see the
// same engine until chooseEngineFor changes it.
const EngineBackend& current()
{
    Choice& c = choice();
    std::lock_guard<std::mutex> lock(c.mutex);
    if (!c.current)
        c.current = &orvsim::backend();
    return *c.current;
}

const EngineBackend* backendOf(const IRoom* room)
{
    if (!room)
        return nullptr;
    Choice& c = choice();
    std::lock_guard<std::mutex> lock(c.mutex);
    auto it = c.rooms.find(room);
    return it == c.rooms.end() ? nullptr : it->second;
}

const BoardWindowBackend* windowsOf(int window)
{
    Choice& c = choice();
    std::lock_guard<std::mutex> lock(c.mutex);
    auto it = c.windows.find(window);
    return it == c.windows.end() ? nullptr : it->second;
}

bool startsWith(const String& text, const char* prefix)
{
    const String p(prefix);
    if (text.size() < p.size())
        return false;
    // std::tolower is undefined for negative values, which a plain char may hold for UTF-8 bytes,
    // hence the cast.
    return std::equal(p.begin(), p.end(), text.begin(),
                      [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); });
}

}  // namespace

bool isMediaServerAddress(const String& roomServer)
{
    return startsWith(roomServer, "ws://") || startsWith(roomServer, "wss://");
}

// Affects only rooms and board windows made afterwards; existing ones keep the engine recorded for
// them.
bool chooseEngineFor(const String& roomServer)
{
    const EngineBackend* wanted = isMediaServerAddress(roomServer) ? &orvjanus::backend() : &orvsim::backend();
    Choice& c = choice();
    std::lock_guard<std::mutex> lock(c.mutex);
    const EngineBackend* before = c.current ? c.current : &orvsim::backend();
    c.current = wanted;
    return before != wanted;
}

IORVEngine* IORVEngine::Instance()
{
    return current().engine();
}

Result IORVEngine::setLogParams(const String& level, const String& file)
{
    return current().setLogParams(level, file);
}

IRoom* IRoom::obtain(const RoomId& roomId)
{
    // Read once, so the room is recorded under the engine that made it even if another thread
    // switches engines meanwhile.
    const EngineBackend& engine = current();
    IRoom* room = engine.obtainRoom(roomId);
    if (room) {
        Choice& c = choice();
        std::lock_guard<std::mutex> lock(c.mutex);
        c.rooms[room] = &engine;
    }
    return room;
}

// A module of a room comes from the engine that made the room; null for a null
// room or one no engine made.
#define ORV_ROOM_MODULE(Type, getter, entry)            \
    Type* Type::getter(IRoom* room)                     \
    {                                                   \
        const EngineBackend* engine = backendOf(room);  \
        return engine ? engine->entry(room) : nullptr;  \
    }

// This expands to IMUserManager::getUserManager(room), which returns engine->userManager(room).
ORV_ROOM_MODULE(IMUserManager, getUserManager, userManager)
ORV_ROOM_MODULE(IMAudio, getAudio, audio)
ORV_ROOM_MODULE(IMVideo, getVideo, video)
ORV_ROOM_MODULE(IMChat, getChat, chat)
ORV_ROOM_MODULE(IMScreen, getScreen, screen)
ORV_ROOM_MODULE(IMWhiteboardModule, getWhiteboard, whiteboard)
ORV_ROOM_MODULE(IMStreamExporter, getExporter, exporter)

#undef ORV_ROOM_MODULE

int BoardWindow::create(IBoardCanvas* canvas)
{
    const BoardWindowBackend* engine = current().boardWindows;
    const int window = engine->create(canvas);
    // Only positive handles are recorded; calls with any other result of create find no engine.
    // Both engines share this map, so routing relies on their handles being distinct.
    if (window > 0) {
        Choice& c = choice();
        std::lock_guard<std::mutex> lock(c.mutex);
        c.windows[window] = engine;
    }
    return window;
}

void BoardWindow::destroy(int window)
{
    const BoardWindowBackend* engine = windowsOf(window);
    if (!engine)
        return;
    // The entry goes only after the engine has destroyed the window; a repeated destroy then finds
    // nothing and returns.
    engine->destroy(window);
    Choice& c = choice();
    std::lock_guard<std::mutex> lock(c.mutex);
    c.windows.erase(window);
}

// A call on a board window goes to the engine that made it; a handle no engine made
// is an invalid argument.
#define ORV_BOARD_WINDOW_CALL(name, params, args)              \
    Result BoardWindow::name params                            \
    {                                                          \
        const BoardWindowBackend* engine = windowsOf(window);  \
        return engine ? engine->name args : kErrInvalidArgument; \
    }

// The first parameter must be called window, since the macro body looks the engine up by that
// name.
ORV_BOARD_WINDOW_CALL(setPen, (int window, uint32 color, int width), (window, color, width))
ORV_BOARD_WINDOW_CALL(press, (int window, int x, int y), (window, x, y))
ORV_BOARD_WINDOW_CALL(move, (int window, int x, int y), (window, x, y))
ORV_BOARD_WINDOW_CALL(release, (int window, int x, int y), (window, x, y))
ORV_BOARD_WINDOW_CALL(undo, (int window), (window))
ORV_BOARD_WINDOW_CALL(clear, (int window), (window))
ORV_BOARD_WINDOW_CALL(save, (int window, const std::string& folder), (window, folder))

#undef ORV_BOARD_WINDOW_CALL

}  // namespace orv
}  // namespace kovi
