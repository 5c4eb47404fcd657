// How an implementation of the engine interfaces plugs in. The static entry points
// of the interfaces (IORVEngine::Instance, IRoom::obtain, the module getters, ...)
// are defined once, in this target, and forward to a backend: the engine chosen for
// new rooms, or, for a module of a room, the engine that made the room.
#pragma once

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
};

}  // namespace orv
}  // namespace kovi
