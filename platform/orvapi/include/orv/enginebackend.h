// How an implementation of the engine interfaces plugs in. The static entry points
// of the interfaces (IORVEngine::Instance, IRoom::obtain, the module getters, ...)
// are defined once, in this target, and forward to a backend: the engine chosen for
// new rooms, or, for a module of a room, the engine that made the room.
#pragma once

#include "orv/iboardwindow.h"
#include "orv/imaudio.h"
#include "orv/imchat.h"
#include "orv/imscreen.h"
#include "orv/imstreamexporter.h"
#include "orv/imusermanager.h"
#include "orv/imvideo.h"
#include "orv/imwhiteboardmodule.h"
#include "orv/iorvengine.h"
#include "orv/iroom.h"

namespace kovi {
namespace orv {

// One engine's board windows: the handles it gives its canvases and the calls on
// them (BoardWindow's entry points, each given a handle this engine made).
struct BoardWindowBackend {
    int (*create)(IBoardCanvas* canvas);
    void (*destroy)(int window);
    Result (*setPen)(int window, uint32 color, int width);
    Result (*press)(int window, int x, int y);
    Result (*move)(int window, int x, int y);
    Result (*release)(int window, int x, int y);
    Result (*undo)(int window);
    Result (*clear)(int window);
    Result (*save)(int window, const std::string& folder);
};

// One engine's entry points. A room object a backend makes stays valid (answering
// kErrWrongState once released) for the rest of the process, so that its address
// names its engine for good; the module getters are only handed rooms of their own
// backend.
struct EngineBackend {
    IORVEngine* (*engine)();
    Result (*setLogParams)(const String& level, const String& file);
    IRoom* (*obtainRoom)(const RoomId& roomId);
    IMUserManager* (*userManager)(IRoom* room);
    IMAudio* (*audio)(IRoom* room);
    IMVideo* (*video)(IRoom* room);
    IMChat* (*chat)(IRoom* room);
    IMScreen* (*screen)(IRoom* room);
    IMWhiteboardModule* (*whiteboard)(IRoom* room);
    IMStreamExporter* (*exporter)(IRoom* room);
    // A window made here is the engine's of that moment for good; its handles must
    // differ from every other engine's.
    const BoardWindowBackend* boardWindows;
};

}  // namespace orv
}  // namespace kovi
